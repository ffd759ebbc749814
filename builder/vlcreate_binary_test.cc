// Runs the real vlcreate program on the example report in a scratch directory.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "sitedb/change_list.h"
#include "sitedb/index_file.h"
#include "sitedb/kept_lists.h"
#include "sitedb/site_addresses.h"
#include "sitedb/letter_table.h"
#include "sitedb/site_record.h"
#include "testing/program_run.h"
#include "testing/scratch_dir.h"

namespace {

using test_support::FilesIn;
using test_support::NamesIn;
using test_support::ReadFileAt;
using test_support::ScratchDir;
using test_support::WriteFileAt;

long SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(VlcreateBinaryTest, BuildsTheExampleDatabase) {
  ScratchDir scratch;
  const std::string& dir = scratch.path();
  scratch.WriteFile("LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
  // Standard output is a file here, so the program writes its plain log.
  std::string command = "cd '" + dir + "' && '" VLCREATE_PATH "' > run.log 2>&1";
  int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);

  long dat = SizeOf(dir + "/VESKLIST.DAT");
  ASSERT_GT(dat, 0);
  EXPECT_EQ(dat % 132, 0);
  long records = dat / 132;
  EXPECT_GE(records, 150);
  EXPECT_LE(records, 300);
  for (const char* index : {"LOCATE", "CITY", "HUB", "NODE", "BBSNAME", "PHONE", "SYSNAME"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(SizeOf(dir + "/" + index + ".RDX"), 4 * records);
    std::string table = ReadFileAt(dir + "/" + index + ".ALF");
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
  }
  EXPECT_EQ(SizeOf(dir + "/SITE.RDX"), 10 * records);

  // Read back through the door's readers: every record number once in CITY.RDX.
  sitedb::IndexFile city;
  ASSERT_TRUE(city.Open(dir + "/CITY.RDX", sitedb::IndexLayout::kRecordNumbers).ok());
  std::vector<bool> seen(static_cast<std::size_t>(records) + 1, false);
  long taken = 0;
  sitedb::Status read = city.ReadEntries(1, records, [&](long, const sitedb::IndexEntry& entry) {
    ++taken;
    EXPECT_GE(entry.record_number, 1);
    EXPECT_LE(entry.record_number, records);
    if (entry.record_number < 1 || entry.record_number > records) return false;
    EXPECT_FALSE(seen[entry.record_number]);
    seen[entry.record_number] = true;
    return true;
  });
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(taken, records);
  std::string log = ReadFileAt(dir + "/run.log");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_NE(log.find("Record: " + std::to_string(records) + "\n"), std::string::npos);
  EXPECT_NE(log.find("VLCREATE.EXE, Version 10.1, normal termination\n"), std::string::npos);

  // The first build in the directory: its change list has every site added.
  sitedb::ChangeList changes;
  std::string error;
  ASSERT_EQ(sitedb::LoadChangeList(dir + "/VESKLIST.CHG", &changes, &error), sitedb::ChangeListLoad::kLoaded) << error;
  EXPECT_FALSE(changes.earlier_database);
  EXPECT_EQ(changes.added.size(), static_cast<std::size_t>(records));
  EXPECT_TRUE(changes.IsOf(ReadFileAt(dir + "/VESKLIST.DAT")));

  // The report, its log, the 16 database files and the change list; nothing temporary.
  EXPECT_EQ(scratch.Names().size(), 19u);
}

TEST(VlcreateBinaryTest, ExitStatusDoesNotDependOnWhoReadsTheLog) {
  // Standard output is a pipe whose reader has already gone, as when a sysop's script
  // pipes the log into a command that stops early.
  for (bool with_report : {true, false}) {
    SCOPED_TRACE(with_report ? "a build" : "no report");
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    if (with_report) scratch.WriteFile("LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell starts it
      dup2(fds[1], STDOUT_FILENO);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(VLCREATE_PATH, VLCREATE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    int rc = 0;
    ASSERT_EQ(waitpid(pid, &rc, 0), pid);
    EXPECT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, with_report ? 0 : 2);
    // The report, the 16 database files and the change list.
    EXPECT_EQ(scratch.Names().size(), with_report ? 18u : 0u);
  }
}

using Start = test_support::ProgramStart;
using RunResult = test_support::ProgramRun;

/// Scratch directories for runs, removed at the end; the logs of a run are kept apart
/// from the directory it works in, so that the directory can be compared byte for byte.
class VlcreateRunTest : public ::testing::Test {
 protected:
  /// A further scratch directory, removed at the end of the test.
  std::string MakeDir() { return dirs_.emplace_back().path(); }

  /// Runs vlcreate with `args` in `dir`, its output to files (so the plain log).
  RunResult RunIn(const std::string& dir, const std::vector<std::string>& args, const Start& start = {}) {
    RunResult run = test_support::RunProgram(VLCREATE_PATH, args, dir, start);
    EXPECT_NE(run.status, 126) << "the child could not be set up";
    return run;
  }

  /// A directory with the example report and the database built from it.
  std::string BuiltDir() {
    std::string dir = MakeDir();
    WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
    EXPECT_EQ(RunIn(dir, {}).status, 0);
    EXPECT_EQ(NamesIn(dir).size(), 18u);  // the report, the database and its change list
    return dir;
  }

  std::list<ScratchDir> dirs_;
};

TEST_F(VlcreateRunTest, EachBadArgumentIsAUsageErrorThatTouchesNothing) {
  std::string dir = BuiltDir();
  // A newer report beside the database: a run that built anything would change it.
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT).substr(0, 5000));
  const auto before = FilesIn(dir);
  const std::vector<std::string> bad[] = {
      {"-x"},
      {"/path/LOCATE.RPT"},
      {"LOCATE.RPT"},
      {""},
      {"-"},
      {"-C"},
      {"--max-shrink"},
      {"--max-shrink", "abc"},
      {"--max-shrink", "101"},
      {"--max-shrink", "-5"},
      {"--max-shrink=1.5"},
      {"--max-shrink", ""},
      {"--check=yes"},
      {"--check", "--check"},
      {"--help", "-x"},
      {"-C", ".", "extra"},
      {"-C", ""},
      {"--Check"},
      {"--nodelist"},
      {"--nodelist", "--check"},
      {"--nodediff"},
      {"--nodelist", "a", "--nodediff", "b"},
      {"--only", "1"},
      {"--only", "1", "--nodediff", "b"},
      {"--nodelist", "a", "--only", "not parts"},
      {"--nodelist", "a list with blanks"},
      {"--nodelist", "lists/"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    RunResult run = RunIn(dir, args);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vlcreate: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'vlcreate --help' for more information.\n")) << run.err;
    EXPECT_EQ(FilesIn(dir), before);
  }
}

TEST_F(VlcreateRunTest, HelpAndVersionReadAndWriteNothing) {
  std::string dir = MakeDir();
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
  RunResult version = RunIn(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vlcreate " VESK_VERSION "\n");
  RunResult help = RunIn(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vlcreate "));
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"LOCATE.RPT"});
}

TEST_F(VlcreateRunTest, DirectoryOption) {
  // Built in DIR from wherever the program starts.
  std::string elsewhere = MakeDir();
  std::string dir = MakeDir();
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
  RunResult built = RunIn(elsewhere, {"-C", dir});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(NamesIn(dir).size(), 18u);
  EXPECT_TRUE(NamesIn(elsewhere).empty());

  // A directory that is not there: its error line and number, nothing created.
  RunResult missing = RunIn(elsewhere, {"-C", dir + "/none"});
  EXPECT_EQ(missing.status, ENOENT);
  EXPECT_EQ(missing.err, "vlcreate: Runtime error 002 entering directory " + dir +
                             "/none: No such file or directory\n");
  EXPECT_EQ(missing.out, "");

  // A directory the program may enter but not write in: refused before anything.
  std::string locked = MakeDir();
  WriteFileAt(locked + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  RunResult unwritable = RunIn(elsewhere, {"-C", locked}, Start{.unprivileged = true});
  EXPECT_EQ(unwritable.status, EACCES);
  EXPECT_EQ(unwritable.err, "vlcreate: Runtime error 013 writing in directory " + locked + ": Permission denied\n");
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(NamesIn(locked), std::vector<std::string>{"LOCATE.RPT"});
  // A check only reads, so it may run there.
  RunResult check = RunIn(elsewhere, {"-C", locked, "--check"}, Start{.unprivileged = true});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(NamesIn(locked), std::vector<std::string>{"LOCATE.RPT"});
}

TEST_F(VlcreateRunTest, ReportThatCannotBeOpened) {
  struct Case {
    const char* name;
    int status;
    std::string error_line;
  } cases[] = {
      {"missing", ENOENT, "vlcreate: LOCATE.RPT not found\n"},
      {"unreadable", EACCES, "Runtime error 013 opening LOCATE.RPT: Permission denied\n"},
      {"link loop", ELOOP, "Runtime error 040 opening LOCATE.RPT: Too many levels of symbolic links\n"},
      {"directory", EISDIR, "Runtime error 021 opening LOCATE.RPT: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeDir();
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);  // writable for an unprivileged run
    std::string report = dir + "/LOCATE.RPT";
    if (c.status == EACCES) {
      WriteFileAt(report, ReadFileAt(EXAMPLE_REPORT));
      ASSERT_EQ(chmod(report.c_str(), 0), 0);
    }
    if (c.status == ELOOP) {
      ASSERT_EQ(symlink("LOCATE.RPT", report.c_str()), 0);
    }
    if (c.status == EISDIR) {
      ASSERT_EQ(mkdir(report.c_str(), 0755), 0);
    }
    const auto before = FilesIn(dir);
    RunResult run = RunIn(dir, {}, Start{.unprivileged = true});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.error_line);
    if (c.status == ENOENT) {
      EXPECT_NE(run.out.find("@$#^%#&^@& LOCATE.RPT not found\n"), std::string::npos);
    } else {
      EXPECT_TRUE(run.out.ends_with(c.error_line)) << run.out;
    }
    EXPECT_EQ(FilesIn(dir), before);
  }
}

TEST_F(VlcreateRunTest, FileSizeLimitIsAWriteErrorThatLeavesNoTemporaries) {
  std::string dir = BuiltDir();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // A larger report than the database in place, so that the build writes more.
  std::string report = ReadFileAt(EXAMPLE_REPORT);
  WriteFileAt(dir + "/LOCATE.RPT", report + report.substr(report.find("\n--") + 1));
  const auto before = FilesIn(dir);
  RunResult run = RunIn(dir, {}, Start{.file_size_limit = 16384});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, EFBIG);
  EXPECT_EQ(run.err, "Runtime error 027 writing VESKLIST.DAT: File too large\n");
  EXPECT_EQ(FilesIn(dir), before);  // the old database, and no temporary file
}

TEST_F(VlcreateRunTest, CheckWritesNothing) {
  std::string dir = BuiltDir();
  std::string report = ReadFileAt(EXAMPLE_REPORT);
  WriteFileAt(dir + "/LOCATE.RPT", report.substr(0, 5000));
  const auto before = FilesIn(dir);
  RunResult run = RunIn(dir, {"--check"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("LOCATE.RPT (5000 bytes): ")) << run.out;
  EXPECT_NE(run.out.find("against the 169 sites in place: 0 added, "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("ends in the middle of its last site line"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("falls by more than half, from 169 to "), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(dir), before);

  RunResult refused = RunIn(dir, {"--check", "--max-shrink", "50"});
  EXPECT_EQ(refused.status, 65);
  EXPECT_EQ(FilesIn(dir), before);
}

TEST_F(VlcreateRunTest, MaxShrinkRefusesACutReport) {
  std::string dir = BuiltDir();
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT).substr(0, 5000));
  const auto before = FilesIn(dir);
  RunResult run = RunIn(dir, {"--max-shrink", "50"});
  EXPECT_EQ(run.status, 65);
  EXPECT_NE(run.err.find("Build refused: 169 sites would fall to "), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(dir), before);  // the database in place, and no temporary file

  // Without the option the cut report is built, with its warnings.
  RunResult built = RunIn(dir, {});
  EXPECT_EQ(built.status, 0);
  EXPECT_NE(built.err.find("ends in the middle of its last site line"), std::string::npos) << built.err;
  EXPECT_NE(built.out.find("\nBuilt "), std::string::npos) << built.out;
}

TEST_F(VlcreateRunTest, OnATerminalWarningsStayOffTheScreen) {
  std::string dir = BuiltDir();
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT).substr(0, 5000));
  std::string logs = MakeDir();
  std::string err_path = logs + "/err";
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(VLCREATE_PATH, VLCREATE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err);
  std::string screen;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has gone
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int rc = 0;
  ASSERT_EQ(waitpid(pid, &rc, 0), pid);
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  // The screen, and nothing but the screen: it ends with the cursor restored.
  EXPECT_NE(screen.find("Happy Searching!"), std::string::npos);
  EXPECT_EQ(screen.find("warning"), std::string::npos);
  EXPECT_EQ(screen.find("Built "), std::string::npos);
  EXPECT_TRUE(screen.ends_with("\x1b[0m\x1b[?25h")) << screen.substr(screen.size() - 20);
  EXPECT_EQ(ReadFileAt(err_path),
            "vlcreate: warning: LOCATE.RPT ends in the middle of its last site line; the report may be cut off\n"
            "vlcreate: warning: the site count falls by more than half, from 169 to 35\n");
}

}  // namespace

namespace {

constexpr char kNlpatch[] = "/usr/lib/ifmail/nlpatch";

/// The list nlpatch gives from the example list and diff, with the end-of-file byte it
/// leaves off; empty when nlpatch is not installed.
std::string NlpatchResult(const std::string& dir) {
  struct stat st;
  if (stat(kNlpatch, &st) != 0) return "";
  WriteFileAt(dir + "/config", "logfile " + dir + "/log\naddress 2:999/999\noutbound " + dir + "/outb\ndebugfile " +
                                   dir + "/debug\nnodelist " + dir + "/nodelist\n");
  WriteFileAt(dir + "/NODELIST.198", ReadFileAt(EXAMPLE_NODELIST));
  WriteFileAt(dir + "/NODEDIFF.205", ReadFileAt(EXAMPLE_NODEDIFF));
  test_support::ProgramRun run =
      test_support::RunProgram(kNlpatch, {"-I", dir + "/config", "NODELIST.198", "NODEDIFF.205"}, dir);
  EXPECT_EQ(run.status, 0) << ReadFileAt(dir + "/log");
  return ReadFileAt(dir + "/NODELIST.205") + "\x1A";
}

TEST_F(VlcreateRunTest, ListBuildsOnTheExampleListAndDiff) {
  const std::string dir = MakeDir();
  const std::string lists = MakeDir();
  const std::string list = ReadFileAt(EXAMPLE_NODELIST);
  WriteFileAt(lists + "/NODELIST.198", list);
  WriteFileAt(lists + "/NODEDIFF.205", ReadFileAt(EXAMPLE_NODEDIFF));
  std::string damaged = list;
  damaged[damaged.find("Maple_Byte")] = 'm';
  WriteFileAt(lists + "/DAMAGED.198", damaged);
  constexpr char kRandom[] = "\x93\x00\xffPK\x03\x04 not a list";
  WriteFileAt(lists + "/RANDOM.BIN", std::string(kRandom, sizeof kRandom - 1));

  // Each run in turn, from the lists' directory: relative paths are taken from there.
  struct Step {
    std::vector<std::string> args;
    int status;
    bool changes;   // the database directory after the run differs from before it
    std::string err;  // a part of standard error
  } steps[] = {
      {{"--nodediff", "NODEDIFF.205"}, 65, false, "no list is kept"},
      {{"--nodelist", "NODELIST.199"}, 2, false, "NODELIST.199 does not exist"},
      {{"--nodelist", "NODELIST.198", "DAMAGED.198"}, 65, false, "DAMAGED.198"},
      {{"--nodelist", "RANDOM.BIN"}, 65, false, "RANDOM.BIN"},
      {{"--check", "--nodelist", "NODELIST.198"}, 0, false, ""},
      {{"--nodelist", "NODELIST.198"}, 0, true, ""},
      {{"--check", "--nodediff", "NODEDIFF.205"}, 0, false, ""},
      {{"--nodediff", "NODEDIFF.205"}, 0, true, ""},
      // The same diff again: it was made against last week's list, which is kept no more.
      {{"--nodediff", "NODEDIFF.205"}, 65, false, "NODELIST.205"},
  };
  for (const Step& step : steps) {
    std::string shown;
    for (const std::string& a : step.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const auto before = FilesIn(dir);
    std::vector<std::string> args{"-C", dir};
    args.insert(args.end(), step.args.begin(), step.args.end());
    RunResult run = RunIn(lists, args);
    EXPECT_EQ(run.status, step.status) << run.err;
    EXPECT_EQ(FilesIn(dir) != before, step.changes);
    EXPECT_NE(run.err.find(step.err), std::string::npos) << run.err;
    if (step.status == 0 && step.changes) {
      EXPECT_TRUE(run.out.find("\nBuilt ") != std::string::npos) << run.out;
    }
  }

  // The database, its change list, the telnet addresses of its records and the list kept,
  // now the one the diff gave; nothing temporary.
  EXPECT_EQ(NamesIn(dir).size(), 19u);
  const std::string records = ReadFileAt(dir + "/VESKLIST.DAT");
  sitedb::SiteAddresses addresses;
  std::string error;
  ASSERT_TRUE(sitedb::DecodeSiteAddresses(ReadFileAt(dir + "/VESKLIST.TEL"), &addresses, &error)) << error;
  EXPECT_EQ(addresses.site_count, static_cast<long>(records.size() / 132));
  EXPECT_EQ(addresses.site_digest, sitedb::SiteDigestOf(records));
  sitedb::KeptLists kept;
  ASSERT_TRUE(sitedb::DecodeKeptLists(ReadFileAt(dir + "/VESKLIST.NLS"), &kept, &error)) << error;
  ASSERT_EQ(kept.lists.size(), 1u);
  EXPECT_EQ(kept.lists[0].name, "NODELIST.205");

  // The diff build gives what a fresh build from the list nlpatch makes gives.
  const std::string judged = NlpatchResult(MakeDir());
  if (!judged.empty()) {
    EXPECT_TRUE(kept.lists[0].text == judged) << "the kept list is not nlpatch's";
    const std::string fresh = MakeDir();
    WriteFileAt(lists + "/NODELIST.205", judged);
    ASSERT_EQ(RunIn(lists, {"-C", fresh, "--nodelist", lists + "/NODELIST.205"}).status, 0);
    for (const std::string& name : NamesIn(dir)) {
      SCOPED_TRACE(name);
      if (name != "VESKLIST.CHG") {
        EXPECT_TRUE(ReadFileAt(dir + "/" + name) == ReadFileAt(fresh + "/" + name));
      }
    }
  }

  // A report build after the list builds: the addresses and the lists go with the old database.
  WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
  RunResult report = RunIn(dir, {});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(NamesIn(dir).size(), 18u);
  EXPECT_EQ(SizeOf(dir + "/VESKLIST.TEL"), -1);
  EXPECT_EQ(SizeOf(dir + "/VESKLIST.NLS"), -1);
}

}  // namespace
