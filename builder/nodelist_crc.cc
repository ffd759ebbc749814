// The list's CRC-16, eight bytes at a time through tables made at compile time (a
// weekly list of 3.6 MB is checked twice in a diff build: once as the diff's result,
// once as the list read), the rest a byte at a time.
#include "builder/nodelist_crc.h"

#include <array>

namespace builder {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    std::uint16_t crc = static_cast<std::uint16_t>(n << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    table[n] = crc;
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

/// kSlices[k][n]: the CRC of the byte n followed by k zero bytes. The CRC is linear, so
/// that of eight bytes is the XOR of each byte's share, the byte at place i (from 0)
/// followed by 7 - i bytes; the CRC so far is folded into the first two, as the
/// byte-at-a-time step folds it into the next byte.
using Slices = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr Slices MakeSlices() {
  Slices slices{};
  slices[0] = kTable;
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (unsigned n = 0; n < 256; ++n) {
      const std::uint16_t before = slices[k - 1][n];
      slices[k][n] = static_cast<std::uint16_t>((before << 8) ^ kTable[before >> 8]);
    }
  }
  return slices;
}
constexpr Slices kSlices = MakeSlices();

}  // namespace

std::uint16_t NodelistCrc(std::string_view bytes) {
  std::uint16_t crc = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    crc = static_cast<std::uint16_t>(kSlices[7][p[0] ^ (crc >> 8)] ^ kSlices[6][p[1] ^ (crc & 0xFF)] ^
                                     kSlices[5][p[2]] ^ kSlices[4][p[3]] ^ kSlices[3][p[4]] ^ kSlices[2][p[5]] ^
                                     kSlices[1][p[6]] ^ kSlices[0][p[7]]);
  }
  for (; left > 0; --left, ++p) crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ *p) & 0xFF]);
  return crc;
}

std::optional<long> FirstLineCrc(std::string_view first_line) {
  if (!first_line.starts_with(';')) return std::nullopt;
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
