// The fixed table of the eight orderings.
#include "door/sort_option.h"

#include <array>
#include <cstdlib>

namespace door {
namespace {

using sitedb::Field;

constexpr std::array<SortOption, kSortOptionCount> kOptions = {{
    {'A', 1, "State/Country", "LOCATE", 5, Preparation::kUpperCase, Field::kStateCountry, true, true, true},
    {'B', 2, "City", "CITY", 15, Preparation::kUpperCase, Field::kCity, true, true, true},
    // Hub ID searches read their whole letter range: no early stop.
    {'C', 3, "Hub ID", "HUB", 8, Preparation::kUpperCase, Field::kHubId, true, false, true},
    {'D', 4, "Node ID", "NODE", 12, Preparation::kUpperCase, Field::kNodeId, true, true, true},
    // Compared through SITE.RDX's own keys; the early stop there is numeric.
    {'E', 5, "Site Number", "SITE", 5, Preparation::kRightJustify, Field::kSiteNumber, false, true, false},
    {'F', 6, "BBS Name", "BBSNAME", 30, Preparation::kUpperCase, Field::kBbsName, true, true, true},
    {'G', 7, "Phone Number", "PHONE", 14, Preparation::kAsTyped, Field::kPhoneNumber, false, true, true},
    {'H', 8, "Sysop's Name", "SYSNAME", 15, Preparation::kUpperCase, Field::kSysopLastName, true, true, true},
}};

}  // namespace

const SortOption& GetSortOption(int number) {
  if (number < 1 || number > kSortOptionCount) std::abort();
  return kOptions[number - 1];
}

}  // namespace door
