// Nodelists and NODEDIFFs made from a seed, for the diff's tests, its judge and the
// benchmarks: entries as real lists carry them (zones, regions, hosts, hubs, nodes, Pvt,
// Hold and Down ones, flags with INA, ITN and IBN, comments, now and then a CP437 byte),
// CR LF lines, a first line naming the day and the CRC of the rest, a final 0x1A.
// The same seed gives the same bytes with every compiler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

/// ";A Testnet Nodelist for Friday -- Day number 198 : 07825": the first line a list of
/// `day` with the CRC of `body` (the bytes after the first line, without the 0x1A) has.
std::string NodelistFirstLine(int day, std::string_view body);

/// A list of `entries` entry lines (and a few comments) for `day`, its CRC right.
std::string MakeNodelist(std::uint32_t seed, int entries, int day);

struct MadeNodediff {
  std::string diff;      // CR LF lines, no final 0x1A (as ifcico's nlpatch takes it)
  std::string new_list;  // the list the diff must give, made by the changes themselves
};
/// A diff for `day` against `old_list` (a list MakeNodelist made, or any CR LF list
/// with a final 0x1A) of about `changes` changes spread over the whole list: entries
/// added, deleted and replaced, always one at the list's first entry line and one at
/// its last, and copies between them.
MadeNodediff MakeNodediff(std::string_view old_list, std::uint32_t seed, int changes, int day);

}  // namespace test_support
