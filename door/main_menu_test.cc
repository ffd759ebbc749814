// Tests of the main menu: its screen, margins, choices, colour switch and idle bells.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/routines.h"
#include "door/visit.h"
#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using test_support::TestSupplied;

// Drives the main menu with scripted keys and checks its drawing, the screen it hands control to
// and its idle timing. Most tests open the console and call MainMenu directly; those about colour
// redraws and idle time write an empty database and run the whole visit, because the repeated menu
// or the goodbye lies outside a single MainMenu call. Keys are queued beforehand, and a test that
// sends ignored keys adds a later K, since the menu otherwise waits until the caller times out.
// The small helpers supply a board name of a chosen length, run the menu once and turn bell times
// into times since the menu was drawn.
doorkit::Supplied WithBbsName(std::string name) {
  doorkit::Supplied supplied = TestSupplied();
  supplied.bbs_name = std::move(name);
  return supplied;
}

// Runs the main menu once with `keys` scripted at time 0 and returns where it went.
Screen RunMenu(ScriptedVisit& sv, std::string_view keys) {
  // Each character becomes one key, so this suits plain letters; extended keys, which take two
  // characters, are queued with AddKey instead.
  sv.con.AddKeys(0, keys);
  return MainMenu(sv.visit);
}

// K leaves the menu without writing anything more, so the screen still holds exactly one drawing.
TEST(MainMenuTest, GoldenScreen) {
  ScriptedVisit sv;  // BBS "Test Board" (10 characters), caller "Ada Tester", 45 minutes
  sv.OpenConsole();
  sv.con.AddKeys(0, "K");
  ASSERT_EQ(MainMenu(sv.visit), Screen::kConfirmExit);
  // Margins: 30 for the greeting, 27 for the items (a 10-character BBS name).
  EXPECT_EQ(sv.con.Screen(), test_support::MainMenuScreen("Test Board", 30, 27, "Ada Tester", 45));
}

// The exact list fixes colours and line ends that the screen text cannot show. It has 30 entries:
// 5 for the heading, 20 for the ten items, 2 for K's line, 2 for the prompt and 1 for the minutes.
TEST(MainMenuTest, OperationsColoursAndMarks) {
  ScriptedVisit sv;
  sv.OpenConsole();
  RunMenu(sv, "K");
  const std::string b2(27, ' ');
  std::vector<std::string> expected = {
      "clear",
      "text c5 |" + std::string(30, ' ') + "Test Board|",
      "para/2 c3 | presents|",
      "high c7 +centre |The Vesk List Door|",
      "para/2 c0 ||",
  };
  for (const std::string& item : test_support::kMainMenuItems) {
    expected.push_back("high c0 |" + b2 + item + "|");
    expected.push_back("line c0 ||");
  }
  // K's line is written in two pieces so that the board's name can have colour 5; the name then
  // closes the block with an empty line.
  expected.push_back("high c0 |" + b2 + "(K) Return to |");
  expected.push_back("para/2 c5 |Test Board|");
  expected.push_back("high c7 +centre |Press Choice  (A to K) |");
  expected.push_back("para/2 c0 ||");
  // Nothing follows the minutes, not even a line end, so the cursor stays on that line.
  expected.push_back("high c0 +centre |(Ada Tester, you have 45 minutes remaining)|");
  EXPECT_EQ(sv.Described(), expected);
}

// A margin is 40 less half the length, rounded down, with 9 added to the name for the greeting and
// 16 for the K line. For 30 characters that is 40 - 19.5, so 20, and 40 - 23 = 17. At 9 characters
// the sum 25 is below 26 and the items take the fixed 26, where the formula would give 27.
TEST(MainMenuTest, MarginsFollowTheBbsNameLength) {
  struct Case {
    int length;
    int greeting_margin;  // b1
    int item_margin;      // b2
  } cases[] = {
      {9, 31, 26},   // L + 16 below 26: the items' own centring
      {10, 30, 27},
      {11, 30, 26},  // 26.5 goes down
      {12, 29, 26},
      {30, 20, 17},
      {72, -1, -4},  // so long that no margin is left: written flush left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("BBS name of " + std::to_string(c.length));
    std::string name(c.length, 'N');
    ScriptedVisit sv(WithBbsName(name));
    sv.OpenConsole();
    RunMenu(sv, "K");
    std::vector<doorkit::Output> outputs = sv.Outputs();
    ASSERT_GE(outputs.size(), 2u);
    // The greeting is the second output, right after the screen is cleared. For 72 characters the
    // margin is -1 and the name must stand without any blanks before it.
    EXPECT_EQ(outputs[1].text, Blanks(c.greeting_margin) + name);
    int items = 0;
    for (const doorkit::Output& output : outputs) {
      // These texts pick out the eight sort items and I, J and K, leaving out the heading, the
      // prompt and the minutes.
      if (output.text.find("Sort By") != std::string::npos || output.text.find("(I) ") != std::string::npos ||
          output.text.find("(J) ") != std::string::npos || output.text.find("(K) ") != std::string::npos) {
        ++items;
        // An item's first bracket opens its letter, so its position is the margin; a negative
        // margin shows as column 0.
        EXPECT_EQ(output.text.find('('), static_cast<size_t>(std::max(c.item_margin, 0))) << output.text;
      }
    }
    // Without this count, an item that no longer matched the search texts would go unchecked.
    EXPECT_EQ(items, 11);
  }
}

// A letter becomes its place in the alphabet, with small letters brought to capitals first: b is
// 98, less 32 is 66, less 64 is 2. Choices 1 to 8 are stored as the visit's option. The help
// choice has its own test, as it needs a further key to get out of the help.
TEST(MainMenuTest, ChoicesInEitherCase) {
  struct Case {
    const char* keys;
    Screen next;
    int option;  // for the option menus
  } cases[] = {
      {"A", Screen::kOptionMenu, 1}, {"b", Screen::kOptionMenu, 2}, {"C", Screen::kOptionMenu, 3},
      {"d", Screen::kOptionMenu, 4}, {"E", Screen::kOptionMenu, 5}, {"f", Screen::kOptionMenu, 6},
      {"G", Screen::kOptionMenu, 7}, {"h", Screen::kOptionMenu, 8}, {"K", Screen::kConfirmExit, 0},
      {"k", Screen::kConfirmExit, 0}, {"j", Screen::kMainMenu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScriptedVisit sv;
    sv.OpenConsole();
    EXPECT_EQ(RunMenu(sv, c.keys), c.next);
    if (c.next == Screen::kOptionMenu) {
      EXPECT_EQ(sv.visit.option, c.option);
    }
  }
}

TEST(MainMenuTest, OtherKeysAreIgnoredWithoutOutput) {
  // These lie around the edges of the letter range. With no extra ways on, L gives 12, one past K;
  // @ and the backquote both give 0, and the opening brace gives 27. An extended key counts by its
  // leading zero and gives -64, and the last key, 193, gives 97.
  const doorkit::Key ignored[] = {"L", "Z", "l", "1", "\r", "\x1b", "@", "`", "{", " ",
                                  std::string("\0H", 2), std::string("\0;", 2), "\xc1"};
  for (const doorkit::Key& key : ignored) {
    SCOPED_TRACE(ScriptedVisit::Describe({doorkit::Output::Kind::kText, key}));
    ScriptedVisit sv;
    sv.OpenConsole();
    sv.con.AddKey(0, key);
    // K ten seconds later ends the menu; reaching it shows that the first key did not.
    sv.con.AddKey(10, "K");
    ASSERT_EQ(MainMenu(sv.visit), Screen::kConfirmExit);
    EXPECT_EQ(sv.CountOutputs(doorkit::Output::Kind::kClearScreen), 1);
    EXPECT_EQ(sv.OutputCount(), 30u);  // the menu's 30 operations once, nothing for the key
  }
}

// The ways in a sysop switches on: their entries after K, in the items' column, and
// the prompt's range up to the last of them; their keys in either case.
TEST(MainMenuTest, WaysInTheSysopSwitchedOn) {
  // The extra letters exist only as far as ways are on. With both on, m gives 13, which is the
  // second way after K's 11, while N gives 14 and is ignored; with one on, 13 is already too high.
  struct Case {
    const char* what;
    bool find;
    bool whats_new;
    std::vector<std::string> items;  // after K
    char last;                       // of the prompt's range
    std::vector<std::pair<doorkit::Key, Screen>> keys;
    std::vector<doorkit::Key> ignored;
  } cases[] = {
      {"find", true, false, {"(L) Find Text Anywhere     "}, 'L',
       {{"L", Screen::kFindPrompt}, {"l", Screen::kFindPrompt}}, {"M", "m", "N"}},
      {"what's new", false, true, {"(L) What's New             "}, 'L',
       {{"L", Screen::kWhatsNew}, {"l", Screen::kWhatsNew}}, {"M", "m"}},
      {"both", true, true, {"(L) Find Text Anywhere     ", "(M) What's New             "}, 'M',
       {{"l", Screen::kFindPrompt}, {"M", Screen::kWhatsNew}, {"m", Screen::kWhatsNew}, {"k", Screen::kConfirmExit},
        {"A", Screen::kOptionMenu}},
       {"N", "n", "Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A key that is accepted ends the menu, so each one gets a fresh visit with the same switches.
    for (const auto& [key, next] : c.keys) {
      SCOPED_TRACE(key);
      ScriptedVisit sv;  // "Test Board": the items' margin is 27
      sv.visit.find_enabled = c.find;
      sv.visit.whats_new_enabled = c.whats_new;
      sv.OpenConsole();
      EXPECT_EQ(RunMenu(sv, key), next);

      std::string screen = test_support::MainMenuScreen("Test Board", 30, 27, "Ada Tester", 45);
      std::string extra;
      // The entries are compared with their trailing blanks: "(L) What's New" has 14 characters
      // and is filled up to 27, the width of the classic items.
      for (const std::string& item : c.items) extra += std::string(27, ' ') + item + "\n";
      const std::string k_line = "(K) Return to Test Board\n";
      // The one character beyond K's line is the line end of the empty line below it. It is taken
      // out and put back after the new entries, so the block still ends with a single empty line.
      screen.replace(screen.find(k_line), k_line.size() + 1, k_line + extra + "\n");
      // The new range is as long as the old one, so the centred prompt keeps its margin.
      screen.replace(screen.find("(A to K)"), 8, std::string("(A to ") + c.last + ")");
      EXPECT_EQ(sv.con.Screen(), screen);

      // K's line now ends with one line end; the last entry ends the block's paragraph.
      const std::vector<std::string> described = sv.Described();
      const long k = sv.IndexOfOutput(std::string(27, ' ') + "(K) Return to ");
      // The index is the start of the slice compared below, so a missing K line has to stop the
      // test here.
      ASSERT_GE(k, 0);
      std::vector<std::string> expected = {"high c0 |" + std::string(27, ' ') + "(K) Return to |",
                                           "line c5 |Test Board|"};
      for (std::size_t i = 0; i < c.items.size(); ++i) {
        expected.push_back("high c0 |" + std::string(27, ' ') + c.items[i] + "|");
        expected.push_back(i + 1 < c.items.size() ? "line c0 ||" : "para/2 c0 ||");
      }
      expected.push_back(std::string("high c7 +centre |Press Choice  (A to ") + c.last + ") |");
      // The slice runs from K's line to the prompt, which is the part that the switches change.
      EXPECT_EQ(std::vector<std::string>(described.begin() + k, described.begin() + k + expected.size()), expected);
    }
    for (const doorkit::Key& key : c.ignored) {
      SCOPED_TRACE("ignored " + key);
      ScriptedVisit sv;
      sv.visit.find_enabled = c.find;
      sv.visit.whats_new_enabled = c.whats_new;
      sv.OpenConsole();
      sv.con.AddKey(0, key);
      sv.con.AddKey(10, "K");
      EXPECT_EQ(MainMenu(sv.visit), Screen::kConfirmExit);
      // A second clear would mean that an ignored key had caused a redraw.
      EXPECT_EQ(sv.CountOutputs(doorkit::Output::Kind::kClearScreen), 1);
    }
  }
}

// The i opens the help and N ends it at its first prompt. MainMenu then returns its own screen
// value instead of drawing again, so the fresh menu is left to the next call.
TEST(MainMenuTest, HelpReturnsToAFreshMenu) {
  ScriptedVisit sv;
  sv.OpenConsole();
  EXPECT_EQ(RunMenu(sv, "iN"), Screen::kMainMenu);  // N at the help's first page prompt
  EXPECT_EQ(sv.CountEvents(ScriptedVisit::Event::Kind::kPagePrompt), 1);
  EXPECT_EQ(sv.CountOutputs("( The Vesk List Door Help )  "), 1);
}

TEST(MainMenuTest, ColourSwitchFlipsAndTheMenuIsRedrawnEachTime) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  // The two J keys flip the colour off and on again, K asks to leave and Y confirms it. At 10
  // seconds the keys come after the menu is first drawn, at about 4.
  sv.con.AddKeys(10, "JJKY");
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  // Three drawings of the menu: colour on, off, on again.
  std::vector<bool> colour_on;
  for (const doorkit::Output& output : sv.Outputs()) {
    // The prompt is written once per drawing, so it gives one sample of the colour switch for each
    // menu.
    if (output.text == "Press Choice  (A to K) ") colour_on.push_back(output.colour_on);
  }
  EXPECT_EQ(colour_on, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(sv.con.colour_switch());
}

// The first J makes the menu return, and the second call draws it anew with the time then left.
// After 130 seconds two full minutes are gone, so 43 is shown, although 42 minutes and 50 seconds
// remain.
TEST(MainMenuTest, MinutesLeftAreTheKitsLiveValue) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKey(130, "J");  // two minutes into a 45-minute visit
  sv.con.AddKey(131, "K");
  ASSERT_EQ(MainMenu(sv.visit), Screen::kMainMenu);
  ASSERT_EQ(MainMenu(sv.visit), Screen::kConfirmExit);
  EXPECT_EQ(sv.CountOutputs("(Ada Tester, you have 45 minutes remaining)"), 1);
  EXPECT_EQ(sv.CountOutputs("(Ada Tester, you have 43 minutes remaining)"), 1);
}

// The menu's idle bells, relative to when its key loop started.
std::vector<double> BellsAfterMenu(const ScriptedVisit& sv, double* menu_start) {
  // The minutes line is the last thing the menu draws before its key loop, so its time serves as
  // the loop's start. If it is missing the start becomes -1.
  const ScriptedVisit::Event* prompt = sv.FindEvent("(Ada Tester, you have 45 minutes remaining)");
  *menu_start = prompt ? prompt->time : -1;
  std::vector<double> bells;
  for (double t : sv.Bells()) bells.push_back(t - *menu_start);
  return bells;
}

// With no keys at all the bells come after 180, 210, 240 and 270 seconds, and the visit ends after
// 300. That end still counts as orderly.
TEST(MainMenuTest, IdleCallerHearsFourBellsThenTheGoodbye) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  double start;
  std::vector<double> bells = BellsAfterMenu(sv, &start);
  // The loop below reads four entries, so a wrong number must stop the test first.
  ASSERT_EQ(bells.size(), 4u);
  const double at[] = {180, 210, 240, 270};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(bells[i], at[i]);
    // Idle time is looked at between polls, so a bell may come up to one slice late but not early;
    // the tiny addition allows for rounding.
    EXPECT_LE(bells[i], at[i] + doorkit::kPollSlice + 1e-9);
  }
  const ScriptedVisit::Event* goodbye = sv.FindEvent(" and a better tomorrow");
  ASSERT_NE(goodbye, nullptr);
  EXPECT_GT(goodbye->time - start, 300);
  EXPECT_LE(goodbye->time - start, 300 + doorkit::kPollSlice + 1e-9);
}

// The key comes at 250, between the third bell at 240 and the fourth due at 270. That fourth bell
// is dropped and a full round starts from the key, which makes three bells and then four more at
// 430, 460, 490 and 520.
TEST(MainMenuTest, KeyAfterTheThirdBellPutsTheNextBell180SecondsLater) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  double menu_start = 4;  // after the title's one second and start-up's three
  sv.con.AddKey(menu_start + 250, "Z");  // ignored, but it restarts the clock
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  double start;
  std::vector<double> bells = BellsAfterMenu(sv, &start);
  // The key's time was worked out from an assumed start of 4 seconds, so the expected times hold
  // only if the menu really began then.
  ASSERT_DOUBLE_EQ(start, menu_start);
  ASSERT_EQ(bells.size(), 7u);
  const double at[] = {180, 210, 240, 250 + 180, 250 + 210, 250 + 240, 250 + 270};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(bells[i], at[i]);
    EXPECT_LE(bells[i], at[i] + doorkit::kPollSlice + 1e-9);
  }
  EXPECT_EQ(sv.CountOutputs("Press Choice  (A to K) "), 1);  // not redrawn for the key
}

}  // namespace
}  // namespace door
