// Tests of the console's shared half: line editing, page prompt, time limit, endings.
#include "doorkit/console.h"

#include <gtest/gtest.h>

#include "testing/scripted_console.h"

namespace doorkit {
namespace {

using test_support::ScriptedConsole;

// The default of 60 minutes puts the time limit at 3600 seconds, beyond the reach of tests that
// are not about it. A test that needs the limit closer or further away passes its own minutes.
Supplied Caller(int minutes = 60) {
  Supplied supplied;
  supplied.caller_name = "Ann Caller";
  supplied.bbs_name = "Test BBS";
  supplied.sysop_first_name = "Sam";
  supplied.sysop_last_name = "Sysop";
  supplied.minutes_left = minutes;
  return supplied;
}

// Polls the line editor until Enter (or `max_polls` polls).
void EditUntilEnter(Console& con, int max_polls = 1000) {
  // The bound stops a script without an Enter from polling on and on. Running out of polls is not
  // reported, so callers check last_key themselves.
  for (int i = 0; i < max_polls; ++i) {
    con.PollLineEdit();
    if (con.last_key() == "\r") return;
  }
}

TEST(ConsoleTest, LineEditAppendsEchoesAndEdits) {
  // Each row pairs a key script with the input text and the screen it must leave. Byte 0x7f edits
  // like backspace, and a backspace on empty input removes nothing, so "\b", "x" gives "x".
  // Extended keys need the explicit length 2, because their leading zero byte would otherwise end
  // the string.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string input;
    std::string screen;
  } cases[] = {
      {"printable", {"d", "a", "l"}, "dal", "dal"},
      {"backspace", {"a", "b", "\b", "c"}, "ac", "ac"},
      {"delete byte", {"a", "b", "\x7f"}, "a", "a"},
      {"backspace on empty", {"\b", "x"}, "x", "x"},
      {"extended keys", {"a", std::string("\0H", 2), std::string("\0S", 2), "b"}, "ab", "ab"},
      {"control bytes", {"a", "\x01", "\t", "\x1b", "b"}, "ab", "ab"},
      {"CP437 and blanks", {"\xE9", " ", "~"}, "\xE9 ~", "\xE9 ~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole con(Caller());
    con.Open();
    // Time 0 makes the whole script due at once, so the keys are taken in the order they were
    // added.
    for (const Key& key : c.keys) con.AddKey(0, key);
    con.AddKey(0, "\r");
    EditUntilEnter(con);
    EXPECT_EQ(con.last_key(), "\r");
    EXPECT_EQ(con.input_text(), c.input);
    EXPECT_EQ(con.Screen(), c.screen);
  }
}

TEST(ConsoleTest, LineEditBackspaceErasesOnTheLineAndReportsBackspace) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKeys(0, "ab\x7f");
  // Three polls take exactly "a", "b" and the delete byte. There is no Enter, so the poll bound
  // ends the loop and last_key still holds the third key.
  EditUntilEnter(con, 3);
  EXPECT_EQ(con.last_key(), "\b");
  // The colour reset comes once, ahead of the first echo. The erasure steps back, blanks the cell
  // and steps back again, since a backspace alone would leave the "b" showing.
  EXPECT_EQ(con.AnsiBytes(), "\x1b[0m" "a" "b" "\b \b");
  // Enter and extended keys are never echoed.
  con.ClearTranscript();
  con.AddKey(0, std::string("\0P", 2));
  con.AddKey(0, "\r");
  EditUntilEnter(con);
  EXPECT_TRUE(con.transcript().empty());
  // Clearing the transcript leaves the input alone: this "a" is what remained of "ab" after the
  // deletion.
  EXPECT_EQ(con.input_text(), "a");
}

TEST(ConsoleTest, PagePromptAnswers) {
  // Only the two answers that change the paging are folded to upper case. The others come back as
  // typed, "y" included, so a caller need compare with "N" and "C" only.
  struct Case {
    Key key;
    std::string input;
  } cases[] = {{"n", "N"}, {"N", "N"}, {"c", "C"}, {"C", "C"}, {"y", "y"},
               {"\r", "\r"}, {" ", " "}, {std::string("\0Q", 2), std::string("\0Q", 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    ScriptedConsole con(Caller());
    con.Open();
    con.Line("page one");
    con.AddKey(5, c.key);
    con.PagePrompt();
    EXPECT_EQ(con.input_text(), c.input);
    // The key was due at second 5, so this shows that the prompt waited for it and returned at
    // that moment.
    EXPECT_DOUBLE_EQ(con.Now(), 5);
    // The answer is not echoed and the prompt is gone: the next text starts clean.
    con.Line("page two");
    EXPECT_EQ(con.Screen(), "page one\npage two\n");
  }
}

TEST(ConsoleTest, PagePromptIsAHighlightedPromptThenItsErasure) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(0, "x");
  con.PagePrompt();
  const auto& t = con.transcript();
  // The order matters: the prompt is written, then the wait is noted, then the prompt is erased in
  // a single write.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].output.kind, Output::Kind::kHighlighted);
  EXPECT_EQ(t[0].output.text, kPagePromptText);
  EXPECT_EQ(t[0].output.marks, static_cast<unsigned>(kPrompt));
  EXPECT_EQ(t[1].kind, ScriptedConsole::Event::Kind::kPagePrompt);
  size_t n = kPagePromptText.size();
  // The prompt is 32 characters with its trailing blank, so the erasure is 96 bytes: 32 back, 32
  // blanks, 32 back.
  EXPECT_EQ(t[2].output.text, std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
}

TEST(ConsoleTest, PauseForKeyWaitsForAnyKeyAndKeepsIt) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(42.5, std::string("\0H", 2));
  con.PauseForKey();
  EXPECT_DOUBLE_EQ(con.Now(), 42.5);
  EXPECT_EQ(con.last_key(), std::string("\0H", 2));
  // The noted wait is the only event, so the pause writes no text of its own.
  EXPECT_TRUE(con.transcript().size() == 1 &&
              con.transcript()[0].kind == ScriptedConsole::Event::Kind::kPauseForKey);
}

TEST(ConsoleTest, MinutesLeftCountDownWithTheVisitClock) {
  ScriptedConsole con(Caller(3));
  // Before Open the limit is not running, and the supplied minutes come back unchanged.
  EXPECT_EQ(con.MinutesLeft(), 3);
  con.Open();
  // A started minute counts as a whole one. At 59.9 seconds 120.1 remain, which gives 3; at 60
  // exactly 120 remain, which gives 2. The times must rise and stay below 180, where the visit
  // would end.
  struct Case {
    double at;
    int minutes;
  } cases[] = {{0, 3}, {59.9, 3}, {60, 2}, {119, 2}, {150, 1}, {179.9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Wait takes a duration, so the moment in the row is turned into the distance from now.
    con.Wait(c.at - con.Now());
    EXPECT_EQ(con.MinutesLeft(), c.minutes);
  }
}

TEST(ConsoleTest, PollKeyUntilSleepsToItsMomentOrAKey) {
  struct Case {
    const char* name;
    double key_at;  // negative: none
    double until;
    Key key;
    double now;
  } cases[] = {
      {"a key first", 3, 5, "k", 3},
      {"the moment first", 7, 5, "", 5},
      {"a moment already past", -1, 1, "", 2},
      {"no moment: until the key", 4000, kNever, "k", 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 120 minutes put the limit at 7200 seconds, past the key at 4000 that the last row waits for.
    ScriptedConsole con(Caller(120));
    con.Open();
    // Starting at second 2 makes the moment 1 already past, so that row must return without moving
    // the clock.
    con.Wait(2);
    if (c.key_at >= 0) con.AddKey(c.key_at, "k");
    con.PollKeyUntil(c.until);
    EXPECT_EQ(con.last_key(), c.key);
    EXPECT_DOUBLE_EQ(con.Now(), c.now);
  }
}

TEST(ConsoleTest, TimeUpDuringPollOrWaitEndsTheDoorWithANotice) {
  enum class Way { kPoll, kSleepingPoll, kWait };
  for (Way way : {Way::kPoll, Way::kSleepingPoll, Way::kWait}) {
    SCOPED_TRACE(static_cast<int>(way));
    ScriptedConsole con(Caller(1));
    con.Open();
    con.Line("menu");
    try {
      // The loop has no exit of its own; the DoorEnd thrown at the limit leaves it.
      for (;;) {
        if (way == Way::kWait) {
          con.Wait(3.0);
        } else if (way == Way::kSleepingPoll) {
          con.PollKeyUntil(kNever);  // the time limit is itself a moment to wake for
        } else {
          con.PollKey();
        }
      }
    } catch (const DoorEnd& end) {
      EXPECT_EQ(end.reason, DoorEnd::Reason::kTimeUp);
      EXPECT_EQ(end.status, kExitTimeUp);
    }
    EXPECT_GE(con.Now(), 60);
    // A sleeping poll wakes at the limit itself, so it gets only a millisecond of slack. The other
    // ways notice it between steps, and the longest step is 3 seconds.
    EXPECT_LT(con.Now(), way == Way::kSleepingPoll ? 60.001 : 63.1);
    // The count still works after the door has ended, and stops at 0.
    EXPECT_EQ(con.MinutesLeft(), 0);
    EXPECT_EQ(con.Screen(), "menu\n\n" + std::string(kTimeUpNotice) + "\n");
    ASSERT_FALSE(con.transcript().empty());
    EXPECT_EQ(con.transcript().back().kind, ScriptedConsole::Event::Kind::kEnd);
    EXPECT_EQ(con.transcript().back().reason, DoorEnd::Reason::kTimeUp);
    EXPECT_FALSE(con.is_open());
  }
}

TEST(ConsoleTest, EndingsCloseTheLineAndThrowTheirStatus) {
  struct Case {
    bool failure;
    DoorEnd::Reason reason;
    int status;
  } cases[] = {{false, DoorEnd::Reason::kOrderly, kExitOrderly},
               {true, DoorEnd::Reason::kFailure, kExitFailure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedConsole con(Caller());
    con.Open();
    try {
      if (c.failure) {
        con.EndDoorAfterFailure();
      } else {
        con.EndDoor();
      }
    } catch (const DoorEnd& end) {
      EXPECT_EQ(end.reason, c.reason);
      EXPECT_EQ(end.status, c.status);
    }
    // The ending is the sole event, so neither way out writes anything to the caller.
    ASSERT_EQ(con.transcript().size(), 1u);
    EXPECT_EQ(con.transcript()[0].reason, c.reason);
    EXPECT_FALSE(con.is_open());
  }
}

TEST(ConsoleTest, OutputCarriesColourMarksAndTheColourSwitch) {
  ScriptedConsole con(Caller());
  con.Open();
  con.Highlighted("Press (Y) or (N)", 2, kCentre | kPrompt);
  con.set_colour_switch(false);
  con.Paragraph("para", 5);
  // Both outputs are read after the switch went off, yet the first must still say it was on: the
  // switch is recorded with each output as it is written.
  const auto& t = con.transcript();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].output.kind, Output::Kind::kHighlighted);
  EXPECT_EQ(t[0].output.colour, 2);
  EXPECT_EQ(t[0].output.marks, static_cast<unsigned>(kCentre | kPrompt));
  EXPECT_EQ(t[0].output.line_ends, 0);
  EXPECT_TRUE(t[0].output.colour_on);
  // Paragraph was called without a count, so its default of 2 line ends applies.
  EXPECT_EQ(t[1].output.line_ends, 2);
  EXPECT_FALSE(t[1].output.colour_on);
}

TEST(ConsoleTest, OutputBeforeOpenGoesToTheLocalScreen) {
  ScriptedConsole con(Caller());
  con.Line("Unknown error.");
  con.Line("");
  EXPECT_FALSE(con.is_open());
  EXPECT_TRUE(con.transcript().empty());
  // The empty line adds no entry of its own to the local lines.
  EXPECT_EQ(con.local_lines(), std::vector<std::string>{"Unknown error."});
}

TEST(ConsoleTest, ClearInputEmptiesTextAndKey) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKeys(0, "ab");
  con.PollLineEdit();
  con.PollLineEdit();
  // This makes sure both fields hold something first, or the checks after ClearInput would prove
  // nothing.
  ASSERT_EQ(con.input_text(), "ab");
  con.ClearInput();
  EXPECT_EQ(con.input_text(), "");
  EXPECT_EQ(con.last_key(), "");
}

}  // namespace
}  // namespace doorkit
