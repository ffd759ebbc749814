// Tests of the decimal reader: what it takes, what it refuses, and its bound.
#include "common/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace common {
namespace {

// Feeds ParseDecimal texts at and just past its bound, with and without a permitted sign, then
// checks how LeadingDigits measures the number at the front of a longer text.
TEST(ParseDecimalTest, WholeNumbersOnly) {
  struct Case {
    std::string_view text;
    long most;
    Sign sign;
    // nullopt marks a refusal, which keeps it apart from a parsed 0.
    std::optional<long> value;
  } cases[] = {
      {"0", 9, Sign::kNone, 0},
      {"45", 1440, Sign::kNone, 45},
      {"0045", 1440, Sign::kNone, 45},  // leading zeros count for nothing
      {"1440", 1440, Sign::kNone, 1440},
      {"1441", 1440, Sign::kNone, std::nullopt},
      {"7", 5, Sign::kNone, std::nullopt},  // a bound below one digit
      {"5", 5, Sign::kNone, 5},
      {"", 9, Sign::kNone, std::nullopt},
      {" 1", 9, Sign::kNone, std::nullopt},
      {"1 ", 9, Sign::kNone, std::nullopt},
      {"1x", 99, Sign::kNone, std::nullopt},
      {"0x1", 99, Sign::kNone, std::nullopt},
      {"-1", 9, Sign::kNone, std::nullopt},
      {"+1", 9, Sign::kNone, std::nullopt},
      {"-1", 9, Sign::kAllowed, -1},
      {"+32699", 999999999, Sign::kAllowed, 32699},
      {"-", 9, Sign::kAllowed, std::nullopt},
      {"+", 9, Sign::kAllowed, std::nullopt},
      {"--1", 9, Sign::kAllowed, std::nullopt},
      {"-+1", 9, Sign::kAllowed, std::nullopt},
      {"999999999", 999999999, Sign::kAllowed, 999999999},
      {"1000000000", 999999999, Sign::kAllowed, std::nullopt},
      {"-1000000000", 999999999, Sign::kAllowed, std::nullopt},
      {"99999999999999999999999999", LONG_MAX, Sign::kNone, std::nullopt},  // no overflow
      {"9223372036854775807", LONG_MAX, Sign::kNone, LONG_MAX},
      {"9223372036854775808", LONG_MAX, Sign::kNone, std::nullopt},
      {"\xd9\xa3", 9, Sign::kNone, std::nullopt},  // a digit of another script
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " most " + std::to_string(c.most));
    // With most 1440, the last digit of "1440" passes because 144 is not above 1440 / 10 = 144;
    // for "1441" the limit is (1440 - 1) / 10 = 143, so 144 is refused before the step. The cases
    // using LONG_MAX spell out its 64-bit value, so they need a 64-bit long.
    EXPECT_EQ(ParseDecimal(c.text, c.most, c.sign), c.value);
  }
}

TEST(ParseDecimalTest, LeadingDigits) {
  EXPECT_EQ(LeadingDigits(""), 0u);
  EXPECT_EQ(LeadingDigits("COM1"), 0u);
  EXPECT_EQ(LeadingDigits("1:"), 1u);
  EXPECT_EQ(LeadingDigits("11;5"), 2u);
  EXPECT_EQ(LeadingDigits("38400 BAUD"), 5u);
  // The result is a count of characters, not a value, so leading zeros are included.
  EXPECT_EQ(LeadingDigits("007"), 3u);
}

}  // namespace
}  // namespace common
