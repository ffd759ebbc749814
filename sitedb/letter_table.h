// The .ALF letter tables: where each first character of the keys begins in an index.
//
// A text file of CR LF-ended lines, characters rising strictly:
//   line 1     first character of key 1 (a blank when key 1 is empty or there are no
//              records), then "1"
//   line k     a character c, then the 1-based index position of the first key that
//              begins with c, decimal, no blanks or leading zeros   ("D120")
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace sitedb {

/// Writes a letter table while the sorted keys go by, one position at a time.
class LetterTableWriter {
 public:
  /// `first_key` is key 1, or empty when there are no records.
  explicit LetterTableWriter(std::string_view first_key);
  /// Line 1, CR LF included.
  std::string FirstLine() const;
  /// The line that key `position` adds (CR LF included), if its first character rises.
  std::optional<std::string> Add(long position, std::string_view key);

 private:
  unsigned char last_ = ' ';
};

/// The stretch of an index where keys beginning with one character stand.
struct LetterRange {
  bool found = false;
  long first = 1;
  long last = 0;  // the record count when not narrowed
};

/// Reads the table at `path` and finds the line whose first byte equals the first byte
/// of `prepared` (exactly, case included). first = the numeric value of the rest of that
/// line; last = the value on the line after it, unless that line (or the matching one) is
/// the table's final line, in which case last = record_count. Lines end at CR LF, CR or
/// LF. An empty `prepared` text matches no line; the file is still read whole.
Status LookupLetterRange(const std::string& path, std::string_view prepared, long record_count,
                         LetterRange* range);

}  // namespace sitedb
