// The run from the parsed command line to the exit status.
#include "vlprobe/probe_run.h"

#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/runtime_error.h"
#include "vlprobe/probe_engine.h"
#include "vlprobe/probe_sites.h"

namespace probe {
namespace {

/// The exit status and the line for sites that could not be read.
int LoadFailure(const SitesError& error, const std::string& dir, std::string* err) {
  const std::string in = dir.empty() ? "" : " in " + dir;
  // Every kind but kSystem returns its own line and status here; kSystem leaves the switch for the
  // error number below.
  switch (error.kind) {
    case SitesError::Kind::kMissing:
      *err += "vlprobe: VESKLIST.DAT not found" + in + "; vlcreate builds the database\n";
      return kExitMissing;
    case SitesError::Kind::kBusy:
      *err += "vlprobe: vlcreate kept VESKLIST.DAT locked too long, or an install of it was cut off; try again "
              "later\n";
      return kExitBusy;
    case SitesError::Kind::kNoAddresses:
      *err += "vlprobe: the database" + in +
              " has no telnet addresses (built from a report); vlcreate builds one with them from nodelists\n";
      return kExitNoAddresses;
    case SitesError::Kind::kDamaged:
      *err += "vlprobe: " + error.detail + "; vlcreate rebuilds the database\n";
      // Shares status 65 with a database without addresses; only the text on `err` tells the two
      // apart.
      return kExitNoAddresses;
    case SitesError::Kind::kSystem:
      break;
  }
  const int number = error.status.error_number();
  *err += "vlprobe: " + common::RuntimeErrorLine(number, error.status.where) + "\n";
  // The system's error number is itself the exit status, so a permission error (EACCES, 13 on
  // Linux) ends the run with 13.
  return number;
}

/// "169 tried: 120 answered, 10 silent, ... in 4.2 s".
std::string SummaryLine(const std::vector<Finding>& findings, double seconds) {
  // Indexed by the outcome's numeric value, so those values must stay below the number of entries
  // in kProbeOutcomes; a new outcome needs its entry in that table.
  std::array<std::size_t, sitedb::kProbeOutcomes.size()> counts{};
  for (const Finding& f : findings) ++counts[static_cast<std::size_t>(f.outcome)];
  std::string line = "vlprobe: " + std::to_string(findings.size()) + " tried";
  const char* separator = ": ";
  // The table sets the order and the wording, and outcomes with a count of 0 are printed too, so
  // the line has the same fields on every run.
  for (const sitedb::ProbeOutcomeName& name : sitedb::kProbeOutcomes) {
    line += separator + std::to_string(counts[static_cast<std::size_t>(name.outcome)]) + " " + std::string(name.text);
    separator = ", ";
  }
  char took[32];
  std::snprintf(took, sizeof took, " in %.1f s\n", seconds);
  return line + took;
}

}  // namespace

int RunProbe(const CommandLine& line, const std::string& dir, std::string* out, std::string* err,
             const std::function<void(bool)>& holding) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<ProbeSite> sites;
  SitesError error;
  // Without sites nothing is probed or installed, and the results already there are left alone.
  if (!LoadProbeSites(dir, &sites, &error)) return LoadFailure(error, dir, err);

  std::vector<sitedb::TelnetAddress> addresses;
  addresses.reserve(sites.size());
  // Keeps the order of `sites`, so finding k belongs to sites[k]; InstallResults is given both
  // lists and they must match.
  for (const ProbeSite& site : sites) addresses.push_back(site.address);
  EngineOptions options;
  // Only the timeout and the parallel limit come from the command line; the read keeps its
  // defaults of 2 seconds and 4096 bytes.
  options.timeout = std::chrono::seconds(line.timeout_seconds);
  options.parallel = line.parallel;
  const std::vector<Finding> findings = ProbeAll(addresses, line.rules, options);

  // The time of the run's start is every site's "tried": one run, one date.
  InstallReport report;
  const sitedb::Status installed =
      InstallResults(dir, sites, findings, static_cast<std::int64_t>(time(nullptr)), kBuilderLockWaitMs, &report,
                     holding);
  // A warning only, which does not change the exit status. It comes before the install's status is
  // looked at, so it is told even when the install failed.
  if (!report.previous_unread.empty()) {
    *err += "vlprobe: " + report.previous_unread + "; the previous results were left out\n";
  }
  if (!installed.ok()) {
    // EWOULDBLOCK here means the wait for the lock ran out. It gets the status for "try again
    // later" instead of its own error number, which scripts could not tell from other failures as
    // easily.
    if (installed.code == sitedb::Status::Code::kSystem && installed.system_error == EWOULDBLOCK) {
      *err += "vlprobe: vlcreate kept the directory too long; the results were not written, try again later\n";
      return kExitBusy;
    }
    const int number = installed.error_number();
    *err += "vlprobe: " + common::RuntimeErrorLine(number, installed.where) + "\n";
    return number;
  }
  // The install can succeed and still write nothing. That is not an error: the summary still
  // follows and the status is kExitOk.
  if (!report.written) {
    *err += "vlprobe: the database was replaced by one without telnet addresses; no results were written\n";
  }
  // Covers the whole run, with loading the sites and any wait for the lock, not just the probes.
  // The steady clock keeps it right if the system's time is set meanwhile.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!line.quiet) *out += SummaryLine(findings, seconds);
  return kExitOk;
}

}  // namespace probe
