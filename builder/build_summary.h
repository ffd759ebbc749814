// What a build, or a check of the report, found: the sites taken and dropped, the
// change against the database in place, and the summary, warning and refusal lines
// made from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/file_system.h"
#include "sitedb/status.h"

namespace builder {

/// How a new set of sites differs from the previous one.
struct SiteChange {
  long added = 0;
  long removed = 0;
  long changed = 0;
  bool operator==(const SiteChange&) const = default;
};

/// Compares two runs of 132-byte records (the bytes of VESKLIST.DAT) site by site.
/// Sites are matched by their Site Number, blanks around it ignored; when a number stands
/// more than once (placeholders, a report's slip) the k-th old site of that number is
/// matched with the k-th new one. A matched pair whose records differ in any byte is
/// changed; a site without a match is added (new) or removed (old). A trailing partial
/// record is no site.
SiteChange CompareSites(std::string_view previous, std::string_view current);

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
};

/// The plain log's last line after a build: "Built 3 sites from LOCATE.RPT (1024 bytes);
/// 0 dropped past 1600; against the previous 2 sites: 1 added, 0 removed, 1 changed".
std::string SummaryLine(const BuildOutcome& outcome);
/// The same for --check, of the database a build would give: "Checked 3 sites in
/// LOCATE.RPT (1024 bytes); ...; against the 2 sites in place: ...".
std::string CheckLine(const BuildOutcome& outcome);
/// The warnings for standard error, each a line ending in LF: sites dropped past 1600,
/// a report that stops in the middle of a line, a site count that falls by more than
/// half.
std::vector<std::string> Warnings(const BuildOutcome& outcome);

/// True when `max_shrink` (a percentage, or -1 for none) refuses the build: the site
/// count falls by more than that share of the previous count.
bool ShrinkRefused(const BuildOutcome& outcome, int max_shrink);
/// The line that says so: "Build refused: 169 sites would fall to 35 (79%), more than
/// --max-shrink 50".
std::string RefusalLine(const BuildOutcome& outcome, int max_shrink);

/// Reads the sites of the database in place at `path` (VESKLIST.DAT) into `bytes`.
/// A file that does not exist is no database: no sites, and ok. Errors name the file
/// as VESKLIST.DAT.
sitedb::Status ReadDatabaseSites(FileSystem* fs, const std::string& path, std::string* bytes);

/// The report's size in bytes, or 0 when it cannot be measured.
long ReportSize(const std::string& path);

}  // namespace builder
