// Turns the bytes a caller's terminal sends into the door's keys, one byte at a time.
//
// Keys produced (see console.h):
//   CR, CR NUL, CR LF, a lone LF     one Enter "\r"
//   BS (8), DEL (127)                backspace "\b"
//   NUL (not after CR)               nothing
//   ESC followed by no byte within   the Esc key "\x1b" (the caller tells the decoder
//     the timeout                    by calling Timeout)
//   ESC [ A/B/C/D, ESC O A/B/C/D     "\0" + ext::kUp, kDown, kRight, kLeft
//   ESC [ H, ESC [ F, ESC O H/F      kHome, kEnd
//   ESC [ n ~                        1/7 kHome, 2 kInsert, 3 kDelete, 4/8 kEnd, 5 kPageUp,
//                                    6 kPageDown, 11..15 F1..F5, 17..21 F6..F10
//   ESC O P/Q/R/S                    F1..F4
//   parameters (ESC [ 1 ; 5 A,       the same key: modifiers are dropped
//     ESC O 2 P)
//   any other ESC sequence           "\0" + kUnknown: one key that matches no choice,
//                                    however long the sequence
//   ESC + another byte               Esc, then that byte (Alt+key)
//   UTF-8 (with utf8 on)             the CP437 byte of the character; characters CP437
//                                    lacks are dropped
//   any other byte                   itself
#pragma once

#include <deque>
#include <string>

#include "doorkit/console.h"

namespace doorkit {

namespace ext {
inline constexpr char kUnknown = '\0';  // an escape sequence the kit does not know
}  // namespace ext

/// How long after an ESC with nothing behind it the caller should call Timeout.
inline constexpr double kEscapeTimeout = 0.1;

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}
  /// The caller's character set, once it is known (it may be asked at the start).
  void set_utf8(bool utf8) { utf8_ = utf8; }

  /// Feeds one byte from the line; finished keys queue up for Next.
  void Feed(unsigned char byte);
  /// No byte came for kEscapeTimeout: a pending ESC is the Esc key, a broken sequence
  /// gives its bytes as keys.
  void Timeout();
  /// True while a byte sequence is unfinished, so that Timeout matters.
  bool waiting() const { return state_ != State::kGround && state_ != State::kAfterCr; }
  /// The next finished key, or an empty key when none is queued.
  Key Next();
  bool has_key() const { return !keys_.empty(); }
  size_t queued() const { return keys_.size(); }
  /// Drops the newest finished keys beyond `count` (a pasted flood). An unfinished
  /// sequence stays as it is, so a key is never cut in two.
  void KeepAtMost(size_t count) {
    if (keys_.size() > count) keys_.resize(count);
  }

 private:
  enum class State { kGround, kAfterCr, kEscape, kCsi, kSs3, kUtf8 };

  void Ground(unsigned char byte);
  /// Back to the ground state with no sequence pending.
  void EndSequence();
  void Extended(char code);
  void FinishCsi(unsigned char final_byte);
  void FinishSs3(unsigned char final_byte);
  void Utf8(unsigned char byte);

  bool utf8_;
  State state_ = State::kGround;
  std::string sequence_;  // parameter bytes of the unfinished sequence (a few at most)
  bool too_long_ = false;  // the unfinished sequence has more parameters than sequence_ holds
  unsigned utf8_left_ = 0;
  char32_t utf8_code_ = 0;
  std::deque<Key> keys_;
};

}  // namespace doorkit
