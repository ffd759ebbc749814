// Tests of the CP437 table in both directions and of data shown as text.
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Cp437Test, EveryHighByteHasItsOwnCharacterAndComesBack) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const unsigned char byte = static_cast<unsigned char>(b);
    // Coming back unchanged for every byte is possible only if no two bytes share a character.
    // Byte 0 returns 0 too, the value that otherwise means "no such character".
    EXPECT_EQ(Cp437FromUnicode(UnicodeFromCp437(byte)), byte);
  }
  EXPECT_EQ(UnicodeFromCp437(0x80), U'\u00C7');
  EXPECT_EQ(UnicodeFromCp437(0xC4), U'\u2500');
  EXPECT_EQ(UnicodeFromCp437(0xFF), U'\u00A0');
  // Characters CP437 lacks have no byte.
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), 0);
  EXPECT_EQ(Cp437FromUnicode(U'\u00C0'), 0);
}

TEST(Cp437Test, Utf8FormsOfOneTwoAndThreeBytes) {
  struct Case {
    unsigned char byte;
    std::string utf8;
  } cases[] = {{'A', "A"}, {0x82, "\u00e9"}, {0xDB, "\u2588"}, {0x9E, "\u20a7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::string out;
    AppendCp437AsUtf8(c.byte, &out);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Cp437Test, DataIsShownNeverObeyed) {
  EXPECT_EQ(DataAsUtf8("Quill BBS"), "Quill BBS");
  // The length is given because the text begins with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(DataAsUtf8(std::string("\x00\x01\x1b\r\n\x7f", 6)), " \u263a\u2190\u266a\u25d9\u2302");
  EXPECT_EQ(DataAsUtf8("Caf\x82 \xb3"), "Caf\u00e9 \u2502");
  EXPECT_EQ(Cp437DataCell(0x00), ' ');
  EXPECT_EQ(Cp437DataCell(0x1b), 0xFA);
  EXPECT_EQ(Cp437DataCell(0x7f), 0xFA);
  EXPECT_EQ(Cp437DataCell(0x82), 0x82);
}

}  // namespace
}  // namespace common
