// Record selection: turning a listing or a search into the selection list.
#include "door/selection.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/routines.h"
#include "sitedb/change_list.h"
#include "sitedb/index_file.h"
#include "sitedb/letter_table.h"
#include "sitedb/text.h"

namespace door {
namespace {

using sitedb::IndexEntry;
using sitedb::IndexFile;
using sitedb::IndexLayout;
using sitedb::Status;

constexpr std::string_view kPlaceholderKey = "    ?";

/// Opens an index file with 70 armed, so that a file the builder is replacing right now
/// is waited for instead of reported.
void OpenIndex(Visit& v, IndexFile& index, const SortOption& option, IndexLayout layout, int place) {
  std::string path = v.DbPath(sitedb::IndexFileName(option.index));
  FailureHandler::Armed armed(v.failures, kPermissionDenied);
  v.failures.Run(place, [&] { return index.Open(path, layout); });
}

/// Reads entries first..last of the index and hands each to `take` (which returns
/// false to stop), after checking that it names a record of the file; a retry hands
/// them over again from `first`. Reads run unarmed, so a truncated index or an entry
/// naming no record is reported at once.
template <class Take>
void ReadStretch(Visit& v, const IndexFile& index, long first, long last, int place, Take&& take) {
  if (first > last) return;
  v.failures.Run(place, [&] {
    long bad_position = 0;
    long bad_number = 0;
    Status status = index.ReadEntries(first, last, [&](long position, const IndexEntry& entry) {
      if (entry.record_number < 1 || entry.record_number > v.record_count) {
        bad_position = position;
        bad_number = entry.record_number;
        return false;
      }
      return take(position, entry);
    });
    if (bad_position != 0) {
      return Status::BadRecord("index entry " + std::to_string(bad_position) + " names record " +
                               std::to_string(bad_number));
    }
    // An index shorter than N has, past its end, entries that name no record.
    if (status.code == Status::Code::kPastEnd) return Status::BadRecord(status.where);
    return status;
  });
}

/// The letter table's stretch for the prepared text, clamped to the positions that
/// the tables and the index can hold. first > last when there is nothing to read.
sitedb::LetterRange LookupRange(Visit& v, const SortOption& option, std::string_view prepared) {
  std::string path = v.DbPath(sitedb::LetterTableName(option.index));
  sitedb::LetterRange range;
  range.last = v.record_count;
  bool read = false;
  {
    FailureHandler::Armed armed(v.failures, kPermissionDenied);
    read = v.failures.Run(kPlaceLetterTable, [&] {
      return sitedb::LookupLetterRange(path, prepared, v.record_count, &range);
    });
  }
  if (!read) range.found = false;
  range.first = std::max(range.first, 1L);
  range.last = std::min(range.last, Ceiling(v));
  return range;
}

/// The byte of the compared field as the option compares it.
char Compared(const SortOption& option, char c) { return option.upper_case_field() ? sitedb::UpperAz(c) : c; }

/// True when `field`, as the option compares it, begins with `prepared`.
bool BeginsWith(const SortOption& option, std::string_view field, std::string_view prepared) {
  if (field.size() < prepared.size()) return false;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (Compared(option, field[i]) != prepared[i]) return false;
  }
  return true;
}

/// What the record at one position of a stretch means for the scan.
enum Verdict : unsigned char {
  kNotRead = 0,  // its entry was passed over
  kRead = 1,
  kMatch = 2,   // the field begins with the prepared text
  kBeyond = 4,  // the field's first character lies beyond the text's
};

unsigned char Judge(const SortOption& option, const sitedb::SiteRecord& record, std::string_view prepared) {
  std::string_view field = record.Get(option.schema().field);
  unsigned char verdict = kRead;
  if (static_cast<unsigned char>(Compared(option, field[0])) > static_cast<unsigned char>(prepared[0])) {
    verdict |= kBeyond;
  }
  if (BeginsWith(option, field, prepared)) verdict |= kMatch;
  return verdict;
}

/// Reads the records that positions first..last of the position table name and judges
/// each; verdicts[p - first] is position p's. The records are taken in record-number
/// order, a run of neighbouring numbers in a few large reads: the records the scan
/// needs, with far fewer reads than one per position when the stretch is long.
std::vector<unsigned char> JudgeStretch(Visit& v, const SortOption& option, long first, long last,
                                        std::string_view prepared) {
  std::vector<unsigned char> verdicts(static_cast<std::size_t>(last - first + 1), kNotRead);
  std::vector<long> order;  // positions naming a record, by record number
  order.reserve(verdicts.size());
  for (long p = first; p <= last; ++p) {
    if (v.positions[p] != 0) order.push_back(p);
  }
  const auto number_of = [&](std::size_t i) { return v.positions[order[i]]; };
  std::sort(order.begin(), order.end(), [&](long a, long b) {
    return v.positions[a] != v.positions[b] ? v.positions[a] < v.positions[b] : a < b;
  });

  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run + 1;  // the run is order[run, end): no number missing
    while (end < order.size() && number_of(end) - number_of(end - 1) <= 1) ++end;
    v.failures.Run(kPlaceSearchRecords, [&] {
      std::size_t i = run;
      return v.site_file.ReadRecords(number_of(run), number_of(end - 1),
                                     [&](long number, const sitedb::SiteRecord& record) {
                                       const unsigned char verdict = Judge(option, record, prepared);
                                       for (; i < end && number_of(i) == number; ++i) {
                                         verdicts[static_cast<std::size_t>(order[i] - first)] = verdict;
                                       }
                                     });
    });
    run = end;
  }
  return verdicts;
}

void SearchByLetterTable(Visit& v, const SortOption& option, std::string_view prepared) {
  sitedb::LetterRange range = LookupRange(v, option, prepared);
  if (!range.found || range.first > range.last) {
    v.site_file.Close();
    return;
  }

  // The whole stretch of record numbers is read before any record, with the site
  // record file closed meanwhile: one file slot for the index.
  v.site_file.Close();
  std::fill(v.positions.begin() + range.first, v.positions.begin() + range.last + 1, 0L);
  {
    IndexFile index;
    OpenIndex(v, index, option, IndexLayout::kRecordNumbers, kPlaceIndexRead);
    // Every file of this search is open: the builder may move files again.
    v.build.Release();
    ReadStretch(v, index, range.first, range.last, kPlaceIndexRead, [&](long p, const IndexEntry& entry) {
      v.positions[p] = entry.record_number;
      return true;
    });
  }
  ReopenSiteRecordFile(v);

  // The scan in index order. In a database the builder wrote, the early stop can only
  // come at the stretch's last position, so judging the whole stretch up front reads
  // no record the scan would not have read.
  const std::vector<unsigned char> verdicts = JudgeStretch(v, option, range.first, range.last, prepared);
  int& matches = v.selection.count;
  for (long p = range.first; p <= range.last; ++p) {
    const unsigned char verdict = verdicts[static_cast<std::size_t>(p - range.first)];
    if (verdict == kNotRead) continue;
    if (option.early_stop && (verdict & kBeyond) != 0) break;
    if ((verdict & kMatch) != 0) v.selection.entries[++matches] = v.positions[p];
  }
  v.site_file.Close();
}

void SearchBySiteNumber(Visit& v, std::string_view prepared) {
  IndexFile index;
  OpenIndex(v, index, GetSortOption(5), IndexLayout::kSiteKeys, kPlaceSiteIndexRead);
  v.build.Release();
  const bool placeholder = prepared == kPlaceholderKey;
  const long wanted = sitedb::NumericValue(prepared);
  const long last = Ceiling(v);
  int& matches = v.selection.count;
  ReadStretch(v, index, 1, last, kPlaceSiteIndexRead, [&](long p, const IndexEntry& entry) {
    if (p == 1) matches = 0;
    if (entry.site_key == prepared) v.selection.entries[++matches] = entry.record_number;
    // Placeholder keys have the value 0, so they never stop the scan.
    return placeholder || sitedb::NumericValue(entry.site_key) <= wanted;
  });
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<long long>(st.st_dev),     static_cast<long long>(st.st_ino),
                   static_cast<long long>(st.st_size),    st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec,                    st.st_ctim.tv_sec,
                   st.st_ctim.tv_nsec};
}

}  // namespace

long Ceiling(const Visit& v) { return std::min<long>(v.record_count, kListSize); }

void OpenSiteRecordFile(Visit& v) {
  v.site_file.Close();
  const std::string path = v.DbPath(sitedb::kSiteFileName);
  {
    FailureHandler::Armed armed(v.failures, kPermissionDenied);
    v.failures.Run(kPlaceOpenSiteFile, [&] {
      sitedb::Status status = v.build.Open(v.db_dir);
      // A build killed while moving its files: no mix of two builds is shown.
      if (status.code == sitedb::Status::Code::kUnfinished) DatabaseMissing(v);
      if (!status.ok()) return status;
      return v.site_file.Adopt(v.build.DuplicateSiteFile(), path);
    });
  }
  v.record_count = v.site_file.record_count();
  // Taken while the build's lock is held: the files at the names are the build's. A
  // build renames new files into place, and a write changes the times, so the same
  // stamps are the same bytes: the digest and the addresses read before still hold.
  const std::optional<FileStamp> records = StampOf(path);
  const std::optional<FileStamp> addresses = StampOf(v.DbPath(sitedb::kSiteAddressesName));
  if (!records || records != v.records_stamp) v.records_digest.reset();
  if (records && records == v.records_stamp && addresses == v.addresses.stamp) return;
  v.records_stamp = records;
  v.addresses.file.Open(v.DbPath(sitedb::kSiteAddressesName));
  v.addresses.stamp = addresses;
  v.addresses.pending = true;
  v.addresses.loaded = false;
  v.addresses.sites = {};
}

void ReopenSiteRecordFile(Visit& v) {
  if (!v.build.is_open()) {
    OpenSiteRecordFile(v);
    v.build.Release();
    return;
  }
  v.site_file.Close();
  const std::string path = v.DbPath(sitedb::kSiteFileName);
  {
    FailureHandler::Armed armed(v.failures, kPermissionDenied);
    v.failures.Run(kPlaceOpenSiteFile, [&] { return v.site_file.Adopt(v.build.DuplicateSiteFile(), path); });
  }
  v.record_count = v.site_file.record_count();
}

std::uint32_t RecordsDigest(Visit& v) {
  if (!v.records_digest) {
    sitedb::SiteDigest digest;
    v.failures.Run(kPlaceSearchRecords, [&] {
      digest = sitedb::SiteDigest();
      return v.site_file.ReadRecords(1, v.record_count, [&](long, const sitedb::SiteRecord& record) {
        digest.Add(record.bytes());
      });
    });
    v.records_digest = digest.value();
  }
  return *v.records_digest;
}

namespace {

/// Reads the probe results when their file is not the one read before.
void LoadProbeFindings(Visit& v) {
  ProbeFindings& p = v.probes;
  const std::string path = v.DbPath(sitedb::kProbeResultsName);
  const std::optional<FileStamp> stamp = StampOf(path);
  if (p.read && stamp == p.stamp) return;
  p = ProbeFindings();
  p.read = true;
  p.stamp = stamp;
  if (!stamp) return;
  std::string error;
  switch (sitedb::LoadProbeResults(path, &p.results, &error)) {
    case sitedb::ProbeResultsLoad::kLoaded:
      p.present = true;
      return;
    case sitedb::ProbeResultsLoad::kMissing:
      return;
    case sitedb::ProbeResultsLoad::kDamaged:
      v.log.Write("bad-probe-results", {{"error", error}});
      return;
  }
}

}  // namespace

void LoadSiteAddresses(Visit& v) {
  BuildAddresses& a = v.addresses;
  if (a.pending) {
    a.pending = false;
    // A database built from a report has none: its records are not read for a digest.
    if (a.file.missing()) return;
    std::string error;
    const sitedb::SiteAddressesLoad loaded = a.file.Read(v.record_count, RecordsDigest(v), &a.sites, &error);
    if (loaded == sitedb::SiteAddressesLoad::kLoaded) {
      a.loaded = true;
    } else {
      a.sites = {};
      if (loaded == sitedb::SiteAddressesLoad::kDamaged) v.log.Write("bad-site-addresses", {{"error", error}});
    }
  }
  if (a.loaded) LoadProbeFindings(v);
}

const std::optional<sitedb::TelnetAddress>* TelnetAddressOf(const Visit& v, long number) {
  return v.addresses.loaded ? &v.addresses.sites.Of(number) : nullptr;
}

const sitedb::ProbeResult* ProbeResultOf(const Visit& v, const sitedb::SiteRecord& site,
                                         const sitedb::TelnetAddress& address) {
  const std::optional<std::string> node_id = sitedb::ProbeNodeId(site.Get(sitedb::Field::kNodeId));
  return node_id ? v.probes.results.Find(*node_id, address) : nullptr;
}

void ShowWorkingNotice(Visit& v) {
  EndParagraph(v);
  v.con.Text(Blanks(30) + "Working!", 7);
  v.con.Line(" Please Wait!", 1);
}

void ListAll(Visit& v) {
  ++v.listings;
  const SortOption& option = GetSortOption(v.option);
  // N is taken afresh, so that a listing after a rebuild reads the new files whole.
  OpenSiteRecordFile(v);
  ReleasedAtEnd released(v);
  v.selection.count = static_cast<int>(ReadWholeIndex(v, option, v.selection.entries));
}

long ReadWholeIndex(Visit& v, const SortOption& option, std::array<long, kListSize + 1>& numbers) {
  const IndexLayout layout = option.schema().layout;
  const int place = option.schema().has_letter_table ? kPlaceIndexRead : kPlaceSiteIndexRead;
  IndexFile index;
  OpenIndex(v, index, option, layout, place);
  v.build.Release();
  long taken = 0;
  ReadStretch(v, index, 1, Ceiling(v), place, [&](long p, const IndexEntry& entry) {
    numbers[static_cast<std::size_t>(p)] = entry.record_number;
    taken = p;
    return true;
  });
  return taken;
}

void Search(Visit& v, std::string_view prepared) {
  ++v.searches;
  const SortOption& option = GetSortOption(v.option);
  // N is taken afresh, so that a search after a rebuild sees the new files whole.
  OpenSiteRecordFile(v);
  ReleasedAtEnd released(v);
  v.selection.count = 0;
  if (prepared.empty()) {
    v.site_file.Close();
    return;
  }
  if (option.schema().has_letter_table) {
    SearchByLetterTable(v, option, prepared);
  } else {
    SearchBySiteNumber(v, prepared);
  }
}

std::string PrepareSearchText(const SortOption& option, std::string_view typed) {
  switch (option.preparation) {
    case Preparation::kUpperCase:
      return sitedb::UpperAz(typed);
    case Preparation::kRightJustify:
      if (typed.size() >= sitedb::kSiteKeySize) return std::string(typed);
      return Blanks(static_cast<int>(sitedb::kSiteKeySize - typed.size())) + std::string(typed);
    case Preparation::kAsTyped:
      break;
  }
  return std::string(typed);
}

void ShowNoMatches(Visit& v, std::string_view prepared, unsigned marks) {
  v.con.Line("");
  v.con.Text(Blanks(Margin(27, static_cast<int>(prepared.size()))) + "There are no matches for ", 1);
  EndParagraph(v, prepared, 7, doorkit::kAlert | marks);
  v.con.PauseForKey();
}

}  // namespace door
