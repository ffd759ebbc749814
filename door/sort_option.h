// The eight orderings of the directory, A to H, and everything fixed about each.
#pragma once

#include <string_view>

#include "sitedb/database.h"

namespace door {

inline constexpr int kSortOptionCount = 8;

/// How a typed search text becomes the text searched for.
enum class Preparation {
  kUpperCase,      // letters a to z upper-cased
  kRightJustify,   // blanks put in front up to 5 characters; case unchanged
  kAsTyped,
};

/// What the door adds to an index of the database: its place on the menus and how a
/// search for it is typed and scanned.
struct SortOption {
  char letter;                    // 'A'..'H'
  int number;                     // 1..8
  std::string_view display_name;  // "State/Country" ... "Sysop's Name"
  sitedb::IndexId index;          // its files and the field a search compares
  int input_width;                // 5, 15, 8, 12, 5, 30, 14, 15
  Preparation preparation;
  bool early_stop;                // stop at the first field beyond the text's first character

  constexpr const sitedb::IndexSchema& schema() const { return sitedb::SchemaOf(index); }
  /// The field is compared upper-cased (a to z) exactly when the typed text is.
  constexpr bool upper_case_field() const { return preparation == Preparation::kUpperCase; }
};

/// Option `number` (1..8). Numbers outside that range are a programming error.
const SortOption& GetSortOption(int number);

}  // namespace door
