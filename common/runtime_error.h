// The line every program here writes for a failed file operation, so that a sysop's
// scripts read one form whichever program failed.
#pragma once

#include <string>

namespace common {

/// The system's error number (three digits) and its text after the operation and file:
/// "Runtime error 028 writing CITY.RDX: No space left on device".
std::string RuntimeErrorLine(int error_number, const std::string& where);

}  // namespace common
