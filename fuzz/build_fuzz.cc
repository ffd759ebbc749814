// A whole build from any report, in memory: the calls of a build made to fail or to
// write short, a database already in place or none.
//
// After a build that ends well, the database holds every site of the report in order and
// each index is a permutation of the records sorted by its key, with a letter table that
// finds where each first character begins; no temporary file is left. After a failed or
// refused build, no temporary file is left and the previous database is as it was
// (unless the failure came while the finished files were being renamed, which no rename
// order can undo). The change list is of the records built and counts what the summary
// counts.
//
// Input: a flags byte (bit 0: a previous database exists; bit 1: one call fails; bit 2:
// writes are short; bit 3: a shrink limit; bit 4: the bytes are a nodelist, built with
// --nodelist), the number of the failing call (two bytes), the most bytes a short write
// takes (one byte), the previous database's site count and the shrink limit in percent
// (one byte each), then the report's (or the list's) bytes. A list build also installs
// the telnet addresses of its records and the list as read; a report build leaves none.
// With bit 5 too, a list build's previous database is the list's own sites, with
// addresses of their own in place: site k's is its address in the list when bit k % 8
// of the previous site count is set, else another, so that sites whose records stayed
// change by their addresses alone, as the change list and the summary count them.
#include <algorithm>
#include <fcntl.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/build_summary.h"
#include "builder/byte_source.h"
#include "builder/file_system.h"
#include "builder/exit_status.h"
#include "builder/index_sorter.h"
#include "builder/install.h"
#include "builder/list_source.h"
#include "builder/nodelist_reader.h"
#include "builder/report_reader.h"
#include "builder/text_screen.h"
#include "fuzz/fuzz_check.h"
#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/index_file.h"
#include "sitedb/kept_lists.h"
#include "sitedb/letter_table.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"
#include "sitedb/text.h"
#include "testing/scratch_dir.h"

namespace {

constexpr char kDir[] = "db";

/// Files as strings, with one call (by its number among all calls) made to fail.
class MemoryFileSystem : public builder::FileSystem {
 public:
  std::map<std::string, std::string> files;
  long fail_call = 0;       // 0: none
  std::string failed;       // the kind of call that failed ("rename"), once it has
  size_t short_writes = 0;  // 0: every write takes all it is given

  int Open(const std::string& path, int flags, mode_t) override {
    if (Fails("open")) return -1;
    auto file = files.find(path);
    if (flags & O_DIRECTORY) {
      // The builder lock is taken on the directory, the only one there is.
      if (path != kDir) return Error(ENOENT);
    } else if (file == files.end()) {
      if (!(flags & O_CREAT)) return Error(ENOENT);
      file = files.emplace(path, std::string()).first;
    } else if (flags & O_TRUNC) {
      file->second.clear();
    }
    int fd = next_fd_++;
    open_[fd] = OpenFile{path, 0};
    return fd;
  }
  ssize_t Read(int fd, char* data, size_t size) override {
    if (Fails("read")) return -1;
    OpenFile* open = Find(fd);
    if (open == nullptr) return Error(EBADF);
    const std::string& bytes = files[open->path];
    size_t n = open->pos < bytes.size() ? std::min(size, bytes.size() - open->pos) : 0;
    bytes.copy(data, n, open->pos);
    open->pos += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int fd, const char* data, size_t size) override {
    if (Fails("write")) return -1;
    OpenFile* open = Find(fd);
    if (open == nullptr) return Error(EBADF);
    if (short_writes > 0) size = std::min(size, short_writes);
    std::string& bytes = files[open->path];
    if (bytes.size() < open->pos + size) bytes.resize(open->pos + size);
    bytes.replace(open->pos, size, data, size);
    open->pos += size;
    return static_cast<ssize_t>(size);
  }
  int Fsync(int fd) override {
    if (Fails("fsync")) return -1;
    return Find(fd) == nullptr ? Error(EBADF) : 0;
  }
  int Close(int fd) override {
    // A failed close still releases the descriptor, as close() does.
    bool failed = Fails("close");
    if (open_.erase(fd) == 0) return Error(EBADF);
    return failed ? -1 : 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (Fails("rename")) return -1;
    auto file = files.find(from);
    if (file == files.end()) return Error(ENOENT);
    std::string bytes = std::move(file->second);
    files.erase(file);
    files[to] = std::move(bytes);
    return 0;
  }
  int Unlink(const std::string& path) override {
    if (Fails("unlink")) return -1;
    return files.erase(path) == 0 ? Error(ENOENT) : 0;
  }
  int Link(const std::string& from, const std::string& to) override {
    if (Fails("link")) return -1;
    auto file = files.find(from);
    if (file == files.end()) return Error(ENOENT);
    if (files.count(to) != 0) return Error(EEXIST);
    // A copy stands for the second name: the build never writes a file after linking it.
    files[to] = file->second;
    return 0;
  }
  bool Exists(const std::string& path) override { return path == kDir || files.count(path) != 0; }
  // One build at a time, and no door: every lock is free.
  int Flock(int, int) override { return 0; }
  int SyncDirectory(const std::string&) override { return Fails("sync directory") ? -1 : 0; }
  // The same change list for the same input, every run.
  sitedb::BuildTime LocalTime() override { return {2024, 3, 15, 14, 30, 0}; }

  bool AnyOpen() const { return !open_.empty(); }

 private:
  struct OpenFile {
    std::string path;
    size_t pos;
  };
  bool Fails(const char* kind) {
    if (++calls_ != fail_call) return false;
    failed = kind;
    errno = EIO;
    return true;
  }
  static int Error(int error) {
    errno = error;
    return -1;
  }
  OpenFile* Find(int fd) {
    auto open = open_.find(fd);
    return open == open_.end() ? nullptr : &open->second;
  }

  long calls_ = 0;
  int next_fd_ = 3;
  std::map<int, OpenFile> open_;
};

/// Shows nothing and never waits.
class NullScreen : public builder::Screen {
 public:
  void Begin() override {}
  void Clear() override {}
  void SetColour(int) override {}
  void CentredLine(int, std::string_view) override {}
  void TextAt(int, int, std::string_view) override {}
  void CounterLabel(int, int, std::string_view) override {}
  void Counter(int, long) override {}
  void Banner(int) override {}
  void Wait(int) override {}
  void End(int) override {}
  void ErrorLine(std::string_view) override {}
};

std::string PathOf(std::string_view name) { return std::string(kDir) + "/" + std::string(name); }

/// The report's sites as the reader gives them, at most as many as a database holds.
std::vector<builder::SiteFields> SitesOf(std::string_view report) {
  builder::StringSource source{std::string(report)};
  builder::ReportReader reader(&source);
  reader.SkipHeader();
  builder::Carry carry;
  std::vector<builder::SiteFields> sites;
  std::string_view line;
  while (static_cast<long>(sites.size()) < sitedb::kMaxRecords && reader.NextSiteLine(&line)) {
    sites.push_back(builder::ParseSiteLine(line, sites.empty(), &carry));
  }
  return sites;
}

/// The key a site has in an index, as the sorter orders it.
std::string KeyOf(const sitedb::IndexSchema& index, const builder::SiteFields& site) {
  std::string key(site[index.field].substr(0, builder::kMaxKeyLength));
  return index.folded ? sitedb::UpperAz(key) : key;
}

/// The file's bytes; a file that is not there fails the check.
const std::string& FileOf(const std::map<std::string, std::string>& files, std::string_view name) {
  auto file = files.find(PathOf(name));
  FUZZ_CHECK(file != files.end());
  return file->second;
}

void CheckIndex(const sitedb::IndexSchema& index, const std::vector<builder::SiteFields>& sites,
                const std::map<std::string, std::string>& files) {
  const long count = static_cast<long>(sites.size());
  const std::string& rdx = FileOf(files, sitedb::IndexFileName(index.id));
  size_t entry_size = sitedb::EntrySize(index.layout);
  FUZZ_CHECK(rdx.size() == static_cast<size_t>(count) * entry_size);

  std::vector<bool> seen(count + 1, false);
  std::vector<std::string> keys;  // in index order
  for (long p = 0; p < count; ++p) {
    sitedb::IndexEntry entry =
        sitedb::DecodeEntry(index.layout, std::string_view(rdx).substr(p * entry_size, entry_size));
    FUZZ_CHECK(entry.record_number >= 1 && entry.record_number <= count);
    FUZZ_CHECK(!seen[entry.record_number]);
    seen[entry.record_number] = true;
    const builder::SiteFields& site = sites[entry.record_number - 1];
    if (index.layout == sitedb::IndexLayout::kSiteKeys) {
      FUZZ_CHECK(entry.site_key == site.ToRecord().Get(index.field));
    }
    keys.push_back(KeyOf(index, site));
    if (p > 0) FUZZ_CHECK(sitedb::CompareBytes(keys[p - 1], keys[p]) <= 0);
  }
  if (!index.has_letter_table) return;

  // Each line of the letter table is a character above all before it and the position
  // of the first key that begins with it. A line whose character is a line end (a key
  // that begins with a report line's bare LF) reads as two lines, and the lines after it
  // are misread from there on: the format has no way to write it (the door clamps the
  // stretch it reads to the index and checks every key in it). Looked up from a file,
  // as the door reads it.
  static const test_support::ScratchDir scratch;
  const std::string alf = scratch.WriteFile(sitedb::LetterTableName(index.id),
                                            FileOf(files, sitedb::LetterTableName(index.id)));
  auto first_of = [](const std::string& key) { return static_cast<unsigned char>(key.empty() ? ' ' : key[0]); };
  auto line_end = [](unsigned c) { return c == '\r' || c == '\n'; };
  unsigned highest = keys.empty() ? ' ' : first_of(keys[0]);
  for (long p = 1; p < count && !line_end(highest); ++p) {
    unsigned c = first_of(keys[p]);
    if (c <= highest) continue;
    highest = c;
    if (line_end(c)) break;
    sitedb::LetterRange range;
    FUZZ_CHECK(sitedb::LookupLetterRange(alf, std::string(1, static_cast<char>(c)), count, &range).ok());
    FUZZ_CHECK(range.found && range.first == p + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  unsigned flags = input.Byte();
  unsigned fail_call = input.Short();
  unsigned short_writes = input.Byte();
  unsigned previous_sites = input.Byte();
  unsigned shrink = input.Byte();
  int max_shrink = flags & 8 ? static_cast<int>(shrink % 101) : -1;
  std::string report(input.Rest());
  const bool list_build = (flags & 16) != 0;

  MemoryFileSystem fs;
  fs.files[PathOf("LOCATE.RPT")] = report;
  // A list is read from its path as the sysop gives it, outside the build's directory.
  builder::ListRequest request;
  static test_support::ScratchDir lists;
  if (list_build) {
    request.paths = {lists.WriteFile("NODELIST.198", report)};
    fs.files.erase(PathOf("LOCATE.RPT"));
  }
  const std::vector<std::string>& names = builder::InstalledFileNames();
  if (flags & 1) {
    for (const std::string& name : names) fs.files[PathOf(name)] = "previous " + name;
    fs.files[PathOf(sitedb::kSiteFileName)] = std::string(previous_sites * sitedb::kRecordSize, 'x');
  }
  std::optional<builder::SiteAddressList> previous_addresses;
  if ((flags & 1) && (flags & 32) && list_build) {
    builder::NodelistReader reader;
    std::string error;
    if (reader.Read("NODELIST.198", report, &error) == builder::NodelistReader::Result::kRead) {
      std::string records;
      builder::SiteAddressList addresses;
      for (const builder::NodelistSite& site : reader.sites()) {
        if (addresses.size() == sitedb::kMaxRecords) break;
        records += site.fields.ToRecord().bytes();
        addresses.push_back((previous_sites >> (addresses.size() % 8)) & 1
                                ? site.telnet
                                : sitedb::TelnetAddress::Make("moved.example.org", 2323));
      }
      fs.files[PathOf(sitedb::kSiteFileName)] = records;
      sitedb::SiteAddresses file{static_cast<long>(addresses.size()), sitedb::SiteDigestOf(records), addresses};
      fs.files[PathOf(sitedb::kSiteAddressesName)] = sitedb::EncodeSiteAddresses(file);
      previous_addresses = std::move(addresses);
    }
  }
  const std::string previous = flags & 1 ? fs.files[PathOf(sitedb::kSiteFileName)] : std::string();
  const std::map<std::string, std::string> before = fs.files;
  if (flags & 2) fs.fail_call = fail_call;
  if (flags & 4) fs.short_writes = short_writes + 1;

  NullScreen screen;
  int status = list_build ? builder::RunListBuild(kDir, request, &screen, &fs, max_shrink)
                         : builder::RunBuild(kDir, &screen, &fs, max_shrink);

  FUZZ_CHECK(!fs.AnyOpen());
  if (!list_build) FUZZ_CHECK(fs.files.at(PathOf("LOCATE.RPT")) == report);
  // A temporary file whose removal failed stays, and nothing can be done about it.
  if (fs.failed != "unlink") {
    for (const std::string& path : builder::TemporaryPaths(kDir)) FUZZ_CHECK(fs.files.count(path) == 0);
  }
  if (status != builder::kExitOk) {
    if (status == builder::kExitRefused) {
      FUZZ_CHECK(max_shrink >= 0 || list_build);
    } else {
      // A journal that cannot be removed undoes the install, so an unlink can fail a build.
      FUZZ_CHECK(!fs.failed.empty());
    }
    // Whichever call failed, a rename partway through the install included, the previous
    // database stands; only a temporary file whose removal failed may be left.
    if (fs.failed != "unlink") FUZZ_CHECK(fs.files == before);
    return 0;
  }

  std::vector<builder::SiteFields> sites;
  sitedb::SiteAddresses installed;
  if (list_build) {
    // The sites a reader of its own finds in the list, the first 1600 of them, and their
    // addresses beside the records; the list kept as it was read.
    builder::NodelistReader reader;
    std::string error;
    FUZZ_CHECK(reader.Read("NODELIST.198", report, &error) == builder::NodelistReader::Result::kRead);
    sitedb::SiteAddresses addresses;
    FUZZ_CHECK(sitedb::DecodeSiteAddresses(FileOf(fs.files, sitedb::kSiteAddressesName), &addresses, &error));
    for (const builder::NodelistSite& site : reader.sites()) {
      if (sites.size() == sitedb::kMaxRecords) break;
      FUZZ_CHECK(addresses.Of(static_cast<long>(sites.size()) + 1) == site.telnet);
      sites.push_back(site.fields);
    }
    FUZZ_CHECK(addresses.site_count == static_cast<long>(sites.size()));
    installed = std::move(addresses);
    sitedb::KeptLists kept;
    FUZZ_CHECK(sitedb::DecodeKeptLists(FileOf(fs.files, sitedb::kKeptListsName), &kept, &error));
    FUZZ_CHECK(kept == (sitedb::KeptLists{"", {{"NODELIST.198", report}}}));
  } else {
    sites = SitesOf(report);
  }
  const std::string& records = FileOf(fs.files, sitedb::kSiteFileName);
  FUZZ_CHECK(records.size() == sites.size() * sitedb::kRecordSize);
  for (size_t k = 0; k < sites.size(); ++k) {
    FUZZ_CHECK(records.compare(k * sitedb::kRecordSize, sitedb::kRecordSize, sites[k].ToRecord().bytes()) == 0);
  }
  for (const sitedb::IndexSchema& index : sitedb::kIndexes) CheckIndex(index, sites, fs.files);

  // The change list: of these records, against the previous ones, as the summary counts.
  sitedb::ChangeList changes;
  std::string error;
  FUZZ_CHECK(sitedb::DecodeChangeList(FileOf(fs.files, sitedb::kChangeListName), &changes, &error));
  FUZZ_CHECK(changes.IsOf(records));
  FUZZ_CHECK(changes.earlier_database == ((flags & 1) != 0));
  FUZZ_CHECK(changes.previous_site_count == static_cast<long>(previous.size() / sitedb::kRecordSize));
  // Addresses are compared only where the previous ones were sound.
  const builder::SiteChange counted = builder::CompareSites(
      previous, records, list_build ? builder::SiteKey::kNodeId : builder::SiteKey::kSiteNumber,
      previous_addresses ? &*previous_addresses : nullptr, previous_addresses ? &installed.addresses : nullptr);
  FUZZ_CHECK(static_cast<long>(changes.added.size()) == counted.added);
  FUZZ_CHECK(static_cast<long>(changes.changed.size()) == counted.changed);
  FUZZ_CHECK(static_cast<long>(changes.removed.size()) == counted.removed);
  for (const sitedb::ChangedSite& site : changes.changed) {
    FUZZ_CHECK(!site.address_changed || previous_addresses);
    FUZZ_CHECK(site.address_changed || !site.old_address);
    // A changed site differs in its record or its address, or both.
    const bool record_changed = records.compare((site.record_number - 1) * sitedb::kRecordSize, sitedb::kRecordSize,
                                                site.old_record.bytes()) != 0;
    FUZZ_CHECK(record_changed || site.address_changed);
    if (site.address_changed) FUZZ_CHECK(site.old_address != installed.Of(site.record_number));
  }
  // The files the build makes and, for a report build, the report: those of another
  // kind of build are gone.
  const builder::BuildKind kind = list_build ? builder::BuildKind::kLists : builder::BuildKind::kReport;
  const auto made = std::count_if(names.begin(), names.end(),
                                  [kind](const std::string& name) { return builder::BuildMakes(kind, name); });
  if (fs.failed != "unlink") FUZZ_CHECK(fs.files.size() == (list_build ? 0u : 1u) + static_cast<std::size_t>(made));
  return 0;
}
