// Text rules both programs share: a-to-z upper-casing, byte order, numeric value, padding.
#pragma once

#include <string>
#include <string_view>

namespace sitedb {

/// Only the 26 letters a to z change (each lowered by 32); every other byte stays.
char UpperAz(char c);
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

/// Left-justifies `text` in exactly `width` bytes: cut, or padded with blanks (0x20).
std::string PadRight(std::string_view text, std::size_t width);

/// A record number as decimal digits, left-aligned and blank-padded to `width`.
std::string NumberField(long number, std::size_t width);

}  // namespace sitedb
