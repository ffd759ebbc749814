// The real vesklist as a caller sees it: on a pseudo-terminal and on a telnet socket,
// rendered on an emulated 80 x 25 terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/door_terminal.h"

namespace terminal_test {
namespace {

const std::string kVesklist = VESKLIST_PATH;
const std::string kVlcreate = VLCREATE_PATH;
const std::string kExamples = EXAMPLES_DIR;

// Generous limits: the door pauses 4 seconds before its menu and 5 in its good-bye.
constexpr double kToMenu = 15;
constexpr double kToExit = 15;

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The kit's centring: (80 - length) / 2 blanks before the text.
std::string Centred(std::string_view text) {
  return Blanks((80 - static_cast<int>(text.size())) / 2) + std::string(text);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The title and version screen from its first line on.
std::vector<std::string> TitleRows() {
  return {Centred("The Vesk List Door"),
          Centred("Version 10.1"),
          "",
          Blanks(28) + "Vesk List team presents",
          Centred("A directory of every site on the network"),
          Centred("Written and kept up by the Vesk List team"),
          Centred("Site data from the network's own site report"),
          Centred("Free for every sysop of the network"),
          "",
          Centred("Compiled using Door Patch 3.8"),
          ""};
}

// The main menu with greeting margin b1 and item margin b2.
std::vector<std::string> MenuRows(const std::string& bbs, int b1, int b2,
                                  const std::string& caller, int minutes) {
  std::vector<std::string> rows = {Blanks(b1) + bbs + " presents", "",
                                   Centred("The Vesk List Door"), ""};
  for (const char* item :
       {"(A) Sort By State/Country  ", "(B) Sort By City           ",
        "(C) Sort By Hub ID         ", "(D) Sort By Node ID        ",
        "(E) Sort By Site Number    ", "(F) Sort By BBS Name       ",
        "(G) Sort By Phone Number   ", "(H) Sort By SysOp Last Name",
        "(I) The Vesk List Door Help", "(J) Turn Color ON/OFF      "}) {
    rows.push_back(Trimmed(Blanks(b2) + item));
  }
  rows.push_back(Blanks(b2) + "(K) Return to " + bbs);
  rows.push_back("");
  rows.push_back(Trimmed(Centred("Press Choice  (A to K) ")));
  rows.push_back("");
  rows.push_back(Centred("(" + caller + ", you have " + std::to_string(minutes) +
                         " minutes remaining)"));
  return rows;
}

// `rows` from `first` on, every other row of the 25 empty.
void ExpectScreen(const VtermScreen& screen, const std::vector<std::string>& rows, int first = 0) {
  for (int row = 0; row < VtermScreen::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    int i = row - first;
    std::string want = i >= 0 && i < static_cast<int>(rows.size()) ? rows[i] : "";
    EXPECT_EQ(screen.Row(row), want);
  }
}

void ExpectRows(const VtermScreen& screen, const std::vector<std::string>& rows, int first) {
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(first + i));
    EXPECT_EQ(screen.Row(first + static_cast<int>(i)), rows[i]);
  }
}

size_t CountOf(const std::string& haystack, std::string_view needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

bool MenuShown(const VtermScreen& s) { return s.Contains("minutes remaining)"); }

class DoorTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string copy = "cp '" + kExamples + "/LOCATE.RPT' '" + dir_.path() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(RunQuietly(kVlcreate, {}, dir_.path()), 0);
  }

  // The confirmation, the good-bye and the return to the BBS, as the caller sees them.
  void ConfirmAndLeave(DoorRun& run, const std::string& bbs, const std::string& caller,
                       const std::string& sysop, std::string_view enter) {
    run.Type("k");
    ASSERT_TRUE(run.WaitForText("Press (Y) or (N)", 5));
    ExpectScreen(run.screen(), {"", "", "",
                                Blanks(16) + "Are you sure you want to exit The Vesk List Door?",
                                "", Centred("Press (Y) or (N)")});
    run.Type(enter);  // ignored, like every key but Y and N
    run.Type("y");
    ASSERT_TRUE(run.WaitForText("Returning to " + bbs, kToExit));
    std::string first = "Good-bye, " + caller + ", have a nice day and a better tomorrow";
    std::string second = sysop + " hopes that you have enjoyed this door";
    // Margins of 40 minus half the length, a half going down.
    ExpectRows(run.screen(),
               {"", Blanks(40 - (static_cast<int>(first.size()) + 1) / 2) + first,
                Blanks(40 - (static_cast<int>(second.size()) + 1) / 2) + second, ""},
               0);
    ExpectRows(run.screen(), TitleRows(), 4);
    EXPECT_EQ(run.screen().Row(15), "Returning to " + bbs);
    EXPECT_EQ(run.screen().cursor_row(), 15);
    EXPECT_EQ(run.screen().cursor_col(), 13 + static_cast<int>(bbs.size()));
    EXPECT_EQ(run.WaitForExit(kToExit), 0);
    std::string end = bbs + "\x1b[;0;m";
    EXPECT_EQ(run.bytes().substr(run.bytes().size() - end.size()), end);
  }

  ScratchDir dir_;
};

TEST_F(DoorTerminalTest, OnAPseudoTerminalFromADropFile) {
  dir_.Put("DORINFO1.DEF",
           "Vesk Test BBS\r\nSam\r\nSysop\r\nCOM0\r\n0\r\n0\r\nJane\r\nCaller\r\nDallas\r\n1\r\n"
           "10\r\n45\r\n0\r\n");
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-d", dir_.path()}, dir_.path()));

  ASSERT_TRUE(run.WaitForText("Compiled using Door Patch 3.8", kToMenu)) << run.bytes();
  ExpectScreen(run.screen(), TitleRows(), 2);  // after start-up's two line ends
  EXPECT_EQ(run.screen().ColourAt(2, 31), 7);
  EXPECT_TRUE(run.screen().BoldAt(2, 31));

  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  // "Vesk Test BBS" is 13 long: b1 = 40 - 22/2 = 29, b2 = 40 - 29/2 = 25.5, taken down.
  std::vector<std::string> menu = MenuRows("Vesk Test BBS", 29, 25, "Jane Caller", 45);
  ExpectScreen(run.screen(), menu);
  EXPECT_EQ(run.screen().cursor_row(), 18);
  EXPECT_EQ(run.screen().cursor_col(), static_cast<int>(menu[18].size()));
  // The raw terminal's output is not translated: every line end is exactly CR LF.
  EXPECT_EQ(CountOf(run.bytes(), "\r\r\n"), 0u);

  // J: the menu again, without colour; J again: with colour.
  for (int flips = 1; flips <= 2; ++flips) {
    SCOPED_TRACE("J pressed " + std::to_string(flips) + " times");
    size_t clears = CountOf(run.bytes(), "\x1b[2J");
    run.Type(flips == 1 ? "j" : "J");
    ASSERT_TRUE(run.WaitFor(
        [&](const VtermScreen& s) {
          return CountOf(run.bytes(), "\x1b[2J") > clears && MenuShown(s);
        },
        5));
    ExpectScreen(run.screen(), menu);
    bool colour = flips == 2;
    EXPECT_EQ(run.screen().ColourAt(2, 31), colour ? 7 : -1);
    EXPECT_EQ(run.screen().BoldAt(2, 31), colour);
  }

  ConfirmAndLeave(run, "Vesk Test BBS", "Jane Caller", "Sam Sysop", "\r");
  EXPECT_EQ(run.screen().bells(), 0);
}

TEST_F(DoorTerminalTest, OnATelnetSocket) {
  DoorRun run;
  ASSERT_TRUE(run.StartOnSocket(kVesklist, {"-H", "3", "--bbs-name", "Socket BBS"}, dir_.path()));
  ASSERT_TRUE(run.WaitForText("Compiled using Door Patch 3.8", kToMenu)) << run.bytes();
  ExpectScreen(run.screen(), TitleRows(), 2);
  EXPECT_EQ(run.telnet().offered(), (std::vector<unsigned char>{1, 3}));  // ECHO, SGA

  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  // "Socket BBS" is 10 long: b1 = 40 - 19/2 = 30.5, taken down; b2 = 40 - 26/2 = 27.
  ExpectScreen(run.screen(), MenuRows("Socket BBS", 30, 27, "Local Caller", 60));

  // Enter as a telnet client sends it, CR NUL: one key, ignored at the question.
  ConfirmAndLeave(run, "Socket BBS", "Local Caller", "Local Sysop", std::string("\r\0", 2));
}

TEST_F(DoorTerminalTest, Door32SocketAndAHangUp) {
  dir_.Put("door32.sys", "2\n3\n38400\nTest Host 1.0\n7\nReal Name\nSock Caller\n20\n30\n1\n1\n");
  DoorRun run;
  ASSERT_TRUE(run.StartOnSocket(kVesklist, {}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  // No BBS name in DOOR32.SYS: "the BBS" (7 long): b1 = 40 - 16/2 = 32, b2 = 26.
  ExpectScreen(run.screen(), MenuRows("the BBS", 32, 26, "Sock Caller", 30));

  double hung_up = MonotonicSeconds();
  run.HangUp();
  EXPECT_EQ(run.WaitForExit(5), 2);
  EXPECT_LT(MonotonicSeconds() - hung_up, 1.0);
}

TEST_F(DoorTerminalTest, CommandLineAndDropFileErrors) {
  {
    DoorRun run;
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"--help"}, dir_.path()));
    EXPECT_EQ(run.WaitForExit(5), 0);
    EXPECT_NE(run.bytes().find("Usage: vesklist"), std::string::npos) << run.bytes();
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"malformed", {}, "DOOR.SYS: 3 lines, at least 19 needed"},
      {"missing", {"-d", "/nonexistent/DOOR.SYS"}, "no such drop file"},
      {"bad option", {"-Q"}, "unknown argument: -Q"},
  };
  dir_.Put("DOOR.SYS", "COM1:\n38400\n8\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    ASSERT_TRUE(run.StartOnPty(kVesklist, c.args, dir_.path()));
    EXPECT_EQ(run.WaitForExit(5), 4);
    EXPECT_NE(run.bytes().find(c.message), std::string::npos) << run.bytes();
    EXPECT_EQ(run.bytes().find("Vesk List Door"), std::string::npos);  // no visit
  }
}

}  // namespace
}  // namespace terminal_test
