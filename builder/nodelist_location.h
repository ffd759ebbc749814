// Where a nodelist entry's site stands: its location field split into the City and a
// State/Country, with the country names of ISO 3166-1 (Debian's iso-codes, put into the
// program when CMake configures it).
#pragma once

#include <span>
#include <string_view>

namespace builder {

/// One name of a country (its ISO 3166-1 `name`, or its `common_name`) and its code.
struct CountryName {
  std::string_view name;  // "New Zealand"
  std::string_view code;  // "NZ"
};
/// Every name of every country, in the order of iso-codes' table.
std::span<const CountryName> CountryNames();

/// The two-letter ISO 3166-1 code of the country `name` names, matched over its name and
/// its common name in any case of ASCII letters, with `_` or a blank between words
/// ("new_zealand", "United Kingdom"); empty for anything else.
std::string_view CountryCode(std::string_view name);

/// A location split in two. Both view `location` as written (with its `_`), except a
/// State/Country that is a country's code, which views the table.
struct SplitLocationResult {
  std::string_view city;
  std::string_view state_country;  // empty: the location gives none
};
/// The location's last word when it is a code (2 or 3 capital letters: "IL", "UK",
/// "USA"), or the code of the country's name it ends with ("Zoetermeer_Netherlands",
/// "Wellington_New_Zealand"), is the State/Country and the words before it the City;
/// but a code right before that part, with a City before it, is the State/Country
/// instead ("Denver_CO_US": "CO" and "Denver"; "Ottawa_ON_Canada": "ON" and "Ottawa").
/// Any other location is the City whole, with no State/Country. Words are separated by
/// `_` or blanks, which are trimmed from both parts' ends.
SplitLocationResult SplitLocation(std::string_view location);

}  // namespace builder
