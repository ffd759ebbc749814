// The CRC-16 a nodelist's first line carries, shared by the list reader and the diff.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace builder {

/// CRC-16 with polynomial 0x1021, initial value 0, no reflection and no final XOR (the
/// XMODEM variant), as a list's first line gives it for the bytes after that line.
std::uint16_t NodelistCrc(std::string_view bytes);

/// The CRC a list's first line (without its line end) names: the number after its last
/// ':', of 1 to 5 digits and at most 65535, blanks around it allowed
/// ("... Day number 198 : 07825"). None when the line ends otherwise: a list or diff
/// published without a CRC ("... Day number 198").
std::optional<std::uint16_t> FirstLineCrc(std::string_view first_line);

}  // namespace builder
