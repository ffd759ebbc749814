// The part of the door console every implementation shares: output operations, polls,
// prompts, the time limit and the ways the door ends.
#include "doorkit/console.h"

#include <algorithm>
#include <cmath>

namespace doorkit {
namespace {

int ExitStatusOf(DoorEnd::Reason reason) {
  switch (reason) {
    case DoorEnd::Reason::kOrderly: return kExitOrderly;
    case DoorEnd::Reason::kFailure: return kExitFailure;
    case DoorEnd::Reason::kHangUp: return kExitHangUp;
    case DoorEnd::Reason::kTimeUp: return kExitTimeUp;
  }
  return kExitFailure;
}

bool IsBackspace(const Key& key) { return key == "\b" || key == "\x7f"; }

bool IsExtended(const Key& key) { return key.size() == 2 && key[0] == '\0'; }

// Bytes the line editor takes into the input text: printable ASCII and every CP437
// character above it; control bytes never.
bool IsPrintable(const Key& key) {
  if (key.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(key[0]);
  return (c >= 32 && c <= 126) || c >= 128;
}

}  // namespace

void Console::Open() {
  DoOpen();
  open_ = true;
  started_ = true;
  opened_at_ = Now();
}

int Console::MinutesLeft() {
  if (!started_) return supplied_.minutes_left;
  // Counted as whole minutes still to come: 60 for the first minute of a 60-minute visit,
  // 0 exactly when the time is up.
  double elapsed_minutes = std::floor((Now() - opened_at_) / 60.0);
  double left = supplied_.minutes_left - elapsed_minutes;
  return left > 0 ? static_cast<int>(left) : 0;
}

void Console::CheckTimeLimit() {
  if (!open_ || MinutesLeft() > 0) return;
  Write(Output::Kind::kLine, "", 0, kNoMark, 1);
  Write(Output::Kind::kLine, kTimeUpNotice, 0, kNoMark, 1);
  End(DoorEnd::Reason::kTimeUp);
}

void Console::Write(Output::Kind kind, std::string_view text, int colour, unsigned marks,
                    int line_ends) {
  if (!open_) {
    // Nobody is on the line yet (or any more); keep the text where the sysop sees it.
    if (!text.empty()) WriteLocal(text);
    return;
  }
  Output output;
  output.kind = kind;
  output.text = std::string(text);
  output.colour = colour;
  output.marks = marks;
  output.line_ends = line_ends;
  output.colour_on = colour_switch_;
  Emit(output);
}

void Console::ClearScreen() { Write(Output::Kind::kClearScreen, "", 0, kNoMark, 0); }

void Console::Text(std::string_view text, int colour, unsigned marks) {
  Write(Output::Kind::kText, text, colour, marks, 0);
}

void Console::Highlighted(std::string_view text, int colour, unsigned marks) {
  Write(Output::Kind::kHighlighted, text, colour, marks, 0);
}

void Console::Line(std::string_view text, int colour, unsigned marks) {
  Write(Output::Kind::kLine, text, colour, marks, 1);
}

void Console::Paragraph(std::string_view text, int colour, unsigned marks, int count) {
  Write(Output::Kind::kParagraph, text, colour, marks, count);
}

void Console::ClearInput() {
  input_text_.clear();
  last_key_.clear();
}

double Console::TimeLimitAt() const {
  if (!open_) return kNever;
  return opened_at_ + 60.0 * supplied_.minutes_left;
}

void Console::PollKey() { PollKeyUntil(Now() + kPollSlice); }

void Console::PollKeyUntil(double until) {
  CheckTimeLimit();
  double wait = std::min(until, TimeLimitAt()) - Now();
  std::optional<Key> key = ReadKey(wait > 0 ? wait : 0);
  last_key_ = key ? *key : Key();
  CheckTimeLimit();
}

void Console::PollKeyUntil(double until, Companion& companion) {
  companion_ = &companion;
  try {
    PollKeyUntil(until);
  } catch (...) {
    companion_ = nullptr;
    throw;
  }
  companion_ = nullptr;
}

RelayResult Console::Relay(RelayRemote& remote, unsigned char escape, double idle_seconds) {
  CheckTimeLimit();
  RelayResult result = DoRelay(remote, escape, idle_seconds, TimeLimitAt());
  CheckTimeLimit();
  return result;
}

void Console::PollLineEdit() { PollLineEditUntil(Now() + kPollSlice); }

void Console::PollLineEditUntil(double until) {
  PollKeyUntil(until);
  if (last_key_.empty() || last_key_[0] == kEnter || IsExtended(last_key_)) return;
  if (IsBackspace(last_key_)) {
    last_key_ = "\b";
    if (input_text_.empty()) return;
    input_text_.pop_back();
    Text("\b \b");
    return;
  }
  if (!IsPrintable(last_key_)) return;
  input_text_ += last_key_;
  Text(last_key_);
}

void Console::PauseForKey() {
  NoteWaiting(Waiting::kPauseForKey);
  do {
    PollKeyUntil(kNever);
  } while (last_key_.empty());
}

void Console::PagePrompt() {
  Highlighted(kPagePromptText, 0, kPrompt);
  NoteWaiting(Waiting::kPagePrompt);
  do {
    PollKeyUntil(kNever);
  } while (last_key_.empty());
  if (last_key_ == "n" || last_key_ == "N") {
    input_text_ = "N";
  } else if (last_key_ == "c" || last_key_ == "C") {
    input_text_ = "C";
  } else {
    input_text_ = last_key_;
  }
  // The answer is not echoed; take the prompt off the line again.
  std::string erase(kPagePromptText.size(), '\b');
  erase.append(kPagePromptText.size(), ' ');
  erase.append(kPagePromptText.size(), '\b');
  Text(erase);
}

void Console::Wait(double seconds) {
  CheckTimeLimit();
  if (seconds > 0) Sleep(seconds);
  CheckTimeLimit();
}

void Console::EndDoor() { End(DoorEnd::Reason::kOrderly); }

void Console::EndDoorAfterFailure() { End(DoorEnd::Reason::kFailure); }

void Console::End(DoorEnd::Reason reason) {
  Close(reason);
  open_ = false;
  throw DoorEnd{reason, ExitStatusOf(reason)};
}

}  // namespace doorkit
