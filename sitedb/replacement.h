// How a build replaces the database under running doors, and how a door opens the
// files of one build only. The sixteen files keep their formats; the change list
// VESKLIST.CHG (sitedb/change_list.h) is moved into place with them, as one of the
// build's files, though a database is whole without it. The protocol adds two kinds of
// file beside them, none of which is ever read as part of a database:
//
//   VESKLIST.JNL   the install journal: present only while a builder moves its files
//                  into place (or after one was killed doing so). Text lines: "VLCREATE
//                  INSTALL", then one line per file of the build, "old NAME" when the
//                  file existed before the install, "none NAME" when it did not.
//   NAME.old       the previous file NAME, a hard link kept while the journal stands, so
//                  that the install can be undone.
//
// A builder holds flock LOCK_EX on the directory itself for its whole run, so that two
// builders never work in one directory at once (a lock that leaves no file behind).
//
// The builder's install, in this order:
//   0. force every NAME.new of the build to disk (each file's writes were started as the
//      build closed it, so these waits overlap);
//   1. flock LOCK_EX on the VESKLIST.DAT at the name (waiting a bounded time for doors
//      to finish opening) and on the new one that will replace it;
//   2. write the journal under a temporary name, sync it, rename it to VESKLIST.JNL and
//      sync the directory;
//   3. link each existing file NAME to NAME.old, sync the directory;
//   4. rename each NAME.new to NAME, the change list next to last, LOCATE.ALF last;
//      a file the build does not make (a report build makes no telnet addresses and
//      no kept lists) is removed in its place instead, its NAME.old kept like the
//      others'; sync the directory;
//   5. remove the journal and sync the directory, which makes the new database the
//      one in place; release both locks; remove the NAME.old links.
// A rename or removal that fails puts back the NAME.old links already replaced and
// removes the journal: the previous database stands, every file. A builder killed in steps 2 to 5
// (or a power loss) leaves the journal; the next builder, once it holds the builder
// lock, undoes the install from the journal before anything else.
//
// A door, for each listing or search: opens VESKLIST.DAT and takes flock LOCK_SH on
// the file it opened (a bounded wait); checks that no journal stands and that the file
// it holds is still the one at the name (device and inode); opens every other file the
// listing needs (the change list too) while it holds the lock, then releases it. A
// failed check closes and opens again. While a door holds its lock, the builder's step 1
// waits, so the files a door opens are all of one build. A journal that stays is a
// killed install: after a short wait the door takes the database as missing. Doors and
// builders that know nothing of this protocol still read and write the same files as
// before; a builder of that kind leaves the change list of an earlier build beside its
// own records, which the list's site digest tells apart.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace sitedb {

inline constexpr std::string_view kJournalName = "VESKLIST.JNL";
inline constexpr std::string_view kJournalHeading = "VLCREATE INSTALL";
inline constexpr std::string_view kBackupSuffix = ".old";

/// flock(fd, operation) (LOCK_SH or LOCK_EX), tried again every few milliseconds until
/// `wait_ms` have passed. Ok, or a status of EWOULDBLOCK naming `where`.
/// `try_lock` stands in for flock (a builder's file-system seam).
Status LockWithin(int fd, int operation, int wait_ms, const std::string& where);
Status LockWithin(int fd, int operation, int wait_ms, const std::string& where,
                  const std::function<int(int, int)>& try_lock);

/// True when `fd` is the file at `path` now (same device and inode).
bool IsFileAt(int fd, const std::string& path);

/// How long a door waits for the builder.
struct ReaderWaits {
  int lock_ms = 3000;     // for a shared lock on the record file (a rename phase)
  int journal_ms = 1500;  // for a journal to go (a builder finishing, or undoing a killed one)
};

/// The record file of one finished build, held open, and while the lock is held the
/// way to open the other files of that same build.
class BuildView {
 public:
  BuildView() = default;
  ~BuildView() { Close(); }
  BuildView(const BuildView&) = delete;
  BuildView& operator=(const BuildView&) = delete;

  /// Closes any view held, then opens VESKLIST.DAT in `dir` with its lock, as the
  /// protocol says. Fails as the open of VESKLIST.DAT fails; EWOULDBLOCK when the lock
  /// did not come in time; kUnfinished when a journal stayed.
  Status Open(const std::string& dir, const ReaderWaits& waits = {});
  /// While locked(), every database file opened by name in the directory is of the
  /// build whose record file this view holds. Ends the lock; the files opened stay
  /// open and of that build.
  void Release();
  void Close();

  bool is_open() const { return site_fd_ >= 0; }
  bool locked() const { return locked_; }
  /// A new descriptor of the record file (the caller owns it), or -1 with errno set.
  int DuplicateSiteFile() const;

 private:
  std::string dir_;
  int site_fd_ = -1;
  bool locked_ = false;
};

}  // namespace sitedb
