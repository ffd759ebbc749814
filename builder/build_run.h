// One run of VLCREATE: from the site report LOCATE.RPT to the door's whole database.
//
// The database, all in one directory: VESKLIST.DAT, the index files LOCATE, CITY, HUB,
// NODE, SITE, BBSNAME, PHONE and SYSNAME.RDX, and the letter tables of all but SITE
// (.ALF). A build writes every file under a temporary name beside it ("CITY.RDX.work"
// for an index's working form, "CITY.RDX.new" for a final form) and renames them into
// place only when all are complete and on disk, LOCATE.ALF last; a build that fails
// removes its temporary files and leaves the previous database as it was.
#pragma once

#include <string>
#include <vector>

#include "builder/file_system.h"
#include "builder/text_screen.h"

namespace builder {

/// The exit status after a build, and when there is no report to build from.
inline constexpr int kExitOk = 0;

/// Builds the database in `dir` from `dir`/LOCATE.RPT, showing the run on `screen`.
/// Returns the exit status: kExitOk after a build and when the report cannot be opened
/// (then nothing in `dir` is created or changed); otherwise the errno of the failed
/// file operation, after the screen's "Runtime error NNN <where>" line.
int RunBuild(const std::string& dir, Screen* screen, FileSystem* fs);

/// Every temporary file a build in `dir` may create, for removal when a run is
/// interrupted.
std::vector<std::string> TemporaryPaths(const std::string& dir);

/// The line shown for a failed operation: "Runtime error 028 writing CITY.RDX".
std::string RuntimeErrorLine(int error_number, const std::string& where);

}  // namespace builder
