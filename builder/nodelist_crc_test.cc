// The list's CRC against the values other programs give for the same bytes.
#include "builder/nodelist_crc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace builder {
namespace {

TEST(NodelistCrcTest, TheXmodemVariant) {
  struct Case {
    std::string bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"", 0x0000},
      {"123456789", 0x31C3},  // the check value of CRC-16/XMODEM
      {"A", 0x58E5},
      {std::string("\x00\xff", 2), 0x1EF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(NodelistCrc(c.bytes), c.crc);
  }
}

// Eight bytes are taken at a time and the rest one by one: every length and alignment
// against the CRC's definition, a bit at a time.
TEST(NodelistCrcTest, EveryLengthAsTheDefinitionGivesIt) {
  std::string bytes;
  std::uint32_t seed = 7;
  for (int n = 0; n < 300; ++n) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t size = 0; start + size <= bytes.size(); size += 1 + size / 8) {
      std::uint16_t crc = 0;
      for (std::size_t i = start; i < start + size; ++i) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8);
        for (int bit = 0; bit < 8; ++bit) {
          crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
      }
      SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(size));
      ASSERT_EQ(NodelistCrc(std::string_view(bytes).substr(start, size)), crc);
    }
  }
}

TEST(NodelistCrcTest, TheValueAFirstLineNames) {
  struct Case {
    std::string line;
    std::optional<long> crc;
  };
  const Case cases[] = {
      {";A Othernet Nodelist for Friday, July 17, 2026 -- Day number 198 : 07825", 7825},
      {";A Nodelist for Friday -- Day number 198 :07825 \t\r", 7825},
      {";A Nodelist -- Day number 198 : 65535", 65535},
      {";A Nodelist -- Day number 198 : 00000", 0},
      {":00000", 0},
      {";A Nodelist -- Day number 198 : 99999", 99999},  // named, and no list carries it
      {";A Nodelist for Friday -- Day number 198", std::nullopt},  // published without one
      {";A Nodelist -- Day number 198 : 7", std::nullopt},
      {";A Nodelist -- Day number 198 : 123456", std::nullopt},
      {";A Nodelist -- Day number 198 : 0782x", std::nullopt},
      {";A Nodelist -- Day number 198 : ", std::nullopt},
      {";A Nodelist, 12:30 -- Day number 198", std::nullopt},  // a time is no CRC: "30 -- ..." is no number
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FirstLineCrc(c.line), c.crc);
  }
}

}  // namespace
}  // namespace builder
