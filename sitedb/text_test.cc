// Tests of the shared text rules: upper-casing, byte order, numeric value, padding.
#include "sitedb/text.h"

#include <gtest/gtest.h>

#include <string>

namespace sitedb {
namespace {

TEST(UpperAzTest, OnlyLettersAToZChange) {
  EXPECT_EQ(UpperAz(std::string_view("abc xyz")), "ABC XYZ");
  EXPECT_EQ(UpperAz(std::string_view("Dal-las 1{}`@[")), "DAL-LAS 1{}`@[");
  // Bytes above 127 (accented letters of old code pages) are not letters here.
  std::string high = "\xe4\xe9\x81";
  EXPECT_EQ(UpperAz(std::string_view(high)), high);
  EXPECT_EQ(UpperAz('a'), 'A');
  EXPECT_EQ(UpperAz('z'), 'Z');
  EXPECT_EQ(UpperAz('{'), '{');
}

TEST(UpperFirstTest, ChangesTheFirstByteOnly) {
  EXPECT_EQ(UpperFirst("dallas"), "Dallas");
  EXPECT_EQ(UpperFirst("1st"), "1st");
  EXPECT_EQ(UpperFirst(""), "");
  EXPECT_EQ(UpperFirst(" abc"), " abc");
}

TEST(CompareBytesTest, UnsignedOrderWithPrefixSmaller) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"", "", 0},
      {"", "A", -1},
      {"AUSTIN", "AUSTIN ", -1},  // a proper prefix is smaller
      {"AUSTIN", "Austin", -1},   // upper case before lower case
      {"abc", "abc", 0},
      {"b", "abc", 1},
      {"\x7f", "\x80", -1},  // unsigned: 0x80 is above 0x7f
      {"\xff", "a", 1},
      {" ", "?", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    int r = CompareBytes(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    int back = CompareBytes(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(NumericValueTest, Table) {
  struct Case {
    std::string text;
    long value;
  } cases[] = {
      {"57  ", 57},         {"  500", 500},     {"    ?", 0},   {"", 0},
      {"1 6 0 0", 1600},    {"12a34", 12},      {"?12", 0},     {"0007", 7},
      {"  ", 0},            {"1600", 1600},     {"-5", 0},      {"999999999", 999999999},
      {"99999999999999999999", kNumericMax},    {"1234567890123", kNumericMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(NumericValue(c.text), c.value);
    // The byte-at-a-time form that the letter-table scanner uses, fed past the end of
    // the value too: it must come to the same number and keep it.
    NumericValueScan scan;
    for (char byte : c.text + "9 9") scan.Add(byte);
    EXPECT_EQ(scan.value(), NumericValue(c.text + "9 9"));
  }
}

TEST(PaddingTest, PadRightAndNumberField) {
  EXPECT_EQ(PadRight("?", 5), "?    ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("", 2), "  ");
  EXPECT_EQ(NumberField(7, 4), "7   ");
  EXPECT_EQ(NumberField(1600, 4), "1600");
  EXPECT_EQ(NumberField(12, 5), "12   ");
}

}  // namespace
}  // namespace sitedb
