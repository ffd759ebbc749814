// A small, consistent site database written into a directory for the door's tests, and
// the ways to damage one.
#pragma once

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/index_file.h"
#include "sitedb/letter_table.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"
#include "sitedb/text.h"
#include "testing/scratch_dir.h"

namespace test_support {

/// One site as a test names it; fields left empty are stored as blanks.
struct TestSite {
  std::string state = {};
  std::string city = {};
  std::string hub = {};
  std::string node = {};
  std::string site = {};  // as stored: right-aligned by the caller ("  500")
  std::string bbs = {};
  std::string phone = {};
  std::string sysop = {};
  std::string last_name = {};
};

inline sitedb::SiteRecord ToRecord(const TestSite& s) {
  using sitedb::Field;
  sitedb::SiteRecord record;
  record.Set(Field::kStateCountry, s.state);
  record.Set(Field::kCity, s.city);
  record.Set(Field::kHubId, s.hub);
  record.Set(Field::kNodeId, s.node);
  record.Set(Field::kSiteNumber, s.site);
  record.Set(Field::kBbsName, s.bbs);
  record.Set(Field::kPhoneNumber, s.phone);
  record.Set(Field::kSysopName, s.sysop);
  record.Set(Field::kSysopLastName, s.last_name);
  return record;
}

/// The key a record has in an index: the stored field, except that the last name loses
/// its trailing blanks, upper-cased where the index says so.
inline std::string KeyOf(const sitedb::IndexSchema& info, const sitedb::SiteRecord& record) {
  std::string key(record.Get(info.field));
  if (info.field == sitedb::Field::kSysopLastName) {
    key.erase(key.find_last_not_of(' ') + 1);
    if (key.find_first_not_of(' ') == std::string::npos) key.clear();
  }
  return info.folded ? sitedb::UpperAz(key) : key;
}

/// The bytes of every database file for `sites`, as the builder writes them.
struct DatabaseFiles {
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes

  std::string& operator[](std::string_view name) {
    for (auto& [n, bytes] : files) {
      if (n == name) return bytes;
    }
    files.emplace_back(std::string(name), std::string());
    return files.back().second;
  }
};

inline DatabaseFiles BuildFiles(const std::vector<TestSite>& sites) {
  std::vector<sitedb::SiteRecord> records;
  for (const TestSite& s : sites) records.push_back(ToRecord(s));

  DatabaseFiles out;
  std::string& data = out[sitedb::kSiteFileName];
  for (const auto& r : records) data += r.bytes();

  for (const sitedb::IndexSchema& info : sitedb::kIndexes) {
    std::vector<std::string> keys;
    for (const auto& r : records) keys.push_back(KeyOf(info, r));
    std::vector<long> order(records.size());
    std::iota(order.begin(), order.end(), 1L);
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
      return sitedb::CompareBytes(keys[a - 1], keys[b - 1]) < 0;
    });

    std::string& index = out[sitedb::IndexFileName(info.id)];
    for (long number : order) {
      index += info.layout == sitedb::IndexLayout::kRecordNumbers
                   ? sitedb::EncodeIndexEntry(number)
                   : sitedb::EncodeSiteEntry(records[number - 1].Get(info.field), number);
    }
    if (!info.has_letter_table) continue;

    sitedb::LetterTableWriter writer(order.empty() ? std::string_view() : keys[order[0] - 1]);
    std::string& table = out[sitedb::LetterTableName(info.id)];
    table = writer.FirstLine();
    for (std::size_t p = 1; p <= order.size(); ++p) {
      if (auto line = writer.Add(static_cast<long>(p), keys[order[p - 1] - 1])) table += *line;
    }
  }
  return out;
}

/// The database files in a directory (a ScratchDir's): written whole, replaced, or damaged.
class TestDatabase {
 public:
  explicit TestDatabase(std::string dir) : dir_(std::move(dir)) {}

  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  /// Writes the whole database for `sites`, each file under a temporary name renamed
  /// into place, as the builder replaces a database under a running door.
  void Write(const std::vector<TestSite>& sites) const {
    DatabaseFiles files = BuildFiles(sites);
    for (const auto& [name, bytes] : files.files) {
      std::string temp = Path(name + ".new");
      test_support::WriteFileAt(temp, bytes);
      std::rename(temp.c_str(), Path(name).c_str());
    }
  }

  /// Writes the address file of a database built from nodelists beside the one for
  /// `sites`, as Write would write it: `addresses[k]` is record k + 1's.
  void WriteAddresses(const std::vector<TestSite>& sites,
                      const std::vector<std::optional<sitedb::TelnetAddress>>& addresses) const {
    PutAddressFile(EncodeAddresses(BuildFiles(sites)[sitedb::kSiteFileName], addresses));
  }
  /// The same for the records in place, record k's address given as "host:port"
  /// `addresses[k - 1]` (an IPv6 host in brackets), none for an empty one or a record
  /// past the list.
  void WriteAddresses(const std::vector<std::string>& addresses) const {
    PutAddressFile(AddressFileFor(ReadFile(sitedb::kSiteFileName), addresses));
  }
  /// The bytes of that file for the records `site_records` (a VESKLIST.DAT's bytes).
  static std::string AddressFileFor(std::string_view site_records, const std::vector<std::string>& addresses) {
    std::vector<std::optional<sitedb::TelnetAddress>> parsed;
    for (const std::string& text : addresses) {
      const std::size_t colon = text.rfind(':');
      std::string host = text.substr(0, colon == std::string::npos ? 0 : colon);
      if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      parsed.push_back(colon == std::string::npos ? std::nullopt
                                                  : sitedb::TelnetAddress::Make(host, std::stol(text.substr(colon + 1))));
    }
    return EncodeAddresses(site_records, parsed);
  }

  // --- Damage ---
  void WriteFile(std::string_view name, std::string_view bytes) const {
    test_support::WriteFileAt(Path(name), bytes);
  }
  std::string ReadFile(std::string_view name) const { return test_support::ReadFileAt(Path(name)); }
  /// Cuts the file to its first `size` bytes.
  void Truncate(std::string_view name, std::size_t size) const {
    std::string bytes = ReadFile(name);
    WriteFile(name, bytes.substr(0, std::min(size, bytes.size())));
  }
  void Append(std::string_view name, std::string_view bytes) const {
    WriteFile(name, ReadFile(name) + std::string(bytes));
  }
  void Remove(std::string_view name) const { std::remove(Path(name).c_str()); }
  /// Overwrites entry `position` (from 1) of a 4-byte index with `entry`.
  void SetIndexEntry(std::string_view name, long position, std::string_view entry) const {
    std::string bytes = ReadFile(name);
    bytes.replace(static_cast<std::size_t>(position - 1) * sitedb::kIndexEntrySize, entry.size(), entry);
    WriteFile(name, bytes);
  }

 private:
  static std::string EncodeAddresses(std::string_view site_records,
                                     const std::vector<std::optional<sitedb::TelnetAddress>>& addresses) {
    sitedb::SiteAddresses file;
    file.site_count = static_cast<long>(site_records.size() / sitedb::kRecordSize);
    file.site_digest = sitedb::SiteDigestOf(site_records);
    file.addresses = addresses;
    file.addresses.resize(static_cast<std::size_t>(file.site_count));
    return sitedb::EncodeSiteAddresses(file);
  }
  /// Under a temporary name renamed into place, as a build puts its files.
  void PutAddressFile(std::string_view bytes) const {
    const std::string temp = Path(std::string(sitedb::kSiteAddressesName) + ".new");
    test_support::WriteFileAt(temp, bytes);
    std::rename(temp.c_str(), Path(sitedb::kSiteAddressesName).c_str());
  }

  std::string dir_;
};

/// Sites for the road of one search: cities beginning with D in both cases, one past
/// them with E, and enough others that every option has a stretch to search.
inline std::vector<TestSite> SampleSites() {
  return {
      {"TX", "Dallas", "HUB100", "NODE-7", "  500", "The Big D BBS", "(214) 555-0101", "Ann Arbor", "Arbor"},
      {"WA", "Seattle", "HUB206", "SEA-1", " 5001", "Rainy Day Board", "(206) 555-0102", "Bob Stone", "Stone"},
      {"TX", "DALHART", "hub101", "DH-3", "   12", "Panhandle Link", "(806) 555-0103", "Cy Twill", "twill"},
      {"co", "Denver", "HUB300", "DEN-2", "  500", "Mile High", "(303) 555-0104", "Di Moss", "Moss"},
      {"TX", "El Paso", "ZHUB", "ELP-9", "    ?", "Border Town", "(915) 555-0105", "Ed Lane", "Lane"},
      {"TX", "dalton", "HUB102", "DT-4", "  501", "Small Town", "+44 20 555", "Flo Reed", "Reed"},
      {"WA", "Dayton", "A1", "DAY-5", "   77", "Daylight", "(206) 555-0107", "Gus Hale", "Hale"},
      {"OR", "Ashland", "HUB400", "ASH-1", "    ?", "Shakespeare", "(541) 555-0108", "Hal Wynn", "Wynn"},
  };
}

}  // namespace test_support
