// The byte-to-key state machine of the caller's line.
#include "doorkit/key_decoder.h"

#include "common/cp437.h"
#include "common/decimal.h"

namespace doorkit {
namespace {

constexpr unsigned char kNul = 0;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kDel = 127;
// Longer parameter strings than this are no key a terminal sends.
constexpr size_t kLongestSequence = 16;

// DOS scan codes, as the extended keys of console.h are.
constexpr char kF1To10[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44};

// No key a terminal sends has a bigger number; a bigger one is an unknown key.
constexpr long kMostKeyNumber = 1000;

// The number a parameter string ("11", "1;5") starts with; 0 without one.
int KeyNumber(std::string_view params) {
  return static_cast<int>(common::ParseDecimal(params.substr(0, common::LeadingDigits(params)), kMostKeyNumber).value_or(0));
}

// The cursor keys both sequence forms end with (ESC [ A and ESC O A alike).
char CursorKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return ext::kUp;
    case 'B': return ext::kDown;
    case 'C': return ext::kRight;
    case 'D': return ext::kLeft;
    case 'H': return ext::kHome;
    case 'F': return ext::kEnd;
    default: return ext::kUnknown;
  }
}

}  // namespace

Key KeyDecoder::Next() {
  if (keys_.empty()) return Key();
  Key key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Extended(char code) { keys_.push_back(Key{'\0', code}); }

void KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kAfterCr:
      // CR NUL and CR LF are how telnet clients send one Enter.
      state_ = State::kGround;
      if (byte == kNul || byte == kLf) return;
      Ground(byte);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == kEsc) {
        keys_.push_back("\x1b");  // Esc pressed twice: the second may start a sequence
      } else {
        keys_.push_back("\x1b");
        state_ = State::kGround;
        Ground(byte);
      }
      return;
    case State::kCsi:
    case State::kSs3:
      if (byte >= 0x20 && byte <= 0x3F) {
        // Parameters. A sequence longer than any key (a terminal's answer to a query, a
        // mouse report) is kept short but read to its end, so none of its bytes become
        // keys of their own.
        if (sequence_.size() < kLongestSequence) {
          sequence_.push_back(static_cast<char>(byte));
        } else {
          too_long_ = true;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (too_long_) {
          EndSequence();
          Extended(ext::kUnknown);
        } else if (state_ == State::kCsi) {
          FinishCsi(byte);
        } else {
          FinishSs3(byte);
        }
      } else {
        EndSequence();
        Extended(ext::kUnknown);
        Ground(byte);
      }
      return;
    case State::kUtf8:
      Utf8(byte);
      return;
  }
}

void KeyDecoder::Ground(unsigned char byte) {
  if (byte == kCr) {
    keys_.push_back("\r");
    state_ = State::kAfterCr;
  } else if (byte == kLf) {
    keys_.push_back("\r");  // clients that send a bare LF for Enter
  } else if (byte == kNul) {
    // padding; no key
  } else if (byte == kBackspace || byte == kDel) {
    keys_.push_back("\b");
  } else if (byte == kEsc) {
    state_ = State::kEscape;
    sequence_.clear();
  } else if (byte >= 0x80 && utf8_) {
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8_left_ = 1;
      utf8_code_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8_left_ = 2;
      utf8_code_ = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8_left_ = 3;
      utf8_code_ = byte & 0x07;
    } else {
      return;  // not the start of a UTF-8 character
    }
    state_ = State::kUtf8;
  } else {
    keys_.push_back(Key(1, static_cast<char>(byte)));
  }
}

void KeyDecoder::Utf8(unsigned char byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;  // a broken character is dropped
    Ground(byte);
    return;
  }
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::kGround;
  unsigned char cp437 = common::Cp437FromUnicode(utf8_code_);
  if (cp437 >= 0x80) keys_.push_back(Key(1, static_cast<char>(cp437)));
}

void KeyDecoder::EndSequence() {
  state_ = State::kGround;
  sequence_.clear();
  too_long_ = false;
}

void KeyDecoder::FinishCsi(unsigned char final_byte) {
  int number = KeyNumber(sequence_);
  EndSequence();
  if (char code = CursorKey(final_byte); code != ext::kUnknown) return Extended(code);
  if (final_byte != '~') return Extended(ext::kUnknown);
  switch (number) {
    case 1: case 7: return Extended(ext::kHome);
    case 2: return Extended(ext::kInsert);
    case 3: return Extended(ext::kDelete);
    case 4: case 8: return Extended(ext::kEnd);
    case 5: return Extended(ext::kPageUp);
    case 6: return Extended(ext::kPageDown);
    case 11: case 12: case 13: case 14: case 15: return Extended(kF1To10[number - 11]);
    case 17: case 18: case 19: case 20: case 21: return Extended(kF1To10[number - 12]);
    default: return Extended(ext::kUnknown);
  }
}

void KeyDecoder::FinishSs3(unsigned char final_byte) {
  // Parameters (a modifier, as in ESC O 2 P for Shift+F1) leave the key as it is.
  EndSequence();
  if (char code = CursorKey(final_byte); code != ext::kUnknown) return Extended(code);
  switch (final_byte) {
    case 'P': case 'Q': case 'R': case 'S': return Extended(kF1To10[final_byte - 'P']);
    default: return Extended(ext::kUnknown);
  }
}

void KeyDecoder::Timeout() {
  switch (state_) {
    case State::kEscape:
      keys_.push_back("\x1b");
      break;
    case State::kCsi:
    case State::kSs3:
      if (too_long_) {
        Extended(ext::kUnknown);  // no hand types that much within the timeout
        break;
      }
      // Esc and then ordinary keys, typed by hand: give them all.
      keys_.push_back("\x1b");
      keys_.push_back(state_ == State::kCsi ? "[" : "O");
      for (char c : sequence_) keys_.push_back(Key(1, c));
      break;
    case State::kGround:
    case State::kAfterCr:
    case State::kUtf8:
      break;
  }
  EndSequence();
}

}  // namespace doorkit
