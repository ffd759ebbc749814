// What a build, or a check of the report, found: the sites taken and dropped, the
// change against the database in place, and the summary, warning and refusal lines and
// the change list made from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/file_system.h"
#include "builder/nodelist_reader.h"
#include "sitedb/change_list.h"
#include "sitedb/site_addresses.h"
#include "sitedb/status.h"

namespace builder {

/// How a new set of sites differs from the previous one.
struct SiteChange {
  long added = 0;
  long removed = 0;
  long changed = 0;
  bool operator==(const SiteChange&) const = default;
};

/// The field that tells one site from another across builds: a report's sites keep their
/// Site Number, a nodelist's sites their address, the Node ID (node numbers repeat from
/// net to net).
enum class SiteKey { kSiteNumber, kNodeId };

/// The telnet addresses of one side's sites in record order, as VESKLIST.TEL holds them.
using SiteAddressList = std::vector<std::optional<sitedb::TelnetAddress>>;

/// The sites of two runs of 132-byte records (the bytes of VESKLIST.DAT) paired site by
/// site. Sites are matched by their `key` field, blanks around it ignored; when a key
/// stands more than once (placeholders, a report's slip) the k-th old site of that key
/// is matched with the k-th new one. A matched pair whose records differ in any byte is
/// changed; so is one whose telnet addresses differ, when both sides' addresses are
/// given (a database built from nodelists before and after). A site without a match is
/// added (new) or removed (old). A trailing partial record is no site. Sites are told by
/// their record's place, from 0.
struct SiteMatch {
  std::vector<long> added;  // new sites, in file order
  struct Pair {
    long previous;
    long current;
    bool address_changed = false;
    std::optional<sitedb::TelnetAddress> old_address = std::nullopt;  // when address_changed
  };
  std::vector<Pair> changed;  // in the new file's order
  std::vector<long> removed;  // old sites, in file order

  SiteChange Counts() const;
};
SiteMatch MatchSites(std::string_view previous, std::string_view current, SiteKey key = SiteKey::kSiteNumber,
                     const SiteAddressList* previous_addresses = nullptr,
                     const SiteAddressList* current_addresses = nullptr);
/// MatchSites' counts.
SiteChange CompareSites(std::string_view previous, std::string_view current, SiteKey key = SiteKey::kSiteNumber,
                        const SiteAddressList* previous_addresses = nullptr,
                        const SiteAddressList* current_addresses = nullptr);

/// The change list of a build that turned the records `previous` into `current`, as
/// `match` pairs them; `earlier_database` false when there was no VESKLIST.DAT before.
/// A previous file of more records than a list can hold is no database any builder
/// wrote: the list then says there was none to compare with.
sitedb::ChangeList ListChanges(std::string_view previous, std::string_view current, const SiteMatch& match,
                               bool earlier_database, const sitedb::BuildTime& built);

/// What a build or a check found.
struct BuildOutcome {
  bool report_missing = false;  // LOCATE.RPT does not exist
  bool report_read = false;     // the report was read through; the next four are known
  long report_bytes = 0;
  long sites = 0;    // the sites taken, at most 1600
  long dropped = 0;  // site lines after the 1600th
  bool last_site_unended = false;
  bool compared = false;  // the database in place was read; the next two are known
  long previous_sites = 0;
  SiteChange change;
  // A build from nodelists: `sites` and `dropped` (entries past the 1600th, left out)
  // count its sites, and the report's fields above stay unknown.
  bool lists_read = false;  // the lists were read through; the next three are known
  std::vector<std::string> list_names;
  NodelistTally tally;
  std::vector<std::string> list_warnings;  // the reader's, one line each
};

/// The plain log's last line after a build: "Built 3 sites from LOCATE.RPT (1024 bytes);
/// 0 dropped past 1600; against the previous 2 sites: 1 added, 0 removed, 1 changed".
/// After a build from lists: "Built 45 sites from NODELIST.198; 2 Down left out, 0 left
/// out past 1600; warnings: 1 unreadable, 0 listed twice, 1 cut, 0 telnet addresses not
/// taken; CRC not checked: none; against the previous 40 sites: ...", and "N outside
/// --only" after the Down entries when a selection left entries out.
std::string SummaryLine(const BuildOutcome& outcome);
/// The same for --check, of the database a build would give: "LOCATE.RPT (1024 bytes):
/// 3 sites read, ...; against the 2 sites in place: ...", or for lists
/// "NODELIST.198: 48 entries read, 2 Down left out, ...; a build would give 45 sites;
/// against the 40 sites in place: ...".
std::string CheckLine(const BuildOutcome& outcome);
/// The warnings for standard error, each a line ending in LF: sites dropped past 1600,
/// a report that stops in the middle of a line, a site count that falls by more than
/// half; for lists, the reader's warnings, entries left out past 1600, and the fall.
std::vector<std::string> Warnings(const BuildOutcome& outcome);

/// True when `max_shrink` (a percentage, or -1 for none) refuses the build: the site
/// count falls by more than that share of the previous count.
bool ShrinkRefused(const BuildOutcome& outcome, int max_shrink);
/// The line that says so: "Build refused: 169 sites would fall to 35 (79%), more than
/// --max-shrink 50".
std::string RefusalLine(const BuildOutcome& outcome, int max_shrink);

/// Reads the sites of the database in place at `path` (VESKLIST.DAT) into `bytes`.
/// A file that does not exist is no database: no sites, and ok, with `*exists` (when
/// given) false. Errors name the file as VESKLIST.DAT.
sitedb::Status ReadDatabaseSites(FileSystem* fs, const std::string& path, std::string* bytes,
                                 bool* exists = nullptr);

/// The database in place in a directory, as a build or a check compares with it.
struct DatabaseInPlace {
  std::string sites;  // the records of VESKLIST.DAT
  bool exists = false;  // a VESKLIST.DAT stands
  /// The sites' telnet addresses, when the VESKLIST.TEL beside them is theirs (a
  /// database built from nodelists); none for one built from a report, and for a file
  /// that is damaged or of other records, whose addresses are then not compared.
  std::optional<SiteAddressList> addresses;
};
/// Reads VESKLIST.DAT in `dir`, and with `addresses` (for a build from nodelists, the
/// one kind that has addresses to compare) VESKLIST.TEL; a build calls it while it
/// holds the build's lock, so that no other build replaces them meanwhile. Only a
/// failed file operation is an error.
sitedb::Status ReadDatabaseInPlace(FileSystem* fs, const std::string& dir, bool addresses, DatabaseInPlace* in_place);

/// The report's size in bytes, or 0 when it cannot be measured.
long ReportSize(const std::string& path);

}  // namespace builder
