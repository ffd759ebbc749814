// Tests of the exit confirmation and the good-bye.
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

// Checks the exit question and the good-bye by running each screen on a scripted visit and
// comparing its recorded output, waits, bells and file state. Names makes the supplied data for
// the good-bye tests, replacing just the caller's name and the two sysop names in the standard
// test set, since these set the margins. ConfirmExit is called directly, so its next screen or its
// exception reaches the test. Goodbye runs inside RunScreen, which turns the end of the visit into
// a value. The last test plays a whole visit, from the menu through an unanswered question to the
// good-bye.
doorkit::Supplied Names(std::string caller, std::string first, std::string last) {
  doorkit::Supplied supplied = TestSupplied();
  supplied.caller_name = std::move(caller);
  supplied.sysop_first_name = std::move(first);
  supplied.sysop_last_name = std::move(last);
  return supplied;
}

// Fixes both the order of operations and the finished screen. The empty line comes from NewScreen
// and the para/2 after it from the bare EndParagraph, so dropping either one shows up here.
TEST(ConfirmExitTest, GoldenOperationsAndScreen) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKeys(0, "N");
  ASSERT_EQ(ConfirmExit(sv.visit), Screen::kMainMenu);
  EXPECT_EQ(sv.Described(), (std::vector<std::string>{
                                "clear",
                                "line c0 ||",
                                "para/2 c0 ||",
                                "text c1 |                Are you sure you want to exit |",
                                "text c7 |The Vesk List Door|",
                                "para/2 c1 |?|",
                                "high c2 +centre +prompt |Press (Y) or (N)|",
                            }));
  EXPECT_EQ(sv.con.Screen(), test_support::kConfirmExitScreen);
}

// Each case ends in a key that answers, as ConfirmExit would otherwise loop until the idle
// time-out. The last case puts five other keys first, among them Enter, ESC and a two-byte key;
// that key is built with an explicit length because a plain C string would end at its leading NUL.
TEST(ConfirmExitTest, YesAndNoInEitherCaseOtherKeysIgnored) {
  struct Case {
    std::vector<doorkit::Key> keys;
    Screen next;
  } cases[] = {
      {{"Y"}, Screen::kGoodbye},
      {{"y"}, Screen::kGoodbye},
      {{"N"}, Screen::kMainMenu},
      {{"n"}, Screen::kMainMenu},
      {{"\r", "\x1b", "X", " ", std::string("\0P", 2), "k", "y"}, Screen::kGoodbye},
  };
  for (const Case& c : cases) {
    // A single key names its own case; the longer list holds control bytes, so it gets a readable
    // label instead.
    SCOPED_TRACE(c.keys.size() == 1 ? c.keys[0] : "others, then y");
    ScriptedVisit sv;
    sv.OpenConsole();
    // Each entry goes in as one whole key, which keeps the two-byte one from being read as two.
    for (const doorkit::Key& key : c.keys) sv.con.AddKey(0, key);
    EXPECT_EQ(ConfirmExit(sv.visit), c.next);
    // Seven is the full list of the golden test above, the clear included; a question redrawn
    // after an ignored key would raise it.
    EXPECT_EQ(sv.OutputCount(), 7u);  // the question once; nothing for ignored keys
  }
}

// With no keys scripted, each poll comes back empty, the clock is not restarted, and
// InactivityCheck finally throws out of the loop.
TEST(ConfirmExitTest, IdleCallerAtTheQuestionTimesOut) {
  ScriptedVisit sv;
  sv.OpenConsole();
  EXPECT_THROW(ConfirmExit(sv.visit), IdleTimeout);
  EXPECT_GT(sv.con.Now(), 300);
  EXPECT_EQ(sv.Bells().size(), 4u);
}

TEST(GoodbyeTest, GoldenScreenForACallerNameOfElevenCharacters) {
  ScriptedVisit sv(Names("Mary Walker", "Sam", "Sysop"));
  sv.OpenConsole();
  // Goodbye ends in ReturnToBbs, which finishes the visit, so an end must be present here and must
  // be an orderly one.
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](Visit& v) { Goodbye(v); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kOrderly);
  std::vector<std::string> described = sv.Described();
  // Guards the begin() + 12 below. The rest of the title screen is left to the comparison of the
  // whole screen.
  ASSERT_GE(described.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + 12),
            (std::vector<std::string>{
                "clear",
                "line c0 ||",
                "text c0 |          |",  // 40 - 60/2
                "text c1 |Good-bye|",
                "text c7 |, Mary Walker|",
                "text c0 |, have a nice day|",
                "line c5 | and a better tomorrow|",
                "text c0 |                |",  // 40 - 47/2 = 16.5, down to 16
                "text c2 |Sam Sysop|",
                "text c6 | hopes that you have enjoyed|",
                "para/2 c1 | this door|",
                "line c7 +centre |The Vesk List Door|",
            }));
  // The title screen stands under the two lines, then the return to the BBS.
  EXPECT_EQ(sv.con.Screen(),
            "\n"
            "          Good-bye, Mary Walker, have a nice day and a better tomorrow\n"
            "                Sam Sysop hopes that you have enjoyed this door\n"
            "\n"
            + std::string(test_support::kTitleScreen) +
            "Returning to Test Board");
  // The title's one second, the good-bye's one second, the return's three.
  EXPECT_EQ(sv.Waits(), (std::vector<double>{1, 1, 3}));
}

// The margin is 40 less half the sentence, rounded down and never below zero. A caller's name of
// 31 characters gives 49 + 31 = 80 and so a margin of exactly 0; one of 40 gives 89, where the
// formula would go negative.
TEST(GoodbyeTest, BothLinesAreCentredAsWholeSentences) {
  struct Case {
    std::string caller, first, last;
    int first_margin, second_margin;
  } cases[] = {
      {"Mary Walker", "Sam", "Sysop", 10, 16},
      {"Bo", "Al", "Ng", 14, 18},  // 40 - 25.5 = 14.5 and 40 - 21.5 = 18.5 go down
      {"", "", "", 15, 20},        // 40 - 24.5 = 15.5 and 40 - 19.5 = 20.5
      {std::string(31, 'c'), std::string(20, 'f'), std::string(21, 'l'), 0, 0},
      {std::string(40, 'c'), std::string(30, 'f'), std::string(30, 'l'), 0, 0},  // too long: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller + "/" + c.first + "/" + c.last);
    ScriptedVisit sv(Names(c.caller, c.first, c.last));
    sv.OpenConsole();
    sv.RunScreen([](Visit& v) { Goodbye(v); });
    std::vector<doorkit::Output> outputs = sv.Outputs();
    ASSERT_GE(outputs.size(), 8u);
    // Outputs 0 and 1 are the clear and the empty line, so the first margin is output 2. Five more
    // pieces make up the first sentence, which puts the second margin at 7. Splitting or joining a
    // coloured piece in Goodbye moves these indices.
    EXPECT_EQ(outputs[2].text, Blanks(c.first_margin));
    EXPECT_EQ(outputs[7].text, Blanks(c.second_margin));
    EXPECT_EQ(outputs[4].text, ", " + c.caller);
    EXPECT_EQ(outputs[8].text, c.first + " " + c.last);
  }
}

TEST(GoodbyeTest, ClosesTheSiteRecordFile) {
  ScriptedVisit sv;
  sv.WriteSiteFile({test_support::MakeRecord({{sitedb::Field::kCity, "Dallas"}})});
  // The file must really be open first, or the final check would pass without Goodbye closing
  // anything.
  ASSERT_TRUE(sv.visit.site_file.Open(sv.dir.PathOf("VESKLIST.DAT")).ok());
  sv.OpenConsole();
  sv.RunScreen([](Visit& v) { Goodbye(v); });
  EXPECT_FALSE(sv.visit.site_file.is_open());
}

TEST(GoodbyeTest, TimeOutFromTheQuestionLeadsToTheGoodbyeOnAClearedScreen) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  // K at the main menu leads to the exit question, and nothing is scripted to answer it.
  sv.con.AddKeys(5, "K");
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  long question = sv.IndexOfOutput("Press (Y) or (N)");
  long farewell = sv.IndexOfOutput("Good-bye");
  ASSERT_GE(question, 0);
  ASSERT_GT(farewell, question);
  // After the question: the four idle bells, then the good-bye from a cleared screen.
  std::vector<std::string> described = sv.Described(question + 1);
  ASSERT_GE(described.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + 5),
            (std::vector<std::string>{"text c0 +alert ||", "text c0 +alert ||", "text c0 +alert ||",
                                      "text c0 +alert ||", "clear"}));
  // The menu prompt appears once: the time-out goes straight to the good-bye and does not pass
  // through the menu again.
  EXPECT_EQ(sv.CountOutputs("Press Choice  (A to K) "), 1);
}

}  // namespace
}  // namespace door
