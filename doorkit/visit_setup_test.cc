// Tests of how the kit settles a visit: the drop file, the values, the line.
#include "doorkit/visit_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "doorkit/visit_log.h"
#include "testing/scratch_dir.h"

namespace doorkit {
namespace {

// Runs option parsing and SetUpVisit together against real drop files in a scratch directory, with
// the descriptor checks faked. A test puts files in the directory, passes command-line words to
// Resolve and inspects the VisitSetup or the error text. The fakes read the fixture's socket set
// and terminal flag at each call, so a test can change them between visits. Files stay in place
// until a test removes them, so what an earlier step wrote can decide which drop file a later step
// finds.
class VisitSetupTest : public testing::Test {
 protected:
  // The socket and terminal fakes capture the fixture, not copies of its values. SetUpVisit does
  // not consult same_file, which serves the choice of log, so a constant answer is enough here.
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
  // False means that either the parsing or the set-up failed, with the reason in err. The views
  // passed to the parser point into args, which is held by value and so outlives both calls.
  bool Resolve(std::vector<std::string> args, VisitSetup* setup, std::string* err) {
    KitOptions options;
    if (!ParseKitOptions(std::vector<std::string_view>(args.begin(), args.end()), &options, err)) return false;
    return SetUpVisit(options, env_, setup, err);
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
  // Initialised from scratch_, so it must stay declared after it.
  const std::string dir_ = scratch_.path();
  HostEnvironment env_;
  // Descriptor 5 counts as an open socket; any other number, such as the 6 used below, does not.
  std::set<int> sockets_ = {5};
  bool stdin_is_terminal_ = false;
};

TEST_F(VisitSetupTest, LocalWithoutADropFile) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-l"}, {}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    // Only the pass without -l searches the directory, so only it needs a file that must not be
    // mistaken for a drop file.
    if (args.empty()) Put("readme.txt", "not a drop file");
    VisitSetup setup;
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

TEST_F(VisitSetupTest, ChoosesAndFillsTheDropFile) {
  // Two formats side by side test the order of choice: DOOR.SYS is taken before door32.sys.
  Put("door32.sys", Door32(0, -1));
  Put("DOOR.SYS", DoorSys());
  // One setup serves several calls because SetUpVisit resets it on entry; nothing carries over
  // from the visit before.
  VisitSetup setup;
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

  // With all three formats present, the DORINFO file wins.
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
  // The source is the name as it stands on disk, not the upper-case spelling given to -d.
  EXPECT_EQ(setup.source, dir_ + "/door32.sys");
  EXPECT_EQ(setup.supplied.caller_name, "Alias");
  EXPECT_EQ(setup.supplied.bbs_name, "Given BBS");
  // The split is at the last blank, so the double blank inside the first part survives.
  EXPECT_EQ(setup.supplied.sysop_first_name, "Ann  Van");
  EXPECT_EQ(setup.supplied.sysop_last_name, "Other");
  EXPECT_EQ(setup.supplied.minutes_left, 30);
  // --time-left caps; it never adds time to a drop file's, but sets a local visit's.
  ASSERT_TRUE(Resolve({"-d", dir_, "--time-left", "90"}, &setup, &err)) << err;
  // The smaller of the file's 45 and the option's 90 is kept.
  EXPECT_EQ(setup.supplied.minutes_left, 45);
  ASSERT_TRUE(Resolve({"-l", "--time-left", "90"}, &setup, &err)) << err;
  // No drop file sets a limit here, so 90 replaces the local default of 60.
  EXPECT_EQ(setup.supplied.minutes_left, 90);
}

TEST_F(VisitSetupTest, AWwivDorinfoGivesTheSysopsFirstAndLastName) {
  // The whole name on line 2, line 3 empty, CR LF, always DORINFO1.DEF whatever the node.
  Put("dorinfo1.def", "Vesk Test BBS\r\nAda Quill\r\n\r\nCOM1\r\n38400\r\n0\r\nJane\r\n"
                      "Caller\r\nX\r\n1\r\n10\r\n48\r\n0\r\n");
  VisitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({"-d", dir_ + "/dorinfo1.def"}, &setup, &err)) << err;
  EXPECT_EQ(setup.supplied.sysop_first_name, "Ada");
  EXPECT_EQ(setup.supplied.sysop_last_name, "Quill");
  EXPECT_EQ(setup.supplied.caller_name, "Jane Caller");
  EXPECT_EQ(setup.node, 1);
}

// One rule for every whole name the kit is given: DORINFO's line 2 alone, DOOR.SYS's
// line 35 and --sysop all split it at its last blank.
TEST_F(VisitSetupTest, EveryWholeSysopNameIsSplitAtItsLastBlank) {
  // The split drops the whole run of blanks around it: "Ada  van   Quill" loses the three before
  // "Quill" but keeps the two after "Ada". Blanks at the ends go first, a tab counts as a blank,
  // and a single word becomes the first name with an empty last name.
  struct Case {
    std::string whole;
    std::string first;
    std::string last;
  } cases[] = {
      {"Ada Quill", "Ada", "Quill"},
      {"Mary Ann Quill", "Mary Ann", "Quill"},
      {"Ada  van   Quill", "Ada  van", "Quill"},
      {"Sysop", "Sysop", ""},
      {"  Ada Quill  ", "Ada", "Quill"},
      {"Ada\tQuill", "Ada", "Quill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole);
    std::string door_sys;
    for (int line = 1; line <= 52; ++line) {
      door_sys += line == 10 ? "Joe Door" : line == 19 ? "45" : line == 20 ? "GR" : line == 35 ? c.whole : "0";
      door_sys += "\r\n";
    }
    const std::string ways[][2] = {
        {"DORINFO1.DEF", "Vesk Test BBS\n" + c.whole + "\n\nCOM1\n0\n0\nJane\nCaller\nX\n1\n10\n45\n"},
        {"DOOR.SYS", door_sys},
        {"DOOR32.SYS", Door32(0, 0)},  // carries no sysop: --sysop gives it
    };
    for (const auto& [name, text] : ways) {
      SCOPED_TRACE(name);
      const std::string path = Put(name, text);
      VisitSetup setup;
      std::string err;
      std::vector<std::string> args = {"-d", path};
      if (name == "DOOR32.SYS") args.insert(args.end(), {"--sysop", c.whole});
      ASSERT_TRUE(Resolve(args, &setup, &err)) << err;
      EXPECT_EQ(setup.supplied.sysop_first_name, c.first);
      EXPECT_EQ(setup.supplied.sysop_last_name, c.last);
      std::remove(path.c_str());
    }
  }
}

TEST_F(VisitSetupTest, TheNodeFromTheCommandLineOrTheDropFile) {
  Put("DOOR.SYS", DoorSys());  // line 4 says node 0: not said
  VisitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 0);
  // DOOR.SYS is still in the directory and would be chosen first, so the calls below name this
  // file with -d.
  Put("DOOR32.SYS", Door32(0, -1));  // line 11: node 1
  ASSERT_TRUE(Resolve({"-d", dir_ + "/DOOR32.SYS"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 1);
  ASSERT_TRUE(Resolve({"-d", dir_ + "/DOOR32.SYS", "-N", "7"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 7);
  // The node option holds for a local visit too, although there is no drop file to override.
  ASSERT_TRUE(Resolve({"-l", "-N", "3"}, &setup, &err)) << err;
  EXPECT_EQ(setup.node, 3);
  EXPECT_TRUE(setup.local());
}

TEST_F(VisitSetupTest, NoGraphicsTurnsTheColourSwitchOff) {
  Put("door.sys", DoorSys("NG"));
  VisitSetup setup;
  std::string err;
  ASSERT_TRUE(Resolve({}, &setup, &err)) << err;
  EXPECT_FALSE(setup.supplied.ansi);
  // MakeConsole copies the ansi value into the console's switch, so this follows the setting one
  // step beyond SetUpVisit.
  EXPECT_FALSE(MakeConsole(setup)->colour_switch());
}

TEST_F(VisitSetupTest, BadDropFilesAreErrorsNotVisits) {
  Put("door32.sys", "2\n5\n");  // too short
  // An empty directory and a missing path fail at different points in FindDropPath and have
  // different messages.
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
    VisitSetup setup;
    std::string err;
    EXPECT_FALSE(Resolve(c.args, &setup, &err));
    EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
  }
}

TEST_F(VisitSetupTest, ARefusedVisitIsInTheLogItWouldHaveHad) {
  Put("door32.sys", "2\n5\n");  // too short
  const std::string log_path = dir_ + "/vesklist.log";
  KitOptions options;
  std::string err;
  ASSERT_TRUE(ParseKitOptions({"-N", "4", "--log", log_path}, &options, &err)) << err;
  VisitSetup setup;
  ASSERT_FALSE(SetUpVisit(options, env_, &setup, &err));
  LogRefusal(options, err);
  // Parses into the same options object, now without --log. The check below for a single line also
  // shows that no log path is left from the first parse.
  ASSERT_TRUE(ParseKitOptions({"-N", "4"}, &options, &err)) << err;
  LogRefusal(options, "no log named: nothing written");
  std::ifstream in(log_path);
  std::string line, more;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_FALSE(std::getline(in, more));
  // Only the end of the line is compared; what the log puts before the node is left open. The node
  // is 4 from -N, and the caller is empty because no drop file was read successfully.
  const std::string tail = " node=4 caller=\"\" event=refused error=\"" + dir_ +
                           "/door32.sys: malformed: DOOR32.SYS: 2 lines, at least 9 needed\"";
  // Keeps the subtraction below from wrapping round when the line is shorter than the expected
  // tail.
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

// The first two cases differ only in whether standard input is a terminal: type 2 with handle 5
// gives the socket without one and stdio with one. An explicit -H 5 wins even with a terminal,
// while -H 6 refuses the visit instead of falling back to stdio.
TEST_F(VisitSetupTest, TheSocketIsUsedOnlyWhenItIsTheCallersLine) {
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
    // Clears the previous case's DOOR32.SYS, which the -H cases would otherwise pick up from the
    // directory.
    std::system(("rm -f " + dir_ + "/*").c_str());
    if (!c.door32.empty()) Put("DOOR32.SYS", c.door32);
    stdin_is_terminal_ = c.stdin_terminal;
    VisitSetup setup;
    std::string err;
    ASSERT_EQ(Resolve(c.args, &setup, &err), c.ok) << err;
    if (!c.ok) continue;
    EXPECT_EQ(setup.line.kind, c.kind);
    // Holds for two reasons: the stdio cases have a drop file, and the -H case has none but its
    // line is a socket.
    EXPECT_FALSE(setup.line.local);  // a caller's line, where Ctrl-C is a key
    if (c.kind == LineSetup::Kind::kTelnetSocket) {
      EXPECT_EQ(setup.line.socket, c.socket);
    }
  }
}

}  // namespace
}  // namespace doorkit
