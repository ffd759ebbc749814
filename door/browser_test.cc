// The record browser: the screen it draws, its columns, and its keys.
#include "door/browser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "door/selection.h"
#include "testing/golden_screens.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using doorkit::Output;
using test_support::SampleSites;
using test_support::TestDatabase;

// Runs Browse against a sample database with a fixed script of keys and checks what the console
// recorded. A test fills the selection with Select, passes its keys to BrowseWith, and then reads
// the transcript back as screen text, as described operations, or through PositionsShown and
// PendingLines. One scripted visit and its console serve a whole test, so a test that browses
// several times clears the transcript in between. A script has to end in a key that leaves the
// browser, A or M; without one the wait for a key ends in IdleTimeout, which the last test relies
// on.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sv.OpenConsole();
    db.Write(SampleSites());
    // Option 2 is the ordering displayed as "City", which the expected heading "Sorted by: City"
    // and the prompt "(A)nother City" depend on. Tests that build a visit of their own and compare
    // whole screens have to set it again.
    sv.visit.option = 2;
  }
  /// A selection of `count` entries cycling through the sample's eight records.
  void Select(int count) {
    // Entries are used from 1, as Browse counts positions; entry 0 is left alone. The cycle maps
    // position 8 to record 8, position 9 back to record 1 and position 12 to record 4.
    for (int i = 1; i <= count; ++i) sv.visit.selection.entries[i] = (i - 1) % 8 + 1;
    sv.visit.selection.count = count;
  }
  BrowseOutcome BrowseWith(std::string_view keys) {
    // The whole script is queued first, because Browse does not return between blocks.
    sv.con.AddKeys(1, keys);
    return Browse(sv.visit);
  }
  /// The position numbers of the site blocks written, in order.
  std::vector<int> PositionsShown() const {
    std::vector<Output> out = sv.Outputs();
    std::vector<int> shown;
    // WriteSiteBlock writes the position as one output and " of" in colour 2 as the next, so the
    // number is the output just before each match. Starting at 1 keeps out[i - 1] inside the list.
    // The colour is compared too, so that the text alone does not decide.
    for (std::size_t i = 1; i < out.size(); ++i) {
      if (out[i].text == " of" && out[i].colour == 2) shown.push_back(std::stoi(out[i - 1].text));
    }
    return shown;
  }
  /// The texts of the pending lines written ahead of each site block, in order: the
  /// paragraph just before the block, or the wrap message highlighted ahead of its
  /// empty paragraph.
  std::vector<std::string> PendingLines() const {
    std::vector<Output> out = sv.Outputs();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
      // A block is recognised by its column headings, so out[i] is the paragraph that WritePending
      // ended just before it: the separator, or an empty text after a plain step. A wrap message
      // is written as a highlighted output followed by an empty paragraph, so there the text sits
      // one output further back. The ">>> " test is needed because the prompt's ", (M)ain Menu "
      // is highlighted as well and also stands before an empty paragraph after a plain N or P.
      if (out[i + 1].text.rfind("State  City", 0) != 0) continue;
      if (out[i].text.empty() && i > 0 && out[i - 1].kind == Output::Kind::kHighlighted &&
          out[i - 1].text.rfind(">>> ", 0) == 0) {
        lines.push_back(out[i - 1].text);
      } else {
        lines.push_back(out[i].text);
      }
    }
    return lines;
  }

  // Declared ahead of db, whose initializer takes the path of this visit's directory; members are
  // built in the order of their declaration.
  test_support::ScriptedVisit sv;
  TestDatabase db{sv.dir.path()};
};

// Pins the complete first screen as text, then its opening operations with their colours, which
// the text alone cannot show.
TEST_F(BrowserTest, FirstScreenLineByLine) {
  Select(57);
  ASSERT_EQ(BrowseWith("a"), BrowseOutcome::kAnother);
  const std::string expected =
      "\n"
      "=============================\n"
      "    Records Selected: 57\n"
      "    Sorted by: City\n"
      "=============================\n"
      "\n"
      "State  City             Hub ID    Node ID       Site #\n"
      "TX     Dallas           HUB100    NODE-7          500\n"
      "BBS Name                          Sysop Name\n"
      "The Big D BBS                     Ann Arbor                   \n"
      "Phone Number                      Selection #\n"
      "(214) 555-0101                    1 of 57\n"
      "\n"
      "45 min. (N)ext, (P)revious, (R)estart, (A)nother City, (M)ain Menu ";
  EXPECT_EQ(sv.con.Screen(), expected);
  // The heading and the separator ahead of the first block, operation by operation.
  std::vector<std::string> described = sv.Described();
  ASSERT_GE(described.size(), 9u);
  // The two separators look alike on the screen but are written differently. The first is an
  // ordinary line of the heading; the second is the pending line of the first block and carries
  // two line ends, which makes the empty row above the column headings.
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + 9),
            (std::vector<std::string>{
                "clear",
                "line c0 ||",
                "line c7 |=============================|",
                "text c2 |    Records Selected:|",
                "line c6 | 57|",
                "text c2 |    Sorted by: |",
                "line c5 |City|",
                "para/2 c7 |=============================|",
                "line c1 |State  City             Hub ID    Node ID       Site #|",
            }));
}

TEST_F(BrowserTest, ColumnsAndColours) {
  Select(57);
  // Eleven N keys lead from position 1 to 12. A two-digit position is used so that the start of
  // the number, not its end, is shown to stand under "Selection #".
  ASSERT_EQ(BrowseWith("nnnnnnnnnnnm"), BrowseOutcome::kMainMenu);  // to position 12
  std::string screen = sv.con.Screen();
  std::size_t at = screen.rfind("12 of 57");
  ASSERT_NE(at, std::string::npos);
  std::size_t line_start = screen.rfind('\n', at) + 1;
  // The phone field takes 14 cells and 20 blanks follow it, so the number starts in column 14 + 20
  // + 1 = 35.
  EXPECT_EQ(at - line_start + 1, 35u);  // under "Selection #"

  // Position 12 is record 4 (Denver): its data line, columns counted from 1.
  std::size_t data = screen.rfind("co     Denver");
  ASSERT_NE(data, std::string::npos);
  std::string line = screen.substr(data, screen.find('\n', data) - data);
  // The starts follow from the padded field widths plus two blanks: 5 + 2 puts the city at 8, 15 +
  // 2 the hub at 25, 8 + 2 the node at 35 and 12 + 2 the site number at 49. The site number is 5
  // wide and right-aligned, so the search includes its two leading blanks and the line ends at 53.
  EXPECT_EQ(line.find("Denver") + 1, 8u);
  EXPECT_EQ(line.find("HUB300") + 1, 25u);
  EXPECT_EQ(line.find("DEN-2") + 1, 35u);
  EXPECT_EQ(line.find("  500") + 1, 49u);
  EXPECT_EQ(line.size(), 53u);

  // Colours of the pieces of one block, in the order written.
  std::vector<Output> out = sv.Outputs();
  long first = sv.IndexOfOutput("State  City             Hub ID    Node ID       Site #");
  ASSERT_GE(first, 0);
  // One expected output of a block. line_ends is 0 for a piece that leaves the cursor on its row
  // and 1 for a piece that finishes the row.
  struct Piece {
    std::string text;
    int colour;
    int line_ends;
  };
  const Piece pieces[] = {
      {"State  City             Hub ID    Node ID       Site #", 1, 1},
      {"TX     ", 2, 0},
      {"Dallas           ", 5, 0},
      {"HUB100    ", 3, 0},
      {"NODE-7        ", 7, 0},
      {"  500", 2, 1},
      {"BBS Name                          Sysop Name", 1, 1},
      {"The Big D BBS                     ", 7, 0},
      {"Ann Arbor                   ", 5, 1},
      {"Phone Number                      Selection #", 1, 1},
      {"(214) 555-0101                    ", 5, 0},
      {"1", 6, 0},
      {" of", 2, 0},
      {" 57", 6, 1},
      {"", 0, 1},
      {"45", 1, 0},
      {" min. ", 2, 0},
      {"(N)ext, (P)revious, (R)estart, (A)nother ", 0, 0},
      {"City", 5, 0},
      {", (M)ain Menu ", 0, 0},
  };
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    SCOPED_TRACE(pieces[i].text);
    const Output& o = out[static_cast<std::size_t>(first) + i];
    EXPECT_EQ(o.text, pieces[i].text);
    EXPECT_EQ(o.colour, pieces[i].colour);
    EXPECT_EQ(o.line_ends, pieces[i].line_ends);
  }
  // The table above does not hold the kind of an output, so the two key parts of the prompt are
  // checked here by index: 17 is "(N)ext, ..." and 19 is ", (M)ain Menu ". A piece added to or
  // taken from the block moves both numbers.
  EXPECT_EQ(out[static_cast<std::size_t>(first) + 17].kind, Output::Kind::kHighlighted);
  EXPECT_EQ(out[static_cast<std::size_t>(first) + 19].kind, Output::Kind::kHighlighted);
}

TEST_F(BrowserTest, KeysInEitherCase) {
  const std::string end = ">>> end of search data <<<";
  const std::string start = ">>> start of search data <<<";
  const std::string sep(29, '=');
  // shown has one entry for the first block and one for each key that redraws; the closing A or M
  // draws nothing. With one site, "NPa" gives three blocks at position 1: N wraps past the end, P
  // wraps past the start, and the pending lines tell the two apart. In "NrNm" the R brings back
  // the separator and position 1. In the last row the keys before n move nothing, so just two
  // blocks appear.
  struct Case {
    int count;
    std::string keys;
    BrowseOutcome outcome;
    std::vector<int> shown;
    std::vector<std::string> pending;
  };
  const Case cases[] = {
      {3, "NNNA", BrowseOutcome::kAnother, {1, 2, 3, 1}, {sep, "", "", end}},
      {3, "nnna", BrowseOutcome::kAnother, {1, 2, 3, 1}, {sep, "", "", end}},
      {3, "PPPM", BrowseOutcome::kMainMenu, {1, 3, 2, 1}, {sep, start, "", ""}},
      {3, "pppm", BrowseOutcome::kMainMenu, {1, 3, 2, 1}, {sep, start, "", ""}},
      {1, "NPa", BrowseOutcome::kAnother, {1, 1, 1}, {sep, end, start}},
      {3, "NrNm", BrowseOutcome::kMainMenu, {1, 2, 1, 2}, {sep, "", sep, ""}},
      {3, "X\r \x1bqZ9nA", BrowseOutcome::kAnother, {1, 2}, {sep, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " keys '" + c.keys + "'");
    // The cases share one console, so without this the positions and pending lines of earlier
    // cases would be counted again.
    sv.con.ClearTranscript();
    Select(c.count);
    EXPECT_EQ(BrowseWith(c.keys), c.outcome);
    EXPECT_EQ(PositionsShown(), c.shown);
    EXPECT_EQ(PendingLines(), c.pending);
    // Main menu closes the site record file, while (A)nother leaves it open. The next case can
    // start from either state because Browse reopens the file on entry.
    EXPECT_EQ(sv.visit.site_file.is_open(), c.outcome == BrowseOutcome::kAnother);
  }
}

TEST_F(BrowserTest, WrapMessageStandsBetweenEmptyLinesWithTheBell) {
  for (const char* keys : {"NNM", "PM"}) {
    SCOPED_TRACE(keys);
    sv.con.ClearTranscript();
    Select(2);
    ASSERT_EQ(BrowseWith(keys), BrowseOutcome::kMainMenu);
    const std::string message = keys[0] == 'N' ? ">>> end of search data <<<" : ">>> start of search data <<<";
    // Two line ends after the prompt, the message through the highlighted output in
    // colour 4 with the bell, two line ends, then the block.
    std::vector<std::string> described = sv.Described();
    long wrap = sv.IndexOfOutput(message);
    // The slice below starts one output before the message, so an index of 0 or a message not
    // found must stop the test here. The index is applied to Described, which relies on both lists
    // having one item per output in the same order.
    ASSERT_GE(wrap, 1);
    const std::vector<std::string> expected = {
        "para/2 c0 ||",
        "high c4 +alert |" + message + "|",
        "para/2 c0 ||",
        "line c1 |State  City             Hub ID    Node ID       Site #|",
    };
    EXPECT_EQ(std::vector<std::string>(described.begin() + wrap - 1, described.begin() + wrap + 3), expected);
    // The bell is counted per case, so it must ring once for the single wrap and not for the
    // ordinary N ahead of it in "NNM".
    EXPECT_EQ(sv.con.BellTimes().size(), 1u);
    // The prompt line, an empty line, the message, an empty line, the block: no clear.
    EXPECT_NE(sv.con.Screen().find("(M)ain Menu \n\n" + message + "\n\nState  City"), std::string::npos);
    // Restart clears the screen; N and P do not.
    EXPECT_EQ(sv.CountOutputs("    Records Selected:"), 1);
  }
}

TEST_F(BrowserTest, RestartClearsTheScreenAndShowsTheHeadingAgain) {
  Select(4);
  ASSERT_EQ(BrowseWith("nnRa"), BrowseOutcome::kAnother);
  // The transcript keeps what was written before the clear, so it holds two headings. Screen()
  // holds what stands after it, which is why "3 of 4", reached by the two N keys, must be gone
  // while "1 of 4" is there.
  EXPECT_EQ(sv.CountOutputs("    Records Selected:"), 2);
  std::string screen = sv.con.Screen();
  EXPECT_EQ(screen.rfind("\n=============================\n    Records Selected: 4\n", 0), 0u) << screen;
  EXPECT_NE(screen.find("1 of 4"), std::string::npos);
  EXPECT_EQ(screen.find("3 of 4"), std::string::npos);
}

TEST_F(BrowserTest, EntryTakesTheRecordCountAfresh) {
  Select(1);
  // A wrong count is planted so that the 8 below can come only from Browse reopening the file.
  sv.visit.record_count = 0;
  ASSERT_EQ(BrowseWith("a"), BrowseOutcome::kAnother);
  EXPECT_EQ(sv.visit.record_count, 8);
  EXPECT_TRUE(sv.visit.site_file.is_open());
}

TEST_F(BrowserTest, ASelectionNamingNoRecordIsReported) {
  // The database has records 1 to 8, so 0 lies below the range, 9 just past it and 9999 far past
  // it. Record 1 comes first in the selection so that browsing starts normally and the failure is
  // met on the step to position 2. Each number gets a new visit because the failure ends the door.
  for (long number : {0L, 9L, 9999L}) {
    SCOPED_TRACE(number);
    test_support::ScriptedVisit visit;
    visit.OpenConsole();
    TestDatabase(visit.dir.path()).Write(SampleSites());
    visit.visit.selection.entries[1] = 1;
    visit.visit.selection.entries[2] = number;
    visit.visit.selection.count = 2;
    visit.con.AddKeys(1, "n");
    std::optional<doorkit::DoorEnd> end = visit.RunScreen([](Visit& v) { Browse(v); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
    EXPECT_TRUE(visit.Shows("Bad record number.\n"));
    EXPECT_TRUE(visit.Shows("Error # 63 in line 610."));
  }
}

// The sample's first three sites as the golden screens take them.
std::vector<test_support::BrowserSite> SampleShown() {
  // Static, so that the strings behind the c_str() pointers handed out below outlive the call. The
  // list covers the whole sample, which BrowsedRows needs when it is asked for five sites.
  static const std::vector<test_support::TestSite> sites = SampleSites();
  std::vector<test_support::BrowserSite> shown;
  for (const test_support::TestSite& s : sites) {
    shown.push_back({s.state.c_str(), s.city.c_str(), s.hub.c_str(), s.node.c_str(), s.site.c_str(),
                     s.bbs.c_str(), s.phone.c_str(), s.sysop.c_str()});
  }
  return shown;
}

/// The rows of a browse of the first `count` sample sites stepped through with N, each
/// block with its telnet row (none when `telnet` is empty).
std::vector<std::string> BrowsedRows(int count, const std::vector<std::string>& telnet) {
  std::vector<std::string> rows = test_support::BrowserHeadingRows(count, "City");
  for (int p = 1; p <= count; ++p) {
    if (p > 1) rows.push_back("");
    // telnet is either empty or has an entry for each of the count positions; a shorter list would
    // be read past its end.
    const std::string line = telnet.empty() ? "" : telnet[static_cast<std::size_t>(p - 1)];
    for (const std::string& row : test_support::BrowserBlockRows(SampleShown()[p - 1], p, count, 45, "City", line)) {
      rows.push_back(row);
    }
  }
  return rows;
}

/// The telnet rows of a screen, each with the rows under it that carry on its pieces.
std::vector<std::string> TelnetRows(const std::vector<std::string>& rows) {
  std::vector<std::string> telnet;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].starts_with("Telnet: ")) continue;
    telnet.push_back(rows[i]);
    // Rows that begin with eight blanks, the width of "Telnet: ", are pieces moved under the
    // address. The empty row ahead of the prompt stops the loop when a block has no notes.
    for (std::size_t j = i + 1; j < rows.size() && rows[j].starts_with("        "); ++j) telnet.push_back(rows[j]);
  }
  return telnet;
}

TEST_F(BrowserTest, TelnetLineWhenTheDatabaseHasAddresses) {
  // Addresses are given in record order, and Select(3) shows records 1 to 3 in that order. The
  // empty string is a record without an address, which still gets a line saying "none".
  db.WriteAddresses({"bbs.example.org:2323", "", "[2001:db8::7]:23"});
  Select(3);
  ASSERT_EQ(BrowseWith("nnm"), BrowseOutcome::kMainMenu);
  EXPECT_EQ(test_support::ScreenRows(sv.con.Screen()),
            BrowsedRows(3, {"bbs.example.org:2323", "none", "[2001:db8::7]:23"}));
  // The label as the block's headings, the address as site data; "none" is the door's.
  std::vector<std::string> values;
  const std::vector<std::string> described = sv.Described();
  for (std::size_t i = 0; i + 1 < described.size(); ++i) {
    // With no probe results and the gateway off, the address is the single piece of the line, so
    // the output right after the label is the whole value.
    if (described[i] == "text c1 |Telnet: |") values.push_back(described[i + 1]);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"line c5 +data |bbs.example.org:2323|", "line c5 |none|",
                                              "line c5 +data |[2001:db8::7]:23|"}));
}

TEST_F(BrowserTest, ProbeResultsInWordsAfterTheAddressOnlyWithAResultsFile) {
  db.WriteAddresses({"bbs.example.org:2323", "", "[2001:db8::7]:23"});
  // Noon UTC, so that the dates are the same in the tester's time zone.
  const std::string results =
      "VESKLIST.PRB 1\r\n2\r\n"
      "DH-3 23 2001:db8::7 no-answer 1799000000 1797076800 4 1798900000 Old Board\r\n"
      "NODE-7 2323 bbs.example.org answered 1798977600 1798977600 0 - Example BBS\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
    bool logged;
  };
  // The first case shows which time is printed: for the site that gave no answer it is the second
  // one, 12 December, with the 4 tries. Where that field is "-", as in the refused case, the first
  // time is printed instead. A result belongs to a site only if the port matches too: port 23
  // against the address's 2323 leaves "not tried yet". The damaged file lacks just its final byte,
  // yet none of its results are used.
  const Case cases[] = {
      {"results for two sites", results,
       {"bbs.example.org:2323  answered 3 Jan 2027", "none", "[2001:db8::7]:23  no answer since 12 Dec 2026 (4 tries)"},
       false},
      // The results of the site's old address are not its own.
      {"results of another address",
       "VESKLIST.PRB 1\r\n1\r\nNODE-7 23 bbs.example.org refused 1798977600 - 1 -\r\n",
       {"bbs.example.org:2323  not tried yet", "none", "[2001:db8::7]:23  not tried yet"}, false},
      {"never answered", "VESKLIST.PRB 1\r\n1\r\nNODE-7 2323 bbs.example.org refused 1798977600 - 1 -\r\n",
       {"bbs.example.org:2323  refused 3 Jan 2027 (1 try)", "none", "[2001:db8::7]:23  not tried yet"}, false},
      {"no results file", "", {"bbs.example.org:2323", "none", "[2001:db8::7]:23"}, false},
      {"a damaged results file", results.substr(0, results.size() - 1),
       {"bbs.example.org:2323", "none", "[2001:db8::7]:23"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScriptedVisit visit;
    visit.OpenConsole();
    std::string err;
    ASSERT_TRUE(doorkit::SysopLog::Open(visit.dir.PathOf("door.log"), &visit.visit.log, &err)) << err;
    TestDatabase d(visit.dir.path());
    d.Write(SampleSites());
    d.WriteAddresses({"bbs.example.org:2323", "", "[2001:db8::7]:23"});
    // An empty string means that no results file is written at all, not that an empty one is.
    if (!c.file.empty()) d.WriteFile("VESKLIST.PRB", c.file);
    visit.visit.option = 2;
    for (int i = 1; i <= 3; ++i) visit.visit.selection.entries[i] = i;
    visit.visit.selection.count = 3;
    visit.con.AddKeys(1, "nnm");
    ASSERT_EQ(Browse(visit.visit), BrowseOutcome::kMainMenu);
    EXPECT_EQ(test_support::ScreenRows(visit.con.Screen()), BrowsedRows(3, c.lines));
    const std::string log = visit.dir.ReadFile("door.log");
    // Compared with c.logged in both directions, so a missing results file must stay out of the
    // log just as a damaged one must appear in it.
    EXPECT_EQ(log.find("event=bad-probe-results error=\"" + visit.dir.PathOf("VESKLIST.PRB") + ": ") !=
                  std::string::npos,
              c.logged)
        << log;
  }
}

TEST_F(BrowserTest, ProbeResultsUnderALongHostNameNeverCutIt) {
  const std::string host = std::string(50, 'a') + ".example.org";
  db.WriteAddresses({host + ":23"});
  // A valid file with zero results still counts as probe results being present, so the site reads
  // "not tried yet" instead of showing its address alone.
  db.WriteFile("VESKLIST.PRB", "VESKLIST.PRB 1\r\n0\r\n");
  Select(1);
  ASSERT_EQ(BrowseWith("m"), BrowseOutcome::kMainMenu);
  const std::vector<std::string> rows = test_support::ScreenRows(sv.con.Screen());
  const auto at = std::find(rows.begin(), rows.end(), "Telnet: " + host + ":23");
  ASSERT_NE(at, rows.end());
  ASSERT_NE(at + 1, rows.end());
  // The label and address take 8 + 65 = 73 columns. Two blanks and the 13 characters of "not tried
  // yet" would reach 88, past column 79, so the words move whole to the next row under the
  // address.
  EXPECT_EQ(*(at + 1), "        not tried yet");
  for (const std::string& row : rows) EXPECT_LE(row.size(), 79u) << row;
}

// With the gateway on, a site with an address offers C after it; one whose address and
// key do not fit 79 columns has the key on the next line, under the address; a site
// without an address, and every other line of the block, are as without the gateway.
TEST_F(BrowserTest, TelnetLineWithTheGatewayOnOffersTheConnectKey) {
  const std::string fits = std::string(54, 'f') + ".org";  // 8 + 58 + 3 + 2 + 9 = 80: one too many
  const std::string long_host = std::string(63, 'h') + "." + std::string(63, 'i') + ".example.org";
  // The third address has one letter fewer than the fourth: 8 + 57 + 3 + 2 + 9 = 79 just fits, and
  // one more column sends the key to the next row. The fifth is longer than a row by itself;
  // WriteTelnetLine does not move the first piece, so that address runs on uncut.
  db.WriteAddresses({"bbs.example.org:2323", "", std::string(53, 'f') + ".org:23", fits + ":23", long_host + ":23"});
  sv.visit.gateway.on = true;
  Select(5);
  ASSERT_EQ(BrowseWith("ncnnnm"), BrowseOutcome::kMainMenu);  // C on a site without an address: nothing
  const std::vector<std::string> rows = test_support::ScreenRows(sv.con.Screen());
  const std::vector<std::string> telnet_rows = TelnetRows(rows);
  EXPECT_EQ(telnet_rows, (std::vector<std::string>{
                             "Telnet: bbs.example.org:2323  (C)onnect",
                             "Telnet: none",
                             "Telnet: " + std::string(53, 'f') + ".org:23  (C)onnect",
                             "Telnet: " + fits + ":23",
                             "        (C)onnect",
                             "Telnet: " + long_host + ":23",
                             "        (C)onnect",
                         }));
  for (std::size_t i = 0; i + 1 < telnet_rows.size(); ++i) {
    // The exempt row is the long host's, whose address alone passes column 79.
    if (!telnet_rows[i].starts_with("Telnet: h")) {
      EXPECT_LE(telnet_rows[i].size(), 79u) << telnet_rows[i];
    }
  }
  // The key in the door's style for keys, the address as site data.
  const std::vector<std::string> described = sv.Described();
  EXPECT_NE(std::find(described.begin(), described.end(), "text c5 +data |bbs.example.org:2323|"), described.end());
  EXPECT_NE(std::find(described.begin(), described.end(), "high c0 |(C)onnect|"), described.end())
      << testing::PrintToString(described);
  // Every other line as without the gateway: the first block, its prompt included.
  const std::vector<std::string> plain = BrowsedRows(5, {"bbs.example.org:2323", "", "", "", ""});
  // Rows can be compared by index because the first site's telnet line takes one row with or
  // without the key. The loop stops at the first prompt, since later blocks can have an extra row
  // for a moved key and their expected telnet texts were left empty.
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (!plain[i].starts_with("Telnet: ")) {
      EXPECT_EQ(rows[i], plain[i]) << i;
    }
    if (plain[i].starts_with("45 min.")) break;
  }
}

// Both on the one line: the address, what the last probe found, then the key; what does
// not fit goes under the address, whole.
TEST_F(BrowserTest, TelnetLineWithProbeResultsAndTheGateway) {
  // This address is 55 characters, so the line reaches 8 + 55 + 2 + 13 = 78 with "not tried yet"
  // and still fits. The key would need 11 more columns and goes below. The first site's three
  // pieces end at column 60.
  const std::string long_host = std::string(40, 'g') + ".example.org";
  db.WriteAddresses({"bbs.example.org:2323", long_host + ":23"});
  db.WriteFile("VESKLIST.PRB",
               "VESKLIST.PRB 1\r\n1\r\nNODE-7 2323 bbs.example.org answered 1798977600 1798977600 0 - Example BBS\r\n");
  sv.visit.gateway.on = true;
  Select(2);
  ASSERT_EQ(BrowseWith("nm"), BrowseOutcome::kMainMenu);
  const std::vector<std::string> rows = test_support::ScreenRows(sv.con.Screen());
  const std::vector<std::string> telnet_rows = TelnetRows(rows);
  EXPECT_EQ(telnet_rows, (std::vector<std::string>{
                             "Telnet: bbs.example.org:2323  answered 3 Jan 2027  (C)onnect",
                             "Telnet: " + long_host + ":23  not tried yet",
                             "        (C)onnect",
                         }));
}

TEST_F(BrowserTest, NoTelnetLineWithoutAddressesOfTheRecordsShown) {
  const std::string other_records = [] {
    std::vector<test_support::TestSite> sites = SampleSites();
    // The changed record is the fifth, while the cases below show records 1 and 2. The address
    // file must therefore be refused for a difference anywhere in the records, not just in those
    // on the screen.
    sites[4].city = "Amarillo";
    std::string bytes;
    for (const test_support::TestSite& s : sites) bytes += test_support::ToRecord(s).bytes();
    return bytes;
  }();
  struct Case {
    const char* what;
    std::function<void(const TestDatabase&)> arrange;
    bool logged;  // a bad-site-addresses line in the sysop log
  };
  const Case cases[] = {
      {"no file: a database built from a report", [](const TestDatabase&) {}, false},
      {"addresses of other records",
       [&](const TestDatabase& d) {
         d.WriteFile("VESKLIST.TEL", TestDatabase::AddressFileFor(other_records, {"bbs.example.org:2323"}));
       },
       true},
      {"addresses of fewer records",
       [](const TestDatabase& d) {
         // A record is 132 bytes, so this address file is made for the first 7 of the 8 records:
         // their contents agree, but the set is shorter.
         d.WriteFile("VESKLIST.TEL",
                     TestDatabase::AddressFileFor(d.ReadFile("VESKLIST.DAT").substr(0, 7 * 132), {"a.example:23"}));
       },
       true},
      {"cut off in its last line",
       [](const TestDatabase& d) {
         d.WriteAddresses({"bbs.example.org:2323"});
         d.Truncate("VESKLIST.TEL", d.ReadFile("VESKLIST.TEL").size() - 1);
       },
       true},
      {"a host no builder writes",
       [](const TestDatabase& d) {
         d.WriteAddresses({"bbs.example.org:2323"});
         std::string bytes = d.ReadFile("VESKLIST.TEL");
         bytes.replace(bytes.find("bbs.example.org"), 15, "bbs.\x1b[2J.org");
         d.WriteFile("VESKLIST.TEL", bytes);
       },
       true},
      {"a directory at its name", [](const TestDatabase& d) { ASSERT_EQ(mkdir(d.Path("VESKLIST.TEL").c_str(), 0755), 0); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScriptedVisit visit;
    visit.OpenConsole();
    std::string err;
    ASSERT_TRUE(doorkit::SysopLog::Open(visit.dir.PathOf("door.log"), &visit.visit.log, &err)) << err;
    TestDatabase d(visit.dir.path());
    d.Write(SampleSites());
    // Runs after the records are written, because some cases read VESKLIST.DAT or add their
    // address file beside it.
    c.arrange(d);
    visit.visit.option = 2;
    for (int i = 1; i <= 2; ++i) visit.visit.selection.entries[i] = i;
    visit.visit.selection.count = 2;
    visit.con.AddKeys(1, "nm");
    ASSERT_EQ(Browse(visit.visit), BrowseOutcome::kMainMenu);
    // Every byte as without the file.
    EXPECT_EQ(test_support::ScreenRows(visit.con.Screen()), BrowsedRows(2, {}));
    const std::string log = visit.dir.ReadFile("door.log");
    EXPECT_EQ(log.find("event=bad-site-addresses error=\"" + visit.dir.PathOf("VESKLIST.TEL") + ": ") != std::string::npos,
              c.logged)
        << log;
  }
}

TEST_F(BrowserTest, TheAddressesAreOfTheBuildWhoseRecordsAreShown) {
  db.WriteAddresses({"old.example.org:23"});
  // Besides opening the build, this fills the selection in City order, so the first position is
  // record 8 and not record 1. The old build gave an address to record 1 alone, hence "Telnet:
  // none" below rather than no telnet line.
  ListAll(sv.visit);  // opens the build; the builder may replace it after
  ASSERT_EQ(sv.visit.selection.count, 8);
  std::vector<test_support::TestSite> rebuilt = SampleSites();
  for (test_support::TestSite& s : rebuilt) s.bbs = "Rebuilt " + s.bbs;
  db.Write(rebuilt);
  db.WriteAddresses({"new.example.org:23", "new.example.org:24"});
  sv.con.AddKeys(1, "m");
  ASSERT_EQ(Browse(sv.visit), BrowseOutcome::kMainMenu);
  // City order puts Ashland (record 8) first: of the old build, it has no address.
  EXPECT_TRUE(sv.Shows("Shakespeare"));
  EXPECT_FALSE(sv.Shows("Rebuilt"));
  EXPECT_TRUE(sv.Shows("Telnet: none"));
  EXPECT_FALSE(sv.Shows("new.example.org"));
  // The next listing takes the new build, records and addresses together.
  sv.con.ClearTranscript();
  ListAll(sv.visit);
  sv.con.AddKeys(1, "m");
  // Replaces the City order that ListAll just produced with record order, so that position 1 is
  // record 1, the one given port 23 in the new build. The count of 8 from ListAll stays in force.
  for (int i = 1; i <= 8; ++i) sv.visit.selection.entries[i] = i;
  ASSERT_EQ(Browse(sv.visit), BrowseOutcome::kMainMenu);
  EXPECT_TRUE(sv.Shows("Rebuilt The Big D BBS"));
  EXPECT_TRUE(sv.Shows("Telnet: new.example.org:23"));
}

TEST_F(BrowserTest, AnIdleCallerIsLeftForTheGoodbye) {
  Select(2);
  // No keys are queued, so the wait for a key runs out. The timeout leaves Browse as an exception
  // and not as a BrowseOutcome, so callers that handle the two outcomes do not see it as either.
  // Four bells have rung by then.
  EXPECT_THROW(Browse(sv.visit), IdleTimeout);
  EXPECT_EQ(sv.con.BellTimes().size(), 4u);
}

}  // namespace
}  // namespace door
