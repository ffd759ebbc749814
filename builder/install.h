// The builder's side of the replacement protocol (sitedb/replacement.h): the builder
// lock, the undo of a killed install, the removal of what a run leaves behind, and the
// install itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/file_system.h"
#include "sitedb/status.h"

namespace builder {

/// A build writes every file under a temporary name beside it: "CITY.RDX.work" for an
/// index's working form, "CITY.RDX.new" for a final form.
inline constexpr char kWorkSuffix[] = ".work";
inline constexpr char kNewSuffix[] = ".new";

/// The files a build moves into place, in the order of the install: the sixteen of the
/// database, the sites' telnet addresses and the kept lists, the change list next to
/// last and LOCATE.ALF last (a door of the earlier kind takes its presence as the sign
/// of a database). The one list of them: the journal's lines, the temporary names and
/// the leftovers below are all made from it.
const std::vector<std::string>& InstalledFileNames();

/// What a build is made from, which decides the files it makes.
enum class BuildKind {
  kReport,  // LOCATE.RPT: every installed file but the telnet addresses and the kept lists
  kLists,   // nodelists: every installed file
};
/// True when a build of `kind` makes the installed file `name`. Its install removes an
/// installed file it does not make, so that no file of another build stays beside it.
bool BuildMakes(BuildKind kind, std::string_view name);

/// Every temporary file a build in `dir` may create (each index's working form, every
/// file's final form), for removal when a run is interrupted. Never a backup: after an
/// undo that failed, the backups are what the next run puts back.
std::vector<std::string> TemporaryPaths(const std::string& dir);

/// How long a build waits for others before it gives up with kExitBusy.
struct BuildWaits {
  int builder_lock_ms = 60'000;  // another vlcreate working in the directory
  int install_lock_ms = 10'000;  // doors opening the database, before the renames
};

/// The builder lock of one directory (flock LOCK_EX on the directory itself), held
/// from Take until destruction.
class BuilderLock {
 public:
  explicit BuilderLock(FileSystem* fs) : fs_(fs) {}
  ~BuilderLock();
  BuilderLock(const BuilderLock&) = delete;
  BuilderLock& operator=(const BuilderLock&) = delete;

  /// Takes the lock of `dir` within `wait_ms`: ok, EWOULDBLOCK after the wait, or the
  /// error of opening the directory.
  sitedb::Status Take(const std::string& dir, int wait_ms);

 private:
  FileSystem* fs_;
  int fd_ = -1;
};

/// True while this process holds a builder lock: only then are the temporary files in
/// the directory its own. Safe to call from a signal handler.
bool HoldsBuilderLock();

/// Every temporary file a run in `dir` may leave: the temporary paths above, the
/// backups of an install and the journal's temporary name (not the journal itself).
std::vector<std::string> LeftoverPaths(const std::string& dir);

/// Run first, under the builder lock: undoes an install that a killed builder left (its
/// journal), then removes every leftover temporary file. Fails only when the undo
/// cannot be done; the journal then stays for the next run.
sitedb::Status RecoverDirectory(FileSystem* fs, const std::string& dir);

/// Moves every NAME.new of the installed files a build of `kind` makes into place in
/// `dir`, and removes those it does not make, as the protocol says. On failure the
/// previous database stands, every file, and the journal is gone; only when putting
/// the previous files back fails too does the journal stay, for the next run.
/// EWOULDBLOCK when doors kept VESKLIST.DAT for longer than `lock_wait_ms`.
sitedb::Status InstallDatabase(FileSystem* fs, const std::string& dir, BuildKind kind, int lock_wait_ms);

}  // namespace builder
