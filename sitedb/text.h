// Text rules both programs share: a-to-z upper-casing, byte order, numeric value, padding.
#pragma once

#include <string>
#include <string_view>

namespace sitedb {

/// Only the 26 letters a to z change (each lowered by 32); every other byte stays.
/// (Inline because the builder upper-cases keys a byte at a time.)
inline char UpperAz(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string UpperAz(std::string_view text);
/// Upper-cases the first byte only (a to z), as the report rules do for some fields.
std::string UpperFirst(std::string_view text);

/// Orders by unsigned byte value, byte by byte; a proper prefix is smaller.
/// Returns <0, 0 or >0. (char_traits<char> compares as unsigned char, as memcmp does;
/// inline because the builder's sort calls it in its innermost loop.)
inline int CompareBytes(std::string_view a, std::string_view b) { return a.compare(b); }

/// The numeric value of a text: blanks are ignored wherever they stand; the decimal
/// digits read from the left up to the first byte that is neither digit nor blank give
/// the value; 0 when there are none. Saturates at kNumericMax instead of overflowing.
inline constexpr long kNumericMax = 999'999'999;
long NumericValue(std::string_view text);

/// The same value taken one byte at a time, for a text that is scanned rather than kept.
class NumericValueScan {
 public:
  /// Takes the next byte; false once the value is complete (a byte that is neither
  /// digit nor blank has been met), after which bytes change nothing.
  bool Add(char c) {
    if (done_ || c == ' ') return !done_;
    if (c < '0' || c > '9') {
      done_ = true;
      return false;
    }
    // Saturating keeps a corrupt file's long run of digits from overflowing.
    long digit = c - '0';
    value_ = value_ > (kNumericMax - digit) / 10 ? kNumericMax : value_ * 10 + digit;
    return true;
  }
  long value() const { return value_; }

 private:
  long value_ = 0;
  bool done_ = false;
};

/// Left-justifies `text` in exactly `width` bytes: cut, or padded with blanks (0x20).
std::string PadRight(std::string_view text, std::size_t width);

/// A record number as decimal digits, left-aligned and blank-padded to `width`.
std::string NumberField(long number, std::size_t width);

}  // namespace sitedb
