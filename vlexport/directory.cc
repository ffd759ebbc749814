// Reading one build of the database whole, and the text of its fields.
#include "vlexport/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/cp437.h"
#include "sitedb/index_file.h"

namespace exporter {
namespace {

using sitedb::Status;

std::string InDir(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

LoadError OpenError(const Status& status) {
  LoadError error;
  error.status = status;
  if (status.code == Status::Code::kUnfinished) {
    error.kind = LoadError::Kind::kUnfinished;
  } else if (status.code == Status::Code::kSystem && status.system_error == ENOENT) {
    error.kind = LoadError::Kind::kMissing;
  } else if (status.code == Status::Code::kSystem && status.system_error == EWOULDBLOCK) {
    error.kind = LoadError::Kind::kBusy;
  }
  return error;
}

LoadError SystemError(const Status& status) { return {LoadError::Kind::kSystem, status, ""}; }

LoadError Damaged(std::string detail) { return {LoadError::Kind::kDamaged, {}, std::move(detail)}; }

/// Reads every entry of `index` into `order`, checking that it names each of the
/// `count` records once: the page sorts by these orders, so an index that skips or
/// repeats a record would hide or double a site.
bool ReadOrder(const sitedb::IndexFile& index, const std::string& name, int count, std::vector<int>* order,
               LoadError* error) {
  if (index.entry_count() != count) {
    *error = Damaged(name + " holds " + std::to_string(index.entry_count()) + " entries for " +
                     std::to_string(count) + " records");
    return false;
  }
  order->reserve(static_cast<std::size_t>(count));
  std::vector<bool> seen(static_cast<std::size_t>(count) + 1, false);
  std::string damage;
  Status read = index.ReadEntries(1, count, [&](long position, const sitedb::IndexEntry& entry) {
    const long number = entry.record_number;
    if (number < 1 || number > count) {
      damage = name + " entry " + std::to_string(position) + " names record " + std::to_string(number) + " of " +
               std::to_string(count);
      return false;
    }
    if (seen[static_cast<std::size_t>(number)]) {
      damage = name + " names record " + std::to_string(number) + " twice";
      return false;
    }
    seen[static_cast<std::size_t>(number)] = true;
    order->push_back(static_cast<int>(number));
    return true;
  });
  if (!read.ok()) {
    *error = SystemError(read);
    return false;
  }
  if (!damage.empty()) {
    *error = Damaged(damage);
    return false;
  }
  return true;
}

/// Takes the change list opened with the records when it is theirs.
void ReadChanges(sitedb::HeldChangeList* held, const std::string& path, std::uint32_t digest,
                 Directory* directory) {
  sitedb::ChangeList list;
  std::string error;
  const sitedb::ChangeListLoad loaded = held->Read(&list, &error);
  if (loaded == sitedb::ChangeListLoad::kMissing) return;
  if (loaded == sitedb::ChangeListLoad::kLoaded) {
    if (sitedb::ChangeListMatches(list, path, static_cast<long>(directory->sites.size()), digest, &error)) {
      directory->changes = std::move(list);
      return;
    }
  }
  directory->changes_unread = std::move(error);
}

/// Takes the addresses opened with the records when they are theirs.
void ReadTelnet(sitedb::HeldSiteAddresses* held, std::uint32_t digest, Directory* directory) {
  directory->telnet.assign(directory->sites.size(), std::nullopt);
  sitedb::SiteAddresses addresses;
  std::string error;
  switch (held->Read(static_cast<long>(directory->sites.size()), digest, &addresses, &error)) {
    case sitedb::SiteAddressesLoad::kMissing:
      return;
    case sitedb::SiteAddressesLoad::kDamaged:
      directory->telnet_unread = std::move(error);
      return;
    case sitedb::SiteAddressesLoad::kLoaded:
      directory->telnet = std::move(addresses.addresses);
      directory->telnet_listed = true;
      return;
  }
}

/// Joins the results file beside the records to the sites with addresses. The file
/// belongs to no build, so it is read by name after the build's files: it is replaced
/// whole by renaming, and each site finds only its own results by Node ID and address.
void ReadProbes(const std::string& path, Directory* directory) {
  directory->probes.assign(directory->sites.size(), std::nullopt);
  if (!directory->telnet_listed) return;
  sitedb::ProbeResults results;
  std::string error;
  switch (sitedb::LoadProbeResults(path, &results, &error)) {
    case sitedb::ProbeResultsLoad::kMissing:
      return;
    case sitedb::ProbeResultsLoad::kDamaged:
      directory->probes_unread = std::move(error);
      return;
    case sitedb::ProbeResultsLoad::kLoaded:
      break;
  }
  directory->probes_listed = true;
  for (std::size_t i = 0; i < directory->sites.size(); ++i) {
    if (!directory->telnet[i]) continue;
    const std::optional<std::string> node_id = sitedb::ProbeNodeId(directory->sites[i].Get(sitedb::Field::kNodeId));
    if (!node_id) continue;
    if (const sitedb::ProbeResult* found = results.Find(*node_id, *directory->telnet[i])) directory->probes[i] = *found;
  }
}

}  // namespace

bool LoadDirectory(const std::string& dir, Directory* directory, LoadError* error, const sitedb::ReaderWaits& waits) {
  *directory = Directory();
  const std::string site_path = InDir(dir, sitedb::kSiteFileName);
  sitedb::BuildView view;
  if (Status opened = view.Open(dir, waits); !opened.ok()) {
    *error = OpenError(opened);
    return false;
  }
  // Everything is opened while the view holds its lock, so that all of it is of the
  // build whose VESKLIST.DAT the view holds; the reading comes after, unlocked, from
  // the files opened (a build replaces files by renaming, never rewrites them).
  sitedb::SiteFile site_file;
  const int site_fd = view.DuplicateSiteFile();
  struct stat st;
  if (site_fd >= 0 && fstat(site_fd, &st) == 0) directory->built = st.st_mtime;
  if (Status adopted = site_file.Adopt(site_fd, site_path); !adopted.ok()) {
    *error = SystemError(adopted);
    return false;
  }
  std::array<sitedb::IndexFile, sitedb::kIndexCount> indexes;
  for (const sitedb::IndexSchema& schema : sitedb::kIndexes) {
    sitedb::IndexFile& index = indexes[static_cast<std::size_t>(schema.id)];
    if (Status status = index.Open(InDir(dir, sitedb::IndexFileName(schema.id)), schema.layout); !status.ok()) {
      *error = SystemError(status);
      return false;
    }
  }
  sitedb::HeldChangeList changes;
  changes.Open(InDir(dir, sitedb::kChangeListName));
  sitedb::HeldSiteAddresses telnet;
  telnet.Open(InDir(dir, sitedb::kSiteAddressesName));
  view.Close();

  const int count = site_file.record_count();
  directory->sites.reserve(static_cast<std::size_t>(count));
  Status read = site_file.ReadRecords(1, count, [&](long, const sitedb::SiteRecord& record) {
    directory->sites.push_back(record);
  });
  if (!read.ok()) {
    *error = SystemError(read);
    return false;
  }
  for (const sitedb::IndexSchema& schema : sitedb::kIndexes) {
    const std::size_t i = static_cast<std::size_t>(schema.id);
    if (!ReadOrder(indexes[i], sitedb::IndexFileName(schema.id), count, &directory->orders[i], error)) return false;
  }
  // The change list and the addresses are each tied to the records by their digest.
  sitedb::SiteDigest digest;
  for (const sitedb::SiteRecord& site : directory->sites) digest.Add(site.bytes());
  ReadChanges(&changes, InDir(dir, sitedb::kChangeListName), digest.value(), directory);
  ReadTelnet(&telnet, digest.value(), directory);
  ReadProbes(InDir(dir, sitedb::kProbeResultsName), directory);
  return true;
}

std::string FieldText(const sitedb::SiteRecord& site, sitedb::Field field) {
  std::string text = common::DataAsUtf8(site.Get(field));
  // A NUL byte shows as a blank too, so the trimming comes after the conversion.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::optional<long> SiteNumberValue(const sitedb::SiteRecord& site) {
  std::string_view text = site.Get(sitedb::Field::kSiteNumber);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string IsoTime(time_t time) {
  tm local;
  localtime_r(&time, &local);
  char text[32];
  std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, n);
  // strftime's offset is "+0100"; ISO 8601's extended form, which the date-time
  // wants, is "+01:00".
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
}

std::string UtcIsoTime(std::int64_t time) {
  const time_t t = static_cast<time_t>(time);
  tm utc;
  gmtime_r(&t, &utc);
  char text[32];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, n);
}

}  // namespace exporter
