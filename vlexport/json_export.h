// The directory as JSON: one object with the title, the build's date, the site count,
// the sites, each with a member per field of its record and its telnet address, and
// what the build added, changed and removed (docs/vlexport.schema.json).
#pragma once

#include <string>
#include <string_view>

#include "vlexport/directory.h"

namespace exporter {

/// The JSON file for `directory`, in record order (the order of the network's report),
/// two blanks of indent per level, ending in a line end. `title` is UTF-8.
std::string JsonExport(const Directory& directory, std::string_view title);

}  // namespace exporter
