// Reading the sites to probe, and the install of the results.
#include "vlprobe/probe_sites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <tuple>

#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/replacement.h"
#include "sitedb/site_record.h"

namespace probe {
namespace {

using sitedb::Status;

// An empty `dir` gives the bare name, relative to the current directory: ("", "a") gives "a",
// where "/a" would point at the root; ("db", "a") gives "db/a".
std::string InDir(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

using Key = std::tuple<std::string, std::string, int>;
// The duplicate check in LoadProbeSites and the join in JoinResults share this key, so both mean
// the same thing by one site. A Node ID at port 23 and at port 2323 of one host makes two sites.
Key KeyOf(const ProbeSite& site) { return {site.node_id, site.address.host(), site.address.port()}; }

/// A descriptor closed on every way out.
struct Descriptor {
  // -1 means nothing is owned. Code that closes the descriptor itself must set this back to -1, or
  // the destructor closes a number that may by then belong to another file.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// write() may take fewer bytes than it was given, so the loop goes on from `done`: of 10 bytes
// with 4 taken, the next call starts at byte 4 with 6 left. `where` only words the error.
Status WriteAll(int fd, const std::string& bytes, const std::string& where) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal came before anything was written; `done` has not moved, so the same bytes are
      // offered again.
      if (errno == EINTR) continue;
      return Status::FromErrno(where);
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

}  // namespace

// On false the list is empty: it is cleared first and filled only by the last loop, after the
// checks have passed.
bool LoadProbeSites(const std::string& dir, std::vector<ProbeSite>* sites, SitesError* error) {
  sites->clear();
  sitedb::BuildView view;
  if (Status opened = view.Open(dir.empty() ? "." : dir); !opened.ok()) {
    error->status = opened;
    // `system_error` is looked at only under kSystem. An unfinished install and a lock that would
    // block both count as busy, and what is left over is a plain system failure.
    error->kind = opened.code == Status::Code::kUnfinished                                        ? SitesError::Kind::kBusy
                  : opened.code == Status::Code::kSystem && opened.system_error == ENOENT      ? SitesError::Kind::kMissing
                  : opened.code == Status::Code::kSystem && opened.system_error == EWOULDBLOCK ? SitesError::Kind::kBusy
                                                                                               : SitesError::Kind::kSystem;
    return false;
  }
  // Both files opened under the view's lock, so that they are of one build; read after.
  sitedb::SiteFile site_file;
  // The file is taken from the view, not opened again by name, so a build installed in between
  // cannot slip in a different one.
  if (Status adopted = site_file.Adopt(view.DuplicateSiteFile(), InDir(dir, sitedb::kSiteFileName)); !adopted.ok()) {
    *error = {SitesError::Kind::kSystem, adopted, ""};
    return false;
  }
  sitedb::HeldSiteAddresses held;
  held.Open(InDir(dir, sitedb::kSiteAddressesName));
  // The open files go on referring to the same build even if their names are replaced, so the view
  // is not kept through the longer reading below.
  view.Close();
  if (held.missing()) {
    error->kind = SitesError::Kind::kNoAddresses;
    return false;
  }
  std::vector<sitedb::SiteRecord> records;
  sitedb::SiteDigest digest;
  // Record numbers start at 1. The digest is fed in the same pass that fills `records`, so it
  // describes just the records kept here.
  Status read = site_file.ReadRecords(1, site_file.record_count(), [&](long, const sitedb::SiteRecord& record) {
    records.push_back(record);
    digest.Add(record.bytes());
  });
  if (!read.ok()) {
    *error = {SitesError::Kind::kSystem, read, ""};
    return false;
  }
  sitedb::SiteAddresses addresses;
  std::string why;
  // The count and the digest tie the address file to these records; an address file made for
  // others comes back as kDamaged.
  switch (held.Read(static_cast<long>(records.size()), digest.value(), &addresses, &why)) {
    case sitedb::SiteAddressesLoad::kMissing:
      error->kind = SitesError::Kind::kNoAddresses;
      return false;
    case sitedb::SiteAddressesLoad::kDamaged:
      *error = {SitesError::Kind::kDamaged, {}, why};
      return false;
    case sitedb::SiteAddressesLoad::kLoaded:
      break;
  }
  std::set<Key> seen;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Addresses go by record position, so index `i` must mean the same record in both lists.
    // Skipping records while reading would shift them.
    const std::optional<sitedb::TelnetAddress>& address = addresses.addresses[i];
    std::optional<std::string> node_id = sitedb::ProbeNodeId(records[i].Get(sitedb::Field::kNodeId));
    if (!address || !node_id) continue;
    ProbeSite site{*std::move(node_id), *address};
    // KeyOf copies the strings into the set before `site` is moved from. The first of equal sites
    // is kept, in database order.
    if (seen.insert(KeyOf(site)).second) sites->push_back(std::move(site));
  }
  return true;
}

sitedb::ProbeResults JoinResults(const std::vector<ProbeSite>& current, const sitedb::ProbeResults& previous,
                                 const std::vector<ProbeSite>& probed, const std::vector<Finding>& findings,
                                 std::int64_t tried) {
  std::map<Key, const Finding*> found;
  // Probes and findings pair by position up to the shorter list, and a key probed twice keeps its
  // last finding. The map points into `findings`, which must stay unchanged during the join.
  for (std::size_t i = 0; i < probed.size() && i < findings.size(); ++i) found[KeyOf(probed[i])] = &findings[i];
  sitedb::ProbeResults results;
  for (const ProbeSite& site : current) {
    const sitedb::ProbeResult* before = previous.Find(site.node_id, site.address);
    const auto at = found.find(KeyOf(site));
    if (at != found.end()) {
      // `before` is null for a site without earlier results; otherwise the new result builds on
      // it, so a second miss in a row gives a count of 2.
      results.sites.push_back(sitedb::NextProbeResult(before, site.node_id, site.address, at->second->outcome, tried,
                                                      at->second->banner));
    } else if (before != nullptr) {
      results.sites.push_back(*before);
    }
    // Each turn adds at most one result, so testing for equality after the push cannot step over
    // the limit. Sites without a result do not count towards it.
    if (results.sites.size() == static_cast<std::size_t>(sitedb::kMaxRecords)) break;
  }
  results.Sort();
  return results;
}

std::string TemporaryPath(const std::string& dir) { return InDir(dir, sitedb::kProbeResultsTemporaryName); }

Status InstallResults(const std::string& dir, const std::vector<ProbeSite>& probed,
                      const std::vector<Finding>& findings, std::int64_t tried, int lock_wait_ms,
                      InstallReport* report, const std::function<void(bool)>& holding) {
  *report = InstallReport();
  const std::string where = dir.empty() ? "." : dir;
  // The builder lock, as vlcreate takes it: no build installs while the results are
  // joined to the database in place, and no two runs write the temporary file at once.
  Descriptor lock{open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (lock.fd < 0) return Status::FromErrno("opening directory " + where);
  // A failed wait returns before `held` exists, so `holding` is not called at all in that case.
  if (Status locked = sitedb::LockWithin(lock.fd, LOCK_EX, lock_wait_ms, "the builder lock of " + where);
      !locked.ok()) {
    return locked;
  }
  // Told before the lock goes: destroyed before `lock` is.
  struct Holding {
    const std::function<void(bool)>& tell;
    explicit Holding(const std::function<void(bool)>& f) : tell(f) {
      if (tell) tell(true);
    }
    ~Holding() {
      if (tell) tell(false);
    }
  } held(holding);
  const std::string temporary = TemporaryPath(dir);
  // No leftover is the usual case, hence ENOENT passes. One left in place would make the O_EXCL
  // open below fail.
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return Status::FromErrno("removing " + temporary);

  std::vector<ProbeSite> current;
  SitesError sites_error;
  // The sites are read again under the lock, not taken from `probed`, because the database may
  // have been replaced while the probes ran.
  if (!LoadProbeSites(dir, &current, &sites_error)) {
    // Only kSystem is returned as a failure. For the other kinds the caller sees Ok with
    // `report->written` still false.
    if (sites_error.kind == SitesError::Kind::kSystem) return sites_error.status;
    // Replaced meanwhile by a database without addresses, or none: no site to join
    // to, and the previous results stay for the next build from lists.
    return Status::Ok();
  }
  const std::string path = InDir(dir, sitedb::kProbeResultsName);
  sitedb::ProbeResults previous;
  std::string why;
  // Damaged results do not stop the install: the reason goes into the report and the new file
  // replaces them.
  if (sitedb::LoadProbeResults(path, &previous, &why) == sitedb::ProbeResultsLoad::kDamaged) {
    report->previous_unread = why;
  }
  const std::string bytes = sitedb::EncodeProbeResults(JoinResults(current, previous, probed, findings, tried));

  // Written whole under the temporary name and renamed: a run killed at any point
  // leaves the previous results in place.
  Descriptor out{open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (out.fd < 0) return Status::FromErrno("writing " + temporary);
  if (Status written = WriteAll(out.fd, bytes, "writing " + temporary); !written.ok()) {
    unlink(temporary.c_str());
    return written;
  }
  // The bytes go to disk before the rename; the other way round, a power loss could leave the
  // final name on a file whose content never arrived.
  if (fsync(out.fd) != 0 || close(out.fd) != 0) {
    out.fd = -1;
    Status failed = Status::FromErrno("writing " + temporary);
    unlink(temporary.c_str());
    return failed;
  }
  // Closed just above, so the destructor must not close the number again.
  out.fd = -1;
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    // The status is made before unlink(), which could overwrite errno.
    Status failed = Status::FromErrno("renaming " + temporary + " to " + path);
    unlink(temporary.c_str());
    return failed;
  }
  // The rename changes the directory, so that is synced as well, through the descriptor that holds
  // the lock.
  if (fsync(lock.fd) != 0) return Status::FromErrno("syncing directory " + where);
  report->written = true;
  return Status::Ok();
}

}  // namespace probe
