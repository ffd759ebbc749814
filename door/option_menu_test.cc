// The option menus and search prompts: their screens, their keys, and the road of one
// search through a whole scripted visit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/browser.h"
#include "door/selection.h"
#include "door/sort_option.h"
#include "door/visit.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using test_support::ScriptedConsole;

using doorkit::Output;
using test_support::SampleSites;
using test_support::TestDatabase;

/// The first output whose text is exactly `text`.
std::optional<Output> Find(const test_support::ScriptedVisit& sv, std::string_view text) {
  // The whole text must be equal, so padding or a trailing blank matters. A copy is handed back,
  // and an empty optional when nothing fits, so callers check it before reading its fields.
  for (const Output& o : sv.Outputs()) {
    if (o.text == text) return o;
  }
  return std::nullopt;
}

/// The numbers under "Selection #" of every site block, in order.
std::vector<int> PositionsShown(const test_support::ScriptedVisit& sv) {
  std::vector<Output> out = sv.Outputs();
  std::vector<int> shown;
  // Starts at 1 because each hit reads the output before it. In "2 of 3" the number 2 is written
  // just ahead of " of", and asking for colour 2 as well passes over the same word written in
  // another colour.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].text == " of" && out[i].colour == 2) shown.push_back(std::stoi(out[i - 1].text));
  }
  return shown;
}

// Drives the complete visit through Run, so the screens are linked by the values they return and
// not by the test. All the keys are queued before the visit starts.
TEST(RoadOfOneSearchTest, CityDalFromTheMainMenuAndBack) {
  test_support::ScriptedVisit sv;
  TestDatabase(sv.dir.path()).Write(SampleSites());
  double t = 10;
  // Adds one second before queuing, so B comes at 11, 2 at 12 and the first search text at 13. The
  // order of these calls is therefore the order of the visit.
  auto keys = [&](std::string_view k) { sv.con.AddKeys(t += 1, k); };
  keys("B");       // the City option menu
  keys("2");       // its search prompt
  keys("dal\r");   // DALHART, Dallas, dalton
  keys("NNN");     // 2, 3, and past the end to 1
  keys("PP");      // past the start to 3, then 2
  keys("A");       // back to the City search prompt
  keys("dal\r");   // the same search again
  keys("M");       // the main menu
  keys("K");
  keys("Y");
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);

  const std::string plain = sv.con.PlainText();
  // Ahead of the first search: the City option menu, then its search prompt.
  std::size_t menu = plain.find("( The Vesk List - By City )");
  std::size_t prompt = plain.find("Type in desired City, leave blank to exit, and Press (ENTER)");
  std::size_t working = plain.find(std::string(30, ' ') + "Working! Please Wait!");
  std::size_t heading = plain.find("    Records Selected: 3\n    Sorted by: City\n");
  // These must stop the test: npos is the largest size_t, so a missing heading would still satisfy
  // the "less than" check against the working notice.
  ASSERT_NE(menu, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  ASSERT_NE(working, std::string::npos);
  ASSERT_NE(heading, std::string::npos);
  EXPECT_LT(menu, prompt);
  EXPECT_LT(prompt, working);
  EXPECT_LT(working, heading);
  EXPECT_NE(plain.find("(2)=Pick A Specific City"), std::string::npos);
  // The typing is echoed inside the frame.
  EXPECT_NE(plain.find(std::string(32, ' ') + "dal\n"), std::string::npos) << plain;

  // The first block is DALHART, first in CITY.RDX order.
  std::size_t first_block = plain.find("State  City", heading);
  // The 31 characters are the rule of equals signs and two line ends, which must stand directly
  // ahead of the column headings.
  EXPECT_EQ(plain.compare(first_block - 31, 31, "=============================\n\n"), 0);
  // Pins the row to exactly 55 characters past the start of the headings, so a record shown
  // further down cannot pass for the first one.
  EXPECT_EQ(plain.find("TX     DALHART          hub101    DH-3             12\n"), first_block + 55);

  // Both wraps, each once, then A, the search again, and M.
  EXPECT_EQ(PositionsShown(sv), (std::vector<int>{1, 2, 3, 1, 3, 2, 1}));
  EXPECT_EQ(sv.CountOutputs(">>> end of search data <<<"), 1);
  EXPECT_EQ(sv.CountOutputs(">>> start of search data <<<"), 1);
  EXPECT_EQ(sv.CountOutputs("Partial entries are acceptable!"), 2);
  // Two searches give two headings, so paging through the records must not write the heading
  // again.
  EXPECT_EQ(sv.CountOutputs("    Records Selected:"), 2);
  // M went to the main menu, which K left for the good-bye.
  EXPECT_LT(plain.rfind("Records Selected"), plain.rfind("Returning to "));
  EXPECT_FALSE(sv.visit.site_file.is_open());
}

// Calls single screens directly, without the loop that links them, on an open console and a
// database of the eight sample sites. The files have to be written before OpenSiteRecordFile opens
// them.
class OptionMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sv.OpenConsole();
    db.Write(SampleSites());
    OpenSiteRecordFile(sv.visit);
  }
  // Sets the option and queues the keys before the call, since the screen returns only after
  // reading them. The result is the screen that would come next; it is not run.
  Screen Run(Screen (*screen)(Visit&), int option, std::string_view keys) {
    sv.visit.option = option;
    sv.con.AddKeys(1, keys);
    return screen(sv.visit);
  }

  test_support::ScriptedVisit sv;
  // Must stay below `sv`: members are built in the order they are declared, and this one takes its
  // path from sv.dir.
  TestDatabase db{sv.dir.path()};
};

TEST_F(OptionMenuTest, EachOptionMenuAndItsPaddedItems) {
  struct Case {
    int option;
    std::string pick;
    std::string item4;
    // The length of the longest of the four items: 27, from the help item, unless the option's own
    // pick is longer.
    std::size_t padded;
  };
  const Case cases[] = {
      {1, "(2)=Pick A Specific State/Country", "(4)=Return To Menu", 33},
      {2, "(2)=Pick A Specific City", "(4)=Return To Menu", 27},
      {3, "(2)=Pick A Specific Hub ID", "(4)=Return To Menu", 27},
      {4, "(2)=Pick A Specific Node ID", "(4)=Return To Menu", 27},
      {5, "(2)=Pick A Specific Site Number", "(4)=Return To Menu", 31},
      {6, "(2)=Pick A Specific BBS Name", "(4)=Return to Menu", 28},
      {7, "(2)=Pick A Specific Phone Number", "(4)=Return To Menu", 32},
      {8, "(2)=Pick A Specific SysOp", "(4)=Return To Menu", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    sv.con.ClearTranscript();
    // x, Enter and 9 are no choices and must be passed over; 4 then leaves the menu.
    ASSERT_EQ(Run(OptionMenu, c.option, "x\r94"), Screen::kMainMenu);
    std::vector<Output> out = sv.Outputs();
    long first = sv.IndexOfOutput("( The Vesk List - By " + std::string(GetSortOption(c.option).display_name) + " )");
    ASSERT_GE(first, 0);
    // The heading's record count, then the four items, each centred and padded.
    long item = sv.IndexOfOutput(" 8") + 1;
    // Also catches a missing count: an index of -1 plus one gives 0, which is not greater than
    // `first`.
    ASSERT_GT(item, first);
    const std::string items[] = {"(1)=List All files", c.pick, "(3)=The Vesk List Door Help", c.item4};
    for (const std::string& text : items) {
      const Output& o = out[static_cast<std::size_t>(item)];
      EXPECT_EQ(o.text, text + std::string(c.padded - text.size(), ' '));
      EXPECT_EQ(o.kind, Output::Kind::kHighlighted);
      EXPECT_EQ(o.marks, static_cast<unsigned>(doorkit::kCentre));
      EXPECT_EQ(out[static_cast<std::size_t>(item) + 1].line_ends, 2);
      // Each item makes two outputs, the highlighted text and then the one carrying its line ends,
      // so the next item is two further on.
      item += 2;
    }
    const Output& press = out[static_cast<std::size_t>(item)];
    EXPECT_EQ(press.text, "Press Choice (1 to 4)");
    EXPECT_EQ(press.colour, 2);
    EXPECT_EQ(press.marks, static_cast<unsigned>(doorkit::kCentre));
    EXPECT_EQ(out[static_cast<std::size_t>(item) + 1].line_ends, 1);
    // Nothing written for the wrong keys.
    EXPECT_EQ(out.size(), static_cast<std::size_t>(item) + 2);
  }
}

// Follows each choice to the screen it returns, with the keys for the help or the browser queued
// behind the menu key. Small letters work in the browser: a for Another, m for the main menu.
TEST_F(OptionMenuTest, MenuKeys) {
  EXPECT_EQ(Run(OptionMenu, 2, "2"), Screen::kSearchPrompt);
  EXPECT_EQ(Run(OptionMenu, 2, "4"), Screen::kMainMenu);
  // The help, stopped at its first page, comes back to the same option menu.
  sv.con.ClearTranscript();
  EXPECT_EQ(Run(OptionMenu, 3, "3N"), Screen::kOptionMenu);
  EXPECT_TRUE(sv.Shows("( The Vesk List Door Help )"));
  EXPECT_EQ(sv.visit.option, 3);
  // A listing, and the browser's Another: the option menu again.
  sv.con.ClearTranscript();
  EXPECT_EQ(Run(OptionMenu, 2, "1a"), Screen::kOptionMenu);
  EXPECT_TRUE(sv.Shows("    Records Selected: 8\n"));
  EXPECT_EQ(sv.visit.selection.count, 8);
  EXPECT_EQ(Run(OptionMenu, 2, "1m"), Screen::kMainMenu);
}

TEST_F(OptionMenuTest, ListingAnEmptyDatabaseGoesToTheMainMenu) {
  db.Write({});
  // SetUp opened the file with eight sites in it; it is opened again after the rewrite so that the
  // menu's heading reports 0 records.
  OpenSiteRecordFile(sv.visit);
  sv.con.ClearTranscript();
  // The x answers the pause after the message; without it the pause would have no key waiting.
  EXPECT_EQ(Run(OptionMenu, 1, "1x"), Screen::kMainMenu);
  std::optional<Output> none = Find(sv, "There is currently no data in this option");
  std::optional<Output> tell = Find(sv, "Please tell your SysOp to install the data");
  ASSERT_TRUE(none && tell);
  EXPECT_EQ(none->colour, 4);
  EXPECT_EQ(tell->colour, 2);
  EXPECT_EQ(none->marks, static_cast<unsigned>(doorkit::kCentre));
  EXPECT_EQ(tell->line_ends, 2);
  EXPECT_EQ(sv.CountEvents(test_support::ScriptedConsole::Event::Kind::kPauseForKey), 1);
  // The heading of a selection is missing because the browser is never entered with a count of 0.
  EXPECT_FALSE(sv.Shows("Records Selected"));
  EXPECT_TRUE(sv.Shows("Total Records in database: 0\n"));
}

// Checks each prompt in two ways: the finished screen as plain text, which proves the layout, and
// the single operations, which prove the colours, the centring and the kind of output that plain
// text loses.
TEST_F(OptionMenuTest, SearchPromptLinesAndInputFrame) {
  struct Case {
    int option;
    std::vector<std::string> lines;  // the option's own lines, as the screen shows them
    int frame_margin;
  };
  // The same lines operation by operation: kind, colour and marks.
  const auto high = [](int colour, std::string text) {
    return "high c" + std::to_string(colour) + " +centre |" + text + "|";
  };
  // A paragraph with highlighted keys is two operations: the text itself, then this empty
  // paragraph that supplies the two line ends.
  const std::string empty = "para/2 c0 ||";
  // In option order from 1 to 8 and read with option - 1, so a row moved here would be compared
  // with another option's prompt.
  const std::vector<std::vector<std::string>> operations = {
      {high(2, "Country examples: CH=China, JP=Japan, SP=Spain, etc."), empty,
       high(0, "Type in desired State or Country"), empty, high(0, "Leave blank to exit, and Press (ENTER)"), empty},
      {high(0, "Type in desired City, leave blank to exit, and Press (ENTER)"), empty},
      {high(0, "Type in desired Hub ID, leave blank to exit, and Press (ENTER) "), empty},
      {high(0, "Type in desired Node ID, leave blank to exit, and Press (ENTER) "), empty},
      {high(0, "Type in desired Site Number, leave blank to exit, and Press (ENTER)"), empty,
       "para/2 c2 +centre |Examples are: '2', '500', '1255', etc.|",
       high(3, "Numbers are right justified (padded with blanks)."), empty},
      {high(0, "Type in desired BBS Name, leave blank to exit, and Press (ENTER)"), empty},
      {"line c2 +centre |Phone examples: (206), 351, +44, (+44), (  3), (04 ),|",
       "para/2 c5 +centre |(206) 6, 351 54, +44 34, (+44) 2, (  3) 457, etc.|",
       high(0, "Type in desired Phone Number, leave blank to exit, and Press (ENTER)"), empty},
      {high(0, "Type lastname of SysOp, leave blank to exit, and Press (ENTER)"), empty,
       "para/2 c2 +centre |Example: Kelvor, kelvor, KELVOR, Kel, KEL, etc.|"},
  };
  // An empty string stands for a blank line. The margin centres the frame on column 40: five
  // dashes and two brackets make 7 characters, and 40 - (7 + 1) / 2 is 36.
  const Case cases[] = {
      {1,
       {"Country examples: CH=China, JP=Japan, SP=Spain, etc.", "", "Type in desired State or Country", "",
        "Leave blank to exit, and Press (ENTER)", ""},
       36},
      {2, {"Type in desired City, leave blank to exit, and Press (ENTER)", ""}, 31},
      {3, {"Type in desired Hub ID, leave blank to exit, and Press (ENTER) ", ""}, 35},
      {4, {"Type in desired Node ID, leave blank to exit, and Press (ENTER) ", ""}, 33},
      {5,
       {"Type in desired Site Number, leave blank to exit, and Press (ENTER)", "",
        "Examples are: '2', '500', '1255', etc.", "", "Numbers are right justified (padded with blanks).", ""},
       36},
      {6, {"Type in desired BBS Name, leave blank to exit, and Press (ENTER)", ""}, 24},
      {7,
       {"Phone examples: (206), 351, +44, (+44), (  3), (04 ),", "(206) 6, 351 54, +44 34, (+44) 2, (  3) 457, etc.",
        "", "Type in desired Phone Number, leave blank to exit, and Press (ENTER)", ""},
       32},
      {8,
       {"Type lastname of SysOp, leave blank to exit, and Press (ENTER)", "",
        "Example: Kelvor, kelvor, KELVOR, Kel, KEL, etc.", ""},
       31},
  };
  for (const Case& c : cases) {
    const SortOption& option = GetSortOption(c.option);
    SCOPED_TRACE(option.display_name);
    sv.con.ClearTranscript();
    // Enter alone leaves the text empty, so the prompt goes back to the option menu and the screen
    // ends with the unused frame.
    ASSERT_EQ(Run(SearchPrompt, c.option, "\r"), Screen::kOptionMenu);

    // 23 is the length of the heading's fixed words and brackets. City adds 4, and 40 - (27 + 1) /
    // 2 gives 26 blanks; adding 1 before halving puts an odd length one column further left.
    std::string expected = "\n" + std::string(40 - (23 + std::string(option.display_name).size() + 1) / 2, ' ') +
                           "( The Vesk List - By " + std::string(option.display_name) + " )\n\n" +
                           std::string(25, ' ') + "Total Records in database: 8\n\n" + std::string(24, ' ') +
                           "Partial entries are acceptable!\n\n" + std::string(18, ' ') +
                           "See The Vesk List Door Help for more details!\n\n";
    for (const std::string& line : c.lines) {
      // The trailing blank of the Hub ID and Node ID prompts counts in line.size(), so dropping it
      // from the table would change the expected text.
      expected += line.empty() ? "\n" : std::string(40 - (line.size() + 1) / 2, ' ') + line + "\n";
    }
    const int w = option.input_width;
    // The second row has one blank more than the margin, which leaves the cursor under the first
    // dash, where typing begins.
    expected += std::string(c.frame_margin, ' ') + "(" + std::string(w, '-') + ")\n" +
                std::string(c.frame_margin + 1, ' ');
    EXPECT_EQ(sv.con.Screen(), expected);

    // The frame's colours, and Enter on empty text made no search.
    std::vector<Output> out = sv.Outputs();
    long frame = sv.IndexOfOutput(std::string(c.frame_margin, ' ') + "(");
    ASSERT_GE(frame, 0);
    long own = sv.IndexOfOutput(" for more details!") + 1;
    // A missing text would give -1 and so 0 here, which is why 0 is refused as well.
    ASSERT_GT(own, 0);
    std::vector<std::string> described = sv.Described();
    // Cuts out the operations after the note and before the frame's left bracket, which are the
    // option's own lines and nothing else. Both ends must be found first, or the range would be
    // invalid.
    EXPECT_EQ(std::vector<std::string>(described.begin() + own, described.begin() + frame),
              operations[static_cast<std::size_t>(c.option - 1)]);
    EXPECT_EQ(out[frame].colour, 7);
    EXPECT_EQ(out[frame + 1].text, std::string(w, '-'));
    EXPECT_EQ(out[frame + 1].colour, 5);
    EXPECT_EQ(out[frame + 2].text, ")");
    EXPECT_EQ(out[frame + 2].colour, 7);
    EXPECT_EQ(out[frame + 3].colour, 7);
    // The frame takes four outputs: bracket, dashes, bracket and the one that sets the typing
    // position. Nothing may follow them, not even the working notice.
    EXPECT_EQ(static_cast<std::size_t>(frame + 4), out.size());
  }
}

// Uses option 5 because its prompt has both a plain example in colour 2 and a highlighted line in
// colour 3, besides the note that is common to all the options.
TEST_F(OptionMenuTest, SearchPromptColoursOfTheNote) {
  Run(SearchPrompt, 5, "\r");
  std::optional<Output> note = Find(sv, "Partial entries are acceptable!");
  std::optional<Output> see = Find(sv, std::string(18, ' ') + "See ");
  std::optional<Output> help = Find(sv, "The Vesk List Door Help");
  std::optional<Output> more = Find(sv, " for more details!");
  std::optional<Output> examples = Find(sv, "Examples are: '2', '500', '1255', etc.");
  std::optional<Output> justified = Find(sv, "Numbers are right justified (padded with blanks).");
  // One check for all six, since reading a field of an empty optional is undefined.
  ASSERT_TRUE(note && see && help && more && examples && justified);
  EXPECT_EQ(note->colour, 2);
  EXPECT_EQ(see->colour, 2);
  EXPECT_EQ(help->colour, 7);
  EXPECT_EQ(more->colour, 2);
  EXPECT_EQ(more->line_ends, 2);
  EXPECT_EQ(examples->colour, 2);
  // Text and colour alone would not show whether keys are highlighted; the kind of the output
  // does.
  EXPECT_EQ(examples->kind, Output::Kind::kParagraph);
  EXPECT_EQ(justified->colour, 3);
  EXPECT_EQ(justified->kind, Output::Kind::kHighlighted);
}

TEST_F(OptionMenuTest, TypingBeyondTheWidthIsTakenBackWithTheAlert) {
  // Option 1 takes five characters, so f and g are one too many each time. Enter then searches for
  // what is left, and x answers the no-match notice.
  ASSERT_EQ(Run(SearchPrompt, 1, "abcdefg\rx"), Screen::kSearchPrompt);
  // Back, blank, back wipes one character from the screen, and it is sent once for f and once for
  // g.
  EXPECT_EQ(sv.CountOutputs("\b \b"), 2);
  std::optional<Output> erase = Find(sv, "\b \b");
  EXPECT_EQ(erase->marks, static_cast<unsigned>(doorkit::kAlert));
  // The search ran for the five characters kept, upper-cased.
  EXPECT_TRUE(sv.Shows("There are no matches for ABCDE\n"));
  // After the wiping, the frame holds only the kept text, still in small letters: the capitals
  // belong to the prepared search text and not to the echo.
  EXPECT_TRUE(sv.Shows(std::string(36, ' ') + "(-----)\n" + std::string(37, ' ') + "abcde\n"));
}

// Runs the path from typed text to the next screen. With matches, the last key is for the browser
// and picks the way out; without them, x answers the notice and the prompt comes back.
TEST_F(OptionMenuTest, RunTheSearch) {
  struct Case {
    int option;
    std::string keys;
    Screen next;
    std::string shown;
  };
  // "5 " keeps its typed blank and is filled on the left to five characters, giving "   5 ", which
  // matches nothing. "(206)" finds two phone numbers but "206" none, because the bracket is part
  // of the stored text.
  const Case cases[] = {
      {5, "500\ra", Screen::kSearchPrompt, "    Records Selected: 2\n    Sorted by: Site Number\n"},
      {5, "500\rm", Screen::kMainMenu, "    Records Selected: 2\n"},
      {5, "5 \rx", Screen::kSearchPrompt, std::string(24, ' ') + "There are no matches for    5 \n"},
      {7, "(206)\ra", Screen::kSearchPrompt, "(206) 555-0102                    1 of 2\n"},
      {7, "206\rx", Screen::kSearchPrompt, std::string(25, ' ') + "There are no matches for 206\n"},
      {2, " \rx", Screen::kSearchPrompt, "There are no matches for  \n"},  // blanks are a text
      {8, "kEL\rx", Screen::kSearchPrompt, "There are no matches for KEL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    sv.con.ClearTranscript();
    EXPECT_EQ(Run(SearchPrompt, c.option, c.keys), c.next);
    // Expected in every case, because the notice is written before the search can know whether
    // there are matches.
    EXPECT_TRUE(sv.Shows(std::string(30, ' ') + "Working! Please Wait!\n"));
    EXPECT_TRUE(sv.Shows(c.shown)) << sv.con.PlainText();
  }
}

// The database is written again while the visit goes on, and the file is not reopened by the test,
// so the search and the listing have to pick up the new records themselves.
TEST_F(OptionMenuTest, ASearchAfterARebuildSeesTheNewDatabase) {
  // A visit in steps: a search, the builder's renames, a search again.
  ASSERT_EQ(Run(SearchPrompt, 2, "dal\ra"), Screen::kSearchPrompt);
  EXPECT_TRUE(sv.Shows("    Records Selected: 3\n"));
  std::vector<test_support::TestSite> rebuilt = SampleSites();
  rebuilt.push_back({"TX", "Dalworth", "HUB900", "DW-1", "  900", "New Board", "(214) 555-0199", "Ned New", "New"});
  // One site added and one removed leaves eight, and "dal" still finds three. The counts below are
  // thus the same as before the rebuild, and only the names tell the new data from the old.
  rebuilt.erase(rebuilt.begin());  // Dallas gone, so every record number moves
  db.Write(rebuilt);

  sv.con.ClearTranscript();
  // Three times n shows the second and third records and then the first again, so every match has
  // been on the screen before m leaves.
  ASSERT_EQ(Run(SearchPrompt, 2, "dal\rnnnm"), Screen::kMainMenu);
  EXPECT_TRUE(sv.Shows("    Records Selected: 3\n"));
  EXPECT_EQ(sv.visit.record_count, 8);
  // DALHART, dalton, Dalworth: the new records, in the new CITY.RDX order.
  std::string plain = sv.con.PlainText();
  std::size_t dalhart = plain.find("TX     DALHART");
  std::size_t dalton = plain.find("TX     dalton");
  std::size_t dalworth = plain.find("TX     Dalworth         HUB900    DW-1            900\n");
  // Checking this one is enough: npos is the largest value, so if either of the other two were
  // missing, one of the comparisons below would fail.
  ASSERT_NE(dalworth, std::string::npos);
  EXPECT_LT(dalhart, dalton);
  EXPECT_LT(dalton, dalworth);
  EXPECT_EQ(plain.find("Dallas"), std::string::npos);

  // A listing after another rebuild, with fewer sites, reads only what is there.
  rebuilt.resize(2);
  db.Write(rebuilt);
  // Two sites are left where eight were listed before, so a count or an index kept from the
  // earlier database would reach past the end.
  ASSERT_EQ(Run(OptionMenu, 5, "1a"), Screen::kOptionMenu);
  EXPECT_EQ(sv.visit.selection.count, 2);
}

TEST_F(OptionMenuTest, AnyKeyRestartsTheInactivityClockOfEveryKeyLoop) {
  // A key that is no choice at 250 s: the warnings start again from it, and the caller
  // is left for the good-bye only after 300 idle seconds counted from that key.
  struct Case {
    const char* what;
    Screen (*screen)(Visit&);
    // A Key and not a char, since an arrow arrives as two bytes.
    doorkit::Key key;
  };
  // The arrow is built with its length because its first byte is zero and would otherwise end the
  // string. The browser gets a selection made by hand, with its first entry at index 1, and the
  // screen its lambda returns is only there to fit the pointer type.
  const Case cases[] = {
      {"option menu", OptionMenu, "x"},
      {"search prompt", SearchPrompt, std::string("\0H", 2)},  // an arrow: not typed text
      {"browser", [](Visit& v) {
         v.selection.entries[1] = 1;
         v.selection.count = 1;
         Browse(v);
         return Screen::kMainMenu;
       },
       "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new visit for each case, so the clock and the list of bells start afresh; the fixture's
    // own visit would carry over the time of the case before.
    test_support::ScriptedVisit visit;
    visit.OpenConsole();
    TestDatabase(visit.dir.path()).Write(SampleSites());
    OpenSiteRecordFile(visit.visit);
    visit.con.AddKey(250, c.key);
    // No choice is ever given, so the only way out of the loop is the time-out.
    EXPECT_THROW(c.screen(visit.visit), IdleTimeout);
    std::vector<double> bells = visit.con.BellTimes();
    // Warnings come after 180, 210, 240 and 270 idle seconds. The key at 250 cuts the first round
    // off after three; counted from it, the next four fall at 430, 460, 490 and 520.
    const double expected[] = {180, 210, 240, 430, 460, 490, 520};
    // Must stop the test on a wrong number of bells, because the loop below indexes `expected` by
    // the bells found.
    ASSERT_EQ(bells.size(), std::size(expected)) << ::testing::PrintToString(bells);
    for (std::size_t i = 0; i < bells.size(); ++i) EXPECT_NEAR(bells[i], expected[i], 0.2);
    // The last key at 250 plus 300 idle seconds gives 550, with less than a second allowed for the
    // polling.
    EXPECT_GT(visit.con.Now(), 550);
    EXPECT_LT(visit.con.Now(), 551);
    // The loop slept from one due moment to the next: it woke for the seven bells and
    // the time-out, never for nothing.
    EXPECT_LE(visit.con.empty_polls(), 8);
  }
}

}  // namespace
}  // namespace door
