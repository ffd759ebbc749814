// The caller's character set, and the question that finds it out from the terminal.
//
// The question, sent once at the start of a visit: CR (the cursor to column 1), the
// letter U+2C65 as its three UTF-8 bytes E2 B1 A5, and a cursor position request
// (ESC [ 6 n). A UTF-8 terminal shows one character and answers ESC [ row ; 2 R; a CP437
// terminal (or any other of one byte per character) shows three and answers column 4.
// The letter is narrow in every width table, and none of its bytes lies in 0x80..0x9F,
// which a terminal that takes C1 controls would swallow and so seem to answer column 2.
// Column 2 is UTF-8; any other column, or no answer within kCharsetProbeWait, is CP437.
// Then CR, three blanks, CR erase what the question printed.
//
// Bytes that come back and are no part of the answer are keys the caller typed
// meanwhile: they are handed on, in the order they came.
// Known gap: an answer in the 8-bit form (CSI as the single byte 0x9B) is not
// recognised; terminals only answer so after being told to (S8C1T), which the door never
// does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace doorkit {

enum class Charset {
  kCp437,  // the door's own bytes, as they are
  kUtf8,   // CP437 sent as UTF-8, UTF-8 keys taken as CP437
  kAuto,   // asked of the terminal at the start (callers with ANSI only; else CP437)
};

inline constexpr std::string_view kCharsetQuestion = "\r\xE2\xB1\xA5\x1b[6n";
inline constexpr std::string_view kCharsetErase = "\r   \r";
/// The longest the question waits for its answer, in seconds.
inline constexpr double kCharsetProbeWait = 0.5;

/// Picks the terminal's answer out of the bytes that come back, a piece at a time.
class CharsetAnswer {
 public:
  void Feed(std::string_view bytes);
  bool answered() const { return answered_; }
  /// UTF-8 when the answer put the cursor in column 2; CP437 otherwise or without one.
  Charset charset() const { return answered_ && column_ == 2 ? Charset::kUtf8 : Charset::kCp437; }
  /// Every byte that was no part of the answer, in order (an unfinished answer too).
  std::string typed() const { return typed_ + pending_; }

 private:
  bool answered_ = false;
  int column_ = 0;
  std::string typed_;
  std::string pending_;  // what may still become the answer
};

/// The line as the question sees it: bytes out, bytes in within a wait, the clock.
/// The real console passes its line; tests pass a terminal of their own and a virtual
/// clock.
struct ProbeLine {
  std::function<void(std::string_view bytes)> send;
  /// What arrived within at most `max_wait` seconds; empty when nothing did.
  std::function<std::string(double max_wait)> receive;
  std::function<double()> now;
};

/// Asks the question, waits at most kCharsetProbeWait for the answer, erases the
/// question's traces. `typed` gets the caller's keys that came meanwhile.
Charset ProbeCharset(const ProbeLine& line, std::string* typed);

}  // namespace doorkit
