// The version of the programs.
#pragma once

#include <string_view>

namespace common {

/// The release: what --version prints and the Debian package carries (the project's
/// version in CMakeLists.txt).
inline constexpr std::string_view kVersion = VESK_VERSION;

/// The version the door's title screen and the builder's screens show. Those texts are
/// the directory's own, which callers and sysops know, and stay as they are whatever the
/// release; a release may move on without changing a byte a caller sees.
inline constexpr std::string_view kScreenVersion = "10.1";

}  // namespace common
