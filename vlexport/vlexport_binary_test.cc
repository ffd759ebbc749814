// Runs the real vlexport on the database the real vlcreate builds from the example report.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <list>
#include <regex>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_dir.h"

namespace {

using test_support::FilesIn;
using test_support::NamesIn;
using test_support::ReadFileAt;
using test_support::ScratchDir;
using test_support::WriteFileAt;

using Start = test_support::ProgramStart;
using RunResult = test_support::ProgramRun;

class VlexportRunTest : public ::testing::Test {
 protected:
  std::string MakeDir() {
    std::string dir = dirs_.emplace_back().path();
    chmod(dir.c_str(), 0755);  // readable by an unprivileged run
    return dir;
  }

  /// Runs `program` in `dir` with its times in UTC, so that the page's and the JSON's
  /// dates are those the tests expect.
  RunResult Run(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                Start start = {}) {
    start.tz = "UTC";
    RunResult run = test_support::RunProgram(program, args, dir, start);
    EXPECT_EQ(run.signal, 0) << "signal " << run.signal;
    EXPECT_NE(run.status, 126) << "the child could not be set up";
    return run;
  }

  RunResult Export(const std::string& dir, const std::vector<std::string>& args, const Start& start = {}) {
    return Run(VLEXPORT_PATH, dir, args, start);
  }

  /// A directory with the example report and the database vlcreate built from it.
  std::string BuiltDir() {
    std::string dir = MakeDir();
    WriteFileAt(dir + "/LOCATE.RPT", ReadFileAt(EXAMPLE_REPORT));
    EXPECT_EQ(Run(VLCREATE_PATH, dir, {}).status, 0);
    EXPECT_EQ(ReadFileAt(dir + "/VESKLIST.DAT").size(), 169 * 132u);
    return dir;
  }

  std::list<ScratchDir> dirs_;
};

TEST_F(VlexportRunTest, ExportsTheExampleDatabaseToFilesAndStandardOutput) {
  const std::string db = BuiltDir();
  const auto database = FilesIn(db);
  const std::string www = MakeDir();
  const std::string elsewhere = MakeDir();
  RunResult run = Export(elsewhere, {"-C", db, "--html", www + "/sites.html", "--json", "-", "--csv",
                                     www + "/sites.csv", "--title", "Vesk Net"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["title"], "Vesk Net");
  EXPECT_EQ(json["site_count"], 169);
  EXPECT_EQ(json["sites"].size(), 169u);
  const std::string page = ReadFileAt(www + "/sites.html");
  EXPECT_NE(page.find("<caption id=\"caption\">Vesk Net: 169 sites, built "), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  const std::string csv = ReadFileAt(www + "/sites.csv");
  std::size_t lines = 0;
  for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 170u);
  // The database only read; nothing left beside the outputs; nothing where it started.
  EXPECT_EQ(FilesIn(db), database);
  EXPECT_EQ(NamesIn(www), (std::vector<std::string>{"sites.csv", "sites.html"}));
  EXPECT_TRUE(NamesIn(elsewhere).empty());

  // Relative names are taken in the directory of -C, as everything else.
  RunResult relative = Export(elsewhere, {"-C", db, "--csv", "sites.csv"});
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(ReadFileAt(db + "/sites.csv"), csv);
}

TEST_F(VlexportRunTest, EachBadArgumentIsAUsageErrorThatWritesNothing) {
  const std::string db = BuiltDir();
  const auto before = FilesIn(db);
  const std::vector<std::string> bad[] = {
      {},
      {"-C", "."},
      {"--title", "X"},
      {"sites.html"},
      {"--html"},
      {"--html", ""},
      {"--html", "a.html", "--html", "b.html"},
      {"--html", "-", "--json", "-"},
      {"--html", "same", "--csv", "same"},
      {"--csv=x.csv", "--title", ""},
      {"--csv", "x.csv", "--title", "bad\x1b[2J"},
      {"--csv", "x.csv", "-x"},
      {"--help", "-x"},
      {"-C", "", "--csv", "x.csv"},
      {"--bulletin-lines", "22"},
      {"--bulletin", "b.ans", "--bulletin-lines", "3"},
      {"--bulletin", "-", "--bulletin-text", "-"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    RunResult run = Export(db, args);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vlexport: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'vlexport --help' for more information.\n")) << run.err;
    EXPECT_EQ(FilesIn(db), before);
  }
}

TEST_F(VlexportRunTest, HelpAndVersionReadAndWriteNothing) {
  const std::string dir = MakeDir();
  RunResult version = Export(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vlexport " VESK_VERSION "\n");
  RunResult help = Export(dir, {"--help", "--csv", "x"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vlexport "));
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(NamesIn(dir).empty());
}

TEST_F(VlexportRunTest, ADatabaseThatCannotBeReadWritesNothing) {
  struct Case {
    const char* name;
    const char* damage;  // a shell command run in the database's directory
    int status;
    std::string line;  // %D stands for the directory
  } cases[] = {
      {"no database", "rm -f VESKLIST.DAT", 2, "vlexport: VESKLIST.DAT not found in %D; vlcreate builds the database\n"},
      {"no index", "rm CITY.RDX", 2, "vlexport: Runtime error 002 opening CITY.RDX: No such file or directory\n"},
      {"a damaged index", "head -c 100 HUB.RDX > x && mv x HUB.RDX", 65,
       "vlexport: the database is damaged: HUB.RDX holds 25 entries for 169 records; vlcreate rebuilds it\n"},
      {"a cut-off install", "echo 'VLCREATE INSTALL' > VESKLIST.JNL", 75,
       "vlexport: an install by vlcreate was cut off (VESKLIST.JNL stands); the next vlcreate run completes or "
       "undoes it\n"},
      {"an unreadable record file", "chmod 0 VESKLIST.DAT", 13,
       "vlexport: Runtime error 013 opening VESKLIST.DAT: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = BuiltDir();
    ASSERT_EQ(std::system(("cd '" + db + "' && " + c.damage).c_str()), 0);
    const std::string www = MakeDir();
    ASSERT_EQ(chmod(www.c_str(), 0777), 0);
    WriteFileAt(www + "/sites.html", "the page before");
    RunResult run = Export(MakeDir(),
                           {"-C", db, "--html", www + "/sites.html", "--csv", www + "/sites.csv", "--bulletin",
                            www + "/news.ans"},
                           {.unprivileged = true});
    EXPECT_EQ(run.status, c.status);
    std::string line = c.line;
    if (std::size_t at = line.find("%D"); at != std::string::npos) line.replace(at, 2, db);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(NamesIn(www), std::vector<std::string>{"sites.html"});
    EXPECT_EQ(ReadFileAt(www + "/sites.html"), "the page before");
  }

  RunResult missing = Export(MakeDir(), {"-C", "/nonexistent/db", "--csv", "-"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vlexport: Runtime error 002 entering directory /nonexistent/db: No such file or directory\n");
  EXPECT_EQ(missing.out, "");
}

TEST_F(VlexportRunTest, AFailedWriteChangesNoFileAndLeavesNoTemporary) {
  const std::string db = BuiltDir();
  struct Case {
    const char* name;
    Start start;
    std::vector<std::string> outputs;  // after -C DB; %W stands for the output directory
    int status;
    std::string line;
  } cases[] = {
      // A file size limit stands for a full disk: the write fails part-way, for real.
      {"a file size limit (a full disk)", {.file_size_limit = 16384}, {"--csv", "%W/sites.csv", "--html", "%W/sites.html"},
       27, "vlexport: Runtime error 027 writing %W/sites.html: File too large\n"},
      {"standard output on a full device", {.stdout_path = "/dev/full"}, {"--html", "%W/sites.html", "--json", "-"},
       28, "vlexport: Runtime error 028 writing standard output: No space left on device\n"},
      {"standard output a pipe nobody reads", {.stdout_closed_pipe = true}, {"--html", "%W/sites.html", "--csv", "-"},
       32, "vlexport: Runtime error 032 writing standard output: Broken pipe\n"},
      {"a directory it may not write in", {.unprivileged = true}, {"--html", "%W/sites.html"}, 13,
       "vlexport: Runtime error 013 writing %W/sites.html: Permission denied\n"},
      {"a directory at the name", Start(), {"--csv", "%W/sites.csv", "--json", "%W/dir"}, 21,
       "vlexport: Runtime error 021 writing %W/dir: Is a directory\n"},
      {"a bulletin on a full device", {.stdout_path = "/dev/full"}, {"--bulletin-text", "%W/news.txt", "--bulletin", "-"},
       28, "vlexport: Runtime error 028 writing standard output: No space left on device\n"},
      {"a bulletin where it may not write", {.unprivileged = true}, {"--bulletin", "%W/news.ans"}, 13,
       "vlexport: Runtime error 013 writing %W/news.ans: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string www = MakeDir();
    WriteFileAt(www + "/sites.html", "the page before");
    WriteFileAt(www + "/sites.csv", "the csv before");
    ASSERT_EQ(mkdir((www + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(chmod(www.c_str(), c.start.unprivileged ? 0555 : 0755), 0);
    const auto before = FilesIn(www);
    std::vector<std::string> args = {"-C", db};
    for (std::string arg : c.outputs) {
      if (std::size_t at = arg.find("%W"); at != std::string::npos) arg.replace(at, 2, www);
      args.push_back(arg);
    }
    RunResult run = Export(MakeDir(), args, c.start);
    EXPECT_EQ(run.status, c.status);
    std::string line = c.line;
    if (std::size_t at = line.find("%W"); at != std::string::npos) line.replace(at, 2, www);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(FilesIn(www), before);  // every file as it was, and no temporary beside them
    chmod(www.c_str(), 0755);
  }
}

TEST_F(VlexportRunTest, AnInterruptWhileWritingLeavesNoTemporaryAndNoHalfFile) {
  const std::string db = BuiltDir();
  const std::string www = MakeDir();
  WriteFileAt(www + "/sites.html", "the page before");
  const auto before = FilesIn(www);
  // Standard output a pipe of one page that nobody reads: the run blocks writing the
  // JSON there, its page's temporary written beside sites.html and not yet renamed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    execl(VLEXPORT_PATH, VLEXPORT_PATH, "-C", db.c_str(), "--html", (www + "/sites.html").c_str(), "--json", "-",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  bool staged = false;
  for (int i = 0; i < 500 && !staged; ++i) {
    for (const std::string& name : NamesIn(www)) staged = staged || name.starts_with(".sites.html.");
    if (!staged) usleep(10000);
  }
  EXPECT_TRUE(staged) << "no temporary beside sites.html";
  usleep(50000);  // into the blocked write
  kill(pid, SIGTERM);
  int rc = 0;
  ASSERT_EQ(waitpid(pid, &rc, 0), pid);
  close(fds[0]);
  // It dies of the signal, as a script should see, and leaves the names as they were.
  EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == SIGTERM) << rc;
  EXPECT_EQ(FilesIn(www), before);
}

/// The example report with three sites changed as a network's next report changes them:
/// Crystal Depot BBS (site 129, the first line) renamed, site 9002 (the last) gone, and
/// a site 9003 after it.
std::string NextReport() {
  std::string report = ReadFileAt(EXAMPLE_REPORT);
  auto line_of = [&](std::string_view site) {
    const std::size_t at = report.find(std::string(site) + "  ");
    EXPECT_NE(at, std::string::npos) << site;
    const std::size_t start = report.rfind('\n', at) + 1;
    return std::pair{start, report.find("\r\n", at) + 2};
  };
  auto [first, first_end] = line_of("  129");
  report.replace(first + 56, 30, "Crystal Depot II              ");
  auto [gone, gone_end] = line_of(" 9002");
  std::string added = report.substr(line_of(" 9001").first, gone - line_of(" 9001").first);
  added.replace(added.find("VN-TX-9001"), 10, "VN-TX-9003");
  added.replace(added.find(" 9001  "), 5, " 9003");
  added.replace(56, 30, "New Cellar BBS                ");
  report.replace(gone, gone_end - gone, added);
  return report;
}

TEST_F(VlexportRunTest, TheJsonCarriesWhatTheLastBuildAddedChangedAndRemoved) {
  const std::string dir = BuiltDir();
  // The first build: every site new, none before it.
  RunResult first = Export(dir, {"--json", "-"});
  ASSERT_EQ(first.status, 0) << first.err;
  const nlohmann::json built = nlohmann::json::parse(first.out)["changes"];
  EXPECT_EQ(built["earlier_database"], false);
  EXPECT_EQ(built["previous_site_count"], 0);
  ASSERT_EQ(built["added"].size(), 169u);
  EXPECT_EQ(built["added"][168], (nlohmann::json{{"index", 168}, {"site_number", " 9002"}, {"site_number_value", 9002}}));
  EXPECT_TRUE(built["changed"].empty());
  EXPECT_TRUE(built["removed"].empty());
  const std::string first_list = ReadFileAt(dir + "/VESKLIST.CHG");

  WriteFileAt(dir + "/LOCATE.RPT", NextReport());
  ASSERT_EQ(Run(VLCREATE_PATH, dir, {}).status, 0);
  RunResult next = Export(dir, {"--json", "-"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  const nlohmann::json json = nlohmann::json::parse(next.out);
  const nlohmann::json& changes = json["changes"];
  EXPECT_TRUE(std::regex_match(changes["built"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
      << changes["built"];
  EXPECT_EQ(changes["earlier_database"], true);
  EXPECT_EQ(changes["previous_site_count"], 169);
  // The new site by its place in sites and its number, which that place holds.
  EXPECT_EQ(changes["added"],
            nlohmann::json::parse(R"([{"index": 168, "site_number": " 9003", "site_number_value": 9003}])"));
  EXPECT_EQ(json["sites"][168]["bbs_name"], "New Cellar BBS");
  // The changed site with the one field that changed, as it was.
  EXPECT_EQ(changes["changed"], nlohmann::json::parse(R"([{"index": 0, "site_number": "  129",
      "site_number_value": 129, "old": {"bbs_name": "Crystal Depot BBS"}}])"));
  EXPECT_EQ(json["sites"][0]["bbs_name"], "Crystal Depot II");
  // The removed site's record whole, as the earlier build's export gave it; a change
  // list keeps records, not addresses.
  nlohmann::json before = nlohmann::json::parse(first.out)["sites"][168];
  EXPECT_TRUE(before["telnet"].is_null());
  EXPECT_TRUE(before["probe"].is_null());
  before.erase("telnet");
  before.erase("probe");
  EXPECT_EQ(changes["removed"], nlohmann::json::array({before}));
  EXPECT_EQ(before["bbs_name"], "CELLAR DOOR BBS");

  // The bulletins of the week, to a file and to standard output.
  RunResult bulletin = Export(dir, {"--bulletin", "news.ans", "--bulletin-text", "-", "--bulletin-lines", "12"});
  ASSERT_EQ(bulletin.status, 0) << bulletin.err;
  EXPECT_EQ(bulletin.err, "");
  const std::string ansi = ReadFileAt(dir + "/news.ans");
  EXPECT_TRUE(ansi.starts_with("\x1b[0;1;33mThe Vesk List: the update of ")) << ansi;
  std::string plain = ansi;
  for (std::size_t at; (at = plain.find('\x1b')) != std::string::npos;) plain.erase(at, plain.find('m', at) + 1 - at);
  EXPECT_EQ(plain, bulletin.out);
  for (const char* part : {"169 sites: 1 new, 1 changed, 1 removed.\r\n", "\r\nNew sites: 1\r\n  New Cellar BBS ",
                           "\r\n      BBS Name: Crystal Depot BBS -> Crystal Depot II\r\n",
                           "\r\nRemoved: 1\r\n  CELLAR DOOR BBS "}) {
    EXPECT_NE(bulletin.out.find(part), std::string::npos) << part << "\n" << bulletin.out;
  }

  // The earlier build's list beside this build's records is none of theirs: no changes,
  // and the sysop is told; the export itself succeeds.
  WriteFileAt(dir + "/VESKLIST.CHG", first_list);
  RunResult stale = Export(dir, {"--json", "-"});
  ASSERT_EQ(stale.status, 0) << stale.err;
  EXPECT_TRUE(nlohmann::json::parse(stale.out)["changes"].is_null());
  EXPECT_EQ(stale.err,
            "vlexport: VESKLIST.CHG: a list of 169 sites, of other records than the 169 in place; exported without "
            "the changes\n");
  // Its bulletin says it knows no changes.
  RunResult stale_bulletin = Export(dir, {"--bulletin-text", "-"});
  ASSERT_EQ(stale_bulletin.status, 0) << stale_bulletin.err;
  EXPECT_NE(stale_bulletin.out.find("\r\nThis build kept no list of its changes; the door lists every site.\r\n"),
            std::string::npos)
      << stale_bulletin.out;
  // So is an address file that is none: the sites are exported without addresses.
  WriteFileAt(dir + "/VESKLIST.TEL", "VESKLIST.TEL 1\r\n1 00000000\r\n\r\n");
  RunResult stale_telnet = Export(dir, {"--csv", "-"});
  ASSERT_EQ(stale_telnet.status, 0) << stale_telnet.err;
  EXPECT_TRUE(stale_telnet.out.starts_with("State/Country,")) << stale_telnet.out;
  EXPECT_EQ(stale_telnet.out.find("Telnet"), std::string::npos);
  EXPECT_EQ(stale_telnet.err,
            "vlexport: VESKLIST.CHG: a list of 169 sites, of other records than the 169 in place; exported without "
            "the changes\n"
            "vlexport: VESKLIST.TEL: the addresses of 1 sites, of other records than the 169 in place; exported "
            "without the telnet addresses\n");
  ASSERT_EQ(unlink((dir + "/VESKLIST.TEL").c_str()), 0);
  // A database of a builder that writes no list: no changes, and nothing to say.
  ASSERT_EQ(unlink((dir + "/VESKLIST.CHG").c_str()), 0);
  RunResult none = Export(dir, {"--json", "-"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.err, "");
  EXPECT_TRUE(nlohmann::json::parse(none.out)["changes"].is_null());
}

}  // namespace
