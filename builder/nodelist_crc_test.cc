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

TEST(NodelistCrcTest, TheValueAFirstLineNames) {
  struct Case {
    std::string line;
    std::optional<std::uint16_t> crc;
  };
  const Case cases[] = {
      {";A Othernet Nodelist for Friday, July 17, 2026 -- Day number 198 : 07825", 7825},
      {";A Nodelist for Friday -- Day number 198 :07825  ", 7825},
      {";A Nodelist -- Day number 198 : 65535", 65535},
      {";A Nodelist -- Day number 198 : 00000", 0},
      {";A Nodelist -- Day number 198 : 7", 7},
      {";A Nodelist for Friday -- Day number 198", std::nullopt},  // published without one
      {";A Nodelist -- Day number 198 : 65536", std::nullopt},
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
