// Start-up: the door's identity, the title, the database check and the way to the menu.
#include <filesystem>

#include "door/failure.h"
#include "door/routines.h"
#include "door/selection.h"
#include "door/visit.h"
#include "sitedb/database.h"
#include "sitedb/letter_table.h"
#include "sitedb/replacement.h"

namespace door {

namespace {

// The database directory as the sysop would look for it: absolute, without "." parts.
std::string AbsoluteDir(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(dir, ignored).lexically_normal();
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path.string();
}

// True when the database can be used: LOCATE.ALF reads (an empty one will do) and
// VESKLIST.DAT opens, or fails only the way a briefly busy file does, which the open
// proper retries.
bool DatabaseIsThere(Visit& v) {
  // The check has its own handler: any failure of the lookup means no database, and
  // its result is not wanted.
  sitedb::LetterRange range;
  if (!sitedb::LookupLetterRange(v.DbPath(sitedb::LetterTableName(sitedb::IndexId::kLocate)), "", 0, &range).ok()) return false;

  // A build killed while moving its files leaves a mix, which is no database either.
  sitedb::BuildView probe;
  sitedb::Status status = probe.Open(v.db_dir);
  return status.ok() || FailureCodeFor(status) == kPermissionDenied;
}

}  // namespace

[[noreturn]] void DatabaseMissing(Visit& v) {
  v.log.Notice("no-database", {{"dir", AbsoluteDir(v.db_dir)}});
  CentredLine(v, "Notify your Sysop!", 1);
  CentredLine(v, "The Vesk List Door database does not exist", 1);
  CentredParagraph(v, "VLCREATE.EXE with LOCATE.RPT must be run to create the database", 1,
                   doorkit::kAlert);
  v.con.PauseForKey();
  ReturnToBbs(v);
}

Screen Startup(Visit& v) {
  v.con.SetIdentity(DoorIdentity());
  // The failure handler lives in the visit and is in force from here on.
  v.con.Open();
  // The selection list, the position table and the fixed lists of the orderings are
  // part of the visit and its sort options, made before the first screen.
  EndParagraph(v);
  ShowTitleAndVersion(v);
  v.con.Wait(3);

  if (!DatabaseIsThere(v)) DatabaseMissing(v);
  OpenSiteRecordFile(v);
  v.build.Release();
  return Screen::kMainMenu;
}

}  // namespace door
