// Writing a program's messages to standard output or error.
#pragma once

#include <string_view>

namespace common {

/// Writes all of `text` to `fd`, again after a short write or an interrupted one; a
/// stream that fails (a reader gone, a full disk) is given up silently: what the
/// program then does is told by its exit status.
void WriteText(int fd, std::string_view text);

}  // namespace common
