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

TEST(NodelistCrcTest, EveryLengthAndEveryByteAsABitAtATime) {
  // The definition itself, one bit after another: the tables' eight bytes at a time and
  // the byte-at-a-time tail must give the same for every length and byte value.
  auto by_bits = [](std::string_view bytes) {
    std::uint16_t crc = 0;
    for (char c : bytes) {
      crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
      }
    }
    return crc;
  };
  std::string bytes;
  std::uint32_t state = 20260717;
  for (int n = 0; n < 600; ++n) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(n < 256 ? n : static_cast<int>(state >> 16));
  }
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    ASSERT_EQ(NodelistCrc(std::string_view(bytes).substr(0, length)), by_bits(std::string_view(bytes).substr(0, length)));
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
      {";:00000", 0},
      {",1,Copper_BBS,Ramsgate_UK,Ada_Dunmore,-Unpublished-,300,ITN:bbs.example.org:23023", std::nullopt},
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
