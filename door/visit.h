// The visit's state and the loop that passes control between the door's screens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/version.h"
#include "door/door_options.h"
#include "doorkit/console.h"
#include "door/failure.h"
#include "sitedb/replacement.h"
#include "sitedb/probe_results.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace door {

/// Entries of the selection list and the position table.
inline constexpr int kListSize = 3000;

/// Record numbers of the chosen sites, in display order (entries 1..count used).
struct SelectionList {
  std::array<long, kListSize + 1> entries{};  // [0] unused: entries count from 1
  int count = 0;
};

/// The screens that control passes to. Screens return the next one; the help, the
/// selection and the browser are called and return to their caller instead.
enum class Screen {
  kMainMenu,
  kOptionMenu,    // for visit.option
  kSearchPrompt,  // for visit.option
  kFindPrompt,    // only when the sysop switched Find on
  kWhatsNew,      // only when the sysop switched What's new on
  kConfirmExit,
  kGoodbye,
};

/// What tells a file at a name apart from another one, or from itself written to since:
/// device, inode, size, and modification and change times to the nanosecond.
struct FileStamp {
  long long device = 0, inode = 0, size = 0;
  long long modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The sites' telnet addresses of the build a listing or search opened: the file opened
/// with the record file under the build's lock, read when a screen first needs it
/// (LoadSiteAddresses, selection.h), so that they are always of the records shown. Read
/// once for as long as neither file changes.
struct BuildAddresses {
  sitedb::HeldSiteAddresses file;
  std::optional<FileStamp> stamp;  // of the file opened; none when there was none
  bool pending = false;            // opened, not read yet
  bool loaded = false;             // `sites` are the records' addresses: the build has them
  sitedb::SiteAddresses sites;
};

/// The probe results (sitedb/probe_results.h) beside the database: read by name when a
/// listing of a build with addresses first shows them, and again only when the file
/// changed. They belong to no build: each site finds its own by Node ID and address.
struct ProbeFindings {
  std::optional<FileStamp> stamp;  // of the file read; none when there was none
  bool read = false;
  bool present = false;  // a results file was taken: a site without results is not tried yet
  sitedb::ProbeResults results;
};

/// Thrown by the inactivity check when an idle caller has had 300 seconds: the key
/// loop that ran it is abandoned and the visit loop goes to the good-bye.
struct IdleTimeout {};

struct Visit {
  explicit Visit(doorkit::Console& console) : con(console), failures(console, log) {}

  doorkit::Console& con;
  doorkit::SysopLog log;  // the null log unless the host asked for one
  FailureHandler failures;

  // The ways in beyond the classic menu, each on only when the sysop asks for it.
  bool find_enabled = false;
  bool whats_new_enabled = false;
  GatewayOptions gateway;  // the telnet gateway, off unless gateway.on

  // For the sysop log's end line (a find counts as a search).
  int searches = 0;
  int listings = 0;

  // Inactivity clock.
  double idle_start = 0;
  int warning_level = 0;

  // Directory browsing.
  int option = 1;  // the current SortOption number, 1..8
  SelectionList selection;
  std::array<long, kListSize + 1> positions{};  // the position table, from 1
  sitedb::SiteFile site_file;                   // the site record file slot
  sitedb::BuildView build;                      // the build of the last listing or search
  int record_count = 0;                         // N, as taken at the last open
  std::optional<FileStamp> records_stamp;       // of their file, taken at the last open
  std::optional<std::uint32_t> records_digest;  // of those records, once taken (RecordsDigest)
  BuildAddresses addresses;                     // of those records
  ProbeFindings probes;                         // of the sites of those addresses

  /// Where the database files are; the current directory for a real visit.
  std::string db_dir = ".";
  std::string DbPath(std::string_view file_name) const { return db_dir + "/" + std::string(file_name); }
};

/// The door's identity, given to the console at start-up.
inline doorkit::Identity DoorIdentity() {
  return {"The Vesk List Door", std::string(common::kScreenVersion)};
}

/// The whole visit: start-up, then screen after screen until the door ends
/// (doorkit::DoorEnd propagates to the caller).
[[noreturn]] void RunVisit(Visit& visit);

/// The visit as the host sees it: RunVisit, its end (with its length and its searches
/// and listings) written to the sysop log; the exit status.
int ServeVisit(Visit& visit);

// Screen entry points, each in the file of its name.
Screen Startup(Visit& visit);         // startup.cc: kMainMenu, or returns to the BBS
[[noreturn]] void DatabaseMissing(Visit& visit);  // startup.cc: the notice, then back to the BBS
Screen MainMenu(Visit& visit);        // main_menu.cc
Screen OptionMenu(Visit& visit);      // option_menu.cc
Screen SearchPrompt(Visit& visit);    // option_menu.cc
Screen FindPrompt(Visit& visit);      // find.cc
Screen WhatsNew(Visit& visit);        // whats_new.cc
/// The main-menu letter of a way in the sysop switched on (kFindPrompt, kWhatsNew),
/// which follow K in that order; 0 when it is off.
char MenuLetter(const Visit& visit, Screen way);  // main_menu.cc
Screen ConfirmExit(Visit& visit);     // goodbye.cc
[[noreturn]] void Goodbye(Visit& visit);  // goodbye.cc
[[noreturn]] void ReturnToBbs(Visit& visit);  // return_to_bbs.cc: "Returning to " the BBS, the end
void ShowHelp(Visit& visit);          // help.cc: returns to its caller
void ShowTitleAndVersion(Visit& visit);  // title.cc
void ShowOptionHeading(Visit& visit);    // title.cc: for visit.option

}  // namespace door
