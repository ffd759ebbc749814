// Tests of letter-table writing and the letter-range lookup.
#include "sitedb/letter_table.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

/// The whole table the writer produces for keys already in index order.
std::string TableFor(const std::vector<std::string>& keys) {
  // Without keys the writer gets an empty view and takes a blank as the first character, which
  // gives " 1".
  LetterTableWriter writer(keys.empty() ? std::string_view() : std::string_view(keys[0]));
  std::string text = writer.FirstLine();
  // Key 1 is added as well, though its line is out already: its character does not rise above the
  // one the writer holds, so nothing comes back. Positions count from 1, so CA at index 2 gives
  // C3.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (auto line = writer.Add(static_cast<long>(i + 1), keys[i])) text += *line;
  }
  return text;
}

// Rising is judged on unsigned bytes: 0xE9 is 233, above Z at 90, where a signed char would be
// negative and lose the line. A tab is below a blank yet can begin a table, as the first key sets
// the start. The high byte's expected text is split because the hex escape would otherwise take in
// the 2.
TEST(LetterTableWriterTest, OneLinePerRisingFirstCharacter) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string table;
  } cases[] = {
      {"no records", {}, " 1\r\n"},
      {"one record", {"AUSTIN"}, "A1\r\n"},
      {"all equal", {"TX", "TX", "TX"}, "T1\r\n"},
      {"several", {"AK", "AZ", "CA", "CO", "TX"}, "A1\r\nC3\r\nT5\r\n"},
      {"empty keys first", {"", "", "Baker", "Cole"}, " 1\r\nB3\r\nC4\r\n"},
      {"leading blank key", {" X", "A"}, " 1\r\nA2\r\n"},
      {"question mark placeholder", {"?", "?", "Ab"}, "?1\r\nA3\r\n"},
      {"control character first", {"\tX", "A"}, "\t1\r\nA2\r\n"},
      {"high byte", {"Z", "\xe9t"}, "Z1\r\n\xe9" "2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TableFor(c.keys), c.table);
  }
}

TEST(LetterTableWriterTest, PositionsAboveNineAreWrittenInFull) {
  std::vector<std::string> keys(1599, "A");
  keys.push_back("B");
  EXPECT_EQ(TableFor(keys), "A1\r\nB1600\r\n");
}

TEST(LetterRangeTest, Table) {
  test_support::ScratchDir dir;
  const std::string table = "A1\r\nD120\r\nE150\r\nF170\r\nG200\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::optional<char> c;
    bool found;
    // With no match the range is the whole index, 1 to the 300 records passed below. A line is
    // final only when no bytes follow it: the bare CR LF after E150 keeps that 150 in use.
    long first, last;
  } cases[] = {
      {"middle line", table, 'D', true, 120, 150},
      {"first line", table, 'A', true, 1, 120},
      {"next-to-last line", table, 'F', true, 170, 300},  // the final line's position is never a last
      {"last line", table, 'G', true, 200, 300},
      {"no such character", table, 'B', false, 1, 300},
      {"case matters", table, 'd', false, 1, 300},
      {"empty prepared text", table, std::nullopt, false, 1, 300},
      {"empty table", "", 'A', false, 1, 300},
      {"lines ending LF", "A1\nD120\nE150\nF9\n", 'D', true, 120, 150},
      {"lines ending CR", "A1\rD120\rE150\rF9\r", 'D', true, 120, 150},
      {"no final line end", "A1\r\nD120\r\nE150\r\nF9", 'D', true, 120, 150},
      {"blank line", " 1\r\nB3\r\nC4\r\n", ' ', true, 1, 3},
      {"single line", " 1\r\n", ' ', true, 1, 300},
      {"an empty final line is the last line", "D120\r\nE150\r\n\r\n", 'D', true, 120, 150},
      {"blanks in numbers ignored", "A 1\r\nD 1 2\r\nE 15 0\r\nZ9\r\n", 'D', true, 12, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetterRange range;
    std::string prepared = c.c ? std::string(1, *c.c) : std::string();
    ASSERT_TRUE(LookupLetterRange(dir.WriteFile("CITY.ALF", c.text), prepared, 300, &range).ok());
    EXPECT_EQ(range.found, c.found);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
  }
}

/// `path_`, the file CITY.ALF in a directory of its own; Write() replaces its bytes.
class LookupLetterRangeTest : public ::testing::Test {
 protected:
  void Write(std::string_view bytes) const { dir_.WriteFile("CITY.ALF", bytes); }

  // Declared before path_, which is made from it: members are initialized in this order.
  test_support::ScratchDir dir_;
  const std::string path_ = dir_.PathOf("CITY.ALF");
};

TEST_F(LookupLetterRangeTest, WrittenTableIsFoundAgain) {
  // The table is A1, D2, E5, W6. Only the D of DAL is looked up, so the range takes in DENTON too
  // and its last is 5, where EL PASO stands.
  Write(TableFor({"ABILENE", "DALHART", "DALLAS", "DENTON", "EL PASO", "WACO"}));
  LetterRange range;
  ASSERT_TRUE(LookupLetterRange(path_, "DAL", 6, &range).ok());
  EXPECT_TRUE(range.found);
  EXPECT_EQ(range.first, 2);
  EXPECT_EQ(range.last, 5);
  ASSERT_TRUE(LookupLetterRange(path_, "", 6, &range).ok());
  EXPECT_FALSE(range.found);
}

TEST_F(LookupLetterRangeTest, LineEndsAcrossTheReadBufferAndLongLines) {
  // A line of blanks longer than any buffer puts CR LF pairs at every offset.
  std::string text = "A1\r\nB" + std::string(5000, ' ') + "7\r\nC9\r\nD10\r\n";
  Write(text);
  LetterRange range;
  // The blanks add nothing to the number, so B reads as 7 after several fills of the 1024-byte
  // buffer.
  ASSERT_TRUE(LookupLetterRange(path_, "B", 20, &range).ok());
  EXPECT_EQ(range.first, 7);
  EXPECT_EQ(range.last, 9);
  ASSERT_TRUE(LookupLetterRange(path_, "A", 20, &range).ok());
  EXPECT_EQ(range.last, 7);
  // The pads walk the line ends over the buffer's edge at byte 1024. At pad 1018 the CR after Q5
  // is byte 1023 and its LF opens the next fill; taken as two line ends, they would put an empty
  // line where R6 should be, and last would not be 6.
  for (std::size_t pad = 1000; pad < 1030; ++pad) {
    SCOPED_TRACE(pad);
    Write("X" + std::string(pad, ' ') + "\r\nQ5\r\nR6\r\nS7\r\n");
    ASSERT_TRUE(LookupLetterRange(path_, "Q", 20, &range).ok());
    EXPECT_TRUE(range.found);
    EXPECT_EQ(range.first, 5);
    EXPECT_EQ(range.last, 6);
  }
}

TEST_F(LookupLetterRangeTest, EmptyAndMissingFiles) {
  Write("");
  LetterRange range;
  // An empty table is no error, unlike the missing one below: nothing is found and the range is
  // the whole index.
  ASSERT_TRUE(LookupLetterRange(path_, "A", 4, &range).ok());
  EXPECT_FALSE(range.found);
  EXPECT_EQ(range.first, 1);
  EXPECT_EQ(range.last, 4);
  Status missing = LookupLetterRange(dir_.PathOf("LOCATE.ALF"), "A", 4, &range);
  EXPECT_EQ(missing.code, Status::Code::kSystem);
  EXPECT_EQ(missing.system_error, ENOENT);
  // A directory opens but cannot be read: the read error is reported.
  EXPECT_EQ(LookupLetterRange(dir_.path(), "A", 4, &range).system_error, EISDIR);
}

}  // namespace
}  // namespace sitedb
