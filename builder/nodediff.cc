// The diff's commands walked over the old list's lines in one pass, the new list built
// in one buffer sized up front.
#include "builder/nodediff.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "builder/nodelist_crc.h"

namespace builder {
namespace {

constexpr char kEndOfText = '\x1A';
// A line quoted in a message is cut here; a sysop needs its start to find it.
constexpr std::size_t kQuotedBytes = 60;

/// The text's lines one after another, each without its line end.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : rest_(text.substr(0, text.find(kEndOfText))) {}

  bool Next(std::string_view* line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    std::string_view text = end == std::string_view::npos ? rest_ : rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    *line = text;
    ++number_;
    return true;
  }
  /// The lines read so far.
  long number() const { return number_; }
  /// The lines read so far and those still to come.
  long Total() const {
    long lines = number_;
    for (std::size_t at = 0; at < rest_.size(); ++lines) {
      const std::size_t end = rest_.find('\n', at);
      at = end == std::string_view::npos ? rest_.size() : end + 1;
    }
    return lines;
  }

 private:
  std::string_view rest_;
  long number_ = 0;
};

/// A line as a message shows it: printable ASCII as it is, any other byte as \xNN, so
/// that no byte of a diff reaches the sysop's terminal as a control.
std::string Quoted(std::string_view line) {
  std::string text = "\"";
  for (std::size_t i = 0; i < line.size() && i < kQuotedBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  if (line.size() > kQuotedBytes) text += "...";
  return text + "\"";
}

std::string Crc5(long crc) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%05ld", crc);
  return digits;
}

struct Command {
  char letter;
  long count;
};

/// "A12", "C3", "D1", blanks after allowed; none for anything else.
std::optional<Command> ParseCommand(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() < 2 || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return std::nullopt;
  // Counts past any list's length saturate: they run past whatever they are applied to.
  constexpr long kMostCount = 1'000'000'000;
  long count = 0;
  for (char c : line.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count >= kMostCount ? kMostCount : count * 10 + (c - '0');
  }
  return Command{line[0], count};
}

DiffOutcome Failed(DiffOutcome::Result result, std::string error) {
  DiffOutcome outcome;
  outcome.result = result;
  outcome.error = std::move(error);
  return outcome;
}

}  // namespace

std::string_view FirstLine(std::string_view text) {
  LineCursor lines(text);
  std::string_view line;
  return lines.Next(&line) ? line : std::string_view();
}

DiffOutcome ApplyNodediff(std::string_view old_list, std::string_view diff, const std::string& diff_name) {
  LineCursor diff_lines(diff);
  LineCursor old_lines(old_list);
  std::string_view diff_first;
  if (!diff_lines.Next(&diff_first)) return Failed(DiffOutcome::Result::kMalformed, diff_name + ": no text at all");
  const std::string_view old_first = FirstLine(old_list);
  if (diff_first != old_first) {
    return Failed(DiffOutcome::Result::kOtherList, diff_name + ": a diff for the list whose first line is " +
                                                       Quoted(diff_first) + ", but the list kept begins " +
                                                       Quoted(old_first));
  }

  std::string list;
  // The new list is about the old one's size; a diff that adds more grows it once more.
  list.reserve(old_list.size() + diff.size() + 64);
  const auto append = [&list](std::string_view line) {
    list += line;
    list += "\r\n";
  };
  const auto where = [&](long line) { return diff_name + ":" + std::to_string(line) + ": "; };
  std::string_view line;
  while (diff_lines.Next(&line)) {
    const std::optional<Command> command = ParseCommand(line);
    const long at = diff_lines.number();
    if (!command) {
      return Failed(DiffOutcome::Result::kMalformed,
                    where(at) + Quoted(line) + " is no command (A, C or D and a count)");
    }
    // As the diff writes it, a count past any list's too.
    const std::string name(line.substr(0, line.find_first_of(" \t")));
    for (long n = 0; n < command->count; ++n) {
      std::string_view text;
      if (command->letter == 'A') {
        if (!diff_lines.Next(&text)) {
          return Failed(DiffOutcome::Result::kRunsPast, where(at) + name + " runs past the diff's end after " +
                                                            std::to_string(n) + " of its lines");
        }
        append(text);
      } else {
        if (!old_lines.Next(&text)) {
          return Failed(DiffOutcome::Result::kRunsPast, where(at) + name + " runs past the list's " +
                                                            std::to_string(old_lines.Total()) + " lines");
        }
        if (command->letter == 'C') append(text);
      }
    }
  }

  if (list.empty()) return Failed(DiffOutcome::Result::kMalformed, diff_name + ": its commands give an empty list");
  const std::size_t first_end = list.find("\r\n") + 2;
  const std::string_view new_first = std::string_view(list).substr(0, first_end - 2);
  const std::optional<long> named = FirstLineCrc(new_first);
  DiffOutcome outcome;
  if (named) {
    const long crc = NodelistCrc(std::string_view(list).substr(first_end));
    if (crc != *named) {
      return Failed(DiffOutcome::Result::kBadCrc, diff_name + ": the new list's CRC is " + Crc5(crc) +
                                                      ", but its first line names " + Crc5(*named));
    }
    outcome.crc_checked = true;
  }
  list += kEndOfText;
  outcome.result = DiffOutcome::Result::kApplied;
  outcome.list = std::move(list);
  return outcome;
}

}  // namespace builder
