// Tests of the kit's command line and of how it settles the caller, the drop file and
// the line.
#include "doorkit/kit_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "testing/scratch_dir.h"

namespace doorkit {
namespace {

TEST(KitOptionsTest, ParsesOptions) {
  KitOptions o;
  std::string err;
  ASSERT_TRUE(ParseKitOptions({}, &o, &err)) << err;
  EXPECT_FALSE(o.drop_path || o.node || o.local || o.socket || o.bbs_name || o.sysop ||
               o.time_left || o.help);
  EXPECT_EQ(o.charset, Charset::kCp437);

  ASSERT_TRUE(ParseKitOptions({"-d", "/bbs/node1", "-N", "2", "--bbs-name", "My BBS", "--sysop",
                               "Ann Other", "--time-left", "30", "--utf8"},
                              &o, &err))
      << err;
  EXPECT_EQ(o.drop_path, "/bbs/node1");
  EXPECT_EQ(o.node, 2);
  EXPECT_EQ(o.bbs_name, "My BBS");
  EXPECT_EQ(o.sysop, "Ann Other");
  EXPECT_EQ(o.time_left, 30);
  EXPECT_EQ(o.charset, Charset::kUtf8);

  // The character set by name; the last one given holds.
  struct Spelling {
    std::vector<std::string> args;
    Charset charset;
  } spellings[] = {
      {{"--charset", "cp437"}, Charset::kCp437},
      {{"--charset", "utf8"}, Charset::kUtf8},
      {{"--charset=auto"}, Charset::kAuto},
      {{"--utf8", "--charset", "auto"}, Charset::kAuto},
      {{"--charset", "auto", "--utf8"}, Charset::kUtf8},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(testing::PrintToString(s.args));
    ASSERT_TRUE(ParseKitOptions(s.args, &o, &err)) << err;
    EXPECT_EQ(o.charset, s.charset);
  }

  ASSERT_TRUE(ParseKitOptions({"-N12", "-H5", "--bbs-name=Two Words", "--time-left=1440"}, &o,
                              &err))
      << err;
  EXPECT_EQ(o.node, 12);
  EXPECT_EQ(o.socket, 5);
  EXPECT_EQ(o.bbs_name, "Two Words");
  EXPECT_EQ(o.time_left, 1440);

  ASSERT_TRUE(ParseKitOptions({"-l", "--help"}, &o, &err)) << err;
  EXPECT_TRUE(o.local);
  EXPECT_TRUE(o.help);

  ASSERT_TRUE(ParseKitOptions({"--log", "/var/log/vesklist.log"}, &o, &err)) << err;
  EXPECT_EQ(o.log_path, "/var/log/vesklist.log");
  ASSERT_TRUE(ParseKitOptions({"--log=vesk.log"}, &o, &err)) << err;
  EXPECT_EQ(o.log_path, "vesk.log");

  ASSERT_TRUE(ParseKitOptions({"-h", "--version"}, &o, &err)) << err;
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  EXPECT_FALSE(o.local);
}

TEST(KitOptionsTest, RejectsBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  } cases[] = {
      {{"-d"}, "-d needs a value"},
      {{"-N", "0"}, "node"},
      {{"-N", "36"}, "node"},
      {{"-N", "two"}, "node"},
      {{"-H", "-1"}, "descriptor"},
      {{"--time-left", "0"}, "minutes"},
      {{"--time-left", "1441"}, "minutes"},
      {{"--time-left", "ten"}, "minutes"},
      {{"-x"}, "unknown argument: -x"},
      {{"DOOR.SYS"}, "unknown argument: DOOR.SYS"},
      {{"--utf8=yes"}, "takes no value"},
      {{"--charset"}, "--charset needs a value"},
      {{"--charset", "UTF-8"}, "--charset UTF-8: the character set is cp437, utf8 or auto"},
      {{"--charset="}, "cp437, utf8 or auto"},
      {{"--version=2"}, "--version takes no value"},
      {{"--log"}, "--log needs a value"},
      {{"--log="}, "--log needs a file name"},
      {{"-lx"}, "-l takes no value"},
      {{"--time-left"}, "--time-left needs a value"},
      {{"--version", "extra"}, "unknown argument: extra"},
      {{"-l", "-d", "x"}, "exclude"},
      {{"-H", "3", "-l"}, "exclude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    KitOptions o;
    std::string err;
    EXPECT_FALSE(ParseKitOptions(c.args, &o, &err));
    EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
  }
}

TEST(KitOptionsTest, HelpNamesEveryOptionAndTheDefaults) {
  std::string help = KitHelp("vesklist");
  for (const char* part : {"Usage: vesklist", "-d PATH", "-N NODE", "-l ", "-H N", "--bbs-name",
                           "--sysop", "--time-left", "--charset SET", "--utf8", "--log FILE", "--version", "--help", "\"Local Caller\"",
                           "\"Local BBS\"", "\"Local Sysop\"", "60 minutes", "\"the BBS\"",
                           "\"Your Sysop\"", "4 bad command line"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Each option's explanation starts in one column, its continuation lines too.
  for (const char* line : {"  -d PATH              drop file, or a directory holding one: DORINFOn.DEF is\n"
                           "                       preferred, then DOOR.SYS, then DOOR32.SYS (any case)\n",
                           "  --sysop \"First Last\" the sysop's name", "  --help, -h           this text\n"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
}

class KitResolveTest : public testing::Test {
 protected:
  void SetUp() override {
    env_.dir = dir_;
    env_.is_socket = [this](int fd) { return sockets_.count(fd) > 0; };
    env_.is_terminal = [this](int fd) { return fd == 0 && stdin_is_terminal_; };
    env_.same_file = [](int, int) { return false; };
  }
  /// Writes the file `name` in the directory and returns its path.
  std::string Put(const std::string& name, const std::string& text) const {
    return scratch_.WriteFile(name, text);
  }
  bool Resolve(std::vector<std::string> args, KitSetup* setup, std::string* err) {
    KitOptions options;
    if (!ParseKitOptions(args, &options, err)) return false;
    return ResolveKit(options, env_, setup, err);
  }

  static std::string Dorinfo() {
    return "Vesk Test BBS\nSam\nSysop\nCOM1\n38400\n0\nJane\nCaller\nX\n1\n10\n45\n0\n";
  }
  static std::string DoorSys(const char* graphics = "GR") {
    std::string text;
    for (int line = 1; line <= 31; ++line) {
      text += line == 10   ? "Joe Door"
              : line == 19 ? "45"
              : line == 20 ? graphics
                           : "0";
      text += "\r\n";
    }
    return text;
  }
  static std::string Door32(int comm_type, int handle) {
    return std::to_string(comm_type) + "\n" + std::to_string(handle) +
           "\n0\nHost\n1\nReal Name\nAlias\n10\n45\n1\n1\n";
  }

  test_support::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
  KitEnvironment env_;
  std::set<int> sockets_ = {5};
  bool stdin_is_terminal_ = false;
};

TEST_F(KitResolveTest, LocalWithoutADropFile) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-l"}, {}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    if (args.empty()) Put("readme.txt", "not a drop file");
    KitSetup setup;
    std::string err;
    ASSERT_TRUE(Resolve(args, &setup, &err)) << err;
    EXPECT_EQ(setup.source, "local");
    EXPECT_EQ(setup.supplied.caller_name, "Local Caller");
    EXPECT_EQ(setup.supplied.bbs_name, "Local BBS");
    EXPECT_EQ(setup.supplied.sysop_first_name, "Local");
    EXPECT_EQ(setup.supplied.sysop_last_name, "Sysop");
    EXPECT_EQ(setup.supplied.minutes_left, 60);
    EXPECT_TRUE(setup.supplied.ansi);
    EXPECT_EQ(setup.line.kind, LineSetup::Kind::kStdio);
    EXPECT_TRUE(setup.line.local);  // the sysop's terminal: Ctrl-C ends the visit
  }
}

TEST_F(KitResolveTest, ChoosesAndFillsTheDropFile) {
  Put("door32.sys", Door32(0, -1));
  Put("DOOR.SYS", DoorSys());
  KitSetup setup;
  std::string err;
  // -l ignores drop files; without -d the current directory's is used.
  ASSERT_TRUE(Resolve({"-l"}, &setup, &err)) << err;
  EXPECT_EQ(setup.source, "local");
  ASSERT_TRUE(Resolve({}, &setup, &err)) << err;
  EXPECT_EQ(setup.source, dir_ + "/DOOR.SYS");
  EXPECT_EQ(setup.supplied.caller_name, "Joe Door");
  EXPECT_EQ(setup.supplied.bbs_name, "the BBS");
  EXPECT_EQ(setup.supplied.sysop_first_name, "Your");
  EXPECT_EQ(setup.supplied.sysop_last_name, "Sysop");

  Put("dorinfo1.def", Dorinfo());
  ASSERT_TRUE(Resolve({"-d", dir_}, &setup, &err)) << err;
  EXPECT_EQ(setup.source, dir_ + "/dorinfo1.def");
  EXPECT_EQ(setup.supplied.caller_name, "Jane Caller");
  EXPECT_EQ(setup.supplied.bbs_name, "Vesk Test BBS");
  EXPECT_EQ(setup.supplied.sysop_first_name, "Sam");

  // A named file in another case; the options win over what the file says.
  ASSERT_TRUE(Resolve({"-d", dir_ + "/DOOR32.SYS", "--bbs-name", "Given BBS", "--sysop",
                       "Ann  Van Other", "--time-left", "30"},
                      &setup, &err))
      << err;
  EXPECT_EQ(setup.source, dir_ + "/door32.sys");
  EXPECT_EQ(setup.supplied.caller_name, "Alias");
  EXPECT_EQ(setup.supplied.bbs_name, "Given BBS");
  EXPECT_EQ(setup.supplied.sysop_first_name, "Ann");
  EXPECT_EQ(setup.supplied.sysop_last_name, "Van Other");
  EXPECT_EQ(setup.supplied.minutes_left, 30);
  // --time-left caps; it never adds time to a drop file's, but sets a local visit's.
  ASSERT_TRUE(Resolve({"-d", dir_, "--time-left", "90"}, &setup, &err)) << err;
  EXPECT_EQ(setup.supplied.minutes_left, 45);
  ASSERT_TRUE(Resolve({"-l", "--time-left", "90"}, &setup, &err)) << err;
  EXPECT_EQ(setup.supplied.minutes_left, 90);
}

TEST_F(KitResolveTest, AWwivDorinfoGivesTheSysopsFirstAndLastName) {
  // The whole name on line 2, line 3 empty, CR LF, always DORINFO1.DEF whatever the node.
  Put("dorinfo1.def", "Vesk Test BBS\r\nAda Quill\r\n\r\nCOM1\r\n38400\r\n0\r\nJane\r\n"
                      "Caller\r\nX\r\n1\r\n10\r\n48\r\n0\r\n");
  KitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({"-d", dir_ + "/dorinfo1.def"}, &setup, &err)) << err;
  EXPECT_EQ(setup.supplied.sysop_first_name, "Ada");
  EXPECT_EQ(setup.supplied.sysop_last_name, "Quill");
  EXPECT_EQ(setup.supplied.caller_name, "Jane Caller");
  EXPECT_EQ(setup.node, 1);
}

TEST_F(KitResolveTest, TheNodeFromTheCommandLineOrTheDropFile) {
  Put("DOOR.SYS", DoorSys());  // line 4 says node 0: not said
  KitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 0);
  Put("DOOR32.SYS", Door32(0, -1));  // line 11: node 1
  ASSERT_TRUE(Resolve({"-d", dir_ + "/DOOR32.SYS"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 1);
  ASSERT_TRUE(Resolve({"-d", dir_ + "/DOOR32.SYS", "-N", "7"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 7);
  ASSERT_TRUE(Resolve({"-l", "-N", "3"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 3);
  EXPECT_TRUE(setup.local());
}

TEST_F(KitResolveTest, NoGraphicsTurnsTheColourSwitchOff) {
  Put("door.sys", DoorSys("NG"));
  KitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({}, &setup, &err)) << err;
  EXPECT_FALSE(setup.supplied.ansi);
  EXPECT_FALSE(MakeConsole(setup)->colour_switch());
}

TEST_F(KitResolveTest, BadDropFilesAreErrorsNotVisits) {
  Put("door32.sys", "2\n5\n");  // too short
  ASSERT_EQ(system(("mkdir " + dir_ + "/empty").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  } cases[] = {
      {{"-d", dir_ + "/missing"}, "no such drop file"},
      {{"-d", dir_ + "/empty"}, "no drop file"},
      {{"-d", dir_ + "/door32.sys"}, "malformed"},
      {{}, "malformed"},  // found in the current directory: still no visit on garbage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    KitSetup setup;
    std::string err;
    EXPECT_FALSE(Resolve(c.args, &setup, &err));
    EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
  }
}

TEST_F(KitResolveTest, ARefusedVisitIsInTheLogItWouldHaveHad) {
  Put("door32.sys", "2\n5\n");  // too short
  const std::string log_path = dir_ + "/vesklist.log";
  KitOptions options;
  std::string err;
  ASSERT_TRUE(ParseKitOptions({"-N", "4", "--log", log_path}, &options, &err)) << err;
  KitSetup setup;
  ASSERT_FALSE(ResolveKit(options, env_, &setup, &err));
  LogRefusal(options, err);
  ASSERT_TRUE(ParseKitOptions({"-N", "4"}, &options, &err)) << err;
  LogRefusal(options, "no log named: nothing written");
  std::ifstream in(log_path);
  std::string line, more;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_FALSE(std::getline(in, more));
  const std::string tail = " node=4 caller=\"\" event=refused error=\"" + dir_ +
                           "/door32.sys: malformed: DOOR32.SYS: 2 lines, at least 9 needed\"";
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST_F(KitResolveTest, TheSocketIsUsedOnlyWhenItIsTheCallersLine) {
  struct Case {
    const char* name;
    std::string door32;  // empty: none
    std::vector<std::string> args;
    bool stdin_terminal;
    bool ok;
    LineSetup::Kind kind;
    int socket;
  } cases[] = {
      {"DOOR32 type 2, socket, no terminal", Door32(2, 5), {}, false, true,
       LineSetup::Kind::kTelnetSocket, 5},
      {"a host relaying a pty keeps its socket", Door32(2, 5), {}, true, true,
       LineSetup::Kind::kStdio, -1},
      {"handle that is no socket", Door32(2, 6), {}, false, true, LineSetup::Kind::kStdio, -1},
      {"type 0 (stdio)", Door32(0, 5), {}, false, true, LineSetup::Kind::kStdio, -1},
      {"-H names the socket", "", {"-H", "5"}, true, true, LineSetup::Kind::kTelnetSocket, 5},
      {"-H names no socket", "", {"-H", "6"}, false, false, LineSetup::Kind::kStdio, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::system(("rm -f " + dir_ + "/*").c_str());
    if (!c.door32.empty()) Put("DOOR32.SYS", c.door32);
    stdin_is_terminal_ = c.stdin_terminal;
    KitSetup setup;
    std::string err;
    ASSERT_EQ(Resolve(c.args, &setup, &err), c.ok) << err;
    if (!c.ok) continue;
    EXPECT_EQ(setup.line.kind, c.kind);
    EXPECT_FALSE(setup.line.local);  // a caller's line, where Ctrl-C is a key
    if (c.kind == LineSetup::Kind::kTelnetSocket) {
      EXPECT_EQ(setup.line.socket, c.socket);
    }
  }
}

// Where the sysop's notices and the log's warning may go: never onto a BBS caller's
// screen through a standard error that is the caller's line.
TEST(KitSysopLogTest, StandardErrorIsUsedOnlyWhereItIsNotTheCallersLine) {
  constexpr int kSocket = 5;
  struct Case {
    const char* name;
    bool socket;          // the caller's line: the socket, else stdio
    bool local;           // no drop file: the sysop on their own terminal
    int stderr_is;        // the descriptor standard error is the same file as, or -1
    bool log_given;       // --log names a file that cannot be opened
    bool is_line;         // standard error is the caller's line
    bool notices;         // without --log: the notices go to standard error
    bool warned;          // with --log: the warning is given
  } cases[] = {
      {"host pty on all three", false, false, 1, false, true, false, false},
      {"host keeps the door's standard error", false, false, -1, false, false, true, false},
      {"stderr is standard input's terminal", false, false, 0, false, true, false, false},
      {"socket dup'ed onto standard error", true, false, kSocket, false, true, false, false},
      {"socket line, standard error elsewhere", true, false, -1, false, false, true, false},
      {"socket line, stderr is stdout (not the line)", true, false, 1, false, false, true, false},
      {"bad --log, standard error the caller's pty", false, false, 1, true, true, false, false},
      {"bad --log, standard error the host's", false, false, -1, true, false, false, true},
      {"bad --log, local: the sysop's own terminal", false, true, 1, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSetup setup;
    setup.source = c.local ? "local" : "/bbs/node1/DOOR.SYS";
    if (c.socket) {
      setup.line.kind = LineSetup::Kind::kTelnetSocket;
      setup.line.socket = kSocket;
    }
    KitEnvironment env;
    env.same_file = [&c](int fd, int other) { return fd == 2 && other == c.stderr_is; };
    KitOptions options;
    if (c.log_given) options.log_path = "/nonexistent/dir/vesklist.log";
    std::string warning;
    SysopLog log = StartSysopLog(options, setup, env, &warning);
    EXPECT_EQ(StderrIsTheLine(setup, env), c.is_line);
    EXPECT_EQ(!log.is_null(), c.notices);
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
  }
}

}  // namespace
}  // namespace doorkit
