// The runtime-error line.
#include "common/runtime_error.h"

#include <cstdio>
#include <cstring>

namespace common {

// Builds the one-line failure report: the error number zero-padded to three digits, then `where`,
// then strerror's text.
std::string RuntimeErrorLine(int error_number, const std::string& where) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", error_number);
  return std::string("Runtime error ") + number + " " + where + ": " + std::strerror(error_number);
}

}  // namespace common
