// The builder lock, the undo of a killed install and the install of a finished build.
#include "builder/install.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <cerrno>
#include <string_view>

#include "builder/index_sorter.h"
#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/kept_lists.h"
#include "sitedb/replacement.h"
#include "sitedb/site_addresses.h"

namespace builder {

using sitedb::Status;

namespace {

volatile sig_atomic_t g_holds_builder_lock = 0;

std::string InDir(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

std::string SyncTarget(const std::string& dir) { return dir.empty() ? "." : dir; }

std::string JournalTemporary(const std::string& dir) {
  return InDir(dir, std::string(sitedb::kJournalName) + kNewSuffix);
}

Status LockFile(FileSystem* fs, int fd, int operation, int wait_ms, const std::string& where) {
  return sitedb::LockWithin(fd, operation, wait_ms, where, [fs](int f, int op) { return fs->Flock(f, op); });
}

/// Writes `text` to `path`, forced to disk.
Status WriteDurably(FileSystem* fs, const std::string& path, const std::string& name, const std::string& text) {
  OutputFile file(fs);
  Status status = file.Create(path, name);
  if (status.ok()) status = file.Append(text);
  if (status.ok()) status = file.Close(true);
  return status;
}

Status SyncDirectory(FileSystem* fs, const std::string& dir) {
  if (fs->SyncDirectory(SyncTarget(dir)) != 0) return Status::FromErrno("syncing the directory");
  return Status::Ok();
}

/// What the journal says of each file: whether it stood before the install.
struct JournalEntry {
  std::string name;
  bool existed;
};

std::string JournalText(const std::vector<JournalEntry>& entries) {
  std::string text(sitedb::kJournalHeading);
  text += "\n";
  for (const JournalEntry& e : entries) text += (e.existed ? "old " : "none ") + e.name + "\n";
  return text;
}

/// The entries of a journal's text; a line that names no database file is passed over.
std::vector<JournalEntry> ParseJournal(std::string_view text) {
  std::vector<JournalEntry> entries;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    bool existed = line.starts_with("old ");
    if (!existed && !line.starts_with("none ")) continue;
    std::string name(line.substr(existed ? 4 : 5));
    for (const std::string& known : InstalledFileNames()) {
      if (known == name) entries.push_back({name, existed});
    }
  }
  return entries;
}

Status ReadText(FileSystem* fs, const std::string& path, std::string* text) {
  InputFile file(fs);
  Status status = file.Open(path, std::string(sitedb::kJournalName));
  char buffer[kIoBufferSize];
  for (std::size_t got = 1; status.ok() && got > 0;) {
    status = file.Fill(buffer, sizeof buffer, &got);
    text->append(buffer, got);
  }
  if (status.ok()) status = file.Close();
  return status;
}

/// Puts the previous files back, the first `renamed` of `entries` having been replaced:
/// each backup renamed over its name, a file that did not stand before removed. Backups
/// of the files not yet replaced are removed; the journal goes once all is back.
Status Undo(FileSystem* fs, const std::string& dir, const std::vector<JournalEntry>& entries, std::size_t renamed) {
  Status status;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::string path = InDir(dir, entries[k].name);
    const std::string backup = path + std::string(sitedb::kBackupSuffix);
    if (!entries[k].existed) {
      if (k < renamed && fs->Unlink(path) != 0 && errno != ENOENT && status.ok()) {
        status = Status::FromErrno("removing " + entries[k].name);
      }
      continue;
    }
    if (!fs->Exists(backup)) continue;  // not linked yet: the name still holds the old file
    int rc = k < renamed ? fs->Rename(backup, path) : fs->Unlink(backup);
    if (rc != 0 && status.ok()) status = Status::FromErrno("restoring " + entries[k].name);
  }
  if (status.ok()) status = SyncDirectory(fs, dir);
  if (status.ok() && fs->Unlink(InDir(dir, sitedb::kJournalName)) != 0 && errno != ENOENT) {
    status = Status::FromErrno("removing " + std::string(sitedb::kJournalName));
  }
  if (status.ok()) status = SyncDirectory(fs, dir);
  return status;
}

/// The two record files' descriptors, closed (and so unlocked) at the end of the install.
class HeldFiles {
 public:
  explicit HeldFiles(FileSystem* fs) : fs_(fs) {}
  ~HeldFiles() {
    for (int fd : fds_) fs_->Close(fd);
  }
  void Add(int fd) { fds_.push_back(fd); }

 private:
  FileSystem* fs_;
  std::vector<int> fds_;
};

}  // namespace

BuilderLock::~BuilderLock() {
  if (fd_ >= 0) {
    g_holds_builder_lock = 0;
    fs_->Close(fd_);
  }
}

Status BuilderLock::Take(const std::string& dir, int wait_ms) {
  fd_ = fs_->Open(SyncTarget(dir), O_RDONLY | O_DIRECTORY, 0);
  if (fd_ < 0) return Status::FromErrno("opening the directory");
  Status status = LockFile(fs_, fd_, LOCK_EX, wait_ms, "locking the directory");
  if (!status.ok()) {
    fs_->Close(fd_);
    fd_ = -1;
    return status;
  }
  g_holds_builder_lock = 1;
  return Status::Ok();
}

bool HoldsBuilderLock() { return g_holds_builder_lock != 0; }

const std::vector<std::string>& InstalledFileNames() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names{std::string(sitedb::kSiteFileName)};
    for (IndexId id : kSortingOrder) names.push_back(sitedb::IndexFileName(id));
    for (IndexId id : kSortingOrder) {
      if (id != IndexId::kLocate && sitedb::SchemaOf(id).has_letter_table) names.push_back(sitedb::LetterTableName(id));
    }
    names.push_back(std::string(sitedb::kSiteAddressesName));
    names.push_back(std::string(sitedb::kKeptListsName));
    names.push_back(std::string(sitedb::kChangeListName));
    names.push_back(sitedb::LetterTableName(IndexId::kLocate));
    return names;
  }();
  return kNames;
}

bool BuildMakes(BuildKind kind, std::string_view name) {
  return kind == BuildKind::kLists || (name != sitedb::kSiteAddressesName && name != sitedb::kKeptListsName);
}

std::vector<std::string> TemporaryPaths(const std::string& dir) {
  std::vector<std::string> paths;
  for (const std::string& name : InstalledFileNames()) {
    if (name.ends_with(sitedb::kIndexSuffix)) paths.push_back(InDir(dir, name + kWorkSuffix));
    paths.push_back(InDir(dir, name + kNewSuffix));
  }
  return paths;
}

std::vector<std::string> LeftoverPaths(const std::string& dir) {
  std::vector<std::string> paths = TemporaryPaths(dir);
  for (const std::string& name : InstalledFileNames()) {
    paths.push_back(InDir(dir, name + std::string(sitedb::kBackupSuffix)));
  }
  paths.push_back(JournalTemporary(dir));
  return paths;
}

Status RecoverDirectory(FileSystem* fs, const std::string& dir) {
  const std::string journal = InDir(dir, sitedb::kJournalName);
  if (fs->Exists(journal)) {
    std::string text;
    Status status = ReadText(fs, journal, &text);
    if (!status.ok()) return status;
    // Every rename may have happened: each file with a backup gets it back.
    std::vector<JournalEntry> entries = ParseJournal(text);
    status = Undo(fs, dir, entries, entries.size());
    if (!status.ok()) return status;
  }
  for (const std::string& path : LeftoverPaths(dir)) fs->Unlink(path);
  return Status::Ok();
}

Status InstallDatabase(FileSystem* fs, const std::string& dir, BuildKind kind, int lock_wait_ms) {
  const std::string site_name(sitedb::kSiteFileName);
  const std::string site_path = InDir(dir, site_name);
  HeldFiles held(fs);

  // 1. No door is between its opens while the builder holds both record files.
  int current = fs->Open(site_path, O_RDONLY, 0);
  if (current < 0 && errno != ENOENT) return Status::FromErrno("opening " + site_name);
  if (current >= 0) {
    held.Add(current);
    Status status = LockFile(fs, current, LOCK_EX, lock_wait_ms, "locking " + site_name);
    if (!status.ok()) return status;
  }
  int replacement = fs->Open(site_path + kNewSuffix, O_RDONLY, 0);
  if (replacement < 0) return Status::FromErrno("opening " + site_name);
  held.Add(replacement);
  Status status = LockFile(fs, replacement, LOCK_EX, lock_wait_ms, "locking " + site_name);
  if (!status.ok()) return status;

  // 2. The journal, whole and on disk before anything moves.
  std::vector<JournalEntry> entries;
  for (const std::string& name : InstalledFileNames()) entries.push_back({name, fs->Exists(InDir(dir, name))});
  const std::string journal_name(sitedb::kJournalName);
  status = WriteDurably(fs, JournalTemporary(dir), journal_name, JournalText(entries));
  if (status.ok() && fs->Rename(JournalTemporary(dir), InDir(dir, journal_name)) != 0) {
    status = Status::FromErrno("renaming " + journal_name);
  }
  if (status.ok()) status = SyncDirectory(fs, dir);
  if (!status.ok()) {
    // Nothing has moved; a journal that cannot be removed is undone by the next run.
    fs->Unlink(JournalTemporary(dir));
    Undo(fs, dir, entries, 0);
    return status;
  }

  // 3. The previous files stay reachable under their backup names.
  for (const JournalEntry& e : entries) {
    if (!e.existed || !status.ok()) continue;
    const std::string path = InDir(dir, e.name);
    const std::string backup = path + std::string(sitedb::kBackupSuffix);
    fs->Unlink(backup);
    if (fs->Link(path, backup) != 0) status = Status::FromErrno("keeping " + e.name);
  }
  if (status.ok()) status = SyncDirectory(fs, dir);

  // 4. The renames, LOCATE.ALF last; a file of another kind of build goes, its backup
  // kept like the others', so that an undo puts it back with them.
  std::size_t renamed = 0;
  for (; status.ok() && renamed < entries.size(); ++renamed) {
    const JournalEntry& e = entries[renamed];
    const std::string path = InDir(dir, e.name);
    if (BuildMakes(kind, e.name)) {
      if (fs->Rename(path + kNewSuffix, path) != 0) status = Status::FromErrno("renaming " + e.name);
    } else if (e.existed && fs->Unlink(path) != 0) {
      status = Status::FromErrno("removing " + e.name);
    }
    if (!status.ok()) break;
  }
  if (status.ok()) status = SyncDirectory(fs, dir);

  // 5. Without its journal the new database is the one in place.
  if (status.ok() && fs->Unlink(InDir(dir, journal_name)) != 0) {
    status = Status::FromErrno("removing " + journal_name);
  }
  if (!status.ok()) {
    // Should the undo fail too, its journal stays: doors take the database as missing
    // until the next run undoes it.
    Undo(fs, dir, entries, renamed);
    return status;
  }
  // Once the journal is gone the build stands: a failed sync would only risk the
  // renames after a power loss, and then the journal comes back and is undone.
  fs->SyncDirectory(SyncTarget(dir));
  for (const JournalEntry& e : entries) {
    if (e.existed) fs->Unlink(InDir(dir, e.name) + std::string(sitedb::kBackupSuffix));
  }
  return Status::Ok();
}

}  // namespace builder
