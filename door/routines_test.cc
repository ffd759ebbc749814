// Tests of the shared output combinations, the margin rule and the inactivity clock.
#include "door/routines.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;

// Margin rounds the result down and not toward zero, by adding 1 to the length before the integer
// division. For 27 and 55 it takes 56 / 2 = 28 from 27 and gives -1, where cutting off the
// fraction of -0.5 would give 0. Negative margins are valid results and are passed on as they are.
TEST(MarginTest, HalvesGoDown) {
  struct Case {
    int base, length, margin;
  } cases[] = {
      {40, 26, 27},   // 40 - 13
      {40, 27, 26},   // 40 - 13.5
      {40, 28, 26},   // 40 - 14
      {40, 20, 30},   // 40 - 10
      {40, 21, 29},   // 40 - 10.5
      {40, 47, 16},   // 40 - 23.5
      {40, 0, 40},
      {39, 1, 38},    // 39 - 0.5
      {27, 55, -1},   // 27 - 27.5
      {40, 100, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " - " + std::to_string(c.length) + "/2");
    EXPECT_EQ(Margin(c.base, c.length), c.margin);
  }
}

// A margin can come out negative and goes straight into Blanks, so counts below 1 must give an
// empty string. Without that guard, -7 would turn into a huge unsigned length in the std::string
// constructor, which throws.
TEST(BlanksTest, NoneForCountsBelowOne) {
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(-7), "");
}

// Each expected string is one console operation: its kind, the colour after "c", any marks, and
// the text between bars. The forms with keys give two operations, because the highlighted text
// does not end its line. The second one has empty text, colour 0 and no marks, so a bell mark
// rings once, with the text.
TEST(OutputCombinationTest, EachWritesItsOperationsInOrder) {
  struct Case {
    const char* name;
    std::function<void(Visit&)> run;
    std::vector<std::string> outputs;
  } cases[] = {
      {"paragraph end", [](Visit& v) { EndParagraph(v, "a", 3); }, {"para/2 c3 |a|"}},
      {"paragraph end with the bell", [](Visit& v) { EndParagraph(v, "a", 3, doorkit::kAlert); },
       {"para/2 c3 +alert |a|"}},
      {"line with keys", [](Visit& v) { LineWithKeys(v, "(A) x", 2); },
       {"high c2 |(A) x|", "line c0 ||"}},
      {"paragraph end with keys", [](Visit& v) { EndParagraphWithKeys(v, "b"); },
       {"high c0 |b|", "para/2 c0 ||"}},
      {"paragraph end with keys and the bell",
       [](Visit& v) { EndParagraphWithKeys(v, "b", 4, doorkit::kAlert); },
       {"high c4 +alert |b|", "para/2 c0 ||"}},
      {"centred paragraph with keys", [](Visit& v) { CentredParagraphWithKeys(v, "c", 7); },
       {"high c7 +centre |c|", "para/2 c0 ||"}},
      {"centred line with keys", [](Visit& v) { CentredLineWithKeys(v, "d", 1); },
       {"high c1 +centre |d|", "line c0 ||"}},
      {"centred line", [](Visit& v) { CentredLine(v, "e", 4); }, {"line c4 +centre |e|"}},
      {"centred paragraph", [](Visit& v) { CentredParagraph(v, "f", 5); }, {"para/2 c5 +centre |f|"}},
      {"centred paragraph with the bell", [](Visit& v) { CentredParagraph(v, "f", 1, doorkit::kAlert); },
       {"para/2 c1 +centre +alert |f|"}},
      {"new screen", [](Visit& v) { NewScreen(v); }, {"clear", "line c0 ||"}},
      {"bell", [](Visit& v) { RingBell(v); }, {"text c0 +alert ||"}},
      {"erase one character", [](Visit& v) { EraseOneCharacter(v); },
       {"text c0 +alert |\\x08 \\x08|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new visit for each case keeps the recorded outputs to those of this one call.
    ScriptedVisit sv;
    sv.OpenConsole();
    c.run(sv.visit);
    EXPECT_EQ(sv.Described(), c.outputs);
  }
}

// Only the threshold whose index equals the current level can ring. At 290 idle seconds with level
// 0, the thresholds 270, 240 and 210 are passed but belong to levels 3, 2 and 1, so the 180 one
// rings and the level becomes 1.
TEST(InactivityCheckTest, OneStepPerCheckAndTimeOutOnlyAfterMoreThan300) {
  struct Case {
    double idle;
    int level;
    int new_level;
    bool bell;
    bool time_out;
  } cases[] = {
      {180.0, 0, 0, false, false},  // "more than" is strict
      {180.01, 0, 1, true, false},
      {209.0, 1, 1, false, false},
      {210.5, 1, 2, true, false},
      {240.5, 2, 3, true, false},
      {270.5, 3, 4, true, false},
      {290.0, 0, 1, true, false},   // a late check gives the missing warnings one at a time
      {290.0, 1, 2, true, false},
      {290.0, 4, 4, false, false},
      {300.0, 4, 4, false, false},  // exactly 300 seconds do not yet end the visit
      {300.01, 4, 4, false, true},
      {300.01, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("idle " + std::to_string(c.idle) + " level " + std::to_string(c.level));
    ScriptedVisit sv;
    sv.OpenConsole();
    // Moving the start back sets the idle time without running the clock, so any idle time can be
    // paired with any level, even pairs a regular key loop would not reach.
    sv.visit.idle_start = sv.con.Now() - c.idle;
    sv.visit.warning_level = c.level;
    if (c.time_out) {
      EXPECT_THROW(InactivityCheck(sv.visit), IdleTimeout);
      // The time-out is tested before the warnings, so a check that throws has neither rung nor
      // changed the level, even at level 0.
      continue;
    }
    InactivityCheck(sv.visit);
    EXPECT_EQ(sv.visit.warning_level, c.new_level);
    EXPECT_EQ(sv.Described(), c.bell ? std::vector<std::string>{"text c0 +alert ||"} : std::vector<std::string>{});
  }
}

// The restart is the last step of the check. A key or text that is present therefore does not hold
// back a warning already due, but it sets the level back to 0, so the next idle spell starts again
// at the 180 second bell.
TEST(InactivityCheckTest, PendingKeyOrTypedTextRestartsTheClockAfterTheWarning) {
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed text" : "last key");
    ScriptedVisit sv;
    sv.OpenConsole();
    sv.con.AddKey(0, "z");
    sv.con.PollKey();
    if (typed) {
      // Clearing the input also empties the last key, so in this case the typed text alone has to
      // cause the restart.
      sv.con.ClearInput();
      sv.con.set_input_text("ab");
    }
    sv.visit.idle_start = sv.con.Now() - 181;
    InactivityCheck(sv.visit);
    EXPECT_EQ(sv.Bells().size(), 1u);  // the warning comes first, then the restart
    EXPECT_EQ(sv.visit.warning_level, 0);
    EXPECT_EQ(sv.visit.idle_start, sv.con.Now());
  }
}

// A key loop as every screen runs it, polled with no key until the time-out.
TEST(InactivityCheckTest, IdleLoopBellsAt180To270AndTimesOutJustAfter300) {
  ScriptedVisit sv;
  sv.OpenConsole();
  ClearInputAndRestartClock(sv.visit);
  double start = sv.con.Now();
  double timed_out_at = -1;
  try {
    // The loop has no exit of its own; the exception from the check is what ends it.
    for (;;) {
      sv.con.PollKey();
      InactivityCheck(sv.visit);
    }
  } catch (const IdleTimeout&) {
    timed_out_at = sv.con.Now() - start;
  }
  std::vector<double> bells = sv.Bells();
  // A fatal assertion, because the loop below indexes four bells.
  ASSERT_EQ(bells.size(), 4u);
  const double thresholds[] = {180, 210, 240, 270};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(bells[i] - start, thresholds[i]);
    // The check runs once per poll, so a bell may come up to one poll slice after its threshold.
    // The 1e-9 absorbs rounding in the summed clock times.
    EXPECT_LE(bells[i] - start, thresholds[i] + doorkit::kPollSlice + 1e-9);
  }
  EXPECT_GT(timed_out_at, 300);
  EXPECT_LE(timed_out_at, 300 + doorkit::kPollSlice + 1e-9);
}

// The moment a sleeping key loop wakes is the moment the check has work: just before
// it the check does nothing, at it the check rings or times out.
TEST(InactivityCheckTest, NextCheckIsWhenTheCheckFirstHasWork) {
  struct Case {
    int level;
    double threshold;
    bool time_out;
  } cases[] = {{0, 180, false}, {1, 210, false}, {2, 240, false}, {3, 270, false},
               {4, 300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ScriptedVisit sv;
    sv.OpenConsole();
    // With the clock away from its start, the result must be a moment on the console's clock and
    // not a mere duration: level 0 is due at 10 + 180 + 0.001 = 190.001.
    sv.con.Wait(10);
    RestartClock(sv.visit);
    sv.visit.warning_level = c.level;
    double due = NextInactivityCheck(sv.visit);
    EXPECT_GT(due - sv.visit.idle_start, c.threshold);
    EXPECT_LT(due - sv.visit.idle_start, c.threshold + doorkit::kPollSlice);

    // The due moment lies 0.001 past the threshold, so stopping 0.002 before it leaves the idle
    // time 0.001 short, at 179.999 for level 0.
    sv.con.Wait(due - 0.002 - sv.con.Now());
    InactivityCheck(sv.visit);
    EXPECT_EQ(sv.visit.warning_level, c.level);
    EXPECT_TRUE(sv.Bells().empty());

    sv.con.Wait(due - sv.con.Now());
    // At level 4 no warning is left, so the next thing due is the time-out.
    if (c.time_out) {
      EXPECT_THROW(InactivityCheck(sv.visit), IdleTimeout);
    } else {
      InactivityCheck(sv.visit);
      EXPECT_EQ(sv.visit.warning_level, c.level + 1);
      EXPECT_EQ(sv.Bells().size(), 1u);
    }
  }
}

// Typed text restarts the clock at each check, so a loop may sleep until a key comes. Once the
// text is empty again, the due time is finite, counted from the idle start.
TEST(InactivityCheckTest, TypedTextLeavesNothingDue) {
  ScriptedVisit sv;
  sv.OpenConsole();
  ClearInputAndRestartClock(sv.visit);
  sv.con.set_input_text("d");
  EXPECT_EQ(NextInactivityCheck(sv.visit), doorkit::kNever);
  sv.con.set_input_text("");
  EXPECT_LT(NextInactivityCheck(sv.visit), doorkit::kNever);
}

TEST(ClockTest, ClearInputResetsLevelAndRestartKeepsIt) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.Wait(42);
  sv.con.AddKey(42, "q");
  sv.con.PollKey();
  sv.con.set_input_text("typed");
  sv.visit.warning_level = 3;
  RestartClock(sv.visit);
  EXPECT_EQ(sv.visit.idle_start, 42);
  EXPECT_EQ(sv.visit.warning_level, 3);
  // The key has to survive a restart: TypeIntoFrame restarts the clock on a key and only
  // afterwards tests that same key for Enter.
  EXPECT_EQ(sv.con.last_key(), "q");
  ClearInputAndRestartClock(sv.visit);
  EXPECT_EQ(sv.visit.warning_level, 0);
  EXPECT_EQ(sv.con.last_key(), "");
  EXPECT_EQ(sv.con.input_text(), "");
}

TEST(ColourSwitchTest, FlipsBetweenOnAndOff) {
  ScriptedVisit sv;
  // The first expectation below holds only if the switch starts on, so the test stops here
  // otherwise.
  ASSERT_TRUE(sv.con.colour_switch());
  FlipColourSwitch(sv.visit);
  EXPECT_FALSE(sv.con.colour_switch());
  FlipColourSwitch(sv.visit);
  EXPECT_TRUE(sv.con.colour_switch());
}

// The key must be exactly one byte, so the empty key, "YY" and a NUL followed by Y all fail on
// size. "\x19" and "9" share their low five bits with Y (0x59) and y (0x79), so a comparison that
// masked the case bits too widely would accept them.
TEST(IsKeyTest, EitherCaseOfOneLetterOnly) {
  struct Case {
    doorkit::Key key;
    bool is_y;
  } cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"", false}, {"YY", false},
               {std::string("\0Y", 2), false}, {"\x19", false}, {"9", false}};
  for (const Case& c : cases) {
    // The key is described as a text output so that control bytes are readable in a failure
    // message.
    SCOPED_TRACE(test_support::ScriptedVisit::Describe({doorkit::Output::Kind::kText, c.key}));
    EXPECT_EQ(IsKey(c.key, 'Y'), c.is_y);
  }
}

}  // namespace
}  // namespace door
