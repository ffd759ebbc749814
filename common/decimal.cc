// The strict decimal reader.
#include "common/decimal.h"

namespace common {

std::optional<long> ParseDecimal(std::string_view text, long most, Sign sign) {
  bool negative = false;
  if (sign == Sign::kAllowed && !text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || most < 0) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Checked before the step, so no text, however long, can overflow.
    if (most - digit < 0 || value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::size_t LeadingDigits(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return digits;
}

}  // namespace common
