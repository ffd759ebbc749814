// The CRC-16 a nodelist's first line carries, shared by the list reader and the diff.
#pragma once

#include <cstdint>
#include <string_view>

namespace builder {

/// CRC-16 with polynomial 0x1021, initial value 0, no reflection and no final XOR (the
/// XMODEM variant), as a list's first line gives it for the bytes after that line.
std::uint16_t NodelistCrc(std::string_view bytes);

}  // namespace builder
