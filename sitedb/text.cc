// Text rules shared by the door and the builder.
#include "sitedb/text.h"

namespace sitedb {

// Makes upper-cased, numeric and fixed-width forms of a text; the functions share no state and
// leave their input unchanged.
std::string UpperAz(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAz(c);
  return out;
}

std::string UpperFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = UpperAz(out[0]);
  return out;
}

long NumericValue(std::string_view text) {
  NumericValueScan scan;
  for (char c : text) {
    if (!scan.Add(c)) break;
  }
  return scan.value();
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// A number with more digits than `width` loses its last ones: 1600 in width 3 gives "160".
std::string NumberField(long number, std::size_t width) {
  return PadRight(std::to_string(number), width);
}

}  // namespace sitedb
