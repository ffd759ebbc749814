// The real vlprobe on databases the real vlcreate built from nodelists whose sites are
// test listeners on loopback addresses: the results across a rebuild and a NODEDIFF,
// the exit statuses, the summary line, and a run killed at any point.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sitedb/probe_results.h"
#include "testing/nodelist_maker.h"
#include "testing/program_run.h"
#include "testing/scratch_dir.h"
#include "testing/test_servers.h"

extern char** environ;

namespace probe {
namespace {

using namespace std::chrono_literals;
using sitedb::ProbeOutcome;
using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::ServerKind;
using test_support::TestServer;

const std::vector<std::string> kAllowLoopback = {"--allow", "127.0.0.0/8", "--timeout", "2"};

/// A nodelist of day `day`: each site a line "NAME,HOST,PORT" under zone 1, the zone's
/// own entry first.
std::string Nodelist(int day, const std::vector<std::array<std::string, 3>>& sites) {
  std::string body;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const auto& [name, host, port] = sites[i];
    body += (i == 0 ? "Zone,1," : "," + std::to_string(i) + ",") + name +
            ",Springfield_IL,Ada_Keller,-Unpublished-,300,CM,INA:" + host + ",ITN:" + port + "\r\n";
  }
  return test_support::NodelistFirstLine(day, body) + "\r\n" + body + "\x1a";
}

/// The NODEDIFF that turns `old_list` into `new_list`, line by line (both of as many lines).
std::string DiffOf(const std::string& old_list, const std::string& new_list) {
  auto lines = [](std::string text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  };
  const std::vector<std::string> a = lines(old_list), b = lines(new_list);
  std::string diff = a[0] + "\r\nD1\r\nA1\r\n" + b[0] + "\r\n";
  for (std::size_t i = 1; i < a.size(); ++i) diff += a[i] == b[i] ? "C1\r\n" : "D1\r\nA1\r\n" + b[i] + "\r\n";
  return diff + "\x1a";
}

sitedb::ProbeResults Results(const test_support::ScratchDir& dir) {
  sitedb::ProbeResults results;
  std::string error;
  EXPECT_EQ(sitedb::LoadProbeResults(dir.PathOf("VESKLIST.PRB"), &results, &error), sitedb::ProbeResultsLoad::kLoaded)
      << error;
  return results;
}

sitedb::TelnetAddress At(std::string_view host, int port) { return *sitedb::TelnetAddress::Make(host, port); }

ProgramRun Probe(const test_support::ScratchDir& dir, std::vector<std::string> args = kAllowLoopback) {
  return RunProgram(VLPROBE_PATH, args, dir.path());
}

/// vlprobe started on `dir` and left running, with a 2 s deadline.
pid_t StartProbe(const test_support::ScratchDir& dir) {
  std::vector<std::string> args = {VLPROBE_PATH, "-C", dir.path(), "--allow", "127.0.0.0/8", "--timeout", "2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, VLPROBE_PATH, &quiet, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  return pid;
}

/// Its exit status; -1 when a signal ended it.
int Finished(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VlprobeBinaryTest, ResultsKeptAcrossARebuildAndADiffForSitesWhoseAddressStayed) {
  TestServer bbs(ServerKind::kBbs);
  const std::string port = std::to_string(bbs.port());
  const std::string refusing = std::to_string(test_support::RefusingPort());
  test_support::ScratchDir dir;
  const std::string day198 = Nodelist(198, {{"Board_Zero", "127.0.0.11", port},
                                            {"Board_One", "127.0.0.12", refusing},
                                            {"Board_Two", "127.0.0.13", port}});
  dir.WriteFile("NODELIST.198", day198);
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.198"}, dir.path()).status, 0);

  ProgramRun run = Probe(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("vlprobe: 3 tried: 2 answered, 0 silent, 1 refused, 0 no answer, 0 no such name, "
                                  "0 unreachable, 0 not allowed in "))
      << run.out;
  EXPECT_EQ(run.err, "");
  sitedb::ProbeResults first = Results(dir);
  ASSERT_EQ(first.sites.size(), 3u);
  const sitedb::ProbeResult* zero = first.Find("1:1/0", At("127.0.0.11", bbs.port()));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->outcome, ProbeOutcome::kAnswered);
  EXPECT_EQ(zero->banner, "Welcome to the Test BBS");
  EXPECT_EQ(first.Find("1:1/1", At("127.0.0.12", std::stoi(refusing)))->outcome, ProbeOutcome::kRefused);

  // A rebuild from the same list: every site the same, the results as they were.
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.198"}, dir.path()).status, 0);
  const std::string results_before = dir.ReadFile("VESKLIST.PRB");
  // The week's diff: Board_Zero renamed at the same address, Board_Two moved.
  const std::string day205 = Nodelist(205, {{"Board_Zero_II", "127.0.0.11", port},
                                            {"Board_One", "127.0.0.12", refusing},
                                            {"Board_Two", "127.0.0.14", port}});
  dir.WriteFile("NODEDIFF.205", DiffOf(day198, day205));
  ProgramRun diff = RunProgram(VLCREATE_PATH, {"--nodediff", "NODEDIFF.205"}, dir.path());
  ASSERT_EQ(diff.status, 0) << diff.err << diff.out;
  EXPECT_EQ(dir.ReadFile("VESKLIST.PRB"), results_before);  // no build touches the file

  // The next run: the moved site tried at its new address, the others counted on.
  run = Probe(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const sitedb::ProbeResults second = Results(dir);
  ASSERT_EQ(second.sites.size(), 3u);  // the old address's results are gone
  EXPECT_EQ(second.Find("1:1/1", At("127.0.0.12", std::stoi(refusing)))->misses, 2);
  EXPECT_EQ(second.Find("1:1/2", At("127.0.0.14", bbs.port()))->outcome, ProbeOutcome::kAnswered);
  EXPECT_EQ(second.Find("1:1/2", At("127.0.0.13", bbs.port())), nullptr);
  EXPECT_EQ(bbs.accepted_at("127.0.0.14"), 1);
  // Sent nothing, answered nothing.
  for (const test_support::ServerSession& session : bbs.sessions()) EXPECT_TRUE(session.negotiation.empty());

  // A report build removes the addresses: nothing to probe, and the results stay for
  // the next build from lists.
  dir.WriteFile("LOCATE.RPT", test_support::ReadFileAt(EXAMPLE_REPORT));
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {}, dir.path()).status, 0);
  const std::string kept = dir.ReadFile("VESKLIST.PRB");
  run = Probe(dir);
  EXPECT_EQ(run.status, 65);
  EXPECT_NE(run.err.find("has no telnet addresses"), std::string::npos) << run.err;
  EXPECT_EQ(dir.ReadFile("VESKLIST.PRB"), kept);
}

TEST(VlprobeBinaryTest, ExitStatusesAndNothingConnectedToThatTheRulesRefuse) {
  TestServer bbs(ServerKind::kBbs);
  const std::string port = std::to_string(bbs.port());
  test_support::ScratchDir dir;
  ProgramRun run = Probe(dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("VESKLIST.DAT not found"), std::string::npos) << run.err;
  EXPECT_EQ(Probe(dir, {"--parallel", "0"}).status, 64);
  EXPECT_EQ(Probe(dir, {"--allow", "127.0.0.0/99"}).status, 64);

  dir.WriteFile("NODELIST.198", Nodelist(198, {{"Board_Zero", "127.0.0.31", port}, {"Board_One", "127.0.0.32", port}}));
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.198"}, dir.path()).status, 0);
  // The defaults refuse loopback: neither is connected to.
  run = Probe(dir, {"--quiet", "--timeout", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(bbs.accepted(), 0);
  for (const sitedb::ProbeResult& site : Results(dir).sites) EXPECT_EQ(site.outcome, ProbeOutcome::kNotAllowed);
  // Nor is a port outside the list.
  run = Probe(dir, {"--allow", "127.0.0.0/8", "--ports", "23"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(bbs.accepted(), 0);
  EXPECT_EQ(Results(dir).sites[0].misses, 2);
  // A damaged address file: the files do not match.
  dir.WriteFile("VESKLIST.TEL", "VESKLIST.TEL 1\r\n0 00000000\r\n");
  EXPECT_EQ(Probe(dir).status, 65);
}

TEST(VlprobeBinaryTest, ADatabaseReplacedWhileItRunsGetsTheResultsOfTheSitesItKept) {
  TestServer bbs(ServerKind::kBbs);
  TestServer never(ServerKind::kNeverAccepts);
  const std::string port = std::to_string(bbs.port());
  test_support::ScratchDir dir;
  const std::string day198 = Nodelist(198, {{"Board_Zero", "127.0.0.51", port},
                                            {"Board_One", "127.0.0.52", port},
                                            {"Board_Two", "127.0.0.53", std::to_string(never.port())}});
  dir.WriteFile("NODELIST.198", day198);
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.198"}, dir.path()).status, 0);
  const pid_t pid = StartProbe(dir);
  // While the never-answering site holds it: Board_One moves, Board_Three comes.
  ASSERT_TRUE(bbs.WaitForAccepted(2, 2s));
  dir.WriteFile("NODELIST.205", Nodelist(205, {{"Board_Zero", "127.0.0.51", port},
                                               {"Board_One", "127.0.0.54", port},
                                               {"Board_Two", "127.0.0.53", std::to_string(never.port())},
                                               {"Board_Three", "127.0.0.55", port}}));
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.205"}, dir.path()).status, 0);
  EXPECT_EQ(Finished(pid), 0);
  const sitedb::ProbeResults results = Results(dir);
  // The sites it probed that the new database still has at the same address.
  ASSERT_EQ(results.sites.size(), 2u);
  EXPECT_EQ(results.Find("1:1/0", At("127.0.0.51", bbs.port()))->outcome, ProbeOutcome::kAnswered);
  EXPECT_EQ(results.Find("1:1/2", At("127.0.0.53", never.port()))->outcome, ProbeOutcome::kNoAnswer);
  EXPECT_EQ(bbs.accepted_at("127.0.0.54") + bbs.accepted_at("127.0.0.55"), 0);
}

TEST(VlprobeBinaryTest, AKilledRunLeavesThePreviousResultsAndTheNextRemovesItsLeftover) {
  TestServer bbs(ServerKind::kBbs);
  TestServer never(ServerKind::kNeverAccepts);
  test_support::ScratchDir dir;
  dir.WriteFile("NODELIST.198", Nodelist(198, {{"Board_Zero", "127.0.0.41", std::to_string(bbs.port())},
                                               {"Board_One", "127.0.0.42", std::to_string(never.port())}}));
  ASSERT_EQ(RunProgram(VLCREATE_PATH, {"--nodelist", "NODELIST.198"}, dir.path()).status, 0);
  ASSERT_EQ(Probe(dir).status, 0);
  const std::string before = dir.ReadFile("VESKLIST.PRB");
  ASSERT_FALSE(before.empty());

  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> args = {VLPROBE_PATH, "-C", dir.path(), "--allow", "127.0.0.0/8", "--timeout", "5"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VLPROBE_PATH, nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(500ms);  // probing, the never-accepting site still in flight
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir.ReadFile("VESKLIST.PRB"), before);
    EXPECT_EQ(dir.ReadFile("VESKLIST.PRB.new"), "");
  }
  // What a run killed while writing leaves is gone after the next.
  dir.WriteFile("VESKLIST.PRB.new", "VESKLIST.PRB 1\r\n");
  ASSERT_EQ(Probe(dir).status, 0);
  EXPECT_EQ(dir.ReadFile("VESKLIST.PRB.new"), "");
  EXPECT_EQ(Results(dir).sites.size(), 2u);
}

}  // namespace
}  // namespace probe
