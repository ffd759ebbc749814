// The CRC-16 a nodelist's first line carries, shared by the list reader and the diff.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace builder {

/// CRC-16 with polynomial 0x1021, initial value 0, no reflection and no final XOR (the
/// XMODEM variant), as a list's first line gives it for the bytes after that line.
std::uint16_t NodelistCrc(std::string_view bytes);

/// The CRC a list's first line names: the five digits a comment line (';' first) ends in
/// after a ':', blanks around them allowed ("... Day number 198 : 07825"). None when the
/// line ends otherwise, a list or diff published without a CRC ("... Day number 198"),
/// and for a first line that is an entry ("...,ITN:bbs.example.org:23023"), whatever
/// number it ends in. Five digits past 65535 are a CRC named that no list carries.
std::optional<long> FirstLineCrc(std::string_view first_line);

}  // namespace builder
