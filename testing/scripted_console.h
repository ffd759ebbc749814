// A console for tests: a virtual clock, keys delivered at given virtual times, and a
// transcript of every operation with its text, colour and marks.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/console.h"

namespace test_support {

class ScriptedConsole : public doorkit::Console {
 public:
  /// One transcript entry: an output operation, or a wait, at a virtual time.
  struct Event {
    enum class Kind { kOutput, kWait, kPagePrompt, kPauseForKey, kEnd };
    Kind kind;
    double time;
    doorkit::Output output;         // kOutput
    double seconds = 0;    // kWait
    std::optional<doorkit::DoorEnd::Reason> reason;  // kEnd
  };

  explicit ScriptedConsole(doorkit::Supplied supplied = {});

  /// Delivers `key` at virtual time `at` (seconds from the start) or later: the first
  /// poll at or after that time returns it. Keys are delivered in the order given.
  void AddKey(double at, doorkit::Key key);
  /// Each byte of `keys` as one key, all at time `at`.
  void AddKeys(double at, std::string_view keys);
  /// After the script's keys run out the line hangs up (DoorEnd kHangUp) once the
  /// virtual clock passes `at`. Without it, 24 virtual hours without a key after the
  /// script ran out count as a hang-up, so a test that forgets its keys still ends.
  /// A poll without a key advances the clock by its wait (a slice, or up to the moment
  /// PollKeyUntil names), or straight to the next scripted key's time when that is
  /// sooner; a wait advances it by the full amount.
  void HangUpAt(double at);

  double Now() override { return now_; }
  void WriteLocal(std::string_view line) override;

  const std::vector<Event>& transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  /// The lines written locally (failures before the console was open).
  const std::vector<std::string>& local_lines() const { return local_; }

  /// The transcript's output as plain text, as it would appear on an 80-column screen
  /// with centring applied, colours dropped; a clear screen starts a new page, and
  /// Screen() returns the text since the last clear.
  /// Form: lines end in "\n" (the last one may be open), each clear screen writes "\f";
  /// carriage return and backspace move the cursor as on a terminal, so an erased
  /// character or page prompt is gone; blanks left behind the cursor at a line's end are
  /// dropped, blanks before it kept; bells and escape sequences show nothing; long
  /// lines are not wrapped.
  std::string PlainText() const;
  std::string Screen() const;
  /// The bytes the real console would send for the transcript's output, to a terminal
  /// in CP437 or UTF-8 (with ANSI or without, as the supplied values say).
  std::string AnsiBytes(bool utf8 = false) const;
  /// Virtual times of every bell (alert mark) in the transcript.
  std::vector<double> BellTimes() const;
  /// Polls that came back without a key: each one a wake-up of the real door.
  int empty_polls() const { return empty_polls_; }

 protected:
  void DoOpen() override;
  void Emit(const doorkit::Output& output) override;
  std::optional<doorkit::Key> ReadKey(double max_wait) override;
  void Sleep(double seconds) override;
  void Close(doorkit::DoorEnd::Reason reason) override;
  void NoteWaiting(Waiting what) override;
  /// The relay: each scripted key's bytes go to the remote as they come (the escape
  /// byte ends it), the remote's data goes into the transcript as plain text output.
  doorkit::RelayResult DoRelay(doorkit::RelayRemote& remote, unsigned char escape,
                               double idle_seconds, double until) override;

 private:
  /// Tells a companion of a wait (with its descriptors, none of which ever has anything).
  static void TellCompanion(doorkit::Companion& other);
  /// When the line hangs up if no key comes: only once the script has run out.
  std::optional<double> HangUpTime() const;

  struct Scripted {
    double at;
    doorkit::Key key;
  };
  double now_ = 0;
  double last_key_at_ = 0;
  std::deque<Scripted> keys_;
  std::optional<double> hang_up_at_;
  int empty_polls_ = 0;
  std::vector<Event> transcript_;
  std::vector<std::string> local_;
};

}  // namespace test_support
