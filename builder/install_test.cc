// Tests of the install and the builder lock: failures at every step of the install, a
// builder killed at any instant, two builders, and doors that hold the record file.
#include "builder/install.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/list_source.h"
#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/replacement.h"
#include "testing/nodelist_maker.h"
#include "testing/report_lines.h"
#include "testing/recording_text_console.h"
#include "testing/scratch_dir.h"

namespace builder {
namespace {

using test_support::RecordingTextConsole;

using Files = std::map<std::string, std::string>;

/// Real file calls, counted; the n-th call of one kind fails, or the n-th call of any
/// kind kills the process (SIGKILL, as a power cut or kill -9 would stop it).
class CountingFileSystem : public PosixFileSystem {
 public:
  enum Kind { kAny, kLink, kRename, kUnlink };
  Kind fail_kind = kAny;
  int fail_at = 0;  // 1-based among the calls of fail_kind; 0 for none
  int fail_rename_again_at = 0;  // a second rename to fail (the undo's)
  int kill_at = 0;  // 1-based among all calls; 0 for none
  std::string report_from;  // read in place of LOCATE.RPT when set
  std::string fail_unlink_of;  // the unlink of the file of this name fails
  bool sync = true;         // false: nothing forced to disk (a kill loses no cached data)
  int calls = 0;
  int renames = 0, links = 0, unlinks = 0, flocks = 0;
  int install_start = 0;  // the call that began the install (its first lock)

  int Open(const std::string& path, int flags, mode_t mode) override {
    Step();
    if (!report_from.empty() && path.ends_with("/LOCATE.RPT")) return PosixFileSystem::Open(report_from, flags, mode);
    return PosixFileSystem::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const char* data, std::size_t size) override {
    Step();
    return PosixFileSystem::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    Step();
    return sync ? PosixFileSystem::Fsync(fd) : 0;
  }
  int Close(int fd) override {
    Step();
    return PosixFileSystem::Close(fd);
  }
  int Flock(int fd, int operation) override {
    Step();
    // The first lock is the builder lock; the second begins the install.
    if (++flocks == 2) install_start = calls;
    return PosixFileSystem::Flock(fd, operation);
  }
  int SyncDirectory(const std::string& dir) override {
    Step();
    return sync ? PosixFileSystem::SyncDirectory(dir) : 0;
  }
  // One time for every build, so that the change lists of two builds of the same
  // reports over the same database compare byte for byte.
  sitedb::BuildTime LocalTime() override { return {2024, 3, 15, 14, 30, 0}; }
  int Rename(const std::string& from, const std::string& to) override {
    Step();
    ++renames;
    if ((fail_kind == kRename && renames == fail_at) || renames == fail_rename_again_at) return Refuse();
    return PosixFileSystem::Rename(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    Step();
    if (fail_kind == kLink && ++links == fail_at) return Refuse();
    return PosixFileSystem::Link(from, to);
  }
  int Unlink(const std::string& path) override {
    Step();
    if (fail_kind == kUnlink && ++unlinks == fail_at) return Refuse();
    if (!fail_unlink_of.empty() && path.ends_with("/" + fail_unlink_of)) return Refuse();
    return PosixFileSystem::Unlink(path);
  }

 private:
  void Step() {
    if (++calls == kill_at) raise(SIGKILL);
  }
  static int Refuse() {
    errno = EXDEV;
    return -1;
  }
};

using test_support::FilesIn;
using test_support::NamesIn;
using test_support::ReadFileAt;
using test_support::ScratchDir;
using test_support::WriteFileAt;

/// The files an install moves into place only: the sixteen of the database and the
/// change list.
Files Database(const std::string& dir) {
  Files files;
  for (const std::string& name : InstalledFileNames()) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0) files[name] = ReadFileAt(dir + "/" + name);
  }
  return files;
}

/// A report of `sites` site lines; `salt` changes every site's BBS name.
std::string Report(int sites, int salt) {
  std::string report = "header\r\n--\r\n";
  for (int i = 1; i <= sites; ++i) {
    std::string n = std::to_string(i);
    report += test_support::ReportLine({.state = "S" + std::to_string(i % 5),
                                        .city = "City" + std::to_string((i * 7 + salt) % 13),
                                        .hub = "H" + n,
                                        .node = "n" + n,
                                        .number = n,
                                        .bbs = "Board " + std::to_string(salt) + "-" + n,
                                        .phone = "555-" + n,
                                        .sysop = "Sy Op" + std::to_string(i + salt)}) +
              "\r\n";
  }
  return report;
}

int Build(const std::string& dir, FileSystem* fs, const BuildWaits& waits = {}, RecordingTextConsole* shown = nullptr) {
  RecordingTextConsole console;
  LogScreen screen(shown != nullptr ? shown : &console);
  return RunBuild(dir, &screen, fs, -1, nullptr, waits);
}

/// A build with the real calls, nothing forced to disk: what the tests look at is the
/// directory's names and bytes, which a kill or a failure leaves the same either way.
int Build(const std::string& dir) {
  CountingFileSystem fs;
  fs.sync = false;
  return Build(dir, &fs);
}

Files Without(Files files, const std::string& name) {
  files.erase(name);
  return files;
}

void Restore(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) WriteFileAt(dir + "/" + name, bytes);
}

/// What a door reading `dir` sees: the database files of one whole build, or nothing
/// (`unfinished`) when the directory holds a killed install.
struct DoorView {
  bool unfinished = false;
  Files files;
};
DoorView ViewOf(const std::string& dir) {
  DoorView view;
  sitedb::BuildView build;
  sitedb::Status status = build.Open(dir, {100, 50});
  if (status.code == sitedb::Status::Code::kUnfinished) {
    view.unfinished = true;
    return view;
  }
  view.files = Database(dir);
  return view;
}

/// Runs `build` in a child process that its file system kills at call `k`, and returns
/// what a door then sees of `dir`.
DoorView KilledAt(int k, const std::string& dir, const std::function<void(FileSystem*)>& build) {
  const pid_t child = fork();
  if (child == 0) {
    CountingFileSystem fs;
    fs.sync = false;
    fs.kill_at = k;
    build(&fs);
    _exit(0);
  }
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return ViewOf(dir);
  }
  int wstatus = 0;
  EXPECT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFSIGNALED(wstatus)) << "the build outlived its kill";
  return ViewOf(dir);
}

/// How many kills left the previous database, the new one, or an unfinished install; a
/// mix of the two is none of them and fails the test.
struct KillOutcomes {
  int unfinished = 0, olds = 0, news = 0;

  void Count(const DoorView& view, const Files& old_files, const Files& new_files) {
    if (view.unfinished) {
      ++unfinished;
    } else if (view.files == old_files) {
      ++olds;
    } else {
      EXPECT_EQ(view.files, new_files) << "a mix of two builds";
      ++news;
    }
  }
  /// Each outcome came at least once: the kills fell before, inside and after the install.
  void ExpectEach() const {
    EXPECT_GT(unfinished, 0);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    // The previous database, of 60 sites; the next report has 40 other ones.
    WriteFileAt(dir_ + "/LOCATE.RPT", Report(60, 1));
    ASSERT_EQ(Build(dir_), kExitOk);
    old_ = Database(dir_);
    ASSERT_EQ(old_.size(), 17u);
    WriteFileAt(dir_ + "/LOCATE.RPT", Report(40, 2));
    before_ = FilesIn(dir_);

    // The same two builds elsewhere give the database the next build here installs,
    // its change list too; a third from the same report, the list of no change.
    std::string fresh = MakeDir();
    WriteFileAt(fresh + "/LOCATE.RPT", Report(60, 1));
    ASSERT_EQ(Build(fresh), kExitOk);
    WriteFileAt(fresh + "/LOCATE.RPT", Report(40, 2));
    ASSERT_EQ(Build(fresh), kExitOk);
    new_ = Database(fresh);
    ASSERT_NE(new_, old_);
    ASSERT_NE(new_.at("VESKLIST.CHG"), old_.at("VESKLIST.CHG"));
    ASSERT_EQ(Build(fresh), kExitOk);
    unchanged_list_ = ReadFileAt(fresh + "/VESKLIST.CHG");
    ASSERT_NE(unchanged_list_, new_.at("VESKLIST.CHG"));
  }
  /// A further scratch directory, removed at the end of the test.
  std::string MakeDir() { return others_.emplace_back().path(); }

  ScratchDir scratch_;
  std::list<ScratchDir> others_;
  std::string dir_;
  Files old_, new_, before_;
  std::string unchanged_list_;  // the change list of a build over the database it gives
};

TEST_F(InstallTest, AFailureAtAnyStepOfTheInstallLeavesThePreviousDatabaseByteForByte) {
  // Count the calls of a whole install first.
  CountingFileSystem counting;
  counting.sync = false;
  {
    std::string probe = MakeDir();
    WriteFileAt(probe + "/LOCATE.RPT", Report(60, 1));
    ASSERT_EQ(Build(probe), kExitOk);
    WriteFileAt(probe + "/LOCATE.RPT", Report(40, 2));
    ASSERT_EQ(Build(probe, &counting), kExitOk);
  }
  // The journal's rename, then the seventeen files' renames; seventeen backups.
  ASSERT_EQ(counting.renames, 18);
  ASSERT_EQ(counting.links, 0);  // links are counted only when one is to fail

  struct Case {
    CountingFileSystem::Kind kind;
    int count;
    const char* what;
  } cases[] = {
      // 1: the journal; 2..18: VESKLIST.DAT .. VESKLIST.CHG, LOCATE.ALF
      {CountingFileSystem::kRename, 18, "rename"},
      {CountingFileSystem::kLink, 17, "backup"},
  };
  // Over a database with its change list, and over one an earlier builder left without
  // one: there the new list must go with the rest, and no backup is made of it.
  for (bool earlier_kind : {false, true}) {
    if (earlier_kind) {
      ASSERT_EQ(unlink((dir_ + "/VESKLIST.CHG").c_str()), 0);
      before_.erase("VESKLIST.CHG");
      ASSERT_EQ(FilesIn(dir_), before_);
    }
    for (const Case& c : cases) {
      for (int n = 1; n <= c.count - (earlier_kind && c.kind == CountingFileSystem::kLink ? 1 : 0); ++n) {
        SCOPED_TRACE(std::string(earlier_kind ? "no change list before, " : "") + c.what + " " + std::to_string(n));
        CountingFileSystem fs;
        fs.sync = false;
        fs.fail_kind = c.kind;
        fs.fail_at = n;
        RecordingTextConsole console;
        EXPECT_EQ(Build(dir_, &fs, {}, &console), EXDEV);
        // Every file as it was, and no temporary, backup or journal left.
        EXPECT_EQ(FilesIn(dir_), before_);
      }
    }
  }
}

TEST_F(InstallTest, ABlockedNameFailsTheBuildAndKeepsEveryOldFile) {
  // A non-empty directory where CITY.RDX stands: nothing can replace it.
  ASSERT_EQ(unlink((dir_ + "/CITY.RDX").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "/CITY.RDX").c_str(), 0755), 0);
  WriteFileAt(dir_ + "/CITY.RDX/keep", "x");
  const Files before = FilesIn(dir_);
  PosixFileSystem fs;
  EXPECT_NE(Build(dir_, &fs), kExitOk);
  EXPECT_EQ(FilesIn(dir_), before);
  EXPECT_EQ(ReadFileAt(dir_ + "/CITY.RDX/keep"), "x");
  unlink((dir_ + "/CITY.RDX/keep").c_str());
}

TEST_F(InstallTest, AnUndoThatFailsLeavesAJournalThatTheNextRunUndoes) {
  // The fifth file's rename fails, and so does the rename that would put the first
  // file back: the journal stays, the door sees an unfinished database, not a mix.
  CountingFileSystem fs;
  fs.fail_kind = CountingFileSystem::kRename;
  fs.fail_at = 6;
  fs.fail_rename_again_at = 7;
  EXPECT_EQ(Build(dir_, &fs), EXDEV);
  EXPECT_TRUE(ViewOf(dir_).unfinished);

  PosixFileSystem real;
  ASSERT_TRUE(RecoverDirectory(&real, dir_).ok());
  EXPECT_EQ(FilesIn(dir_), before_);
  EXPECT_FALSE(ViewOf(dir_).unfinished);
}

TEST_F(InstallTest, ABuilderKilledAtAnyInstantLeavesOldNewOrUnfinishedAndTheNextRunCleansUp) {
  CountingFileSystem counting;
  counting.sync = false;
  {
    std::string probe = MakeDir();
    WriteFileAt(probe + "/LOCATE.RPT", Report(60, 1));
    ASSERT_EQ(Build(probe), kExitOk);
    WriteFileAt(probe + "/LOCATE.RPT", Report(40, 2));
    ASSERT_EQ(Build(probe, &counting), kExitOk);
  }
  ASSERT_GT(counting.install_start, 0);
  // Every call from the end of the sorting phase through the install, and a sample of
  // the earlier ones.
  std::set<int> kill_points;
  for (int k = counting.install_start - 8; k <= counting.calls; ++k) kill_points.insert(k);
  std::mt19937 random(7);
  for (int i = 0; i < 6; ++i) kill_points.insert(1 + static_cast<int>(random() % counting.install_start));

  KillOutcomes outcomes;
  for (int k : kill_points) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(counting.calls));
    const DoorView view = KilledAt(k, dir_, [&](FileSystem* fs) { Build(dir_, fs); });
    outcomes.Count(view, old_, new_);
    // The next run finishes cleanly and leaves nothing else behind; its change list is
    // against the database the kill left, the new one when its install was done.
    const bool installed = !view.unfinished && view.files == new_;
    ASSERT_EQ(Build(dir_), kExitOk);
    EXPECT_EQ(FilesIn(dir_), [&] {
      Files expected = new_;
      expected["LOCATE.RPT"] = before_.at("LOCATE.RPT");
      if (installed) expected["VESKLIST.CHG"] = unchanged_list_;
      return expected;
    }());
    Restore(dir_, old_);  // the previous database again, for the next kill
  }
  outcomes.ExpectEach();
}

TEST_F(InstallTest, ASecondBuilderWaitsThenGivesUpWithStatus75) {
  PosixFileSystem fs;
  BuilderLock first(&fs);
  ASSERT_TRUE(first.Take(dir_, 0).ok());
  RecordingTextConsole console;
  EXPECT_EQ(Build(dir_, &fs, {100, 100}, &console), kExitBusy);
  std::string shown;
  for (int row = 1; row <= RecordingTextConsole::kRows; ++row) shown += console.Row(row) + "\n";
  EXPECT_NE(shown.find("Another VLCREATE is building in this directory; try again later"), std::string::npos)
      << shown;
  EXPECT_EQ(FilesIn(dir_), before_);
}

TEST_F(InstallTest, ADoorHoldingTheRecordFileDelaysTheInstallAndThenItGivesUpWith75) {
  CountingFileSystem fs;
  {
    sitedb::BuildView door;
    ASSERT_TRUE(door.Open(dir_).ok());
    ASSERT_TRUE(door.locked());
    EXPECT_EQ(Build(dir_, &fs, {100, 100}), kExitBusy);
    EXPECT_EQ(FilesIn(dir_), before_);
  }
  EXPECT_EQ(Build(dir_, &fs, {100, 100}), kExitOk);
  EXPECT_EQ(Database(dir_), new_);
}

TEST_F(InstallTest, TwoBuildersAtOnceInstallOneWholeDatabaseAfterTheOther) {
  // Two builders in one directory, each reading its own report: the second waits for
  // the first, and what stands at the end is the whole database of one of them.
  std::string reports = MakeDir();
  WriteFileAt(reports + "/A.RPT", Report(60, 1));
  WriteFileAt(reports + "/B.RPT", Report(40, 2));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        CountingFileSystem fs;
        fs.report_from = reports + (i == 0 ? "/A.RPT" : "/B.RPT");
        _exit(Build(dir_, &fs));
      }
    }
    for (pid_t child : children) {
      int wstatus = 0;
      ASSERT_EQ(waitpid(child, &wstatus, 0), child);
      ASSERT_TRUE(WIFEXITED(wstatus));
      EXPECT_EQ(WEXITSTATUS(wstatus), kExitOk);
    }
    // The change list is against whichever build came before the last, so it is
    // checked as the door checks it: of the records that stand.
    Files now = Database(dir_);
    std::string error;
    sitedb::ChangeList changes;
    ASSERT_TRUE(sitedb::DecodeChangeList(now["VESKLIST.CHG"], &changes, &error)) << error;
    EXPECT_TRUE(changes.IsOf(now["VESKLIST.DAT"])) << "a change list of another build";
    now.erase("VESKLIST.CHG");
    EXPECT_TRUE(now == Without(old_, "VESKLIST.CHG") || now == Without(new_, "VESKLIST.CHG")) << "a mix of two builds";
    EXPECT_EQ(NamesIn(dir_).size(), 18u);
  }
}

TEST_F(InstallTest, LeftoversOfAKilledRunAreRemovedAndNeverTakenForADatabase) {
  for (const std::string& path : LeftoverPaths(dir_)) WriteFileAt(path, "stale");
  EXPECT_EQ(ViewOf(dir_).files, old_);
  ASSERT_EQ(Build(dir_), kExitOk);
  EXPECT_EQ(Database(dir_), new_);
  EXPECT_EQ(NamesIn(dir_).size(), 18u);
}

/// One build of a scenario: from a report or from a list, of `sites` sites; `salt`
/// makes the sites of one build differ from another's.
struct Source {
  bool lists;
  int sites;
  int salt;
};

/// The telnet addresses and the kept lists come and go with the database: a list build
/// over a list build, a list build over a report build, a report build over a list build.
class InstallAcrossKindsTest : public ::testing::Test {
 protected:
  struct Scenario {
    const char* name;
    Source previous, next;
  };
  static constexpr Scenario kScenarios[] = {
      {"lists over lists", {true, 50, 1}, {true, 40, 2}},
      {"lists over a report", {false, 60, 1}, {true, 40, 2}},
      {"a report over lists", {true, 50, 1}, {false, 40, 2}},
  };

  /// Builds `source` in `dir` through `fs`.
  int BuildFrom(const std::string& dir, const Source& source, FileSystem* fs) {
    RecordingTextConsole console;
    LogScreen screen(&console);
    if (!source.lists) {
      WriteFileAt(dir + "/LOCATE.RPT", Report(source.sites, source.salt));
      return RunBuild(dir, &screen, fs);
    }
    ListRequest request;
    request.paths = {lists_.path() + "/NODELIST." + std::to_string(source.salt)};
    WriteFileAt(request.paths[0], test_support::MakeNodelist(source.salt, source.sites, 198));
    return RunListBuild(dir, request, &screen, fs);
  }
  int BuildFrom(const std::string& dir, const Source& source) {
    CountingFileSystem fs;
    fs.sync = false;
    return BuildFrom(dir, source, &fs);
  }

  /// Sets up `dir` with the previous build of `scenario`, and what the next one installs.
  void Prepare(const Scenario& scenario) {
    dir_ = others_.emplace_back().path();
    ASSERT_EQ(BuildFrom(dir_, scenario.previous), kExitOk);
    old_ = Database(dir_);
    // The next report in place first: the next build's own writing of it changes nothing.
    if (!scenario.next.lists) WriteFileAt(dir_ + "/LOCATE.RPT", Report(scenario.next.sites, scenario.next.salt));
    before_ = FilesIn(dir_);
    std::string fresh = others_.emplace_back().path();
    ASSERT_EQ(BuildFrom(fresh, scenario.previous), kExitOk);
    ASSERT_EQ(BuildFrom(fresh, scenario.next), kExitOk);
    new_ = Database(fresh);
    ASSERT_EQ(new_.count("VESKLIST.TEL"), scenario.next.lists ? 1u : 0u);
    ASSERT_EQ(new_.count("VESKLIST.NLS"), scenario.next.lists ? 1u : 0u);
    ASSERT_EQ(old_.count("VESKLIST.NLS"), scenario.previous.lists ? 1u : 0u);
  }

  ScratchDir lists_;
  std::list<ScratchDir> others_;
  std::string dir_;
  Files old_, new_, before_;
};

/// Real file calls, watched: which files hold bytes written since their last fsync, and
/// which of them the journal found so when it was renamed into place.
class SyncWatchingFileSystem : public PosixFileSystem {
 public:
  std::set<std::string> synced;            // names forced to disk since their last write
  std::set<std::string> unsynced_at_journal;
  std::set<std::string> synced_at_journal;
  bool journal_renamed = false;

  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = PosixFileSystem::Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path.substr(path.rfind('/') + 1);
    return fd;
  }
  ssize_t Write(int fd, const char* data, std::size_t size) override {
    written_.insert(paths_[fd]);
    synced.erase(paths_[fd]);
    return PosixFileSystem::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    const int rc = PosixFileSystem::Fsync(fd);
    if (rc == 0) synced.insert(paths_[fd]);
    return rc;
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (to.ends_with("/" + std::string(sitedb::kJournalName))) {
      journal_renamed = true;
      synced_at_journal = synced;
      for (const std::string& name : written_) {
        if (!synced.contains(name)) unsynced_at_journal.insert(name);
      }
    }
    return PosixFileSystem::Rename(from, to);
  }

 private:
  std::map<int, std::string> paths_;
  std::set<std::string> written_;
};

TEST_F(InstallAcrossKindsTest, EveryFileOfTheBuildIsOnDiskBeforeTheJournal) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Prepare(scenario);
    SyncWatchingFileSystem fs;
    ASSERT_EQ(BuildFrom(dir_, scenario.next, &fs), kExitOk);
    ASSERT_TRUE(fs.journal_renamed);
    std::set<std::string> installed;
    for (const auto& [name, bytes] : new_) installed.insert(name + std::string(kNewSuffix));
    std::set<std::string> unsynced;
    for (const std::string& name : fs.unsynced_at_journal) {
      if (installed.contains(name)) unsynced.insert(name);
    }
    EXPECT_EQ(unsynced, std::set<std::string>{});
    for (const std::string& name : installed) EXPECT_TRUE(fs.synced_at_journal.contains(name)) << name;
  }
}

TEST_F(InstallAcrossKindsTest, AFailureAtAnyStepLeavesThePreviousFilesByteForByte) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Prepare(scenario);
    CountingFileSystem counting;
    counting.sync = false;
    {
      std::string probe = others_.emplace_back().path();
      ASSERT_EQ(BuildFrom(probe, scenario.previous), kExitOk);
      ASSERT_EQ(BuildFrom(probe, scenario.next, &counting), kExitOk);
    }
    // The journal's, and one for each file the next build makes.
    const int made = scenario.next.lists ? 19 : 17;
    ASSERT_EQ(counting.renames, 1 + made);
    struct Case {
      CountingFileSystem::Kind kind;
      int count;
      std::string unlink_of;
      const char* what;
    } cases[] = {
        {CountingFileSystem::kRename, 1 + made, "", "rename"},
        {CountingFileSystem::kLink, static_cast<int>(old_.size()), "", "backup"},
        {CountingFileSystem::kAny, scenario.next.lists ? 0 : 1, "VESKLIST.TEL", "removal of VESKLIST.TEL"},
        {CountingFileSystem::kAny, scenario.next.lists ? 0 : 1, "VESKLIST.NLS", "removal of VESKLIST.NLS"},
    };
    for (const Case& c : cases) {
      for (int n = 1; n <= c.count; ++n) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(n));
        CountingFileSystem fs;
        fs.sync = false;
        fs.fail_kind = c.kind;
        fs.fail_at = n;
        fs.fail_unlink_of = c.unlink_of;
        EXPECT_EQ(BuildFrom(dir_, scenario.next, &fs), EXDEV);
        EXPECT_EQ(FilesIn(dir_), before_);
      }
    }
    ASSERT_EQ(BuildFrom(dir_, scenario.next), kExitOk);
    EXPECT_EQ(Without(Database(dir_), "VESKLIST.CHG"), Without(new_, "VESKLIST.CHG"));
  }
}

TEST_F(InstallAcrossKindsTest, ABuilderKilledAtAnyInstantLeavesOldNewOrUnfinishedNeverAMix) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Prepare(scenario);
    CountingFileSystem counting;
    counting.sync = false;
    {
      std::string probe = others_.emplace_back().path();
      ASSERT_EQ(BuildFrom(probe, scenario.previous), kExitOk);
      ASSERT_EQ(BuildFrom(probe, scenario.next, &counting), kExitOk);
    }
    ASSERT_GT(counting.install_start, 0);
    KillOutcomes outcomes;
    for (int k = counting.install_start - 4; k <= counting.calls; ++k) {
      SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(counting.calls));
      const DoorView view = KilledAt(k, dir_, [&](FileSystem* fs) { BuildFrom(dir_, scenario.next, fs); });
      outcomes.Count(view, old_, new_);
      // The next run undoes or keeps what the kill left and installs the next build whole.
      ASSERT_EQ(BuildFrom(dir_, scenario.next), kExitOk);
      EXPECT_EQ(Without(Database(dir_), "VESKLIST.CHG"), Without(new_, "VESKLIST.CHG"));
      EXPECT_EQ(NamesIn(dir_).size(), new_.size() + before_.count("LOCATE.RPT")) << "a leftover";
      Restore(dir_, old_);
      for (const char* name : {"VESKLIST.TEL", "VESKLIST.NLS"}) {
        if (old_.count(name) == 0) unlink((dir_ + "/" + name).c_str());
      }
      ASSERT_EQ(Database(dir_), old_);
    }
    outcomes.ExpectEach();
  }
}

}  // namespace
}  // namespace builder
