// Applying a network's weekly NODEDIFF to the list it was made against.
//
// A diff's first line is the first line of the list it applies to: a check, not a
// command. Then commands, one per line, that walk the old list from its first line:
//   An   the next n lines of the diff are lines of the new list
//   Cn   the next n lines of the old list are copied into the new one
//   Dn   the next n lines of the old list are left out
// The new list's first line, and with it its CRC, comes from the diff; the result must
// carry the CRC its own first line names. Lines end in CR LF in both; a final 0x1A ends
// the text.
//
// What the text leaves open, decided here:
//   - Lines stored with LF alone (a copy whose line ends a tool changed) are read as
//     well; the new list is always written with CR LF, as its CRC is over CR LF lines.
//   - A command is its letter and a count, blanks after it allowed ("C120"); A0, C0 and
//     D0 change nothing. Anything else where a command must stand, an empty line too,
//     is malformed.
//   - Old lines that no command reaches are left out of the new list (its CRC then
//     tells), as other programs that apply diffs do.
//   - A new first line that names no CRC (FirstLineCrc) gives a list that is applied
//     unchecked, with `crc_checked` false, as a list published without one is built
//     unchecked: refusing it would leave such a network with no weekly update at all.
//   - The text ends at the first 0x1A; whatever follows it is not read.
#pragma once

#include <string>
#include <string_view>

namespace builder {

struct DiffOutcome {
  enum class Result {
    kApplied,    // `list` holds the new list, its CRC checked
    kOtherList,  // the diff's first line is not the list's: made for another week
    kRunsPast,   // a command reads past the end of the old list or of the diff
    kMalformed,  // a line that is no command where one must stand, or no text at all
    kBadCrc,     // the result's CRC is not the one its first line names
  };
  Result result = Result::kMalformed;
  bool crc_checked = false;  // kApplied: the new first line named a CRC and the list carries it
  std::string error;  // what is wrong, naming the diff's line: "NODEDIFF.205:14: C12 runs past the list's 310 lines"
  std::string list;   // the new list, with CR LF line ends and a final 0x1A
};

/// The first line of a list or diff, without its line end (CR LF or LF).
std::string_view FirstLine(std::string_view text);

/// Applies `diff` (named `diff_name` in errors) to `old_list`. Linear in the sizes of
/// both: a week's diff to a list of 35,000 entries takes milliseconds.
DiffOutcome ApplyNodediff(std::string_view old_list, std::string_view diff, const std::string& diff_name);

}  // namespace builder
