// Tests of NODEDIFF: made diffs against made lists give the lists they must, however
// their lines end; each way a diff is refused says so and names its line.
#include "builder/nodediff.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/nodelist_maker.h"

namespace builder {
namespace {

using Result = DiffOutcome::Result;

// Drops each CR wherever it stands, not only those before an LF.
std::string LfOnly(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// Lists from 1 entry to 3000, with changes from a few to half as many as the entries. However the
// input's lines end, the result must be the same bytes, since the new list is written with CR LF
// and a final 0x1A in each form.
TEST(NodediffTest, MadeDiffsGiveTheListsTheyMust) {
  struct Case {
    std::uint32_t seed;
    int entries;
    int changes;
  };
  const Case cases[] = {{1, 1, 2}, {2, 40, 3}, {3, 600, 25}, {4, 3000, 300}, {5, 3000, 1500}};
  for (const Case& c : cases) {
    const std::string old_list = test_support::MakeNodelist(c.seed, c.entries, 198);
    // The diff gets a seed of its own, derived from the list's, so each case stays repeatable.
    const test_support::MadeNodediff made = test_support::MakeNodediff(old_list, c.seed + 100, c.changes, 205);
    // If the two lists were equal, a diff that changed nothing would pass the checks below.
    ASSERT_NE(made.new_list, old_list);
    // As published, with a final 0x1A on the diff, and both stored with LF alone.
    struct Form {
      const char* name;
      std::string list;
      std::string diff;
    };
    // In the last form the list loses its final CR LF and 0x1A, three bytes, and gets the 0x1A
    // back, while the diff loses its final CR LF. The last line of each then ends with the text
    // and must still be read whole.
    const Form forms[] = {
        {"as made", old_list, made.diff},
        {"diff ends in 0x1A", old_list, made.diff + "\x1A"},
        {"list LF only", LfOnly(old_list), made.diff},
        {"diff LF only", old_list, LfOnly(made.diff)},
        {"list and diff without a last line end", old_list.substr(0, old_list.size() - 3) + "\x1A",
         made.diff.substr(0, made.diff.size() - 2)},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.changes) + " changes, " + form.name);
      const DiffOutcome outcome = ApplyNodediff(form.list, form.diff, "NODEDIFF.205");
      ASSERT_EQ(outcome.result, Result::kApplied) << outcome.error;
      EXPECT_TRUE(outcome.crc_checked);
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(outcome.list, made.new_list);
    }
  }
}

// A list of four lines, and diffs against it written out by hand.
class SmallNodediffTest : public testing::Test {
 protected:
  static constexpr char kBody[] =
      "Zone,2,Europe,Ramsgate_UK,Ada_Dunmore,-Unpublished-,300,CM\r\n"
      ",1,Copper_BBS,Ramsgate_UK,Bram_Ironwood,44-1843-555-0101,33600,CM,INA:bbs.example.org,ITN\r\n"
      ",2,Iron_Lair,Ramsgate_UK,Cleo_M\x81ller,-Unpublished-,300,CM\r\n";
  // The first line names the CRC of the body, so it is computed from kBody rather than written
  // out. Members are initialized in the order declared: first must stay above list and head, and
  // new_first above head.
  const std::string first = test_support::NodelistFirstLine(198, kBody);
  const std::string list = first + "\r\n" + kBody + "\x1A";
  // The new list: node 2 out, node 3 in.
  static constexpr char kNewBody[] =
      "Zone,2,Europe,Ramsgate_UK,Ada_Dunmore,-Unpublished-,300,CM\r\n"
      ",1,Copper_BBS,Ramsgate_UK,Bram_Ironwood,44-1843-555-0101,33600,CM,INA:bbs.example.org,ITN\r\n"
      ",3,Neon_Attic,Ramsgate_UK,Dex_Emberly,-Unpublished-,300,CM,ITN:neon.example.org:2323\r\n";
  const std::string new_first = test_support::NodelistFirstLine(205, kNewBody);
  const std::string head = first + "\r\nD1\r\nA1\r\n" + new_first + "\r\n";
  // Copies the zone and node 1, drops node 2 and adds node 3. With the D1 in head this uses up all
  // four old lines.
  const std::string tail = "C2\r\nD1\r\nA1\r\n,3,Neon_Attic,Ramsgate_UK,Dex_Emberly,-Unpublished-,300,CM,ITN:neon.example.org:2323\r\n";
};

TEST_F(SmallNodediffTest, WhatEachDiffGives) {
  const std::string new_list = new_first + "\r\n" + kNewBody + "\x1A";
  struct Case {
    const char* what;
    std::string diff;
    Result result;
    std::string error;  // empty: applied, or a CRC failure, whose message TheNewListsCrc checks
  };
  const Case cases[] = {
      {"the diff", head + tail, Result::kApplied, ""},
      {"blanks after a command", first + "\r\nD1 \r\nA1\t\r\n" + new_first + "\r\n" + tail, Result::kApplied, ""},
      {"counts of 0", head + "A0\r\nC0\r\nD0\r\n" + tail, Result::kApplied, ""},
      {"for another week", ";A Testnet Nodelist for Friday -- Day number 191 : 12345\r\nD1\r\n", Result::kOtherList,
       "NODEDIFF.205: a diff for the list whose first line is \";A Testnet Nodelist for Friday -- Day number 191 : "
       "12345\", but the list kept begins \"" + first + "\""},
      {"a copy past the list", head + "C4 \r\n", Result::kRunsPast, "NODEDIFF.205:5: C4 runs past the list's 4 lines"},
      {"a deletion past the list", head + "C1\r\nD3\r\n", Result::kRunsPast,
       "NODEDIFF.205:6: D3 runs past the list's 4 lines"},
      {"a huge count", head + "C99999999999999\r\n", Result::kRunsPast,
       "NODEDIFF.205:5: C99999999999999 runs past the list's 4 lines"},
      {"ends inside an addition", head + "C2\r\nD1\r\nA3\r\n,3,x\r\n", Result::kRunsPast,
       "NODEDIFF.205:7: A3 runs past the diff's end after 1 of its lines"},
      {"an empty line", head + "\r\n" + tail, Result::kMalformed,
       "NODEDIFF.205:5: \"\" is no command (A, C or D and a count)"},
      {"a lower-case command", head + "c2\r\n", Result::kMalformed,
       "NODEDIFF.205:5: \"c2\" is no command (A, C or D and a count)"},
      {"a command with no count", head + "C\r\n", Result::kMalformed,
       "NODEDIFF.205:5: \"C\" is no command (A, C or D and a count)"},
      {"a negative count", head + "C-1\r\n", Result::kMalformed,
       "NODEDIFF.205:5: \"C-1\" is no command (A, C or D and a count)"},
      {"control bytes shown, not sent", head + "\x1B[2J\x81\r\n", Result::kMalformed,
       "NODEDIFF.205:5: \"\\x1B[2J\\x81\" is no command (A, C or D and a count)"},
      {"the new list cut short", head + "C2\r\n", Result::kBadCrc, ""},
      {"no text", "", Result::kMalformed, "NODEDIFF.205: no text at all"},
      {"an empty list", first + "\r\nD4\r\n", Result::kMalformed, "NODEDIFF.205: its commands give an empty list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffOutcome outcome = ApplyNodediff(list, c.diff, "NODEDIFF.205");
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == Result::kApplied) {
      EXPECT_EQ(outcome.list, new_list);
      EXPECT_TRUE(outcome.crc_checked);
    } else {
      // A refused diff hands back no partial list, even when the failure comes after lines were
      // already built.
      EXPECT_EQ(outcome.list, "");
      if (!c.error.empty()) {
        EXPECT_EQ(outcome.error, c.error);
      }
    }
  }
}

TEST_F(SmallNodediffTest, TheNewListsCrc) {
  // Skips the colon and the blank after it, leaving the CRC's digits.
  const std::string named = new_first.substr(new_first.rfind(':') + 2);
  // Picks another value should the true CRC happen to be 00001, so the two always differ.
  const std::string wrong = named == "00001" ? "00002" : "00001";
  std::string other_first = new_first;
  // Five digits replace five, so the rest of the first line stays as it was.
  other_first.replace(other_first.size() - 5, 5, wrong);
  // A damaged CRC: both values in the message.
  DiffOutcome outcome = ApplyNodediff(list, first + "\r\nD1\r\nA1\r\n" + other_first + "\r\n" + tail, "NODEDIFF.205");
  EXPECT_EQ(outcome.result, Result::kBadCrc);
  EXPECT_EQ(outcome.error, "NODEDIFF.205: the new list's CRC is " + named + ", but its first line names " + wrong);
  // One byte of a new line changed.
  std::string damaged = head + tail;
  // The first "Neon" is in the added line for node 3. The commands still apply without error to
  // Meon_Attic, and only the CRC over the finished list notices.
  damaged[damaged.find("Neon")] = 'M';
  EXPECT_EQ(ApplyNodediff(list, damaged, "NODEDIFF.205").result, Result::kBadCrc);
  // A first line that names no CRC: applied, unchecked.
  const std::string unnamed = ";A Testnet Nodelist for Friday -- Day number 205";
  // Without a CRC in the new first line there is nothing to compare, so the list is given with
  // crc_checked false, and still ends in 0x1A.
  outcome = ApplyNodediff(list, first + "\r\nD1\r\nA1\r\n" + unnamed + "\r\n" + tail, "NODEDIFF.205");
  EXPECT_EQ(outcome.result, Result::kApplied);
  EXPECT_FALSE(outcome.crc_checked);
  EXPECT_EQ(outcome.list, unnamed + "\r\n" + kNewBody + "\x1A");
}

TEST(NodediffTest, FirstLine) {
  struct Case {
    std::string text;
    std::string first;
  };
  // A 0x1A inside the first line cuts it there, before any line end is looked for. An empty first
  // line and an empty text both give an empty result, so a caller that must tell them apart cannot
  // use FirstLine for it; ApplyNodediff reads the diff's first line itself to detect a diff with
  // no text.
  const Case cases[] = {
      {";A list : 01234\r\n,1,a\r\n\x1A", ";A list : 01234"},
      {";A list : 01234\n,1,a\n", ";A list : 01234"},
      {";A list : 01234", ";A list : 01234"},
      {";A list\x1A : 01234\r\n", ";A list"},
      {"\r\n;A list\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(FirstLine(c.text), c.first);
  }
}

}  // namespace
}  // namespace builder
