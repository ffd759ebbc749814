// The list's CRC against the values other programs give for the same bytes.
#include "builder/nodelist_crc.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace builder
