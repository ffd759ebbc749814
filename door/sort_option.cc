// The fixed table of the eight orderings.
#include "door/sort_option.h"

#include <array>
#include <cstdlib>

namespace door {
namespace {

using sitedb::IndexId;

constexpr std::array<SortOption, kSortOptionCount> kOptions = {{
    {'A', 1, "State/Country", IndexId::kLocate, 5, Preparation::kUpperCase, true},
    {'B', 2, "City", IndexId::kCity, 15, Preparation::kUpperCase, true},
    // Hub ID searches read their whole letter range: no early stop.
    {'C', 3, "Hub ID", IndexId::kHub, 8, Preparation::kUpperCase, false},
    {'D', 4, "Node ID", IndexId::kNode, 12, Preparation::kUpperCase, true},
    // Compared through SITE.RDX's own keys; the early stop there is numeric.
    {'E', 5, "Site Number", IndexId::kSite, 5, Preparation::kRightJustify, true},
    {'F', 6, "BBS Name", IndexId::kBbsName, 30, Preparation::kUpperCase, true},
    {'G', 7, "Phone Number", IndexId::kPhone, 14, Preparation::kAsTyped, true},
    {'H', 8, "Sysop's Name", IndexId::kSysName, 15, Preparation::kUpperCase, true},
}};

}  // namespace

const SortOption& GetSortOption(int number) {
  if (number < 1 || number > kSortOptionCount) std::abort();
  return kOptions[number - 1];
}

}  // namespace door
