// The list's CRC-16, eight bytes at a time through tables made at compile time: a list
// of 4 MB is checked with every build and every diff, and a byte at a time the chain of
// table look-ups is most of their cost.
#include "builder/nodelist_crc.h"

#include <array>

namespace builder {
namespace {

// kTables[k][b] is the CRC of the byte b followed by k zero bytes, from a register of 0.
// The CRC is linear and a zero register stays zero, so that the CRC of eight bytes (the
// register XORed into the first two) is the XOR of the eight bytes' entries.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables tables{};
  for (unsigned n = 0; n < 256; ++n) {
    std::uint16_t crc = static_cast<std::uint16_t>(n << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    tables[0][n] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned n = 0; n < 256; ++n) {
      const std::uint16_t before = tables[k - 1][n];
      tables[k][n] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}
constexpr Tables kTables = MakeTables();

}  // namespace

std::uint16_t NodelistCrc(std::string_view bytes) {
  std::uint16_t crc = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    crc = static_cast<std::uint16_t>(kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^
                                     kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^
                                     kTables[1][p[6]] ^ kTables[0][p[7]]);
  }
  for (; left > 0; --left, ++p) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kTables[0][((crc >> 8) ^ *p) & 0xFF]);
  }
  return crc;
}

std::optional<long> FirstLineCrc(std::string_view first_line) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::string_view line = first_line;
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  if (line.size() < 6) return std::nullopt;
  long value = 0;
  for (char c : line.substr(line.size() - 5)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  std::string_view before = line.substr(0, line.size() - 5);
  while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
  if (before.empty() || before.back() != ':') return std::nullopt;
  return value;
}

}  // namespace builder
