// The sites VLPROBE tries, read from one build of the database, and the results it
// installs: joined by Node ID and address to the database in place when it writes
// them, under the builder's lock, renamed into place whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sitedb/probe_results.h"
#include "sitedb/site_addresses.h"
#include "sitedb/status.h"

namespace probe {

/// A site that has a telnet address, by the key the results file joins on.
struct ProbeSite {
  std::string node_id;
  sitedb::TelnetAddress address;
};

/// Why the sites could not be read.
struct SitesError {
  enum class Kind {
    kMissing,      // no VESKLIST.DAT
    kBusy,         // vlcreate kept VESKLIST.DAT locked, or left an install cut off
    kNoAddresses,  // a database without telnet addresses (built from a report)
    kDamaged,      // an address file that does not match the records; see detail
    kSystem,       // a file operation failed
  };
  Kind kind = Kind::kSystem;
  sitedb::Status status;
  std::string detail;
};

/// Reads the sites of the database in `dir` ("" for the current directory) as a door
/// opens it, all of one build: every record with a telnet address and a Node ID the
/// results can key, once each (a Node ID and address met again are passed over).
bool LoadProbeSites(const std::string& dir, std::vector<ProbeSite>* sites, SitesError* error);

/// One probe's finding, for the site of the same position.
struct Finding {
  sitedb::ProbeOutcome outcome = sitedb::ProbeOutcome::kNoAnswer;
  std::string banner;  // sitedb::BannerLine of what came
};

/// The results to install: for each site of the database in place now (`current`),
/// the previous results moved on by this run's finding when it was probed (`probed`
/// with `findings`, at `tried`), else its previous results as they were, else none.
/// Sites of `previous` no longer in the database are left out.
sitedb::ProbeResults JoinResults(const std::vector<ProbeSite>& current, const sitedb::ProbeResults& previous,
                                 const std::vector<ProbeSite>& probed, const std::vector<Finding>& findings,
                                 std::int64_t tried);

/// How long the install waits for a vlcreate working in the directory.
inline constexpr int kBuilderLockWaitMs = 60'000;

/// What the install did, for the run's messages.
struct InstallReport {
  bool written = false;        // false: the database in place has no addresses; nothing changed
  std::string previous_unread; // why previous results beside it were not taken (they are replaced)
};

/// Installs this run's findings in `dir`: takes the builder lock (flock LOCK_EX on the
/// directory, sitedb/replacement.h) within `lock_wait_ms`, removes a temporary file a
/// killed run left, reads the database in place and the previous results, writes the
/// joined results under kProbeResultsTemporaryName, forces them to disk and renames
/// them into place. EWOULDBLOCK when the lock did not come; any failure leaves the
/// previous results. `holding` is told true once the lock is held and false before it
/// is released: only meanwhile is a temporary file in the directory this run's own, for
/// an interrupt to remove.
sitedb::Status InstallResults(const std::string& dir, const std::vector<ProbeSite>& probed,
                              const std::vector<Finding>& findings, std::int64_t tried, int lock_wait_ms,
                              InstallReport* report, const std::function<void(bool)>& holding = {});

/// The temporary path in `dir`, which a run removes when it is interrupted.
std::string TemporaryPath(const std::string& dir);

}  // namespace probe
