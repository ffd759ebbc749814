// The real vesklist as a caller sees it: on a pseudo-terminal and on a telnet socket,
// rendered on an emulated 80 x 25 terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/golden_screens.h"
#include "testing/log_lines.h"
#include "testing/scratch_dir.h"
#include "testing/door_terminal.h"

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

}  // namespace
}  // namespace test_support
