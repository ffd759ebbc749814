// Tests of the 132-byte site record and the VESKLIST.DAT reader.
#include "sitedb/site_record.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sitedb/text.h"
#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

// Checks the record layout, the padding and cutting of fields, and reading by number from files
// written for each test. The layout test walks the fields in stored order with a running offset,
// so a gap or overlap shows at the field where it begins, and the last one must end at 132. The
// file tests build their bytes from records or plain filler and open them through SiteFile, so
// counts and offsets are tested against real files.
TEST(SiteRecordTest, FieldsTileTheRecordWithoutGaps) {
  const Field order[] = {Field::kStateCountry, Field::kCity,      Field::kHubId,
                         Field::kNodeId,       Field::kSiteNumber, Field::kBbsName,
                         Field::kPhoneNumber,  Field::kSysopName,  Field::kSysopLastName};
  const FieldLayout expected[] = {{0, 5},   {5, 15},  {20, 8},  {28, 12},  {40, 5},
                                  {45, 30}, {75, 14}, {89, 28}, {117, 15}};
  std::size_t next = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    SCOPED_TRACE(i);
    FieldLayout layout = LayoutOf(order[i]);
    EXPECT_EQ(layout.offset, expected[i].offset);
    EXPECT_EQ(layout.width, expected[i].width);
    EXPECT_EQ(layout.offset, next);
    next = layout.offset + layout.width;
  }
  EXPECT_EQ(next, kRecordSize);
}

TEST(SiteRecordTest, SetPadsAndCutsWithoutTouchingNeighbours) {
  SiteRecord record;
  // A new record must be all blanks, because the fields left unset below are expected to read so.
  EXPECT_EQ(record.bytes(), std::string(kRecordSize, ' '));
  record.Set(Field::kStateCountry, "TX");
  record.Set(Field::kCity, "A city name far longer than fifteen");
  record.Set(Field::kHubId, "x");
  record.Set(Field::kSysopLastName, "Q");
  EXPECT_EQ(record.Get(Field::kStateCountry), "TX   ");
  EXPECT_EQ(record.Get(Field::kCity), "A city name far");
  EXPECT_EQ(record.Get(Field::kHubId), "x       ");
  // Never set, and right after the hub ID: it would show a write running past that field.
  EXPECT_EQ(record.Get(Field::kNodeId), std::string(12, ' '));
  EXPECT_EQ(record.Get(Field::kSysopLastName), "Q              ");
  record.Set(Field::kCity, "Ab");  // a shorter value blanks the rest of the old one
  EXPECT_EQ(record.Get(Field::kCity), "Ab             ");
  EXPECT_EQ(record.bytes().size(), kRecordSize);
  // The first 22 bytes span two whole fields and the start of a third (5 + 15 + 2), which proves
  // that rewriting the city left both neighbours alone.
  EXPECT_EQ(record.bytes().substr(0, 22), "TX   Ab             x ");
}

TEST(SiteRecordTest, FromBytesBlankFillsShortText) {
  SiteRecord record = SiteRecord::FromBytes("AB");
  EXPECT_EQ(record.Get(Field::kStateCountry), "AB   ");
  EXPECT_EQ(record.bytes().size(), kRecordSize);
  // Longer than a record: the 68 characters past 132 are dropped.
  std::string long_text(200, 'z');
  EXPECT_EQ(SiteRecord::FromBytes(long_text).bytes(), std::string(kRecordSize, 'z'));
}

/// `path_`, the file VESKLIST.DAT in a directory of its own; Write() replaces its bytes.
class SiteFileTest : public ::testing::Test {
 protected:
  void Write(std::string_view bytes) const { dir_.WriteFile("VESKLIST.DAT", bytes); }

  // Must stay declared before `path_`, whose initializer uses it; members are initialized in order
  // of declaration.
  test_support::ScratchDir dir_;
  const std::string path_ = dir_.PathOf("VESKLIST.DAT");
};

TEST_F(SiteFileTest, WriteThenReadEveryRecordByNumber) {
  std::string bytes;
  for (int n = 1; n <= 3; ++n) {
    SiteRecord record;
    record.Set(Field::kStateCountry, "S" + std::to_string(n));
    record.Set(Field::kSysopLastName, "Last" + std::to_string(n));
    // Joined with nothing between them, as the reader finds record n purely by its position.
    bytes += record.bytes();
  }
  Write(bytes);
  SiteFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  EXPECT_EQ(file.record_count(), 3);
  // Last to first, so a reader that merely went on from the previous position would return the
  // wrong record.
  for (int n = 3; n >= 1; --n) {
    SCOPED_TRACE(n);
    SiteRecord record;
    ASSERT_TRUE(file.Read(n, &record).ok());
    // Get returns the stored width, so the expected text is padded to match.
    EXPECT_EQ(record.Get(Field::kStateCountry), PadRight("S" + std::to_string(n), 5));
    EXPECT_EQ(record.Get(Field::kSysopLastName), PadRight("Last" + std::to_string(n), 15));
  }
}

TEST_F(SiteFileTest, RecordNumbersOutsideTheFileAndPartialRecords) {
  // Two whole records and a partial third: the partial one is not counted.
  Write(std::string(2 * kRecordSize + 50, 'x'));
  SiteFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  EXPECT_EQ(file.record_count(), 2);
  SiteRecord record;
  // 3 is the number the partial record would have had, so it must be refused like any other past
  // the end.
  for (long bad : {0L, -1L, 3L, 100000L}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(file.Read(bad, &record).code, Status::Code::kBadRecordNumber);
  }
  // The last whole record is still readable with the partial one behind it.
  EXPECT_TRUE(file.Read(2, &record).ok());
  file.Close();
  file.Close();  // closing twice is harmless
  EXPECT_FALSE(file.is_open());
  // A closed file gives the same code as a bad number, even for a record that was there before.
  EXPECT_EQ(file.Read(1, &record).code, Status::Code::kBadRecordNumber);
}

TEST_F(SiteFileTest, EmptyFileHasNoRecordsAndMissingFileGivesErrno) {
  Write("");
  SiteFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  // No bytes is a valid file of no records, not a failed open.
  EXPECT_EQ(file.record_count(), 0);
  // Opened on an object that still holds the empty file: the failure must also leave that one
  // closed, as the last check shows.
  Status missing = file.Open(dir_.PathOf("NOPE.DAT"));
  EXPECT_EQ(missing.code, Status::Code::kSystem);
  EXPECT_EQ(missing.system_error, ENOENT);
  EXPECT_NE(missing.where.find("NOPE.DAT"), std::string::npos);
  EXPECT_FALSE(file.is_open());
}

}  // namespace
}  // namespace sitedb
