// The location rule and the country names' lookup.
#include "builder/nodelist_location.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace builder {

namespace {

bool IsSeparator(char c) { return c == '_' || c == ' '; }

char Fold(char c) {
  if (c == '_') return ' ';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  return text;
}

bool IsCode(std::string_view word) {
  return (word.size() == 2 || word.size() == 3) &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

/// The names folded (lower-case, blanks between words) and sorted for a binary search,
/// with the folded last words of all of them: most locations end in a word that ends no
/// country's name, and are answered by that one look-up.
struct FoldedNames {
  std::vector<std::pair<std::string, std::string_view>> names;  // folded name, code
  std::vector<std::string> last_words;
  std::size_t longest = 0;
  int most_words = 0;

  FoldedNames() {
    for (const CountryName& country : CountryNames()) {
      std::string folded;
      for (char c : country.name) folded += Fold(c);
      longest = std::max(longest, folded.size());
      most_words = std::max(most_words, 1 + static_cast<int>(std::count(folded.begin(), folded.end(), ' ')));
      last_words.push_back(folded.substr(folded.rfind(' ') + 1));
      names.emplace_back(std::move(folded), country.code);
    }
    std::sort(names.begin(), names.end());
    std::sort(last_words.begin(), last_words.end());
    last_words.erase(std::unique(last_words.begin(), last_words.end()), last_words.end());
  }

  /// `folded` is already folded.
  std::string_view Find(std::string_view folded) const {
    auto at = std::lower_bound(names.begin(), names.end(), folded,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    return at != names.end() && at->first == folded ? at->second : std::string_view();
  }
  bool EndsAName(std::string_view folded_word) const {
    return std::binary_search(last_words.begin(), last_words.end(), folded_word,
                              [](std::string_view a, std::string_view b) { return a < b; });
  }
};

const FoldedNames& Names() {
  static const FoldedNames names;
  return names;
}

/// `text` folded into `buffer`, or false when it is longer than any name.
bool FoldInto(std::string_view text, std::string* buffer) {
  if (text.size() > Names().longest) return false;
  buffer->resize(text.size());
  std::transform(text.begin(), text.end(), buffer->begin(), Fold);
  return true;
}

}  // namespace

std::string_view CountryCode(std::string_view name) {
  std::string folded;
  if (!FoldInto(Trim(name), &folded)) return {};
  return Names().Find(folded);
}

namespace {

/// The location split where its State/Country begins, at `start`, as `state` gives it:
/// a code right before that part is the State/Country instead ("Denver_CO_US",
/// "Ottawa_ON_Canada"), when a City stands before the code. Two codes alone are a
/// City and its State as often as a State and its Country ("LA_CA", "CO_US"), and the
/// wider State/Country of the two never names a place that is not there.
SplitLocationResult SplitAt(std::string_view location, std::size_t start, std::string_view state) {
  std::string_view before = Trim(location.substr(0, start));
  const std::size_t code_break = before.find_last_of("_ ");
  if (code_break != std::string_view::npos && IsCode(before.substr(code_break + 1))) {
    std::string_view city = Trim(before.substr(0, code_break));
    if (!city.empty()) return {city, before.substr(code_break + 1)};
  }
  return {before, state};
}

}  // namespace

SplitLocationResult SplitLocation(std::string_view location) {
  location = Trim(location);
  std::size_t last_break = location.find_last_of("_ ");
  std::size_t last_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  std::string_view last = location.substr(last_start);
  if (IsCode(last)) return SplitAt(location, last_start, last);

  const FoldedNames& names = Names();
  thread_local std::string folded;
  if (!FoldInto(last, &folded) || !names.EndsAName(folded)) return {location, {}};
  // The starts of the location's last words, the last word's first; then the longest
  // name the location ends in wins: "South Sudan" before "Sudan".
  std::array<std::size_t, 8> starts{};
  std::size_t count = 0;
  const std::size_t most = std::min<std::size_t>(starts.size(), names.most_words);
  for (std::size_t at = location.size(); at > 0 && count < most;) {
    while (at > 0 && !IsSeparator(location[at - 1])) --at;
    starts[count++] = at;
    while (at > 0 && IsSeparator(location[at - 1])) --at;
  }
  while (count > 0) {
    std::size_t start = starts[--count];
    if (!FoldInto(location.substr(start), &folded)) continue;
    std::string_view code = names.Find(folded);
    if (!code.empty()) return SplitAt(location, start, code);
  }
  return {location, {}};
}

}  // namespace builder
