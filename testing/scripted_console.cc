// The test console: virtual time, scripted keys, a transcript and its screen forms.
#include "testing/scripted_console.h"

#include "doorkit/ansi_renderer.h"

#include <algorithm>

namespace test_support {

using doorkit::AnsiRenderer;
using doorkit::DoorEnd;
using doorkit::Key;
using doorkit::Output;
using doorkit::Supplied;

namespace {

// A test that forgets its keys must still end: this long without input is a hang-up.
constexpr double kForgottenScript = 24 * 60 * 60;

// Plays rendered bytes onto lines of text the way a terminal shows them: CR goes to the
// line's start, backspace one column left, a clear screen starts a new page ("\f"),
// other control bytes and escape sequences show nothing. Blanks left behind the cursor
// at a line's end (an erased prompt) are dropped; blanks the text wrote before the
// cursor stay.
class PlainScreen {
 public:
  // The open line and the cursor carry over between calls, so a later chunk can erase text from an
  // earlier one; an escape sequence has to lie whole within one chunk.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b') {
        i = SkipEscape(bytes, i);
      } else if (c == '\r') {
        // Trimming comes before the column goes to 0; from column 0 it would also take blanks the
        // text wrote, such as the last one of "Enter: ".
        TrimBehindCursor();
        column_ = 0;
      } else if (c == '\n') {
        // After CR LF the line was already trimmed where its cursor stood.
        if (i == 0 || bytes[i - 1] != '\r') TrimBehindCursor();
        text_ += line_;
        text_ += '\n';
        line_.clear();
        column_ = 0;
      } else if (c == '\b') {
        if (column_ > 0) --column_;
      } else if (static_cast<unsigned char>(c) < 32 || c == '\x7f') {
        // bell and other controls: nothing on the screen
      } else {
        // After a backspace the cursor stands inside the line and the new byte overwrites. On
        // "dal", backspace, blank, backspace step to column 2, blank the l and return to 2; the
        // next trim leaves "da".
        if (column_ < line_.size()) {
          line_[column_] = c;
        } else {
          line_.push_back(c);
        }
        ++column_;
      }
    }
  }

  std::string Finish() {
    TrimBehindCursor();
    return text_ + line_;
  }

 private:
  // Index of the escape sequence's last byte.
  size_t SkipEscape(std::string_view bytes, size_t at) {
    // An ESC without a bracket after it drops just itself. A sequence runs to its first byte from
    // 0x40 to 0x7e; one that is cut off returns the chunk's size, which ends Feed's loop.
    size_t i = at + 1;
    if (i < bytes.size() && bytes[i] == '[') {
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) < 0x40 ||
                                  static_cast<unsigned char>(bytes[i]) > 0x7e)) {
        ++i;
      }
      // NewPage resets the column itself, so the cursor move that follows a clear can be skipped
      // like other sequences.
      if (i < bytes.size() && bytes[i] == 'J') NewPage();
      return i;
    }
    return at;
  }

  void NewPage() {
    TrimBehindCursor();
    text_ += line_;
    text_ += '\f';
    line_.clear();
    column_ = 0;
  }

  void TrimBehindCursor() {
    while (line_.size() > column_ && line_.back() == ' ') line_.pop_back();
  }

  std::string text_;
  std::string line_;
  // Counted from 0 and at most line_.size(): trimming stops at the cursor, so a byte appended to
  // the line lands in the cursor's column.
  size_t column_ = 0;
};

}  // namespace

ScriptedConsole::ScriptedConsole(Supplied supplied) { set_supplied(std::move(supplied)); }

void ScriptedConsole::AddKey(double at, Key key) { keys_.push_back({at, std::move(key)}); }

void ScriptedConsole::AddKeys(double at, std::string_view keys) {
  for (char c : keys) AddKey(at, Key(1, c));
}

void ScriptedConsole::HangUpAt(double at) { hang_up_at_ = at; }

void ScriptedConsole::WriteLocal(std::string_view line) { local_.emplace_back(line); }

void ScriptedConsole::DoOpen() {}

void ScriptedConsole::Emit(const Output& output) {
  Event event{Event::Kind::kOutput, now_, output, 0, std::nullopt};
  transcript_.push_back(std::move(event));
}

void ScriptedConsole::NoteWaiting(Waiting what) {
  Event event{what == Waiting::kPagePrompt ? Event::Kind::kPagePrompt
                                           : Event::Kind::kPauseForKey,
              now_, {}, 0, std::nullopt};
  transcript_.push_back(std::move(event));
}

// Pending keys hold off the hang-up, even one set for an earlier time. Once they are used up, a
// time already past takes effect at the next poll or wait.
std::optional<double> ScriptedConsole::HangUpTime() const {
  if (!keys_.empty()) return std::nullopt;
  if (hang_up_at_) return hang_up_at_;
  return last_key_at_ + kForgottenScript;
}

void ScriptedConsole::TellCompanion(doorkit::Companion& other) {
  std::vector<pollfd> fds;
  other.Watch(&fds);
  other.Ready(fds);
}

std::optional<Key> ScriptedConsole::ReadKey(double max_wait) {
  doorkit::Companion* other = companion();
  if (other != nullptr) {
    TellCompanion(*other);
    // A finished companion ends the poll at once: no time passes, no key is taken and the poll is
    // not counted as empty.
    if (other->Finished()) return std::nullopt;
    // The wait is cut to the companion's next due moment; an overdue one gives 0, so the clock
    // does not step back.
    max_wait = std::max(0.0, std::min(max_wait, other->Due() - now_));
  }
  if (!keys_.empty() && keys_.front().at <= now_ + max_wait) {
    if (keys_.front().at > now_) now_ = keys_.front().at;
    Key key = std::move(keys_.front().key);
    keys_.pop_front();
    last_key_at_ = now_;
    return key;
  }
  std::optional<double> hang_up = HangUpTime();
  if (hang_up && *hang_up <= now_ + max_wait) {
    // The clock is set before End, which leaves by throwing DoorEnd, so that the end event carries
    // the hang-up's time.
    if (*hang_up > now_) now_ = *hang_up;
    End(DoorEnd::Reason::kHangUp);
  }
  now_ += max_wait;
  ++empty_polls_;
  if (other != nullptr) TellCompanion(*other);
  return std::nullopt;
}

// Each round passes on what the remote has, then jumps to the next key, hang-up or wake moment.
// Once Ready has dealt with what was due, the remote's Due must lie ahead, or the loop spins with
// the clock standing still.
doorkit::RelayResult ScriptedConsole::DoRelay(doorkit::RelayRemote& remote, unsigned char escape,
                                              double idle_seconds, double until) {
  doorkit::RelayResult result;
  double last_moved = now_;
  for (;;) {
    TellCompanion(remote);
    // Pending data goes before the Closed test, so the last bytes of a closing remote still reach
    // the transcript. The text is copied before Take, which may invalidate the view.
    if (std::string_view data = remote.Pending(); !data.empty()) {
      Output output;
      output.text = std::string(data);
      transcript_.push_back(Event{Event::Kind::kOutput, now_, output, 0, std::nullopt});
      result.to_caller += static_cast<long long>(data.size());
      remote.Take(data.size());
      last_moved = now_;
      continue;
    }
    if (remote.Closed()) return result;
    const double wake = std::min({until, last_moved + idle_seconds, remote.Due()});
    if (!keys_.empty() && keys_.front().at <= wake) {
      now_ = std::max(now_, keys_.front().at);
      Key key = std::move(keys_.front().key);
      keys_.pop_front();
      last_key_at_ = last_moved = now_;
      // Bytes before the escape still go out and those after it are dropped; what exceeds the
      // remote's room is lost and not counted in to_remote.
      const std::size_t at = key.find(static_cast<char>(escape));
      std::string data = key.substr(0, at);
      data.resize(std::min(data.size(), remote.Room()));
      if (!data.empty()) remote.Put(data);
      result.to_remote += static_cast<long long>(data.size());
      if (at != std::string::npos) {
        result.end = doorkit::RelayResult::End::kEscape;
        return result;
      }
      continue;
    }
    std::optional<double> hang_up = HangUpTime();
    if (hang_up && *hang_up <= wake) {
      now_ = std::max(now_, *hang_up);
      End(DoorEnd::Reason::kHangUp);
    }
    now_ = std::max(now_, wake);
    // Reaching `until` is tested before idleness and leaves `end` as it was constructed; a wake
    // for the remote alone goes round again.
    if (now_ >= until) return result;
    if (now_ >= last_moved + idle_seconds) {
      result.end = doorkit::RelayResult::End::kIdle;
      return result;
    }
  }
}

void ScriptedConsole::Sleep(double seconds) {
  // Recorded at its start with the full length, even when a hang-up then cuts the wait short.
  transcript_.push_back(Event{Event::Kind::kWait, now_, {}, seconds, std::nullopt});
  std::optional<double> hang_up = HangUpTime();
  if (hang_up && *hang_up <= now_ + seconds) {
    if (*hang_up > now_) now_ = *hang_up;
    End(DoorEnd::Reason::kHangUp);
  }
  now_ += seconds;
}

void ScriptedConsole::Close(DoorEnd::Reason reason) {
  transcript_.push_back(Event{Event::Kind::kEnd, now_, {}, 0, reason});
}

std::string ScriptedConsole::AnsiBytes(bool utf8) const {
  // One renderer serves the whole transcript because it remembers the colour in force and does not
  // repeat its sequence.
  AnsiRenderer renderer(utf8, ansi());
  std::string bytes;
  for (const Event& event : transcript_) {
    if (event.kind == Event::Kind::kOutput) renderer.Render(event.output, &bytes);
  }
  return bytes;
}

std::string ScriptedConsole::PlainText() const {
  AnsiRenderer renderer;
  PlainScreen screen;
  for (const Event& event : transcript_) {
    if (event.kind != Event::Kind::kOutput) continue;
    Output plain = event.output;
    plain.colour_on = false;
    std::string bytes;
    renderer.Render(plain, &bytes);
    screen.Feed(bytes);
  }
  return screen.Finish();
}

std::string ScriptedConsole::Screen() const {
  std::string text = PlainText();
  size_t page = text.rfind('\f');
  return page == std::string::npos ? text : text.substr(page + 1);
}

std::vector<double> ScriptedConsole::BellTimes() const {
  std::vector<double> times;
  for (const Event& event : transcript_) {
    // Marks are bits that can be combined, so the alert is tested on its own.
    if (event.kind == Event::Kind::kOutput && (event.output.marks & doorkit::kAlert) != 0) {
      times.push_back(event.time);
    }
  }
  return times;
}

}  // namespace test_support
