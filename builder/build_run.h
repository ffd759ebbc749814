// One run of VLCREATE: from the site report LOCATE.RPT, or from nodelists, to the door's
// whole database.
//
// The database, all in one directory: VESKLIST.DAT, the index files LOCATE, CITY, HUB,
// NODE, SITE, BBSNAME, PHONE and SYSNAME.RDX, and the letter tables of all but SITE
// (.ALF); beside it the change list VESKLIST.CHG (sitedb/change_list.h), what the build
// changed. A build holds the directory's builder lock from start to end, first undoes an
// install that a killed run left and removes its temporary files, writes every file under
// a temporary name beside it, and moves them into place only when all are complete and
// on disk (builder/install.h); a build that fails removes its temporary files and leaves
// the previous database, its change list with it, as it was. A build from lists also
// installs the sites' telnet addresses VESKLIST.TEL and the lists it was built from,
// VESKLIST.NLS; a build from the report removes those an earlier build left.
#pragma once

#include <string>
#include <vector>

#include "builder/build_summary.h"
#include "builder/exit_status.h"
#include "builder/file_system.h"
#include "builder/install.h"
#include "builder/list_source.h"
#include "builder/text_screen.h"

namespace builder {

/// Builds the database in `dir` from `dir`/LOCATE.RPT, showing the run on `screen`.
/// Returns the exit status: kExitOk after a build; kExitReportMissing, after the
/// report-missing screen, when the report does not exist; kExitRefused, after a line
/// that says why, when the site count would fall by more than `max_shrink` percent
/// (-1: no limit) of the database in place; otherwise the errno of the failed file
/// operation, after the screen's "Runtime error NNN <where>: <text>" line. Only a build
/// changes anything in `dir`. What the run found is left in `outcome` when given.
/// kExitBusy, after a line that says why, when another builder kept the directory or
/// doors kept VESKLIST.DAT for longer than `waits` allow.
int RunBuild(const std::string& dir, Screen* screen, FileSystem* fs, int max_shrink = -1,
             BuildOutcome* outcome = nullptr, const BuildWaits& waits = {});

/// Builds the database in `dir` from the lists `lists` asks for (ReadLists), as RunBuild
/// does from the report, the screen naming each list. The sites are the lists' first
/// kMaxRecords; they are matched with the database in place by Node ID. Returns as
/// RunBuild does, but: kExitReportMissing when a file named does not exist, and
/// kExitRefused, after the line that says why, when a list or diff is refused or no
/// list is kept for a diff; nothing changed in `dir` either way.
int RunListBuild(const std::string& dir, const ListRequest& lists, Screen* screen, FileSystem* fs,
                 int max_shrink = -1, BuildOutcome* outcome = nullptr, const BuildWaits& waits = {});

/// RunListBuild's build once its lists are read: from `read`, ReadLists's result. A
/// test hands it sites no reader gives, to see what the build does with them.
int RunListsReadBuild(const std::string& dir, ListsRead read, Screen* screen, FileSystem* fs, int max_shrink = -1,
                      BuildOutcome* outcome = nullptr, const BuildWaits& waits = {});

}  // namespace builder
