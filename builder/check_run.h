// vlcreate --check: what a build would give, from the report and the database in place,
// with nothing written.
#pragma once

#include <string>

#include "builder/file_system.h"

namespace builder {

/// --check in `dir`: reads LOCATE.RPT and the database in place, writes nothing, and
/// returns the exit status: kExitOk, kExitRefused when `max_shrink` would refuse the
/// build, kExitReportMissing without a report, or the error number of a failed read.
/// Sets `out` to the lines for standard output (the check line) and `err` to those for
/// standard error (warnings, the refusal, an error line).
int RunCheck(const std::string& dir, FileSystem* fs, int max_shrink, std::string* out, std::string* err);

}  // namespace builder
