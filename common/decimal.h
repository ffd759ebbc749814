// The one reader of decimal numbers in outside text: drop files, command lines
// and the caller's escape sequences.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace common {

enum class Sign { kNone, kAllowed };

/// The value of `text` when it is a decimal number and nothing else: ASCII digits only,
/// after one leading '+' or '-' where `sign` allows it, at most `most` in magnitude
/// (leading zeros count for nothing). nullopt for anything else: empty, a blank, any
/// other character, a sign alone, a value beyond `most`.
std::optional<long> ParseDecimal(std::string_view text, long most, Sign sign = Sign::kNone);

/// How many ASCII digits `text` starts with; the number at the front of a text such as
/// "COM1:" or "11;5" is ParseDecimal of that many bytes.
std::size_t LeadingDigits(std::string_view text);

}  // namespace common
