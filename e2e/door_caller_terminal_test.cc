// The real vesklist on a pseudo-terminal as callers with different terminals see it: a
// site report whose fields hold control bytes, shown in both character sets; a caller
// without ANSI; the character-set question against terminals that answer in UTF-8, in
// CP437, or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/door_terminal.h"

namespace test_support {
namespace {

const std::string kVesklist = VESKLIST_PATH;
const std::string kVlcreate = VLCREATE_PATH;

constexpr double kToMenu = 15;  // the door pauses 4 seconds before its menu
constexpr double kToExit = 15;

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// One site as the report gives it and as VESKLIST.DAT stores it.
struct Site {
  std::string state, city, hub, node, number, bbs, phone, sysop;  // the report's fields
  std::string sysop_last;                                         // what the builder derives

  // The report line: the fields at their columns, the sysop's name right-aligned to
  // column 131 as the network's report writes it.
  std::string ReportLine() const {
    std::string line(131, ' ');
    auto put = [&](size_t column, const std::string& text) { line.replace(column - 1, text.size(), text); };
    put(1, state);
    put(8, city);
    put(25, hub);
    put(36, node);
    put(50, number);
    put(57, bbs);
    put(89, phone);
    put(132 - sysop.size(), sysop);
    return line + "\r\n";
  }
  // The 132 bytes of its record.
  std::string Record() const {
    return Padded(state, 5) + Padded(city, 15) + Padded(hub, 8) + Padded(node, 12) +
           Padded(number, 5) + Padded(bbs, 30) + Padded(phone, 14) + Padded(sysop, 28) +
           Padded(sysop_last, 15);
  }
};

// Every control byte a report line can hold (all but CR, which ends the line, and 0x1A,
// which ends the text) in the first site; escape sequences and bells in the second; the
// third plain, to show that nothing before it moved its columns.
const Site kSites[] = {
    {"T\x01\x02\x03\x04", "C\x05\x06\x07\x08\t\n\x0b\x0c\x0e\x0f\x10\x11\x12\x13",
     "H\x14\x15\x16\x17\x18\x19\x1b", std::string("N\x1c\x1d\x1e\x1f\x7f\0", 7), "    1",
     "Evil\x1b[2J\x1b[31m\a\a BBS", "555\x1b[6n", "Ann Mal\a\x1b[5mWare", "Mal\a\x1b[5mWare"},
    {"TX", "Dallas", "HUB100", "NODE-7", "    2", "\x1b[1;1H\x1b[K Overwrite", "(214) 555-0101",
     "Bo\x1b[6nb Stone", "Stone"},
    {"WA", "Seattle", "HUB206", "SEA-1", "    3", "Rainy Day Board", "(206) 555-0102", "Cy Stone",
     "Stone"},
};

// The pictures a UTF-8 terminal shows for the control bytes 0x00..0x1F (0x00 a blank).
const char* const kPictures[32] = {
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

// A field as the caller's terminal shows it: every control byte one cell, its picture in
// UTF-8; in CP437 the cell a lone 0xFA (the middle dot) makes on the same terminal.
std::string Shown(const std::string& field, bool utf8) {
  static const std::string dot = [] {
    VtermScreen reference;
    reference.Feed("\xFA");
    return reference.Row(0);
  }();
  std::string shown;
  for (unsigned char c : field) {
    if (c == 0) {
      shown += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      shown += utf8 ? (c == 0x7F ? "\u2302" : kPictures[c]) : dot;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string ShownPadded(const std::string& field, size_t width, bool utf8) {
  return Shown(Padded(field, width), utf8);
}

// The site block's data row and name row, in the columns of their headings.
std::string DataRow(const Site& s, bool utf8) {
  return ShownPadded(s.state, 5, utf8) + "  " + ShownPadded(s.city, 15, utf8) + "  " +
         ShownPadded(s.hub, 8, utf8) + "  " + ShownPadded(s.node, 12, utf8) + "  " + s.number;
}
std::string NameRow(const Site& s, bool utf8) {
  std::string row = ShownPadded(s.bbs, 30, utf8) + "    " + ShownPadded(s.sysop, 28, utf8);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

bool MenuShown(const VtermScreen& s) { return s.Contains("minutes remaining)"); }

class DoorCallerTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string report = "HOSTILE TEST REPORT\r\n"
                         "State  City             Hub ID     Node ID        Site  BBS Name\r\n" +
                         std::string(131, '-') + "\r\n";
    for (const Site& site : kSites) report += site.ReportLine();
    dir_.WriteFile("LOCATE.RPT", report);
    ASSERT_EQ(RunQuietly(kVlcreate, {}, dir_.path()), 0);
  }

  // Lists every site in Site Number order (E, 1) and checks each block's two rows of
  // site data, stepping on with N; then leaves (M, K, Y) with status 0.
  void BrowseAndLeave(DoorRun& run, bool utf8, bool press_e = true) {
    if (press_e) run.Type("e");
    ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", kToMenu)) << run.bytes();
    run.Type("1");
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("site " + std::to_string(i + 1));
      if (i > 0) run.Type("n");
      const std::string selection = std::to_string(i + 1) + " of 3";
      // The block's prompt is on the cursor's row, its data six rows and its names four
      // rows above it.
      ASSERT_TRUE(run.WaitFor(
          [&](const VtermScreen& s) {
            return s.cursor_row() >= 7 && s.Row(s.cursor_row()).find("(M)ain Menu") != std::string::npos &&
                   s.Row(s.cursor_row() - 2).find(selection) != std::string::npos;
          },
          10))
          << run.bytes();
      const int prompt = run.screen().cursor_row();
      EXPECT_EQ(run.screen().Row(prompt - 7), "State  City             Hub ID    Node ID       Site #");
      EXPECT_EQ(run.screen().Row(prompt - 6), DataRow(kSites[i], utf8));
      EXPECT_EQ(run.screen().Row(prompt - 5), "BBS Name" + std::string(26, ' ') + "Sysop Name");
      EXPECT_EQ(run.screen().Row(prompt - 4), NameRow(kSites[i], utf8));
      EXPECT_EQ(run.screen().Row(prompt - 2), ShownPadded(kSites[i].phone, 14, utf8) + std::string(20, ' ') + selection);
      EXPECT_EQ(run.screen().cursor_col(), static_cast<int>(run.screen().Row(prompt).size()) + 1);
    }
    run.Type("m");
    ASSERT_TRUE(run.WaitFor(MenuShown, 5)) << run.bytes();
    run.Type("ky");
    EXPECT_EQ(run.WaitForExit(kToExit), 0);
    EXPECT_EQ(run.screen().bells(), 0);
  }

  // The site report shown in one character set, the database unchanged by the visit.
  void ShowHostileReport(bool utf8) {
    // The builder stores the report's bytes as they are.
    std::string records;
    for (const Site& site : kSites) records += site.Record();
    EXPECT_EQ(dir_.ReadFile("VESKLIST.DAT"), records);
    DoorRun run;
    run.set_terminal(utf8, false);
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--charset", utf8 ? "utf8" : "cp437"}, dir_.path()));
    ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
    BrowseAndLeave(run, utf8);
    EXPECT_EQ(dir_.ReadFile("VESKLIST.DAT"), records);
  }

  // --charset auto on a terminal of the given set that answers or not; the set the door
  // should take.
  void AskCharset(bool utf8_terminal, bool answers, bool utf8_chosen) {
    DoorRun run;
    run.set_terminal(utf8_terminal, answers);
    ASSERT_TRUE(run.StartOnPty(kVesklist, {"-l", "--charset", "auto"}, dir_.path()));
    // A key typed at once is kept, whether it comes before, during or after the question
    // (before the door's raw mode the pseudo-terminal echoes it).
    run.Type("e");
    ASSERT_TRUE(run.WaitForText("The Vesk List Door", kToMenu)) << run.bytes();
    // The question, then its erase, before anything else of the door; nothing of it is
    // left on the screen.
    const std::string asked = "\r\xE2\xB1\xA5\x1b[6n\r   \r";
    EXPECT_EQ(run.bytes().find(asked), run.bytes().find('\r')) << run.bytes();
    EXPECT_EQ(run.screen().Row(0), "");
    BrowseAndLeave(run, utf8_chosen, false);
    EXPECT_NE(run.bytes().find(utf8_chosen ? "T\u263A\u263B" : "T\xFA\xFA"), std::string::npos);
  }

  ScratchDir dir_;
};

// Each visit takes some ten seconds of the door's own pauses: one visit per test.

TEST_F(DoorCallerTerminalTest, ControlBytesInTheReportKeepTheirColumnsInCp437) { ShowHostileReport(false); }

TEST_F(DoorCallerTerminalTest, ControlBytesInTheReportKeepTheirColumnsInUtf8) { ShowHostileReport(true); }

TEST_F(DoorCallerTerminalTest, TheRealDoorSendsACallerWithoutAnsiNoEscapeByte) {
  // DORINFO1.DEF line 10: graphics 0. The question is not asked of such a caller either.
  dir_.WriteFile("DORINFO1.DEF",
           "Plain BBS\r\nSam\r\nSysop\r\nCOM0\r\n0\r\n0\r\nJane\r\nCaller\r\nDallas\r\n0\r\n"
           "10\r\n45\r\n0\r\n");
  DoorRun run;
  ASSERT_TRUE(run.StartOnPty(kVesklist, {"-d", dir_.path(), "--charset", "auto"}, dir_.path()));
  ASSERT_TRUE(run.WaitFor(MenuShown, kToMenu)) << run.bytes();
  run.Type("j");  // colour on: still nothing but text for this caller
  run.Type("e");
  ASSERT_TRUE(run.WaitForText("Press Choice (1 to 4)", 5)) << run.bytes();
  run.Type("1");
  ASSERT_TRUE(run.WaitForText("1 of 3", 5)) << run.bytes();
  run.Type("nnn");  // through the sites and the wrap with its bell
  ASSERT_TRUE(run.WaitForText(">>> end of search data <<<", 5)) << run.bytes();
  run.Type("mky");
  EXPECT_EQ(run.WaitForExit(kToExit), 0);
  EXPECT_EQ(run.bytes().find('\x1b'), std::string::npos) << run.bytes();
  EXPECT_NE(run.bytes().find("\r\n\f"), std::string::npos);
  const std::string end = "Returning to Plain BBS";
  EXPECT_EQ(run.bytes().substr(run.bytes().size() - end.size()), end);
}

TEST_F(DoorCallerTerminalTest, TheCharsetQuestionFindsAUtf8Terminal) { AskCharset(true, true, true); }

TEST_F(DoorCallerTerminalTest, TheCharsetQuestionFindsACp437Terminal) { AskCharset(false, true, false); }

TEST_F(DoorCallerTerminalTest, TheCharsetQuestionFallsBackToCp437WithoutAnAnswer) {
  AskCharset(false, false, false);
}

}  // namespace
}  // namespace test_support
