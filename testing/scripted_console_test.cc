// Tests of the test console itself: its clock, its script, its transcript and screens.
#include "testing/scripted_console.h"

#include <gtest/gtest.h>

#include "doorkit/ansi_renderer.h"

namespace test_support {
namespace {

using doorkit::DoorEnd;
using doorkit::Key;
using doorkit::kAlert;
using doorkit::kCentre;
using doorkit::kPollSlice;
using doorkit::kPrompt;
using doorkit::Supplied;


Supplied Caller() {
  Supplied supplied;
  supplied.caller_name = "Ann Caller";
  supplied.bbs_name = "Test BBS";
  // Three days outlast the one day without keys that ends a forgotten script, so the hang-up comes
  // first there.
  supplied.minutes_left = 24 * 60 * 3;  // longer than any test here
  return supplied;
}

// A far side on the virtual clock: a byte every `every` seconds, `count` of them.
class DrippingRemote : public doorkit::RelayRemote {
 public:
  // The first byte falls due one interval after construction, by the clock of `con`, which has to
  // outlive the remote.
  DrippingRemote(doorkit::Console& con, int count, double every)
      : con_(con), count_(count), every_(every), next_(con.Now() + every) {}
  void Watch(std::vector<pollfd>*) override {}
  void Ready(std::span<const pollfd>) override {
    // A loop, since the clock may have jumped over several intervals: with one every 10 seconds, a
    // jump from 0 to 35 gives three bytes and leaves next_ at 40.
    while (count_ > 0 && con_.Now() >= next_) {
      pending_ += '.';
      --count_;
      next_ += every_;
    }
  }
  // Once the bytes are used up nothing more is due, and the relay's other limits decide when it
  // wakes.
  double Due() override { return count_ > 0 ? next_ : doorkit::kNever; }
  std::string_view Pending() override { return pending_; }
  void Take(std::size_t count) override { pending_.erase(0, count); }
  std::size_t Room() override { return doorkit::kRelayBuffer; }
  void Put(std::string_view data) override { received += data; }
  bool Closed() override { return closed; }

  std::string received;
  bool closed = false;

 private:
  doorkit::Console& con_;
  int count_;
  double every_;
  double next_;
  std::string pending_;
};

// The fake's relay: keys go to the far side, its data into the transcript, on the
// virtual clock: a download of ten minutes with the caller silent is no idleness, and
// five silent minutes after it are.
TEST(ScriptedConsoleTest, RelaysKeysAndDataOnTheVirtualClock) {
  ScriptedConsole con(Caller());
  con.Open();
  DrippingRemote remote(con, 60, 10.0);
  con.AddKeys(5, "hi");
  doorkit::RelayResult result = con.Relay(remote, 0x1d, 300);
  EXPECT_EQ(result.end, doorkit::RelayResult::End::kIdle);
  EXPECT_EQ(remote.received, "hi");
  EXPECT_EQ(result.to_caller, 60);
  // The bytes come at 10, 20 and so on to 600, each starting the 300 idle seconds anew; the last
  // one puts the limit at 900.
  EXPECT_DOUBLE_EQ(con.Now(), 600 + 300);
  EXPECT_EQ(con.PlainText(), std::string(60, '.'));

  // The clock stands at 900 and the next relay's idle limit at 1200, so the escape key at 1000
  // comes in time.
  con.AddKey(1000, "\x1d");
  result = con.Relay(remote, 0x1d, 300);
  EXPECT_EQ(result.end, doorkit::RelayResult::End::kEscape);
  EXPECT_DOUBLE_EQ(con.Now(), 1000);
  remote.closed = true;
  EXPECT_EQ(con.Relay(remote, 0x1d, 300).end, doorkit::RelayResult::End::kRemoteClosed);
}

TEST(ScriptedConsoleTest, PollsAdvanceBySliceOrJumpToTheNextKey) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(0.0, "a");
  con.AddKey(0.0, "b");
  con.AddKey(10.0, "c");
  con.PollKey();
  EXPECT_EQ(con.last_key(), "a");
  con.PollKey();
  EXPECT_EQ(con.last_key(), "b");
  EXPECT_DOUBLE_EQ(con.Now(), 0.0);  // a waiting key costs no time
  // The next key is further off than one slice, so this poll comes back empty and costs the full
  // slice.
  con.PollKey();
  EXPECT_EQ(con.last_key(), "");
  EXPECT_DOUBLE_EQ(con.Now(), kPollSlice);
  int polls = 1;
  while (con.last_key().empty()) {
    con.PollKey();
    ++polls;
  }
  EXPECT_EQ(con.last_key(), "c");
  EXPECT_NEAR(con.Now(), 10.0, 1e-9);  // delivered at its time, not a slice late
  EXPECT_NEAR(polls, 10.0 / kPollSlice, 1);
}

TEST(ScriptedConsoleTest, WaitsAdvanceByTheFullAmountAndAreRecorded) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(1.0, "k");  // arrives during the wait and is still there afterwards
  con.Wait(3.0);
  EXPECT_DOUBLE_EQ(con.Now(), 3.0);
  // Just the wait is in the transcript: neither Open nor AddKey adds an event.
  ASSERT_EQ(con.transcript().size(), 1u);
  EXPECT_EQ(con.transcript()[0].kind, ScriptedConsole::Event::Kind::kWait);
  EXPECT_DOUBLE_EQ(con.transcript()[0].seconds, 3.0);
  con.PollKey();
  EXPECT_EQ(con.last_key(), "k");
}

TEST(ScriptedConsoleTest, HangsUpOnceTheScriptRunsOutAndTheTimeComes) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(2.0, "x");
  con.HangUpAt(1.0);  // keys still pending: no hang-up before they are used
  try {
    for (;;) con.PollKey();
  } catch (const DoorEnd& end) {
    EXPECT_EQ(end.reason, DoorEnd::Reason::kHangUp);
    EXPECT_EQ(end.status, doorkit::kExitHangUp);
  }
  // The key was taken at 2, past the hang-up time of 1; the next poll ends the session there
  // without turning the clock back.
  EXPECT_DOUBLE_EQ(con.Now(), 2.0);
  EXPECT_EQ(con.transcript().back().reason, DoorEnd::Reason::kHangUp);
  EXPECT_FALSE(con.is_open());
}

TEST(ScriptedConsoleTest, HangUpDuringAWait) {
  ScriptedConsole con(Caller());
  con.Open();
  con.HangUpAt(4.0);
  con.Wait(3.0);
  // The first wait ends at 3, short of the hang-up; the second would reach 6 and is cut off at 4.
  EXPECT_THROW(con.Wait(3.0), DoorEnd);
  EXPECT_DOUBLE_EQ(con.Now(), 4.0);
  EXPECT_FALSE(con.is_open());
}

TEST(ScriptedConsoleTest, AForgottenScriptEndsAfterADayWithoutInput) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(5.0, "x");
  con.PauseForKey();
  std::optional<DoorEnd::Reason> reason;
  try {
    con.PauseForKey();
  } catch (const DoorEnd& end) {
    reason = end.reason;
  }
  EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
  // The day counts from the key taken at 5, not from the start: 5 + 86400 seconds.
  EXPECT_NEAR(con.Now(), 5.0 + 24 * 3600, 1e-6);
}

TEST(ScriptedConsoleTest, PlainTextAppliesCentringClearsAndErasures) {
  ScriptedConsole con(Caller());
  con.Open();
  con.Line("first page");
  con.ClearScreen();
  con.Line("Title", 7, kCentre);
  con.Highlighted("Press (Y) or (N)", 2, kCentre | kPrompt);
  con.Line("");
  con.Text("Search: ");
  // The echo of these five keys writes d and x, takes back the x and adds a and l, leaving "dal"
  // for the erasure below to shorten to "da".
  con.AddKeys(0, "dx\bal");
  for (int i = 0; i < 5; ++i) con.PollLineEdit();
  con.Text("\b \b", 0, kAlert);  // the door's erase one character
  con.Paragraph("", 0);
  con.Text("BBS\x1b[;0;m");
  // Centring on 80 columns gives (80 - 5) / 2 = 37 blanks before the title, rounded down, and (80
  // - 16) / 2 = 32 before the prompt.
  std::string page = std::string(37, ' ') + "Title\n" + std::string(32, ' ') +
                     "Press (Y) or (N)\n" + "Search: da\n\nBBS";
  EXPECT_EQ(con.PlainText(), "first page\n\f" + page);
  EXPECT_EQ(con.Screen(), page);
}

TEST(ScriptedConsoleTest, PlainTextKeepsBlanksTheTextWrote) {
  ScriptedConsole con(Caller());
  con.Open();
  // The last blank stands before the cursor when the line ends, so it stays.
  con.Text("   Enter: ");
  con.Line("");
  con.Text(std::string(16, ' '));
  con.Text("Sure?");
  EXPECT_EQ(con.Screen(), "   Enter: \n" + std::string(16, ' ') + "Sure?");
}

TEST(ScriptedConsoleTest, AnsiBytesAreTheRenderersBytes) {
  ScriptedConsole con(Caller());
  con.Open();
  con.ClearScreen();
  con.Line("Title", 7, kCentre);
  // The same colour as the title, so no second colour sequence is expected before the x.
  con.Text("x", 7);
  con.set_colour_switch(false);
  con.Paragraph("plain", 3);
  EXPECT_EQ(con.AnsiBytes(), "\x1b[2J\x1b[H" + std::string(37, ' ') +
                                 "\x1b[0;1;37mTitle\r\nx" "\x1b[0mplain\r\n\r\n");
}

TEST(ScriptedConsoleTest, BellTimesListEveryAlert) {
  ScriptedConsole con(Caller());
  con.Open();
  con.Text("", 0, kAlert);
  con.Wait(180.0);
  con.Text("", 0, kAlert);
  con.Text("no bell");
  con.Wait(30.0);
  // An alert combined with another mark counts too; its time is 180 + 30.
  con.Line("x", 1, kAlert | kCentre);
  EXPECT_EQ(con.BellTimes(), (std::vector<double>{0.0, 180.0, 210.0}));
}

TEST(ScriptedConsoleTest, TranscriptTimesFollowTheClock) {
  ScriptedConsole con(Caller());
  con.Open();
  con.AddKey(7.0, "q");
  con.PauseForKey();
  con.Line("after");
  const auto& t = con.transcript();
  // The pause itself is the first entry, at 0; the key's arrival moves the clock to 7 and adds no
  // entry.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_DOUBLE_EQ(t[0].time, 0.0);
  EXPECT_EQ(t[1].output.text, "after");
  EXPECT_DOUBLE_EQ(t[1].time, 7.0);
}

}  // namespace
}  // namespace test_support
