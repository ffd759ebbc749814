// Tests of the kept lists: the file's bytes, the round trip, the names taken, and the
// reader against every way a file can be other than the writer's.
#include "sitedb/kept_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace sitedb {
namespace {

// Its encoding is spelled out by hand in kSample, so a change here needs the same change there,
// sizes included: the first text is 15 + 2 + 8 + 2 + 1 = 28 bytes. The 12 given for the second
// keeps its zero byte, where a plain literal would end at 10.
KeptLists Sample() {
  KeptLists kept;
  kept.selection = "1:229,2";
  // A list's bytes are whatever was read: CR LF inside, a 0x1A, CP437, "list" lines.
  kept.lists = {{"NODELIST.198", ";A list : 01234\r\nZone,1,x\r\n\x1A"},
                {"othernet.z98", std::string("list 3 a\r\n\x00\x81", 12)},
                {"empty", ""}};
  return kept;
}

constexpr char kSample[] =
    "VESKLIST.NLS 1\r\n"
    "only 1:229,2\r\n"
    "list 28 NODELIST.198\r\n"
    ";A list : 01234\r\nZone,1,x\r\n\x1A\r\n"
    "list 12 othernet.z98\r\n"
    "list 3 a\r\n\x00\x81\r\n"
    "list 0 empty\r\n"
    "\r\n";
// The zero byte inside the second list would end a string built from the pointer alone. The 1
// taken off is the literal's own closing zero.
const std::string kSampleBytes(kSample, sizeof kSample - 1);

TEST(KeptListsTest, TheFilesBytesAndBack) {
  // Bytes written by hand come first, since a round trip alone would pass if writer and reader
  // shared a mistake.
  EXPECT_EQ(EncodeKeptLists(Sample()), kSampleBytes);
  KeptLists all;  // no selection, no lists
  // An empty selection leaves no blank after the word: the reader refuses "only " with one.
  EXPECT_EQ(EncodeKeptLists(all), "VESKLIST.NLS 1\r\nonly\r\n");
  for (const KeptLists& kept : {Sample(), all}) {
    KeptLists read;
    // Old contents must be replaced, not added to; the case with no selection and no lists would
    // otherwise keep both stale values.
    read.selection = "stale";
    read.lists = {{"stale", "x"}};
    std::string error;
    ASSERT_TRUE(DecodeKeptLists(EncodeKeptLists(kept), &read, &error)) << error;
    EXPECT_EQ(read, kept);
  }
}

TEST(KeptListsTest, NamesAndSelectionsTaken) {
  struct Case {
    std::string name;
    bool taken;
  };
  // 255 and 256 bytes stand on either side of kMaxKeptListName. The name with a zero byte needs
  // its length of 3, or it would shrink to "a", which is taken.
  const Case cases[] = {
      {"NODELIST.198", true}, {"nodelist.z98", true}, {"a", true}, {std::string(255, 'n'), true},
      {"f\xC3\xBCr.txt", true},  // names are bytes; UTF-8 ones too
      {"", false}, {std::string(256, 'n'), false}, {".", false}, {"..", false}, {"nl/NODELIST.198", false},
      {"NODE LIST", false}, {"NODELIST\r", false}, {std::string("a\0b", 3), false}, {"a\x7F", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsKeptListName(c.name), c.taken);
  }
  EXPECT_TRUE(IsKeptSelection(""));
  EXPECT_TRUE(IsKeptSelection("1,2:250,3:10"));
  EXPECT_FALSE(IsKeptSelection("1, 2"));
  EXPECT_FALSE(IsKeptSelection("1\r\n"));
  EXPECT_FALSE(IsKeptSelection("1\x81"));
}

TEST(KeptListsTest, RefusesWhatTheWriterNeverWrites) {
  // A whole file with no lists, so that a case built on it can only fail at what follows.
  const std::string head = "VESKLIST.NLS 1\r\nonly\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // In the errors, "after 1 lists" counts the lists read whole, while "list 1" is the one being
  // read, counted from 1. 268435457 is 256 * 1048576 + 1, one past kMaxKeptListBytes. With size 1
  // and "xy", the byte after x is y and not CR, so the list is refused.
  const Case cases[] = {
      {"empty", "", "not a kept-lists file: it does not begin with VESKLIST.NLS 1"},
      {"another file", "VESKLIST.TEL 1\r\n", "not a kept-lists file: it does not begin with VESKLIST.NLS 1"},
      {"another version", "VESKLIST.NLS 2\r\nonly\r\n", "a kept-lists file of another format (VESKLIST.NLS 2)"},
      {"LF line ends", "VESKLIST.NLS 1\nonly\n", "not a kept-lists file: it does not begin with VESKLIST.NLS 1"},
      {"no selection line", "VESKLIST.NLS 1\r\n", "no selection line after the signature"},
      {"another selection line", "VESKLIST.NLS 1\r\nall\r\n", "no selection line after the signature"},
      {"a selection of nothing", "VESKLIST.NLS 1\r\nonly \r\n", "the selection line is no --only text"},
      {"no blank after only", "VESKLIST.NLS 1\r\nonly1\r\n", "the selection line is no --only text"},
      {"a blank in the selection", "VESKLIST.NLS 1\r\nonly 1, 2\r\n", "the selection line is no --only text"},
      {"a line that is no list", head + "lists 1 a\r\nx\r\n", "bytes left over after 0 lists"},
      {"a list line cut", head + "list 1 a", "bytes left over after 0 lists"},
      {"leftovers", head + "list 1 a\r\nx\r\n\r\n", "bytes left over after 1 lists"},
      {"a size with a zero in front", head + "list 01 a\r\nx\r\n", "list 1's line is no size and name"},
      {"a size that is no number", head + "list 1x a\r\nx\r\n", "list 1's line is no size and name"},
      {"a size past the largest", head + "list 268435457 a\r\n", "list 1's line is no size and name"},
      {"no name", head + "list 1 \r\nx\r\n", "list 1's line is no size and name"},
      {"a name with a slash", head + "list 1 nl/a\r\nx\r\n", "list 1's line is no size and name"},
      {"a name with a blank", head + "list 1 a b\r\nx\r\n", "list 1's line is no size and name"},
      {"a list cut off", head + "list 5 a\r\nxy\r\n", "list 1 (a) is cut off or not of the 5 bytes its line names"},
      {"a list longer than named", head + "list 1 a\r\nxy\r\n",
       "list 1 (a) is cut off or not of the 1 bytes its line names"},
      {"no line end after a list", head + "list 1 a\r\nx", "list 1 (a) is cut off or not of the 1 bytes its line names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts full, so that a reader which cleared or half filled its output before failing is
    // caught below.
    KeptLists kept = Sample();
    std::string error;
    EXPECT_FALSE(DecodeKeptLists(c.bytes, &kept, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(kept, Sample());  // untouched
  }
}

}  // namespace
}  // namespace sitedb
