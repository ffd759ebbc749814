// The eight orderings of the directory, A to H, and everything fixed about each.
#pragma once

#include <string_view>

#include "sitedb/site_record.h"

namespace door {

inline constexpr int kSortOptionCount = 8;

/// How a typed search text becomes the text searched for.
enum class Preparation {
  kUpperCase,      // letters a to z upper-cased
  kRightJustify,   // blanks put in front up to 5 characters; case unchanged
  kAsTyped,
};

struct SortOption {
  char letter;                    // 'A'..'H'
  int number;                     // 1..8
  std::string_view display_name;  // "State/Country" ... "Sysop's Name"
  std::string_view index_name;    // "LOCATE" ... "SYSNAME"
  int input_width;                // 5, 15, 8, 12, 5, 30, 14, 15
  Preparation preparation;
  sitedb::Field field;            // the field a search compares
  bool upper_case_field;          // compare the field upper-cased (a to z)
  bool early_stop;                // stop at the first field beyond the text's first character
  bool has_letter_table;          // all but SITE
};

/// Option `number` (1..8). Numbers outside that range are a programming error.
const SortOption& GetSortOption(int number);

}  // namespace door
