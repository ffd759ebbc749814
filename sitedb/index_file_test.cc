// Tests of the .RDX entry forms and the index reader.
#include "sitedb/index_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

// Checks the entry bytes in both layouts and then the reader on files made from them. The fixture
// gives each test a scratch directory with one file, which Write fills and IndexFile opens in the
// layout under test. ReadOne fetches a single entry through ReadEntries, so the single reads and
// the long stretches take the same path through the reader. The expected values come from the
// position, which shows up an entry that is shifted, skipped or repeated.
TEST(IndexEntryTest, RecordNumbersArePaddedToTheEntryWidth) {
  struct Case {
    long number;
    std::string entry;       // 4-byte form
    std::string site_entry;  // SITE.RDX form with key "  500"
  } cases[] = {
      {1, "1   ", "  5001    "},
      {10, "10  ", "  50010   "},
      {100, "100 ", "  500100  "},
      {1000, "1000", "  5001000 "},
      {1600, "1600", "  5001600 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(EncodeIndexEntry(c.number), c.entry);
    EXPECT_EQ(EncodeSiteEntry("  500", c.number), c.site_entry);
    EXPECT_EQ(DecodeEntry(IndexLayout::kRecordNumbers, c.entry).record_number, c.number);
    IndexEntry site = DecodeEntry(IndexLayout::kSiteKeys, c.site_entry);
    EXPECT_EQ(site.site_key, "  500");
    EXPECT_EQ(site.record_number, c.number);
  }
  // The key of an unnumbered site is kept as it stands, blanks included; only the record number is
  // padded on the right.
  EXPECT_EQ(EncodeSiteEntry("    ?", 12), "    ?12   ");
  EXPECT_EQ(EntrySize(IndexLayout::kRecordNumbers), 4u);
  EXPECT_EQ(EntrySize(IndexLayout::kSiteKeys), 10u);
}

/// `path_`, the file CITY.RDX in a directory of its own; Write() replaces its bytes.
/// Entry `position` alone, read as the door reads a stretch.
Status ReadOne(const IndexFile& file, long position, IndexEntry* entry) {
  // A stretch of one entry. When the read fails before reaching it, `entry` keeps what it held, so
  // callers look at the status first.
  return file.ReadEntries(position, position, [&](long, const IndexEntry& read) {
    *entry = read;
    return true;
  });
}

class IndexFileTest : public ::testing::Test {
 protected:
  void Write(std::string_view bytes) const { dir_.WriteFile("CITY.RDX", bytes); }

  test_support::ScratchDir dir_;
  // Has to stay below dir_: members are initialised in the order of their declaration, and this
  // one calls dir_.
  const std::string path_ = dir_.PathOf("CITY.RDX");
};

TEST_F(IndexFileTest, WriteThenReadBothLayouts) {
  // Out of numeric order on purpose: entries stand in key order, and the reader has to return them
  // as they lie in the file.
  Write(EncodeIndexEntry(3) + EncodeIndexEntry(1600) + EncodeIndexEntry(1));
  IndexFile file;
  ASSERT_TRUE(file.Open(path_, IndexLayout::kRecordNumbers).ok());
  EXPECT_EQ(file.entry_count(), 3);
  const long expected[] = {3, 1600, 1};
  for (long p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    IndexEntry entry;
    ASSERT_TRUE(ReadOne(file, p, &entry).ok());
    EXPECT_EQ(entry.record_number, expected[p - 1]);
  }

  Write(EncodeSiteEntry("    ?", 2) + EncodeSiteEntry("   17", 1));
  // Opens the same object again without a Close between, and the new layout has to replace the old
  // one.
  ASSERT_TRUE(file.Open(path_, IndexLayout::kSiteKeys).ok());
  EXPECT_EQ(file.entry_count(), 2);
  IndexEntry entry;
  ASSERT_TRUE(ReadOne(file, 2, &entry).ok());
  EXPECT_EQ(entry.site_key, "   17");
  EXPECT_EQ(entry.record_number, 1);
}

TEST_F(IndexFileTest, OnlyWholeEntriesCountAndReadsPastThemFail) {
  Write("1   2   3 ");  // two whole 4-byte entries and two stray bytes
  IndexFile file;
  ASSERT_TRUE(file.Open(path_, IndexLayout::kRecordNumbers).ok());
  EXPECT_EQ(file.entry_count(), 2);
  IndexEntry entry;
  EXPECT_TRUE(ReadOne(file, 2, &entry).ok());
  // Position 3 is where the two stray bytes lie; they must not be read as record 3.
  EXPECT_EQ(ReadOne(file, 3, &entry).code, Status::Code::kPastEnd);
  // Position 0 can exist in no file, so it has a code of its own and is not reported as past the
  // end.
  EXPECT_EQ(ReadOne(file, 0, &entry).code, Status::Code::kBadRecordNumber);
  // The same bytes hold exactly one 10-byte entry.
  ASSERT_TRUE(file.Open(path_, IndexLayout::kSiteKeys).ok());
  EXPECT_EQ(file.entry_count(), 1);
  EXPECT_EQ(ReadOne(file, 2, &entry).code, Status::Code::kPastEnd);
}

TEST_F(IndexFileTest, ReadEntriesAcrossReadBlocks) {
  // 2500 entries: more than one block of the reader in both layouts.
  std::string four, ten;
  for (long n = 1; n <= 2500; ++n) {
    // Numbers run downwards, so position p holds 2501 - p, and a mix-up of position and record
    // number shows.
    four += EncodeIndexEntry(2501 - n);
    // Three blanks, one digit and "x" make the five key bytes. The digit changes from entry to
    // entry, so a read that is off by one entry gives the wrong key.
    ten += EncodeSiteEntry("   " + std::to_string(n % 10) + "x", n);
  }
  // At 4000 bytes a block the whole file takes three reads with 4-byte entries (1000, 1000, 500)
  // and seven with 10-byte entries (six of 400, then 100). Past the end, 2490 to 2500 still
  // arrive, which is 11 entries.
  struct Case {
    const char* name;
    IndexLayout layout;
    long first, last, stop_after;  // stop_after 0: take everything
    Status::Code code;
    long taken;
  } cases[] = {
      {"whole file, 4-byte", IndexLayout::kRecordNumbers, 1, 2500, 0, Status::Code::kOk, 2500},
      {"whole file, 10-byte", IndexLayout::kSiteKeys, 1, 2500, 0, Status::Code::kOk, 2500},
      {"a stretch across a block edge", IndexLayout::kRecordNumbers, 990, 1010, 0, Status::Code::kOk, 21},
      {"one entry", IndexLayout::kSiteKeys, 401, 401, 0, Status::Code::kOk, 1},
      {"stopped early", IndexLayout::kRecordNumbers, 1, 2500, 5, Status::Code::kOk, 5},
      {"past the end", IndexLayout::kRecordNumbers, 2490, 2600, 0, Status::Code::kPastEnd, 11},
      {"empty stretch", IndexLayout::kRecordNumbers, 10, 9, 0, Status::Code::kOk, 0},
      {"position 0", IndexLayout::kRecordNumbers, 0, 3, 0, Status::Code::kBadRecordNumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.layout == IndexLayout::kSiteKeys ? ten : four);
    IndexFile file;
    ASSERT_TRUE(file.Open(path_, c.layout).ok());
    long taken = 0;
    long expected_position = c.first;
    Status status = file.ReadEntries(c.first, c.last, [&](long position, const IndexEntry& entry) {
      // Raised at each call, so this checks that positions come in order and without gaps.
      EXPECT_EQ(position, expected_position++);
      if (c.layout == IndexLayout::kSiteKeys) {
        EXPECT_EQ(entry.record_number, position);
        EXPECT_EQ(entry.site_key, "   " + std::to_string(position % 10) + "x");
      } else {
        EXPECT_EQ(entry.record_number, 2501 - position);
      }
      ++taken;
      // The entry that makes `take` return false has been counted already, so stop_after 5 gives 5
      // taken, and stopping is no error.
      return c.stop_after == 0 || taken < c.stop_after;
    });
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(taken, c.taken);
  }
}

TEST_F(IndexFileTest, EmptyAndMissingFiles) {
  Write("");
  IndexFile file;
  // An empty file opens like any other and has no entries; the failure comes with the first read.
  ASSERT_TRUE(file.Open(path_, IndexLayout::kRecordNumbers).ok());
  EXPECT_EQ(file.entry_count(), 0);
  IndexEntry entry;
  EXPECT_EQ(ReadOne(file, 1, &entry).code, Status::Code::kPastEnd);
  // `file` is still open on CITY.RDX here, so the last check shows that a failed Open does not
  // leave the old file in place.
  Status missing = file.Open(dir_.PathOf("HUB.RDX"), IndexLayout::kRecordNumbers);
  EXPECT_EQ(missing.code, Status::Code::kSystem);
  EXPECT_EQ(missing.system_error, ENOENT);
  EXPECT_FALSE(file.is_open());
}

}  // namespace
}  // namespace sitedb
