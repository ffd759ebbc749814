// vlcreate --check: what a build would give, from the report or the lists and the database in place,
// with nothing written.
#pragma once

#include <string>

#include "builder/file_system.h"
#include "builder/list_source.h"

namespace builder {

/// --check in `dir`: reads LOCATE.RPT and the database in place, writes nothing, and
/// returns the exit status: kExitOk, kExitRefused when `max_shrink` would refuse the
/// build, kExitReportMissing without a report, or the error number of a failed read.
/// Sets `out` to the lines for standard output (the check line) and `err` to those for
/// standard error (warnings, the refusal, an error line).
int RunCheck(const std::string& dir, FileSystem* fs, int max_shrink, std::string* out, std::string* err);

/// The same for a build from the lists `lists` asks for: kExitOk, kExitRefused when
/// `max_shrink` would refuse the build or a list or diff is refused (the line that says
/// why in `err`), kExitReportMissing when a file named does not exist, or the error
/// number of a failed read. Sites are compared by Node ID.
int RunListCheck(const std::string& dir, const ListRequest& lists, FileSystem* fs, int max_shrink, std::string* out,
                 std::string* err);

}  // namespace builder
