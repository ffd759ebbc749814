// The check: the reading phase of a build, and the comparison, without a build.
#include "builder/check_run.h"

#include <cerrno>

#include "builder/build_run.h"
#include "builder/build_summary.h"
#include "builder/exit_status.h"
#include "builder/report_reader.h"
#include "common/runtime_error.h"
#include "sitedb/database.h"
#include "sitedb/site_record.h"

namespace builder {

using sitedb::Status;

namespace {

// Works out what a build would give and compares it with the site file in place. Each of the two
// entry points, one for the site report and one for nodelists, turns its input into one string of
// fixed-size site records, reads the old records into a second string and hands both to
// CompareSites. Counts and change collect in a BuildOutcome, from which Report makes the texts and
// the exit status. A failure before that point returns early, with the output text still empty.
std::string InDir(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }


/// The check line, the warnings and a refusal of what was found; the exit status.
int Report(const BuildOutcome& o, int max_shrink, std::string* out, std::string* err) {
  *out += CheckLine(o) + "\n";
  for (const std::string& line : Warnings(o)) *err += line;
  if (ShrinkRefused(o, max_shrink)) {
    *err += RefusalLine(o, max_shrink) + "\n";
    // The check line and the warnings have already been added, so a refused build still shows its
    // figures.
    return kExitRefused;
  }
  return kExitOk;
}

}  // namespace

int RunCheck(const std::string& dir, FileSystem* fs, int max_shrink, std::string* out, std::string* err) {
  out->clear();
  err->clear();
  auto fail = [err](const Status& status) {
    *err += common::RuntimeErrorLine(status.error_number(), status.where) + "\n";
    return status.error_number();
  };
  BuildOutcome o;
  std::string path = InDir(dir, kReportName);
  InputFile report(fs);
  Status status = report.Open(path, kReportName);
  if (!status.ok()) {
    if (status.system_error != ENOENT) return fail(status);
    *err += "vlcreate: LOCATE.RPT not found\n";
    return kExitReportMissing;
  }
  o.report_bytes = ReportSize(path);
  std::string current;
  ReportTally tally;
  status = ReadSites(
      &report,
      [&current](long, const SiteFields& fields) {
        current += fields.ToRecord().bytes();
        return Status::Ok();
      },
      &tally);
  if (status.ok()) status = report.Close();
  if (!status.ok()) return fail(status);
  o.report_read = true;
  o.sites = tally.sites;
  o.dropped = tally.dropped;
  o.last_site_unended = tally.last_site_unended;

  DatabaseInPlace previous;
  status = ReadDatabaseInPlace(fs, dir, false, &previous);
  if (!status.ok()) return fail(status);
  o.compared = true;
  o.previous_sites = static_cast<long>(previous.sites.size() / sitedb::kRecordSize);
  o.change = CompareSites(previous.sites, current);

  return Report(o, max_shrink, out, err);
}

int RunListCheck(const std::string& dir, const ListRequest& lists, FileSystem* fs, int max_shrink, std::string* out,
                 std::string* err) {
  out->clear();
  err->clear();
  ListsRead read = ReadLists(fs, dir, lists, [](const std::string&) {});
  switch (read.result) {
    case ListsRead::Result::kRead:
      break;
    case ListsRead::Result::kMissing:
      *err += "vlcreate: " + read.error + "\n";
      return kExitReportMissing;
    case ListsRead::Result::kRefused:
      *err += "vlcreate: " + read.error + "\n";
      return kExitRefused;
    case ListsRead::Result::kSystem:
      *err += read.error + "\n";
      return read.system_error;
  }
  BuildOutcome o;
  const std::vector<NodelistSite>& sites = read.reader.sites();
  std::string current;
  SiteAddressList addresses;
  for (std::size_t k = 0; k < sites.size() && k < static_cast<std::size_t>(sitedb::kMaxRecords); ++k) {
    current += sites[k].fields.ToRecord().bytes();
    addresses.push_back(sites[k].telnet);
  }
  o.lists_read = true;
  o.list_names = read.names;
  o.tally = read.reader.tally();
  o.list_warnings = read.reader.warnings();
  o.sites = static_cast<long>(current.size() / sitedb::kRecordSize);
  o.dropped = static_cast<long>(sites.size()) - o.sites + o.tally.past_cap;

  DatabaseInPlace previous;
  Status status = ReadDatabaseInPlace(fs, dir, true, &previous);
  if (!status.ok()) {
    *err += common::RuntimeErrorLine(status.error_number(), status.where) + "\n";
    return status.error_number();
  }
  o.compared = true;
  o.previous_sites = static_cast<long>(previous.sites.size() / sitedb::kRecordSize);
  o.change = CompareSites(previous.sites, current, SiteKey::kNodeId,
                          previous.addresses ? &*previous.addresses : nullptr, &addresses);
  return Report(o, max_shrink, out, err);
}

}  // namespace builder
