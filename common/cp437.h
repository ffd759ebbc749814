// CP437, the character set of the database's fields and the door's texts, and UTF-8, the
// character set of today's terminals and of the web: one table, both directions.
#pragma once

#include <string>
#include <string_view>

namespace common {

/// The Unicode character a CP437 byte shows (bytes below 128 are themselves).
char32_t UnicodeFromCp437(unsigned char byte);

/// The CP437 byte showing `code`, or 0 when CP437 has no such character.
unsigned char Cp437FromUnicode(char32_t code);

/// Appends the UTF-8 form of one code point below U+10000.
void AppendUtf8(char32_t code, std::string* out);

/// Appends the UTF-8 form of one CP437 byte (bytes below 128 stay as they are).
void AppendCp437AsUtf8(unsigned char byte, std::string* out);

/// Site data is shown, never obeyed: a control byte (0x00..0x1F, 0x7F) in a field must not
/// move a caller's cursor or a page's layout. These give each byte one printable cell.
///
/// The CP437 byte a data byte is shown as in CP437 output: control bytes become the
/// middle dot 0xFA, 0x00 a blank, every other byte stays.
unsigned char Cp437DataCell(unsigned char byte);
/// Appends the UTF-8 form of one data byte: control bytes as their CP437 pictures
/// (0x00 a blank, 0x7F U+2302), every other byte as AppendCp437AsUtf8 gives it.
void AppendDataAsUtf8(unsigned char byte, std::string* out);
/// `data` (CP437 bytes) as UTF-8 text, each byte as AppendDataAsUtf8 gives it.
std::string DataAsUtf8(std::string_view data);

}  // namespace common
