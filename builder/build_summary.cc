// The comparison of two databases' sites, the lines that tell of a build, and --check.
#include "builder/build_summary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "builder/exit_status.h"
#include "builder/report_reader.h"
#include "sitedb/database.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace builder {

using sitedb::Status;

namespace {

const std::string kSiteFileName(sitedb::kSiteFileName);
constexpr std::size_t kDatabaseBytes = sitedb::kMaxRecords * sitedb::kRecordSize;

/// A record's key field, blanks around it left out.
std::string_view KeyOf(std::string_view record, const sitedb::FieldLayout& layout) {
  // The result is a view into the record's own bytes, so it stays valid just as long as the
  // caller's buffer does. A field of nothing but blanks gives an empty key, which is still a key:
  // such records are paired with one another like other repeated keys.
  std::string_view key = record.substr(layout.offset, layout.width);
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

/// The records of a run of bytes by key and, within one key, in file order. The key is
/// also packed, its first 16 bytes into two big-endian words, so that the sort compares
/// integers in the keys' own order (both key fields are narrower).
struct KeyedRecord {
  std::string_view key;
  // The byte offset of the record in its run, not its index; MatchSites divides it by the record
  // size.
  std::size_t position;
  std::uint64_t high = 0, low = 0;
  // This order must agree with the plain string_view comparison that MatchSites merges by, or the
  // merge would step past keys that have a partner.
  bool operator<(const KeyedRecord& other) const {
    if (high != other.high) return high < other.high;
    if (low != other.low) return low < other.low;
    // Reached when the first 16 bytes are equal, so the words alone cannot decide between two
    // longer keys.
    if (key.size() > 16 && other.key.size() > 16 && key != other.key) return key < other.key;
    // Missing bytes are packed as zeros, so a key that ends in NUL bytes packs like its shorter
    // form; the length sets them apart, shorter first, as string_view does.
    if (key.size() != other.key.size()) return key.size() < other.key.size();
    // std::sort is not stable, so file order within one key has to be part of the comparison;
    // pairing the k-th old with the k-th new site rests on it.
    return position < other.position;
  }
};
std::vector<KeyedRecord> ByKey(std::string_view bytes, SiteKey key) {
  const sitedb::FieldLayout layout =
      sitedb::LayoutOf(key == SiteKey::kNodeId ? sitedb::Field::kNodeId : sitedb::Field::kSiteNumber);
  std::vector<KeyedRecord> records;
  records.reserve(bytes.size() / sitedb::kRecordSize);
  // A record is taken when it fits whole: of 300 bytes, those at 0 and 132 are taken, and the 36
  // bytes left at 264 are passed over.
  for (std::size_t at = 0; at + sitedb::kRecordSize <= bytes.size(); at += sitedb::kRecordSize) {
    KeyedRecord record{KeyOf(bytes.substr(at, sitedb::kRecordSize), layout), at};
    for (std::size_t k = 0; k < 16; ++k) {
      // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
      // bytes already packed. Byte 0 goes to the top of its word: the key "12" gives high
      // 0x3132000000000000 and low 0.
      const std::uint64_t byte = k < record.key.size() ? static_cast<unsigned char>(record.key[k]) : 0;
      (k < 8 ? record.high : record.low) |= byte << (8 * (7 - k % 8));
    }
    records.push_back(record);
  }
  std::sort(records.begin(), records.end());
  return records;
}

/// The share of the previous count that the count falls by, in whole percent (rounded down).
long FallPercent(const BuildOutcome& o) { return (o.previous_sites - o.sites) * 100 / o.previous_sites; }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

/// What reading lists left out and warned of, for the summary and the check line.
std::string ListTallyText(const BuildOutcome& o) {
  const NodelistTally& t = o.tally;
  std::string text = std::to_string(t.down) + " Down left out, ";
  // The selection is mentioned when it left something out, so a build without one reads no "0
  // outside --only".
  if (t.not_selected > 0) text += std::to_string(t.not_selected) + " outside --only, ";
  return text + std::to_string(o.dropped) + " left out past 1600; warnings: " + std::to_string(t.unreadable) +
         " unreadable, " + std::to_string(t.duplicates) + " listed twice, " + std::to_string(t.cut) + " cut, " +
         std::to_string(t.no_address) + " telnet addresses not taken; CRC not checked: " + Joined(t.unchecked);
}

std::string ChangeText(const BuildOutcome& o) {
  return std::to_string(o.change.added) + " added, " + std::to_string(o.change.removed) + " removed, " +
         std::to_string(o.change.changed) + " changed";
}

/// Reads the file at `path` whole into `bytes`. A file that does not exist is none:
/// empty, and ok, with `*exists` (when given) false. Errors name the file `name`.
Status ReadWholeFile(FileSystem* fs, const std::string& path, const std::string& name, std::string* bytes,
                     bool* exists) {
  bytes->clear();
  InputFile file(fs);
  Status status = file.Open(path, name);
  const bool missing = !status.ok() && status.system_error == ENOENT;
  // Any failure other than ENOENT reports the file as existing, so a caller has to look at the
  // status before trusting this flag.
  if (exists != nullptr) *exists = !missing;
  if (!status.ok()) return missing ? Status::Ok() : status;
  // Read straight into the text, which has room for a whole database from the start.
  std::size_t size = 0;
  for (;;) {
    // The database size is a starting size and not a limit: a longer file makes the buffer grow by
    // one read at a time. Room is also needed for the last read, the one that finds the end.
    if (bytes->size() < size + kIoBufferSize) bytes->resize(std::max(size + kIoBufferSize, kDatabaseBytes));
    std::size_t got = 0;
    status = file.Fill(bytes->data() + size, kIoBufferSize, &got);
    // On this return the text still has its working length, with unread filler after the data, so
    // it must not be used unless the status is ok.
    if (!status.ok()) return status;
    if (got == 0) break;
    size += got;
  }
  // Cuts off the unread filler; callers work out the number of records from the length, so filler
  // left here would count as sites.
  bytes->resize(size);
  return file.Close();
}

}  // namespace

// Sorts both sides by key and merges them in one pass, then puts the three results back in file
// order. With old keys A, B, B and new keys B, C, A is removed, the first B is paired, the second
// B is removed and C is added.
SiteMatch MatchSites(std::string_view previous, std::string_view current, SiteKey key,
                     const SiteAddressList* previous_addresses, const SiteAddressList* current_addresses) {
  // One list alone is ignored; otherwise each address on the known side would show up as a change.
  const bool addresses = previous_addresses != nullptr && current_addresses != nullptr;
  auto address = [](const SiteAddressList* list, long place) {
    // A place past the end of the list reads as no address, so a list shorter than its records is
    // not overrun.
    return static_cast<std::size_t>(place) < list->size() ? (*list)[static_cast<std::size_t>(place)] : std::nullopt;
  };
  // Both sides in key order, so that one pass pairs them: the k-th old site of a key
  // meets the k-th new one.
  std::vector<KeyedRecord> old_sites = ByKey(previous, key);
  std::vector<KeyedRecord> new_sites = ByKey(current, key);
  auto place = [](const KeyedRecord& r) { return static_cast<long>(r.position / sitedb::kRecordSize); };
  SiteMatch match;
  std::size_t i = 0, j = 0;
  while (i < old_sites.size() && j < new_sites.size()) {
    // The smaller key cannot appear later on the other side, since both are sorted, so its site
    // has no partner and just its own side moves on.
    if (old_sites[i].key < new_sites[j].key) {
      match.removed.push_back(place(old_sites[i++]));
    } else if (new_sites[j].key < old_sites[i].key) {
      match.added.push_back(place(new_sites[j++]));
    } else {
      SiteMatch::Pair pair{place(old_sites[i]), place(new_sites[j])};
      if (addresses) {
        pair.old_address = address(previous_addresses, pair.previous);
        pair.address_changed = pair.old_address != address(current_addresses, pair.current);
        // The old address is kept for a real change alone. An empty old_address with
        // address_changed set therefore means that the site had no address before.
        if (!pair.address_changed) pair.old_address.reset();
      }
      // Whole records are compared, key field included, so a key that merely moved within its
      // blanks still pairs up but counts as changed.
      if (pair.address_changed || previous.substr(old_sites[i].position, sitedb::kRecordSize) !=
                                      current.substr(new_sites[j].position, sitedb::kRecordSize)) {
        match.changed.push_back(std::move(pair));
      }
      ++i;
      ++j;
    }
  }
  // At most one of these two loops has work: the merge stops when one side runs out, and what
  // remains on the other has no partner.
  for (; i < old_sites.size(); ++i) match.removed.push_back(place(old_sites[i]));
  for (; j < new_sites.size(); ++j) match.added.push_back(place(new_sites[j]));
  // From key order back to file order, the order the change list keeps.
  std::sort(match.added.begin(), match.added.end());
  std::sort(match.removed.begin(), match.removed.end());
  // Each new site is in at most one pair, so the current places are distinct and settle the order
  // fully.
  std::sort(match.changed.begin(), match.changed.end(),
            [](const SiteMatch::Pair& a, const SiteMatch::Pair& b) { return a.current < b.current; });
  return match;
}

SiteChange SiteMatch::Counts() const {
  return {static_cast<long>(added.size()), static_cast<long>(removed.size()), static_cast<long>(changed.size())};
}

SiteChange CompareSites(std::string_view previous, std::string_view current, SiteKey key,
                        const SiteAddressList* previous_addresses, const SiteAddressList* current_addresses) {
  return MatchSites(previous, current, key, previous_addresses, current_addresses).Counts();
}

// The places in `match` index these same two runs, so it must come from MatchSites on the same
// `previous` and `current`. Places count from 0 and the list's record numbers from 1, hence the +
// 1 on new sites.
sitedb::ChangeList ListChanges(std::string_view previous, std::string_view current, const SiteMatch& match,
                               bool earlier_database, const sitedb::BuildTime& built) {
  auto record = [](std::string_view bytes, long place) {
    return sitedb::SiteRecord::FromBytes(bytes.substr(static_cast<std::size_t>(place) * sitedb::kRecordSize));
  };
  sitedb::ChangeList list;
  list.built = built;
  list.site_count = static_cast<long>(current.size() / sitedb::kRecordSize);
  // Computed over all of the new bytes, the digest ties the list to exactly this set of records.
  list.site_digest = sitedb::SiteDigestOf(current);
  const long previous_count = static_cast<long>(previous.size() / sitedb::kRecordSize);
  // With nothing to compare against, `match` is ignored: every new site is listed as added, and
  // the changed and removed parts stay empty.
  if (!earlier_database || previous_count > sitedb::kMaxListedPreviousSites) {
    for (long place = 0; place < list.site_count; ++place) list.added.push_back(place + 1);
    return list;
  }
  list.earlier_database = true;
  list.previous_site_count = previous_count;
  for (long place : match.added) list.added.push_back(place + 1);
  for (const SiteMatch::Pair& pair : match.changed) {
    // The new site is given by number, but its former state by the old record itself, since the
    // new records no longer hold it.
    list.changed.push_back({pair.current + 1, record(previous, pair.previous), pair.address_changed, pair.old_address});
  }
  for (long place : match.removed) list.removed.push_back(record(previous, place));
  return list;
}

std::string SummaryLine(const BuildOutcome& o) {
  if (o.lists_read) {
    return "Built " + std::to_string(o.sites) + " sites from " + Joined(o.list_names) + "; " + ListTallyText(o) +
           "; against the previous " + std::to_string(o.previous_sites) + " sites: " + ChangeText(o);
  }
  return "Built " + std::to_string(o.sites) + " sites from LOCATE.RPT (" + std::to_string(o.report_bytes) +
         " bytes); " + std::to_string(o.dropped) + " dropped past 1600; against the previous " +
         std::to_string(o.previous_sites) + " sites: " + ChangeText(o);
}

std::string CheckLine(const BuildOutcome& o) {
  if (o.lists_read) {
    return Joined(o.list_names) + ": " + std::to_string(o.tally.entries) + " entries read, " + ListTallyText(o) +
           "; a build would give " + std::to_string(o.sites) + " sites; against the " +
           std::to_string(o.previous_sites) + " sites in place: " + ChangeText(o);
  }
  // The sites read are those taken plus those dropped: 1600 taken and 25 dropped make 1625 read.
  return "LOCATE.RPT (" + std::to_string(o.report_bytes) + " bytes): " + std::to_string(o.sites + o.dropped) +
         " sites read, " + std::to_string(o.dropped) + " dropped past 1600; a build would give " +
         std::to_string(o.sites) + " sites; against the " + std::to_string(o.previous_sites) +
         " sites in place: " + ChangeText(o);
}

std::vector<std::string> Warnings(const BuildOutcome& o) {
  std::vector<std::string> lines;
  // No LF is added here, unlike in the lines below, so the reader's warnings must bring their own.
  for (const std::string& warning : o.list_warnings) lines.push_back("vlcreate: warning: " + warning);
  if (o.lists_read && o.dropped > 0) {
    lines.push_back("vlcreate: warning: " + std::to_string(o.dropped) +
                    " entries of the lists past the 1600th are left out; --only takes part of the lists\n");
  }
  // Doubling the fall avoids a rounded division: from 40 to 20 gives 40 > 40 and no warning, from
  // 40 to 19 gives 42 > 40 and warns. A growing count makes the left side negative.
  if (o.lists_read && o.compared && o.previous_sites > 0 && (o.previous_sites - o.sites) * 2 > o.previous_sites) {
    lines.push_back("vlcreate: warning: the site count falls by more than half, from " +
                    std::to_string(o.previous_sites) + " to " + std::to_string(o.sites) + "\n");
  }
  if (o.report_read && o.dropped > 0) {
    lines.push_back("vlcreate: warning: " + std::to_string(o.dropped) +
                    " sites of LOCATE.RPT past the 1600th are dropped\n");
  }
  if (o.report_read && o.last_site_unended) {
    lines.push_back("vlcreate: warning: LOCATE.RPT ends in the middle of its last site line; "
                    "the report may be cut off\n");
  }
  if (o.report_read && o.compared && o.previous_sites > 0 && (o.previous_sites - o.sites) * 2 > o.previous_sites) {
    lines.push_back("vlcreate: warning: the site count falls by more than half, from " +
                    std::to_string(o.previous_sites) + " to " + std::to_string(o.sites) + "\n");
  }
  return lines;
}

bool ShrinkRefused(const BuildOutcome& o, int max_shrink) {
  // Without a comparison the previous count is unknown, and from zero sites nothing can fall. This
  // also keeps a refused build from reaching RefusalLine with a previous count of zero, by which
  // FallPercent would divide.
  if (max_shrink < 0 || !o.compared || o.previous_sites == 0) return false;
  // Both sides are multiplied out, so no fraction is lost. With a limit of 50, 40 to 20 passes
  // (2000 > 2000 is false) and 40 to 19 is refused (2100 > 2000); a limit of 0 refuses any loss.
  return (o.previous_sites - o.sites) * 100 > static_cast<long>(max_shrink) * o.previous_sites;
}

// Meant for a build that ShrinkRefused has refused. For 169 to 35 the share is 134 * 100 / 169,
// which is 79.
std::string RefusalLine(const BuildOutcome& o, int max_shrink) {
  return "Build refused: " + std::to_string(o.previous_sites) + " sites would fall to " + std::to_string(o.sites) +
         " (" + std::to_string(FallPercent(o)) + "%), more than --max-shrink " + std::to_string(max_shrink);
}

Status ReadDatabaseSites(FileSystem* fs, const std::string& path, std::string* bytes, bool* exists) {
  return ReadWholeFile(fs, path, kSiteFileName, bytes, exists);
}

Status ReadDatabaseInPlace(FileSystem* fs, const std::string& dir, bool addresses, DatabaseInPlace* in_place) {
  // An empty directory gives the bare name, relative to the working directory; adding the slash
  // would point at the root instead.
  auto in_dir = [&dir](std::string_view name) { return (dir.empty() ? "" : dir + "/") + std::string(name); };
  // Cleared first, so that an `in_place` used before does not keep old addresses through one of
  // the early returns.
  in_place->addresses.reset();
  Status status = ReadDatabaseSites(fs, in_dir(sitedb::kSiteFileName), &in_place->sites, &in_place->exists);
  if (!status.ok() || !in_place->exists || !addresses) return status;
  std::string bytes;
  bool exists = false;
  status = ReadWholeFile(fs, in_dir(sitedb::kSiteAddressesName), std::string(sitedb::kSiteAddressesName), &bytes,
                         &exists);
  if (!status.ok() || !exists) return status;
  sitedb::SiteAddresses file;
  std::string error;
  // Addresses belong to sites by place alone, so they are taken only if both the count and the
  // digest match the records just read. Addresses of another set of records would otherwise be
  // laid against the wrong sites.
  if (sitedb::DecodeSiteAddresses(bytes, &file, &error) &&
      file.site_count == static_cast<long>(in_place->sites.size() / sitedb::kRecordSize) &&
      file.site_digest == sitedb::SiteDigestOf(in_place->sites)) {
    in_place->addresses = std::move(file.addresses);
  }
  return Status::Ok();
}

long ReportSize(const std::string& path) {
  struct stat st;
  // An empty report and a failed stat both give 0, so the result does not show whether the file
  // exists.
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace builder
