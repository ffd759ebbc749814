// The real vesklist as a caller sees it: on a pseudo-terminal and on a telnet socket,
// rendered on an emulated 80 x 25 terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sitedb/change_list.h"
#include "testing/golden_screens.h"
#include "testing/log_lines.h"
#include "testing/scratch_dir.h"
#include "testing/door_terminal.h"
#include "testing/test_database.h"

namespace test_support {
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

// The door's golden screens as rows.
std::vector<std::string> TitleRows() { return test_support::ScreenRows(test_support::kTitleScreen); }

// The main menu with greeting margin b1 and item margin b2.
std::vector<std::string> MenuRows(const std::string& bbs, int b1, int b2,
                                  const std::string& caller, int minutes) {
  return test_support::ScreenRows(test_support::MainMenuScreen(bbs, b1, b2, caller, minutes));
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

// The lines of a sysop log (or of what the door wrote to standard error), each without
// its time stamp, which is checked for its form.
std::vector<std::string> LogLines(const std::string& path) {
  return test_support::LogLinesWithoutTime(test_support::ReadFileAt(path));
}

class DoorTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string copy = "cp '" + kExamples + "/LOCATE.RPT' '" + dir_.path() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(RunQuietly(kVlcreate, {}, dir_.path()), 0);
  }

  // The confirmation, the good-bye and the return to the BBS, as the caller sees them.
  // The last bytes are the attribute reset for a caller on a BBS; in local mode a line
  // end follows, for the sysop's shell prompt.
  void ConfirmAndLeave(DoorRun& run, const std::string& bbs, const std::string& caller,
                       const std::string& sysop, std::string_view enter, bool local = false) {
    run.Type("k");
    ASSERT_TRUE(run.WaitForText("Press (Y) or (N)", 5));
    ExpectScreen(run.screen(), test_support::ScreenRows(test_support::kConfirmExitScreen));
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
    std::string end = bbs + "\x1b[;0;m" + (local ? "\r\n" : "");
    EXPECT_EQ(run.bytes().substr(run.bytes().size() - end.size()), end);
    if (local) {
      EXPECT_EQ(run.screen().cursor_row(), 16);
      EXPECT_EQ(run.screen().cursor_col(), 0);
    }
  }

  ScratchDir dir_;
};

TEST_F(DoorTerminalTest, OnAPseudoTerminalFromADropFile) {
  dir_.WriteFile("DORINFO1.DEF",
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
  dir_.WriteFile("door32.sys", "2\n3\n38400\nTest Host 1.0\n7\nReal Name\nSock Caller\n20\n30\n1\n1\n");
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

// The City option screen heading (clear screen, title line, the record count).
std::vector<std::string> CityHeadingRows(int records) {
  return {"", Centred("( The Vesk List - By City )"), "",
          Blanks(25) + "Total Records in database: " + std::to_string(records), ""};
}

// The road of one search, as a caller on a pseudo-terminal sees it: the City search for
// "dal", through the sites and both wraps, back to the search prompt, the option menu,
// a listing of all sites, the main menu and out.
TEST_F(DoorTerminalTest, TheRoadOfOneCitySearch) {
  const std::string bbs = "Local BBS", caller = "Local Caller";
  const int minutes = 60;
  // "Local BBS" is 9 long: b1 = 40 - 18/2 = 31; L + 16 is below 26, so b2 = 26.
  const std::vector<std::string> menu = MenuRows(bbs, 31, 26, caller, minutes);
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  ExpectScreen(run.screen(), menu);

  // B: the City option menu, its four items padded to 27 and centred alike.
  run.Type("b");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  std::vector<std::string> option_menu = CityHeadingRows(kExampleRecords);
  for (const char* item : {"(1)=List All files", "(2)=Pick A Specific City",
                           "(3)=The Vesk List Door Help", "(4)=Return To Menu"}) {
    option_menu.push_back(Trimmed(Blanks(26) + item));
    option_menu.push_back("");
  }
  option_menu.push_back(Centred("Press Choice (1 to 4)"));
  ExpectScreen(run.screen(), option_menu);

  // 2: the search prompt; the frame for 15 characters at 39 - 15/2 = 31.5, taken down.
  // The frame's last piece, the blanks under it, leaves the cursor under the first hyphen.
  auto prompt_shown = [](const VtermScreen& s) {
    return s.Contains("---)") && s.cursor_row() == 12 && s.cursor_col() == 32;
  };
  run.Type("2");
  ASSERT_TRUE(run.WaitFor(prompt_shown, 5)) << run.bytes();
  std::vector<std::string> prompt = CityHeadingRows(kExampleRecords);
  for (const std::string& row :
       {Centred("Partial entries are acceptable!"), std::string(),
        Blanks(18) + "See The Vesk List Door Help for more details!", std::string(),
        Centred("Type in desired City, leave blank to exit, and Press (ENTER)"), std::string(),
        Blanks(31) + "(" + std::string(15, '-') + ")"}) {
    prompt.push_back(row);
  }
  ExpectScreen(run.screen(), prompt);

  // "dal" is echoed as typed; Enter searches for DAL.
  run.Type("dal");
  ASSERT_TRUE(run.WaitFor([](const VtermScreen& s) { return s.Row(12) == Blanks(32) + "dal"; },
                          5))
      << run.bytes();
  size_t before_search = run.bytes().size();
  run.Type("\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  std::string searching = run.bytes().substr(before_search);
  size_t working = searching.find("Working!");
  EXPECT_NE(working, std::string::npos);
  EXPECT_LT(working, searching.find("\x1b[2J"));  // on the prompt's screen, before the browser
  std::vector<std::string> first = BrowserBlockRows(kDalSites[0], 1, kDalCount, minutes, "City");
  ExpectScreen(run.screen(), [&] {
    std::vector<std::string> rows = BrowserHeadingRows(kDalCount, "City");
    rows.insert(rows.end(), first.begin(), first.end());
    return rows;
  }());
  // A block ends with its prompt, where the cursor waits.
  EXPECT_EQ(run.screen().cursor_row(), 13);
  EXPECT_EQ(run.screen().cursor_col(), static_cast<int>(first.back().size()) + 1);

  // Each key writes a block under the last one; the screen scrolls, so the block is found
  // from the cursor up: its prompt on the cursor's row, its headings seven rows above.
  int bells = 0;
  auto step = [&](std::string_view key, int p, const char* wrap) {
    SCOPED_TRACE(std::string("key ") + std::string(key) + " to selection " + std::to_string(p));
    std::vector<std::string> block =
        BrowserBlockRows(kDalSites[p - 1], p, kDalCount, minutes, "City");
    run.Type(key);
    ASSERT_TRUE(run.WaitFor(
        [&](const VtermScreen& s) {
          return s.cursor_row() >= 7 && s.Row(s.cursor_row() - 2) == block[5] &&
                 s.Row(s.cursor_row()) == block[7];
        },
        5))
        << run.bytes();
    int top = run.screen().cursor_row() - 7;
    ExpectRows(run.screen(), block, top);
    if (wrap != nullptr) {
      // The wrap message, in red with a bell, between two empty lines.
      ++bells;
      ExpectRows(run.screen(), {"", wrap, ""}, top - 3);
      EXPECT_EQ(run.screen().ColourAt(top - 2, 0), 1);
      EXPECT_NE(run.screen().Row(top - 4).find("(M)ain Menu"), std::string::npos);
    } else {
      EXPECT_EQ(run.screen().Row(top - 1), "");  // the last prompt, then one empty line
      EXPECT_NE(run.screen().Row(top - 2).find("(M)ain Menu"), std::string::npos);
    }
    EXPECT_EQ(run.screen().bells(), bells);
  };
  for (int p = 2; p <= kDalCount; ++p) step(p % 2 == 0 ? "n" : "N", p, nullptr);
  step("n", 1, ">>> end of search data <<<");
  step("P", kDalCount, ">>> start of search data <<<");
  step("p", kDalCount - 1, nullptr);

  // A: the City search prompt again, afresh; Enter on it: the option menu.
  run.Type("a");
  ASSERT_TRUE(run.WaitFor([](const VtermScreen& s) { return !s.Contains("(M)ain Menu"); }, 5));
  ASSERT_TRUE(run.WaitFor(prompt_shown, 5)) << run.bytes();
  ExpectScreen(run.screen(), prompt);
  run.Type("\r");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  ExpectScreen(run.screen(), option_menu);

  // 1: every site in City order; M: the main menu.
  run.Type("1");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  std::vector<std::string> all = BrowserHeadingRows(kExampleRecords, "City");
  for (const std::string& row :
       BrowserBlockRows({"TX", "Abilene Cross", "TXH01", "VN-TX-3453", " 3453",
                         "Silver Junction BBS", "(459) 555-0136", "Nell Wrenfield"},
                        1, kExampleRecords, minutes, "City")) {
    all.push_back(row);
  }
  ExpectScreen(run.screen(), all);
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ExpectScreen(run.screen(), menu);

  ConfirmAndLeave(run, bbs, caller, "Local Sysop", "\r", /*local=*/true);
}

// A WWIV-style DORINFO1.DEF (the sysop's whole name on line 2), the sysop log, a caller
// who leaves at once.
TEST_F(DoorTerminalTest, TheSysopLogOfAVisitAndAWholeSysopName) {
  dir_.WriteFile("DORINFO1.DEF",
           "Vesk Test BBS\r\nAda Quill\r\n\r\nCOM1\r\n38400\r\n0\r\nJane\r\nCaller\r\n"
           "Dallas\r\n1\r\n10\r\n48\r\n0\r\n");
  const std::string log = dir_.path() + "/vesklist.log";
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-d", dir_.path(), "--log", log}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  // One blank between the names; a caller on a BBS gets no line end after the reset.
  ConfirmAndLeave(run, "Vesk Test BBS", "Jane Caller", "Ada Quill", "\r");
  std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "node=1 caller=\"Jane Caller\" event=start drop=\"" + dir_.path() +
                          "/DORINFO1.DEF\" line=stdio bbs=\"Vesk Test BBS\" minutes=48");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("node=1 caller=\"Jane Caller\" event=end reason=orderly "
                                                    "status=0 seconds=[0-9]+ searches=0 listings=0")))
      << lines[1];
}

// Without --log the database-missing notice goes to standard error, unless standard
// error is the caller's line.
TEST_F(DoorTerminalTest, WithoutALogTheNoticeGoesToStandardErrorButNeverToTheCaller) {
  ScratchDir empty;  // no database
  const std::string errors = dir_.path() + "/stderr.txt";
  {
    DoorRun run;
    run.set_stderr_path(errors);
    ASSERT_TRUE(run.StartOnSocket(kVesklist, {"-H", "3"}, empty.path()));
    ASSERT_TRUE(run.WaitForText("does not exist", kToMenu)) << run.bytes();
    run.Type("x");
    EXPECT_EQ(run.WaitForExit(kToExit), 0);
    EXPECT_EQ(LogLines(errors),
              std::vector<std::string>{"node=0 caller=\"Local Caller\" event=no-database dir=\"" +
                                       empty.path() + "\""});
  }
  {
    DoorRun run;  // standard error is the pseudo-terminal, the caller's line
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"-N", "2"}, empty.path()));
    ASSERT_TRUE(run.WaitForText("does not exist", kToMenu)) << run.bytes();
    run.Type("x");
    EXPECT_EQ(run.WaitForExit(kToExit), 0);
    EXPECT_EQ(run.bytes().find("event="), std::string::npos) << run.bytes();
  }
}

TEST_F(DoorTerminalTest, CtrlCEndsALocalVisitAsAHangUp) {
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l"}, dir_.path()));
  ASSERT_TRUE(run.WaitForText("Compiled using Door Patch 3.8", kToMenu)) << run.bytes();
  run.Type("\x03");  // during the title's pause
  EXPECT_EQ(run.WaitForExit(5), 2);
  EXPECT_FALSE(run.screen().Contains("minutes remaining)"));
}

TEST_F(DoorTerminalTest, CommandLineAndDropFileErrors) {
  {
    DoorRun run;
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"--help"}, dir_.path()));
    EXPECT_EQ(run.WaitForExit(5), 0);
    EXPECT_NE(run.bytes().find("Usage: vesklist"), std::string::npos) << run.bytes();
  }
  {
    DoorRun run;
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"--version"}, dir_.path()));
    EXPECT_EQ(run.WaitForExit(5), 0);
    EXPECT_EQ(run.bytes(), "vesklist " VESK_VERSION "\r\n");
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"malformed", {}, "DOOR.SYS: 3 lines, at least 19 needed"},
      {"missing", {"-d", "/nonexistent/DOOR.SYS"}, "no such drop file"},
      {"bad option", {"-Q"}, "unknown option '-Q'"},
      // Refused at once: an open of a FIFO would wait for a writer that never comes.
      {"FIFO", {"-d", dir_.path() + "/DOOR32.SYS"}, "DOOR32.SYS: a FIFO, not a drop file"},
  };
  dir_.WriteFile("DOOR.SYS", "COM1:\n38400\n8\n");
  ASSERT_EQ(mkfifo((dir_.path() + "/DOOR32.SYS").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    ASSERT_TRUE(run.StartOnPty(kVesklist, c.args, dir_.path()));
    EXPECT_EQ(run.WaitForExit(5), 4);
    EXPECT_NE(run.bytes().find(c.message), std::string::npos) << run.bytes();
    EXPECT_EQ(run.bytes().find("Vesk List Door"), std::string::npos);  // no visit
  }
}

// The main menu with the entries a sysop switched on after K, and the prompt's range
// up to the last of them.
std::vector<std::string> MenuRowsWith(const std::string& bbs, int b1, int b2, const std::string& caller,
                                      int minutes, const std::vector<std::string>& items, char last) {
  std::string screen = test_support::MainMenuScreen(bbs, b1, b2, caller, minutes);
  std::string extra;
  for (const std::string& item : items) extra += Blanks(b2) + item + "\n";
  const std::string k_line = "(K) Return to " + bbs + "\n";
  screen.replace(screen.find(k_line), k_line.size(), k_line + extra);
  screen.replace(screen.find("(A to K)"), 8, std::string("(A to ") + last + ")");
  return test_support::ScreenRows(screen);
}

// A caller finds "KETTLEBY" in the sysops' names with --find, steps on, asks for
// another text and goes back to the menu with Enter alone.
TEST_F(DoorTerminalTest, FindTextAnywhere) {
  const std::string bbs = "Local BBS", caller = "Local Caller";
  const int minutes = 60;
  const std::vector<std::string> menu =
      MenuRowsWith(bbs, 31, 26, caller, minutes, {"(L) Find Text Anywhere"}, 'L');
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--find"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  ExpectScreen(run.screen(), menu);

  // L: the prompt, its frame of 30 at 39 - 30/2 = 24, the cursor under the first hyphen.
  auto prompt_shown = [](const VtermScreen& s) {
    return s.Contains("---)") && s.cursor_row() == 14 && s.cursor_col() == 25;
  };
  run.Type("l");
  ASSERT_TRUE(run.WaitFor(prompt_shown, 5)) << run.bytes();
  const std::vector<std::string> prompt = {
      "",
      Centred("( The Vesk List - Find Text Anywhere )"),
      "",
      Blanks(25) + "Total Records in database: " + std::to_string(kExampleRecords),
      "",
      Centred("Any part of any field will do!"),
      "",
      Blanks(18) + "See The Vesk List Door Help for more details!",
      "",
      Centred("Type in the text to find, leave blank to exit, and Press (ENTER)"),
      "",
      Centred("Example: dragon finds Red Dragon BBS and Dragon's Lair alike"),
      "",
      Blanks(24) + "(" + std::string(30, '-') + ")",
  };
  ExpectScreen(run.screen(), prompt);

  run.Type("KETTLEBY");
  ASSERT_TRUE(run.WaitFor([](const VtermScreen& s) { return s.Row(14) == Blanks(25) + "KETTLEBY"; }, 5))
      << run.bytes();
  run.Type("\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  // Seven sysops of that name in the sample report, in BBS Name order (equal names in
  // the order the index sort left them).
  const BrowserSite first = {"TX", "Millbrook", "TXH04", "VN-TX-9001", " 9001", "Cellar Door BBS", "(254) 555-0101",
                      "Wren Kettleby"};
  const BrowserSite second = {"TX", "MILLBROOK", "TXH04", "VN-TX-9002", " 9002", "CELLAR DOOR BBS", "(254) 555-0102",
                       "Finn Kettleby"};
  std::vector<std::string> rows = {"", std::string(29, '='), "    Records Selected: 7", "    Sorted by: BBS Name",
                                   "    Searched for: KETTLEBY", std::string(29, '='), ""};
  for (const std::string& row : BrowserBlockRows(first, 1, 7, minutes, "Text")) rows.push_back(row);
  ExpectScreen(run.screen(), rows);
  // The text as the caller typed it, in the data colour of the browser's values.
  EXPECT_EQ(run.screen().ColourAt(4, 18), 5);

  run.Type("n");
  const std::vector<std::string> block = BrowserBlockRows(second, 2, 7, minutes, "Text");
  ASSERT_TRUE(run.WaitFor(
      [&](const VtermScreen& s) {
        return s.cursor_row() >= 7 && s.Row(s.cursor_row() - 2) == block[5] && s.Row(s.cursor_row()) == block[7];
      },
      5))
      << run.bytes();
  ExpectRows(run.screen(), block, run.screen().cursor_row() - 7);

  // A: the prompt again; Enter alone: the main menu.
  run.Type("a");
  ASSERT_TRUE(run.WaitFor([](const VtermScreen& s) { return !s.Contains("(M)ain Menu"); }, 5));
  ASSERT_TRUE(run.WaitFor(prompt_shown, 5)) << run.bytes();
  ExpectScreen(run.screen(), prompt);
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ExpectScreen(run.screen(), menu);

  ConfirmAndLeave(run, bbs, caller, "Local Sysop", "\r", /*local=*/true);
}

// A database with the sites' telnet addresses, as a build from nodelists leaves one: the
// record browser's telnet line under the phone's, for a site with an address and one
// without, and Find finding a site by its address.
TEST_F(DoorTerminalTest, BrowsingADatabaseWithTelnetAddresses) {
  const std::string records = dir_.ReadFile("VESKLIST.DAT");
  std::vector<std::string> addresses(records.size() / 132);
  const std::size_t midnight = records.find("VN-TX-3660");  // kDalSites[0], the first "dal" found
  ASSERT_NE(midnight, std::string::npos);
  addresses[midnight / 132] = "bbs.example.org:2323";
  dir_.WriteFile("VESKLIST.TEL", TestDatabase::AddressFileFor(records, addresses));

  const std::string bbs = "Local BBS", caller = "Local Caller";
  const int minutes = 60;
  const std::vector<std::string> menu =
      MenuRowsWith(bbs, 31, 26, caller, minutes, {"(L) Find Text Anywhere"}, 'L');
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--find"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();

  run.Type("b");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  run.Type("2");
  ASSERT_TRUE(run.WaitForText("---)", 5)) << run.bytes();
  run.Type("dal\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  const std::vector<std::string> first =
      BrowserBlockRows(kDalSites[0], 1, kDalCount, minutes, "City", "bbs.example.org:2323");
  std::vector<std::string> rows = BrowserHeadingRows(kDalCount, "City");
  rows.insert(rows.end(), first.begin(), first.end());
  ExpectScreen(run.screen(), rows);
  EXPECT_EQ(run.screen().cursor_row(), 14);
  // The label in the headings' colour, the address in the phone's.
  EXPECT_EQ(run.screen().ColourAt(12, 0), run.screen().ColourAt(10, 0));
  EXPECT_EQ(run.screen().ColourAt(12, 8), run.screen().ColourAt(11, 0));

  // N: a site without an address says so, in the block's place for it.
  run.Type("n");
  const std::vector<std::string> second = BrowserBlockRows(kDalSites[1], 2, kDalCount, minutes, "City", "none");
  ASSERT_TRUE(run.WaitFor([&](const VtermScreen& s) {
    return s.cursor_row() >= 8 && s.Row(s.cursor_row() - 2) == second[6] && s.Row(s.cursor_row()) == second[8];
  }, 5)) << run.bytes();
  ExpectRows(run.screen(), second, run.screen().cursor_row() - 8);

  // Find: the address is searched too.
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ExpectScreen(run.screen(), menu);
  run.Type("l");
  ASSERT_TRUE(run.WaitForText("---)", 5)) << run.bytes();
  run.Type("example.ORG\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  rows = {"", std::string(29, '='), "    Records Selected: 1", "    Sorted by: BBS Name",
          "    Searched for: example.ORG", std::string(29, '='), ""};
  for (const std::string& row : BrowserBlockRows(kDalSites[0], 1, 1, minutes, "Text", "bbs.example.org:2323")) {
    rows.push_back(row);
  }
  ExpectScreen(run.screen(), rows);
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ConfirmAndLeave(run, bbs, caller, "Local Sysop", "\r", /*local=*/true);
}

TEST_F(DoorTerminalTest, TheTelnetLineSaysWhatTheLastProbeFound) {
  const std::string records = dir_.ReadFile("VESKLIST.DAT");
  std::vector<std::string> addresses(records.size() / 132);
  const std::size_t midnight = records.find("VN-TX-3660");  // kDalSites[0]
  ASSERT_NE(midnight, std::string::npos);
  addresses[midnight / 132] = "bbs.example.org:2323";
  dir_.WriteFile("VESKLIST.TEL", TestDatabase::AddressFileFor(records, addresses));
  // Noon UTC, the same day in the tester's zone.
  dir_.WriteFile("VESKLIST.PRB",
                 "VESKLIST.PRB 1\r\n1\r\n"
                 "VN-TX-3660 2323 bbs.example.org answered 1798977600 1798977600 0 - Midnight \x1b[2J BBS\r\n");
  const int minutes = 60;
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  run.Type("b");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  run.Type("2");
  ASSERT_TRUE(run.WaitForText("---)", 5)) << run.bytes();
  run.Type("dal\r");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  // A results file the reader refuses (an escape in its banner) is none: the line as
  // without results, and the sysop log would say why.
  std::vector<std::string> rows = BrowserHeadingRows(kDalCount, "City");
  for (const std::string& row : BrowserBlockRows(kDalSites[0], 1, kDalCount, minutes, "City", "bbs.example.org:2323")) {
    rows.push_back(row);
  }
  ExpectScreen(run.screen(), rows);
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();

  // A sound file, replaced while the door runs, as vlprobe installs it: read at the next listing.
  dir_.WriteFile("VESKLIST.PRB.new",
                 "VESKLIST.PRB 1\r\n1\r\n"
                 "VN-TX-3660 2323 bbs.example.org answered 1798977600 1798977600 0 - Midnight BBS\r\n");
  ASSERT_EQ(rename(dir_.PathOf("VESKLIST.PRB.new").c_str(), dir_.PathOf("VESKLIST.PRB").c_str()), 0);
  run.Type("b");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  run.Type("2");
  ASSERT_TRUE(run.WaitForText("---)", 5)) << run.bytes();
  run.Type("dal\r");
  // The block and its prompt, drawn whole: the words come a line before the prompt.
  ASSERT_TRUE(run.WaitFor(
      [](const VtermScreen& s) { return s.Contains("answered 3 Jan 2027") && s.Contains("(M)ain Menu"); }, 10))
      << run.bytes();
  rows = BrowserHeadingRows(kDalCount, "City");
  for (const std::string& row : BrowserBlockRows(kDalSites[0], 1, kDalCount, minutes, "City",
                                                 "bbs.example.org:2323  answered 3 Jan 2027")) {
    rows.push_back(row);
  }
  ExpectScreen(run.screen(), rows);
  // The words in their own colour, after the address in the phone's.
  EXPECT_EQ(run.screen().ColourAt(12, 8), run.screen().ColourAt(11, 0));
  EXPECT_NE(run.screen().ColourAt(12, 30), run.screen().ColourAt(12, 8));
  // The next site has no address, so no results either.
  run.Type("n");
  const std::vector<std::string> second = BrowserBlockRows(kDalSites[1], 2, kDalCount, minutes, "City", "none");
  ASSERT_TRUE(run.WaitFor([&](const VtermScreen& s) {
    return s.cursor_row() >= 8 && s.Row(s.cursor_row() - 2) == second[6] && s.Row(s.cursor_row()) == second[8];
  }, 5)) << run.bytes();
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ConfirmAndLeave(run, "Local BBS", "Local Caller", "Local Sysop", "\r", /*local=*/true);
}

// The sample report and the one after an update: site 910 gone, 1263 with another BBS
// name and phone number, 1700 new. Every other line is the same.
std::string UpdatedReport(std::string report) {
  auto replace = [&](std::string_view from, std::string_view to) {
    const std::size_t at = report.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) report.replace(at, from.size(), to);
  };
  const std::size_t line_910 = report.find("CA     Oakhollow        CAH02      VN-CA-0910");
  const std::size_t end_910 = report.find('\n', line_910);
  EXPECT_NE(line_910, std::string::npos);
  report.erase(line_910, end_910 + 1 - line_910);
  replace("1263  Iron Station BBS                (274) 555-0145", "1263  Iron Harbor BBS                 (274) 555-0999");
  const std::size_t line_1614 = report.find("CO     Marrowfield      COH02      VN-CO-1614");
  const std::size_t end_1614 = report.find('\n', line_1614);
  std::string added = report.substr(line_1614, end_1614 + 1 - line_1614);
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"VN-CO-1614     1614", "VN-CO-1700     1700"},
                          {"Hidden Attic BBS", "Fresh Start BBS "},
                          {"Lark Kettleby", "Nova Kettleby"}}) {
    added.replace(added.find(from), from.size(), to);
  }
  report.insert(end_1614 + 1, added);
  return report;
}

// What's new on the real door after two builds by the real vlcreate: the counts, the
// marks, the old values below the new ones, the removed site as it was, and the notice
// once the change list is gone.
TEST_F(DoorTerminalTest, WhatsNewAfterAnUpdate) {
  // The fixture built the sample report's database; now the update's.
  dir_.WriteFile("LOCATE.RPT", UpdatedReport(dir_.ReadFile("LOCATE.RPT")));
  ASSERT_EQ(RunQuietly(kVlcreate, {}, dir_.path()), 0);

  // The change list vlcreate wrote with the build: only its time is not known here.
  sitedb::ChangeList list;
  std::string error;
  ASSERT_EQ(sitedb::LoadChangeList(dir_.path() + "/VESKLIST.CHG", &list, &error), sitedb::ChangeListLoad::kLoaded)
      << error;
  char updated[40];
  std::snprintf(updated, sizeof updated, "    Updated: %04d-%02d-%02d %02d:%02d", list.built.year, list.built.month,
                list.built.day, list.built.hour, list.built.minute);

  const std::string bbs = "Local BBS", caller = "Local Caller";
  const int minutes = 60;
  const std::vector<std::string> menu = MenuRowsWith(bbs, 31, 26, caller, minutes, {"(L) What's New"}, 'L');
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--whats-new"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  ExpectScreen(run.screen(), menu);

  // No (A)nother: there is nowhere else to go from here.
  const std::string prompt = std::to_string(minutes) + " min. (N)ext, (P)revious, (R)estart, (M)ain Menu";
  // A site's rows from its mark to its prompt: the block's own rows, and the notes.
  auto rows_of = [&](const std::string& mark, const BrowserSite& site, int p, const std::vector<std::string>& notes) {
    std::vector<std::string> block = BrowserBlockRows(site, p, 3, minutes, "");
    std::vector<std::string> rows = {mark};
    rows.insert(rows.end(), block.begin(), block.begin() + 6);
    rows.insert(rows.end(), notes.begin(), notes.end());
    rows.push_back("");
    rows.push_back(prompt);
    return rows;
  };
  const BrowserSite fresh = {"CO", "Marrowfield", "COH02", "VN-CO-1700", " 1700", "Fresh Start BBS", "(274) 555-0198",
                      "Nova Kettleby"};
  const BrowserSite harbor = {"CO", "Aspenridge", "COH01", "VN-CO-1263", " 1263", "Iron Harbor BBS", "(274) 555-0999",
                       "Mabry Kettleby"};
  const BrowserSite velvet = {"CA", "Oakhollow", "CAH02", "VN-CA-0910", "  910", "Velvet Archive BBS", "(237) 555-0151",
                       "Tova Hartsell"};

  run.Type("l");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  std::vector<std::string> first = {"",
                                    std::string(29, '='),
                                    "    Records Selected: 3",
                                    updated,
                                    "    New: 1   Changed: 1   Removed: 1",
                                    std::string(29, '='),
                                    ""};
  for (const std::string& row : rows_of("[ New site, 1 of 1 ]", fresh, 1, {})) first.push_back(row);
  ExpectScreen(run.screen(), first);
  EXPECT_EQ(run.screen().ColourAt(7, 2), 2);  // the new site's mark in green (ANSI colour 2)

  // N: the changed site, the fields that changed with what they were, below the block.
  run.Type("n");
  const std::vector<std::string> changed_rows =
      rows_of("[ Changed site, 1 of 1 ]", harbor, 2,
              {"Before the update:", "  BBS Name       Iron Station BBS", "  Phone Number   (274) 555-0145"});
  ASSERT_TRUE(run.WaitFor([&](const VtermScreen& s) { return s.Contains("Before the update:") &&
                                                             s.Row(s.cursor_row()) == changed_rows.back(); },
                          5))
      << run.bytes();
  const int changed_top = run.screen().cursor_row() - static_cast<int>(changed_rows.size()) + 1;
  ExpectRows(run.screen(), changed_rows, changed_top);
  EXPECT_EQ(run.screen().ColourAt(changed_top, 2), 5);  // magenta
  EXPECT_EQ(run.screen().ColourAt(changed_top + 8, 17), 5);  // an old value, in the values' colour

  // N: the removed site as it was; A offers nothing here.
  run.Type("an");
  const std::vector<std::string> removed_rows = rows_of("[ Removed site, 1 of 1, as it was ]", velvet, 3, {});
  ASSERT_TRUE(run.WaitFor([&](const VtermScreen& s) { return s.Contains("[ Removed site") &&
                                                             s.Row(s.cursor_row()) == removed_rows.back(); },
                          5))
      << run.bytes();
  const int removed_top = run.screen().cursor_row() - static_cast<int>(removed_rows.size()) + 1;
  ExpectRows(run.screen(), removed_rows, removed_top);
  EXPECT_EQ(run.screen().ColourAt(removed_top, 2), 1);  // red

  // M: the menu; without a change list, the notice.
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ExpectScreen(run.screen(), menu);
  dir_.Remove("VESKLIST.CHG");
  run.Type("L");
  ASSERT_TRUE(run.WaitForText("It comes with the next update of the directory", 5)) << run.bytes();
  ExpectScreen(run.screen(), {"", Centred("( The Vesk List - What's New )"), "",
                              Blanks(25) + "Total Records in database: " + std::to_string(kExampleRecords), "",
                              Centred("There is no list of what changed in the last update"), "",
                              Centred("It comes with the next update of the directory"), ""});
  run.Type("x");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();

  ConfirmAndLeave(run, bbs, caller, "Local Sysop", "\r", /*local=*/true);
}

// A database built from the example network's nodelist and, a week on, from its diff, by
// the real vlcreate over the report's database: What's New follows the sites by their
// address, and the browser shows each site's telnet address from the list's flags.
TEST_F(DoorTerminalTest, WhatsNewAndTelnetLinesAfterAListBuildAndItsDiff) {
  for (const char* args : {"--nodelist NODELIST.198", "--nodediff NODEDIFF.205"}) {
    SCOPED_TRACE(args);
    const std::string command = "cd '" + kExamples + "' && '" + kVlcreate + "' -C '" + dir_.path() + "' " + args +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--whats-new"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  run.Type("l");
  ASSERT_TRUE(run.WaitForText("(M)ain Menu", 10)) << run.bytes();
  // A board back from Down, two new ones and one gone; the board that moved to another
  // host has the same record, and is changed for its address.
  EXPECT_TRUE(run.screen().Contains("    New: 3   Changed: 1   Removed: 1")) << run.bytes();
  EXPECT_TRUE(run.screen().Contains("[ New site, 1 of 3 ]"));
  EXPECT_TRUE(run.screen().Contains("Back From Fishing"));
  EXPECT_TRUE(run.screen().Contains("1337:100/22"));
  EXPECT_TRUE(run.screen().Contains("Telnet: fishing.example:23")) << run.bytes();
  run.Type("nn");
  ASSERT_TRUE(run.WaitForText("Coral Coast", 5)) << run.bytes();
  run.Type("n");
  ASSERT_TRUE(run.WaitForText("  Telnet         192.0.2.17:23", 5)) << run.bytes();
  EXPECT_TRUE(run.screen().Contains("[ Changed site, 1 of 1 ]"));
  EXPECT_TRUE(run.screen().Contains("Mont Royal Data"));
  EXPECT_TRUE(run.screen().Contains("Telnet: mrdata.example:2323"));
  EXPECT_TRUE(run.screen().Contains("Before the update:"));
  run.Type("n");
  // The block's mark comes ahead of its fields, which may still be on their way.
  ASSERT_TRUE(run.WaitForText("[ Removed site, 1 of 1, as it was ]", 5)) << run.bytes();
  ASSERT_TRUE(run.WaitForText("Arnprior Exchange", 5)) << run.bytes();
  run.Type("m");
  ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
  ConfirmAndLeave(run, "Local BBS", "Local Caller", "Local Sysop", "\r", /*local=*/true);
}

}  // namespace
}  // namespace test_support
