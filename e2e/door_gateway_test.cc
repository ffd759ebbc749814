// The real vesklist's telnet gateway as a caller sees it, on a pseudo-terminal and on a
// telnet socket, against the test BBS and the misbehaving listeners of testing/.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/door_terminal.h"
#include "testing/golden_screens.h"
#include "testing/log_lines.h"
#include "testing/scratch_dir.h"
#include "testing/test_database.h"
#include "testing/test_servers.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;

const std::string kVesklist = VESKLIST_PATH;
const std::string kVlcreate = VLCREATE_PATH;
const std::string kExamples = EXAMPLES_DIR;

constexpr double kToMenu = 15;
constexpr std::string_view kEscape = "\x1d";  // Ctrl-]
const std::string kAllowLoopback = "127.0.0.0/8";

bool MenuShown(const VtermScreen& s) { return s.Contains("minutes remaining)"); }

std::string At(std::string_view host, int port) { return std::string(host) + ":" + std::to_string(port); }

/// `bytes` without their escape sequences (ESC [ ... and a final byte).
std::string WithoutEscapes(std::string_view bytes) {
  static const std::regex kSequence("\x1b\\[[0-9;?]*[@-~]");
  return std::regex_replace(std::string(bytes), kSequence, "");
}

/// The door's peak resident memory in kB (VmHWM), 0 when it cannot be read.
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

/// How many sockets the process has open.
int SocketsOf(pid_t pid) {
  int sockets = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with("socket:")) ++sockets;
  }
  return sockets;
}

class DoorGatewayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string copy = "cp '" + kExamples + "/LOCATE.RPT' '" + dir_.path() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(RunQuietly(kVlcreate, {}, dir_.path()), 0);
  }

  /// The telnet addresses of the four sites a search for "dal" finds, in their order
  /// (empty: none); every other site has none.
  void SetDalAddresses(const std::vector<std::string>& dal) {
    const std::string records = dir_.ReadFile("VESKLIST.DAT");
    std::vector<std::string> addresses(records.size() / 132);
    for (std::size_t i = 0; i < dal.size(); ++i) {
      const std::size_t at = records.find(kDalSites[i].node);
      ASSERT_NE(at, std::string::npos);
      addresses[at / 132] = dal[i];
    }
    dir_.WriteFile("VESKLIST.TEL", TestDatabase::AddressFileFor(records, addresses));
  }

  /// Starts the door with the gateway on and `extra` options, and browses to the first
  /// site of the "dal" search.
  void StartAtFirstSite(DoorRun& run, std::vector<std::string> extra, bool socket = false) {
    std::vector<std::string> args = {"--gateway", "--log", Log()};
    args.insert(args.end(), extra.begin(), extra.end());
    if (socket) {
      args.insert(args.begin(), {"-H", "3", "--bbs-name", "Gate BBS"});
      ASSERT_TRUE(run.StartOnSocket(kVesklist, args, dir_.path()));
    } else {
      args.insert(args.begin(), "-l");
      ASSERT_TRUE(run.StartOnPty(kVesklist, args, dir_.path()));
    }
    ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
    run.Type("b");
    ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
    run.Type("2");
    ASSERT_TRUE(run.WaitForText("---)", 5)) << run.bytes();
    run.Type("dal\r");
    ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  }

  /// C, and the connecting screen naming the BBS, its address and the way back (read
  /// from the bytes: a quick answer may clear it before the screen is looked at).
  void Connect(DoorRun& run, std::string_view bbs, std::string_view address,
               std::string_view key = "Ctrl-]") {
    const std::size_t from = run.bytes().size();
    auto text = [&] { return WithoutEscapes(run.bytes().substr(from)); };
    run.Type("c");
    const std::string last = "  Press <" + std::string(key) + "> to come back to the directory.\r\n";
    ASSERT_TRUE(run.WaitFor([&](const VtermScreen&) { return text().find(last) != std::string::npos; }, 5))
        << run.bytes();
    EXPECT_NE(text().find("\r\n  Connecting to " + std::string(bbs) + "\r\n  at " + std::string(address) +
                          "\r\n\r\n" + last),
              std::string::npos)
        << text();
  }

  /// Back on the site's block with `why` above it.
  void ExpectBack(DoorRun& run, std::string_view why, std::string_view telnet_line) {
    ASSERT_TRUE(run.WaitForText(why, 5)) << run.bytes();
    ASSERT_TRUE(run.WaitForText("(M)ain Menu", 5)) << run.bytes();
    EXPECT_TRUE(run.screen().Contains(telnet_line)) << run.bytes();
  }

  std::string Log() const { return dir_.path() + "/door.log"; }
  std::vector<std::string> LogLines() const { return LogLinesWithoutTime(ReadFileAt(Log())); }
  /// The log's lines of `event`.
  std::vector<std::string> LogOf(std::string_view event) const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) {
      if (line.find(" event=" + std::string(event) + " ") != std::string::npos ||
          line.ends_with(" event=" + std::string(event))) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  ScratchDir dir_;
};

// Connect, the BBS's screen, typing, and back by Ctrl-] and by the BBS's close; the
// block after the line saying why, a key, and the block alone again.
TEST_F(DoorGatewayTest, ConnectTypeAndComeBackByTheKeyAndByTheBbsClosing) {
  TestServer bbs(ServerKind::kBbs);
  const std::string address = At("127.0.0.1", bbs.port());
  SetDalAddresses({address});
  DoorRun run;
  StartAtFirstSite(run, {"--gateway-allow", kAllowLoopback});
  const std::string telnet_line = "Telnet: " + address + "  (C)onnect";
  EXPECT_TRUE(run.screen().Contains(telnet_line)) << run.bytes();

  Connect(run, "Midnight Signal BBS", address);
  ASSERT_TRUE(run.WaitForText("Welcome to the Test BBS", 5)) << run.bytes();
  // The remote's CP437 reaches a CP437 terminal as it is (libvterm shows it as Latin-1).
  EXPECT_NE(run.bytes().find("\xFF\xB0\xB1\xB2\xDB\xC9\xCD\xBB"), std::string::npos);
  run.Type("hello");
  ASSERT_TRUE(bbs.WaitForData("hello", 5000ms));
  ASSERT_TRUE(run.WaitForText("hello", 5)) << run.bytes();  // the BBS echoes
  const std::vector<ServerSession> sessions = bbs.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].terminal_type, "ANSI");
  EXPECT_EQ(sessions[0].columns, 80);
  EXPECT_EQ(sessions[0].rows, 24);

  run.Type(kEscape);
  ExpectBack(run, "You pressed Ctrl-]: the connection is closed.", telnet_line);
  EXPECT_TRUE(bbs.WaitForPeerClosed(1, 1000ms));
  // Any key: the block alone.
  run.Type("x");
  ASSERT_TRUE(run.WaitFor([&](const VtermScreen& s) { return !s.Contains("You pressed") && s.Contains(telnet_line); },
                          5))
      << run.bytes();

  Connect(run, "Midnight Signal BBS", address);
  ASSERT_TRUE(run.WaitForText("Type bye to leave.", 5)) << run.bytes();
  run.Type("bye\r");
  ExpectBack(run, "The BBS closed the connection.", telnet_line);
  EXPECT_FALSE(run.screen().Contains("Goodbye.")) << "the block is on a new screen";

  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5));
  run.Type("k");
  ASSERT_TRUE(run.WaitForText("Press (Y) or (N)", 5));
  run.Type("y");
  EXPECT_EQ(run.WaitForExit(15), 0);

  const std::vector<std::string> starts = LogOf("gateway-start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NE(starts[0].find(" node=\"VN-TX-3660\" bbs=\"Midnight Signal BBS\" host=\"127.0.0.1\" port=" +
                           std::to_string(bbs.port()) + " address=\"127.0.0.1\""),
            std::string::npos)
      << starts[0];
  const std::vector<std::string> ends = LogOf("gateway-end");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].ends_with(" to-bbs=5 why=escape")) << ends[0];
  EXPECT_TRUE(ends[1].ends_with(" to-bbs=4 why=closed")) << ends[1];
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ends[1], m, std::regex(" to-caller=([0-9]+) ")));
  EXPECT_GE(std::stoul(m[1]), kTestBbsBanner.size() + kTestBbsGoodbye.size()) << ends[1];
}

// Every way a connection is not made, each on a site of its own, each with its line and
// its log line; nothing is connected to the address the rules refuse.
TEST_F(DoorGatewayTest, RefusedNoAnswerNoSuchNameAndNotAllowed) {
  TestServer never(ServerKind::kNeverAccepts);
  TestServer bbs(ServerKind::kBbs);
  const int refusing = RefusingPort();
  struct Case {
    std::string address;
    std::string why;
    std::string outcome;
  } cases[] = {
      {At("127.0.0.1", refusing), "The BBS refused the connection.", "refused"},
      {At("127.0.0.1", never.port()), "No answer from the BBS within 2 seconds.", "no-answer"},
      {At("nosuch-bbs.onion", 23), "The BBS's host name has no address.", "no-such-name"},
      {At("127.0.0.2", bbs.port()), "The BBS's address is not one the sysop allows.", "not-allowed"},
  };
  SetDalAddresses({cases[0].address, cases[1].address, cases[2].address, cases[3].address});
  DoorRun run;
  StartAtFirstSite(run, {"--gateway-allow", "127.0.0.1", "--gateway-timeout", "2"});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.outcome);
    Connect(run, kDalSites[i].bbs, c.address);
    ExpectBack(run, c.why, "Telnet: " + c.address + "  (C)onnect");
    if (i + 1 == std::size(cases)) break;
    run.Type("n");
    ASSERT_TRUE(run.WaitForText("Telnet: " + cases[i + 1].address + "  (C)onnect", 5)) << run.bytes();
  }
  EXPECT_EQ(bbs.accepted_at("127.0.0.2"), 0);
  const std::vector<std::string> refused = LogOf("gateway-refused");
  ASSERT_EQ(refused.size(), 4u);
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_NE(refused[i].find(" outcome=" + cases[i].outcome + " "), std::string::npos) << refused[i];
  }
  EXPECT_NE(refused[3].find(" address=\"127.0.0.2\" outcome=not-allowed reason=\"loopback\""), std::string::npos)
      << refused[3];
  run.HangUp();
  EXPECT_EQ(run.WaitForExit(10), 2);
}

// A BBS that resets the connection as soon as it is made: the caller is back at once,
// and the door holds no socket of it afterwards.
TEST_F(DoorGatewayTest, ABbsThatResetsTheConnection) {
  TestServer reset(ServerKind::kResetAfterAccept);
  const std::string address = At("127.0.0.1", reset.port());
  SetDalAddresses({address});
  DoorRun run;
  StartAtFirstSite(run, {"--gateway-allow", kAllowLoopback});
  Connect(run, "Midnight Signal BBS", address);
  ExpectBack(run, "The BBS closed the connection.", "Telnet: " + address + "  (C)onnect");
  EXPECT_EQ(SocketsOf(run.pid()), 0);
  const std::vector<std::string> ends = LogOf("gateway-end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].ends_with(" to-caller=0 to-bbs=0 why=closed")) << ends[0];
  run.HangUp();
  EXPECT_EQ(run.WaitForExit(10), 2);
}

// Ctrl-] while the door waits for an answer gives up at once.
TEST_F(DoorGatewayTest, TheKeyCancelsAConnectionNotYetMade) {
  TestServer never(ServerKind::kNeverAccepts);
  SetDalAddresses({At("127.0.0.1", never.port())});
  DoorRun run;
  StartAtFirstSite(run, {"--gateway-allow", kAllowLoopback, "--gateway-escape", "^X"});
  Connect(run, "Midnight Signal BBS", At("127.0.0.1", never.port()), "Ctrl-X");
  const double pressed = MonotonicSeconds();
  run.Type("\x18");
  ASSERT_TRUE(run.WaitForText("You pressed Ctrl-X: no connection was made.", 5)) << run.bytes();
  EXPECT_LT(MonotonicSeconds() - pressed, 2.0);
  ASSERT_EQ(LogOf("gateway-cancel").size(), 1u);
  run.HangUp();
  EXPECT_EQ(run.WaitForExit(10), 2);
}

// On a telnet socket the remote's 0xFF reaches the caller doubled (the harness's telnet
// client makes one of it again) and with --charset utf8 the remote's CP437 arrives as
// UTF-8, the caller's UTF-8 goes to the BBS as CP437; then a hang-up, which the BBS sees
// within a second.
TEST_F(DoorGatewayTest, OnATelnetSocketInUtf8AndAHangUpWhileConnected) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf8" : "cp437");
    TestServer bbs(ServerKind::kBbs);
    const std::string address = At("127.0.0.1", bbs.port());
    SetDalAddresses({address});
    DoorRun run;
    run.set_terminal(utf8, false);
    std::vector<std::string> extra = {"--gateway-allow", kAllowLoopback};
    if (utf8) extra.push_back("--utf8");
    StartAtFirstSite(run, extra, /*socket=*/true);
    Connect(run, "Midnight Signal BBS", address);
    ASSERT_TRUE(run.WaitForText("Type bye to leave.", 5)) << run.bytes();
    if (utf8) {
      EXPECT_NE(run.bytes().find("\xC2\xA0\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88\xE2\x95\x94"),
                std::string::npos);
      EXPECT_TRUE(run.screen().Contains("\xC2\xA0░▒▓█╔═╗")) << run.bytes();
      run.Type("\xC3\xA9\xE2\x94\x82");  // é │
      ASSERT_TRUE(bbs.WaitForData("\x82\xB3", 5000ms));
    } else {
      EXPECT_NE(run.bytes().find("\xFF\xB0\xB1\xB2\xDB\xC9\xCD\xBB"), std::string::npos);
      run.Type("\xFF\xFF" "a");  // a 0xFF data byte, doubled on the caller's line
      ASSERT_TRUE(bbs.WaitForData("\xFF" "a", 5000ms)) << bbs.sessions()[0].data.size() << bbs.sessions()[0].data;
    }
    const double hung_up = MonotonicSeconds();
    run.HangUp();
    EXPECT_TRUE(bbs.WaitForPeerClosed(1, 1000ms));
    EXPECT_LT(MonotonicSeconds() - hung_up, 1.0);
    EXPECT_EQ(run.WaitForExit(10), 2);
    const std::vector<std::string> ends = LogOf("gateway-end");
    ASSERT_FALSE(ends.empty());
    EXPECT_TRUE(ends.back().ends_with(" why=hangup")) << ends.back();
  }
}

// Hostile remotes: endless negotiation, a subnegotiation of a megabyte, endless data, a
// BBS that never reads while the caller pastes. The door's memory stays within its
// bounds and Ctrl-] brings the caller back from each at once.
TEST_F(DoorGatewayTest, AHostileRemoteNeitherGrowsTheDoorNorHoldsTheKey) {
  for (const ServerKind kind : {ServerKind::kEndlessIac, ServerKind::kHugeSubnegotiation, ServerKind::kEndlessStream,
                                ServerKind::kNeverReads}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TestServer remote(kind);
    const std::string address = At("127.0.0.1", remote.port());
    SetDalAddresses({address});
    DoorRun run;
    StartAtFirstSite(run, {"--gateway-allow", kAllowLoopback});
    const long before = PeakKb(run.pid());
    Connect(run, "Midnight Signal BBS", address);
    ASSERT_TRUE(remote.WaitForAccepted(1, 5000ms));
    if (kind == ServerKind::kHugeSubnegotiation) {
      ASSERT_TRUE(run.WaitForText("after the subnegotiation", 10));
    }
    if (kind == ServerKind::kNeverReads) {
      const std::string paste(256 * 1024, 'p');
      for (int i = 0; i < 8; ++i) {
        run.Type(paste);
        run.Pump(0.05);
      }
    } else {
      run.Pump(2);
    }
    const long during = PeakKb(run.pid());
    const std::size_t from = run.bytes().size();
    const double pressed = MonotonicSeconds();
    run.Type(kEscape);
    ASSERT_TRUE(run.WaitFor(
        [&](const VtermScreen&) {
          return run.bytes().find("You pressed Ctrl-]: the connection is closed.", from) != std::string::npos;
        },
        10))
        << run.bytes().substr(run.bytes().size() - std::min<std::size_t>(run.bytes().size(), 300));
    EXPECT_LT(MonotonicSeconds() - pressed, 3.0);
    EXPECT_LT(during - before, 1024) << "kB grown while connected";
    EXPECT_TRUE(remote.WaitForPeerClosed(1, 1000ms));
    run.HangUp();
    EXPECT_EQ(run.WaitForExit(10), 2);
  }
}

// The caller's minutes run out while connected: the connection is closed (the BBS sees
// it within a second of the door's end) and the visit ends as at any time-up.
TEST_F(DoorGatewayTest, TimeUpWhileConnected) {
  TestServer bbs(ServerKind::kBbs);
  const std::string address = At("127.0.0.1", bbs.port());
  SetDalAddresses({address});
  DoorRun run;
  StartAtFirstSite(run, {"--gateway-allow", kAllowLoopback, "--time-left", "1"});
  Connect(run, "Midnight Signal BBS", address);
  ASSERT_TRUE(run.WaitForText("Type bye to leave.", 5)) << run.bytes();
  ASSERT_TRUE(run.WaitForText("Your time for this visit is used up.", 70)) << run.bytes();
  const double ended = MonotonicSeconds();
  EXPECT_TRUE(bbs.WaitForPeerClosed(1, 1000ms));
  EXPECT_LT(MonotonicSeconds() - ended, 1.0);
  EXPECT_EQ(run.WaitForExit(10), 3);
  const std::vector<std::string> ends = LogOf("gateway-end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].ends_with(" why=timeup")) << ends[0];
}

// Without --gateway: no key on the telnet line, and C does nothing.
TEST_F(DoorGatewayTest, OffTheTelnetLineIsAsEverAndCDoesNothing) {
  TestServer bbs(ServerKind::kBbs);
  const std::string address = At("127.0.0.1", bbs.port());
  SetDalAddresses({address});
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  run.Type("b");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5));
  run.Type("2");
  ASSERT_TRUE(run.WaitForText("---)", 5));
  run.Type("dal\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10));
  const std::string bytes = run.bytes();
  EXPECT_TRUE(run.screen().Contains("Telnet: " + address));
  EXPECT_FALSE(run.screen().Contains("(C)onnect"));
  run.Type("c");
  run.Pump(1);
  EXPECT_EQ(run.bytes(), bytes);
  EXPECT_EQ(bbs.accepted(), 0);
  EXPECT_EQ(SocketsOf(run.pid()), 0) << "the door opened a socket";
  run.HangUp();
  EXPECT_EQ(run.WaitForExit(10), 2);
}

}  // namespace
}  // namespace test_support
