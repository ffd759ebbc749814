// Tests of the change list's format: the bytes worked by hand, the round trip, and the
// reader against damaged and foreign files.
#include "sitedb/change_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

// Right-aligns the site number in five characters, so "7" is stored as "    7" and "" as five
// blanks. `number` must have at most five characters: a longer one makes the unsigned subtraction
// wrap, and the string constructor throws. The other fields stay as a new SiteRecord has them.
SiteRecord RecordOf(const std::string& number, const std::string& name) {
  SiteRecord record;
  record.Set(Field::kSiteNumber, std::string(5 - number.size(), ' ') + number);
  record.Set(Field::kBbsName, name);
  return record;
}

/// Six sites built over five: 12, 40 and an unnumbered one added, 7 changed, 3 and 9
/// removed, 1 and 2 as they were.
std::string NewSites() {
  // A site's place in this list is its record number: 12 is record 2, 7 is record 4, 40 is record
  // 5 and "?" is record 6. Sample()'s entries and the byte offsets in the tests rely on this
  // order.
  std::string bytes;
  // Only the first pair names its type; the braces after it take theirs from it.
  for (const auto& [number, name] : {std::pair{"1", "One"}, {"12", "Twelve"}, {"2", "Two"}, {"7", "Seven, moved"},
                                     {"40", "Forty"}, {"?", "Unnumbered"}}) {
    bytes += RecordOf(number, name).bytes();
  }
  return bytes;
}

// The counts have to agree from both sides. Of 5 previous sites, less 2 changed and 2 removed, 1
// is left as it was; of 6 new sites, less 3 added and 2 changed, 1 is left too. Changing one of
// the lists here means changing the counts with it, or DecodeChangeList refuses the result.
ChangeList Sample() {
  ChangeList list;
  // A leap day, and single-digit values that need a zero in front, so the encoded form "20240229"
  // "230509" shows the padding.
  list.built = {2024, 2, 29, 23, 5, 9};
  list.earlier_database = true;
  list.previous_site_count = 5;
  list.site_count = 6;
  // Taken from the very bytes NewSites() gives, so that IsOf(NewSites()) holds for this list.
  list.site_digest = SiteDigestOf(NewSites());
  list.added = {2, 5, 6};
  // 1 only moved to a telnet address; 7 was renamed, and moved from another host.
  list.changed = {{1, RecordOf("1", "One"), true, std::nullopt},
                  {4, RecordOf("7", "Seven"), true, TelnetAddress::Make("old.example.org", 2323)}};
  list.removed = {RecordOf("3", "Three"), RecordOf("9", "Nine")};
  return list;
}

/// Sample() without its address changes, as the first form holds it.
ChangeList FirstFormSample() {
  ChangeList list = Sample();
  // The form decides the layout EncodeChangeList writes; the first one has no room for an address
  // change, so the changed entries are replaced below.
  list.form = 1;
  // Record 1 differed in its address alone and so drops out here, becoming a site left as it was.
  // The counts still agree: 5 - 1 - 2 and 6 - 3 - 1 both leave 2 unchanged sites.
  list.changed = {{4, RecordOf("7", "Seven")}};
  return list;
}

// Eight upper-case digits with zeros in front, the width of the digest field; the ninth char of
// the buffer is for the terminating NUL.
std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

TEST(ChangeListTest, TheBytesAreTheTableInTheHeader) {
  const ChangeList list = Sample();
  const std::string bytes = EncodeChangeList(list);
  // The header field by field, then each run of entries.
  std::string header = "VESKLIST.CHG 2\r\n"
                       "20240229" "230509" "Y"
                       "5   " "6   " "3   " "2   " "2   " +
                       Hex(list.site_digest) + "2   ";
  // Checked before the entries are joined on, so that a miscounted literal above shows as a header
  // of the wrong size and not as a long mismatch of the whole file.
  ASSERT_EQ(header.size(), kChangeListHeaderSize);
  // The 258 blanks are record 1's missing old address, 5 for the port and 253 for the host. The
  // host "old.example.org" has 15 characters, hence the 253 - 15 blanks after it.
  std::string expected = header + "2   5   6   " + "1   " + std::string(RecordOf("1", "One").bytes()) + "4   " +
                         std::string(RecordOf("7", "Seven").bytes()) + std::string(RecordOf("3", "Three").bytes()) +
                         std::string(RecordOf("9", "Nine").bytes()) + "1   " + std::string(258, ' ') + "4   " +
                         "2323 " + "old.example.org" + std::string(253 - 15, ' ');
  EXPECT_EQ(bytes, expected);
  // 63 + 12 + 272 + 264 + 524 = 1135 bytes. The runs therefore start at 63 (added), 75 (changed),
  // 347 (removed) and 611 (address changes), the offsets the damage cases overwrite.
  EXPECT_EQ(bytes.size(), kChangeListHeaderSize + 3 * 4 + 2 * 136 + 2 * 132 + 2 * 262);

  ChangeList read;
  std::string error;
  ASSERT_TRUE(DecodeChangeList(bytes, &read, &error)) << error;
  EXPECT_EQ(read, list);
  EXPECT_TRUE(read.IsOf(NewSites()));
}

// A database built before addresses were compared keeps its list: the first form is
// read as it was, and written again byte for byte (a list of it never changes an address).
TEST(ChangeListTest, TheFirstFormIsStillRead) {
  const ChangeList list = FirstFormSample();
  // 59 bytes of header, 12 of added, 136 of changed and 264 of removed entries make the 471 bytes
  // that the cut-off case expects in its message.
  const std::string first = "VESKLIST.CHG 1\r\n"
                            "20240229" "230509" "Y"
                            "5   " "6   " "3   " "1   " "2   " +
                            Hex(list.site_digest) + "2   5   6   " + "4   " +
                            std::string(RecordOf("7", "Seven").bytes()) + std::string(RecordOf("3", "Three").bytes()) +
                            std::string(RecordOf("9", "Nine").bytes());
  EXPECT_EQ(EncodeChangeList(list), first);
  // The cases show that the length is checked before the entries: with "0   " put in at 59 the
  // file is 475 bytes, and the message is about the 4 extra bytes. Under the current signature,
  // the first added entry "2   " at 59 is taken as the address count, and 2 address changes are
  // more than the 1 changed site.
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: read as `list`
  } cases[] = {
      {"the first form", first, ""},
      {"the first form with an address count", first.substr(0, 59) + "0   " + first.substr(59),
       "4 bytes past the end of the list"},
      {"the first form, cut in its header", first.substr(0, 58), "cut off in its header (58 of 59 bytes)"},
      {"the first form, cut after its header", first.substr(0, 62), "cut off: 62 of 471 bytes"},
      {"the current signature over the first form's header", "VESKLIST.CHG 2" + first.substr(14),
       "2 address changes of 1 changed sites"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeList read;
    std::string error;
    const bool ok = DecodeChangeList(c.bytes, &read, &error);
    // An empty expected text marks the case that must decode; the others need only a part of the
    // message to match.
    if (c.error.empty()) {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(read, list);
      EXPECT_EQ(read.form, 1);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // The same list in the current form: only the form and the address count differ.
  ChangeList current = list;
  // The list has no address changes, so either form can hold it; encoding it in the current one
  // adds "0   " at the end of the header.
  current.form = kChangeListForm;
  ChangeList read;
  std::string error;
  ASSERT_TRUE(DecodeChangeList(EncodeChangeList(current), &read, &error)) << error;
  EXPECT_EQ(read, current);
}

TEST(ChangeListTest, RoundTripsOfTheEdges) {
  // No earlier database and no previous sites, the defaults, go together: a previous count above 0
  // would be refused without one. The digest stays 0, which also tries a field of eight zeros;
  // decoding does not compare it with any records.
  ChangeList first;  // the first build in a directory: every site added
  first.built = {1999, 12, 31, 0, 0, 0};
  first.site_count = 3;
  first.added = {1, 2, 3};
  ChangeList empty;  // nothing before, nothing now
  // Second 60 is the leap second BuildTime allows, the highest value the reader has to take.
  empty.built = {2000, 1, 1, 12, 0, 60};
  ChangeList full;  // 1600 new sites over the most previous ones a list holds
  full.built = {9999, 6, 30, 23, 59, 59};
  full.earlier_database = true;
  full.previous_site_count = kMaxListedPreviousSites;
  full.site_count = kMaxRecords;
  // The largest 32-bit value, filling all eight hex digits.
  full.site_digest = 0xFFFFFFFF;
  for (long n = 1; n <= kMaxRecords; ++n) {
    // Even record numbers are added and odd ones changed, 800 of each. Both lists are ascending,
    // and since no number is in both, the two together cover all 1600 records.
    if (n % 2 == 0) full.added.push_back(n);
    else full.changed.push_back({n, RecordOf(std::to_string(n), "was " + std::to_string(n))});
  }
  // Starts from the 800 changed sites, so 9199 removed ones bring the previous sites to 9999 and
  // none is left unchanged on either side. The removed records are all alike, which is allowed:
  // they carry no record number that could be given twice.
  for (long n = full.changed.size(); n < kMaxListedPreviousSites; ++n) full.removed.push_back(RecordOf("", "x"));
  ChangeList nothing_changed;  // a rebuild from the same report
  // All three runs are empty, and 40 sites before and after are all matched and unchanged, so the
  // list is a header alone.
  nothing_changed.built = {2024, 1, 2, 3, 4, 5};
  nothing_changed.earlier_database = true;
  nothing_changed.previous_site_count = 40;
  nothing_changed.site_count = 40;

  for (const ChangeList* list : {&first, &empty, &full, &nothing_changed}) {
    // The site counts 3, 0, 1600 and 40 differ, so the count tells which list failed.
    SCOPED_TRACE(list->site_count);
    ChangeList read;
    std::string error;
    ASSERT_TRUE(DecodeChangeList(EncodeChangeList(*list), &read, &error)) << error;
    EXPECT_EQ(read, *list);
  }
  EXPECT_EQ(EncodeChangeList(first).substr(30, 1), "N");
}

TEST(ChangeListTest, DamagedOrForeignBytesAreRefusedWithWhatIsWrong) {
  const std::string good = EncodeChangeList(Sample());
  // Overwrites bytes in place and keeps the length, as long as `text` ends within the file. A case
  // then fails for the damaged field and not for a wrong total size, and the later offsets stay
  // valid.
  auto with = [&](std::size_t offset, std::string_view text) {
    std::string bytes = good;
    bytes.replace(offset, text.size(), text);
    return bytes;
  };
  // Each case breaks one rule in an otherwise good file. Previous count 7 leaves 7 - 2 - 2 = 3
  // unchanged sites against 6 - 3 - 2 = 1, so the counts do not add up. With "4   " at 611 the
  // first address entry is accepted, since record 4 is a changed site, and the second, also for
  // record 4, is the one refused.
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // a part of the message
  } cases[] = {
      {"empty", "", "not a change list"},
      {"another file", "T1\r\nW3\r\n", "not a change list"},
      {"lower case", with(0, "vesklist"), "not a change list"},
      {"a later format", with(13, "3"), "another format (VESKLIST.CHG 3)"},
      {"the signature alone", good.substr(0, 16), "cut off in its header (16 of 63 bytes)"},
      {"cut in the header", good.substr(0, 62), "cut off in its header"},
      {"LF alone after the signature", with(14, "\n\n"), "no line end"},
      {"month 13", with(20, "13"), "no date and time"},
      {"30 February", with(20, "0230"), "no date and time"},
      {"29 February of 2023", with(16, "2023"), "no date and time"},
      {"hour 24", with(24, "24"), "no date and time"},
      {"a blank in the time", with(28, " 9"), "no date and time"},
      {"year 0", with(16, "0000"), "no date and time"},
      {"mark y", with(30, "y"), "neither Y nor N"},
      {"a count with a leading blank", with(35, " 6  "), "site count is no number"},
      {"a count with a leading zero", with(35, "06  "), "site count is no number"},
      {"a count with a sign", with(39, "+2  "), "added count is no number"},
      {"an empty count", with(43, "    "), "changed count is no number"},
      {"a digit after a blank", with(47, "3  1"), "removed count is no number"},
      {"lower-case hex", with(51, "abcdef01"), "digest is no hex"},
      {"a NUL in the digest", with(51, std::string(1, '\0')), "digest is no hex"},
      {"an empty address count", with(59, "    "), "address count is no number"},
      {"1601 sites", with(35, "1601"), "over 1600"},
      {"more listed than there are sites", with(31, "3   3   "), "do not add up"},
      {"matched counts that differ", with(31, "7   "), "do not add up"},
      {"more address changes than changed sites", with(59, "3   "), "3 address changes of 2 changed sites"},
      {"previous sites but no earlier database", with(30, "N"), "without an earlier database"},
      {"a byte missing", good.substr(0, good.size() - 1), "cut off: 1134 of 1135 bytes"},
      {"a byte too many", good + " ", "1 bytes past the end"},
      {"record number 0", with(63, "0   "), "added entry 1: record 0 is outside 1 to 6"},
      {"record number 7 of 6", with(67, "7   "), "added entry 2: record 7 is outside 1 to 6"},
      {"a record number with a zero in front", with(63, "02  "), "added entry 1: its record number is no number"},
      {"added out of order", with(63, "5   2   "), "added entry 2: record 2 is out of order"},
      {"added twice", with(63, "5   5   "), "added entry 2: record 5 is out of order"},
      {"changed and added", with(75, "5   "), "changed entry 1: record 5 is also listed as added"},
      {"a changed entry's number cut to blanks", with(75, "    "), "changed entry 1: its record number is no number"},
      // The address changes, from 611: record 1's (none before), then record 4's.
      {"an address change of a site not changed", with(611, "2   "), "address entry 1: record 2 is no changed site"},
      {"address changes out of order", with(611, "4   "), "address entry 2: record 4 is no changed site"},
      {"an address change's number cut to blanks", with(611, "    "), "address entry 1: its record number is no number"},
      {"a port without a host", with(615, "23"), "address entry 1: its address is no port and host"},
      {"a host without a port", with(620, "bbs.example.org"), "address entry 1: its address is no port and host"},
      {"port 0", with(877, "0    "), "address entry 2: its address is no port and host"},
      {"port 65536", with(877, "65536"), "address entry 2: its address is no port and host"},
      {"a port with a zero in front", with(877, "02323"), "address entry 2: its address is no port and host"},
      {"a port with a blank in front", with(877, " 2323"), "address entry 2: its address is no port and host"},
      {"a host with a blank in front", with(882, " old.example.org"), "address entry 2: its address is no port and host"},
      {"a host with a blank inside", with(882, "old example"), "address entry 2: its address is no port and host"},
      {"a host no builder takes", with(882, "old_example"), "address entry 2: its address is no port and host"},
      {"a NUL after the host", with(897, std::string(1, '\0')), "address entry 2: its address is no port and host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeList list;
    std::string error;
    EXPECT_FALSE(DecodeChangeList(c.bytes, &list, &error));
    // `list` is not looked at, being unspecified after a failure. The expected text must not be
    // empty here, as an empty one is found in any message.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(ChangeListTest, TheDigestIsFnv1aOverWholeRecords) {
  // FNV-1a's published values: the empty text and "a".
  EXPECT_EQ(SiteDigestOf(""), 0x811C9DC5u);
  // Fed directly, because SiteDigestOf would leave out a single byte as a partial record.
  SiteDigest a;
  a.Add("a");
  EXPECT_EQ(a.value(), 0xE40C292Cu);

  // In pieces of any size the same; a trailing partial record is no record.
  const std::string sites = NewSites();
  SiteDigest pieces;
  // Pieces of 100 bytes do not line up with the 132-byte records: the 792 bytes go in as seven
  // full pieces and one of 92, and most records are split between two.
  for (std::size_t at = 0; at < sites.size(); at += 100) pieces.Add(std::string_view(sites).substr(at, 100));
  EXPECT_EQ(pieces.value(), SiteDigestOf(sites));
  EXPECT_EQ(SiteDigestOf(sites + "partial"), SiteDigestOf(sites));

  // A list is of the records it was built with, and no others.
  const ChangeList list = Sample();
  EXPECT_TRUE(list.IsOf(sites));
  std::string one_byte = sites;
  // Byte 50 lies in the first record and the length stays the same, so there are still six records
  // and only the digest can tell the difference.
  one_byte[50] = 'x';
  EXPECT_FALSE(list.IsOf(one_byte));
  // Whole records again, but five where the list says six.
  EXPECT_FALSE(list.IsOf(sites.substr(0, 5 * kRecordSize)));
}

TEST(ChangeListTest, LoadingFromAFile) {
  test_support::ScratchDir dir;
  const std::string path = dir.WriteFile("VESKLIST.CHG", EncodeChangeList(Sample()));
  ChangeList list;
  std::string error;
  ASSERT_EQ(LoadChangeList(path, &list, &error), ChangeListLoad::kLoaded) << error;
  EXPECT_EQ(list, Sample());

  // Opened first, read later, as a door does while it holds the build's lock.
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Removing the name leaves the open file readable through `fd`, just as a build's rename over it
  // would.
  dir.Remove("VESKLIST.CHG");
  ChangeList held;
  EXPECT_EQ(ReadChangeList(fd, "VESKLIST.CHG", &held, &error), ChangeListLoad::kLoaded) << error;
  EXPECT_EQ(held, Sample());
  // ReadChangeList leaves the descriptor open, so closing it falls to the caller.
  close(fd);

  // The name has been gone since the removal above, so this is a missing file and not a damaged
  // one.
  EXPECT_EQ(LoadChangeList(path, &list, &error), ChangeListLoad::kMissing);

  // The cases run in order and each builds on what the last one left at the path: the file is
  // removed to make room for the directory, and the directory for the oversized file. An ASSERT
  // that fails inside `make` ends only that lambda, and the loop goes on.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string error;
  } cases[] = {
      {"damaged", [&] { dir.WriteFile("VESKLIST.CHG", "VESKLIST.CHG 2\r\n"); }, path + ": cut off in its header"},
      {"a directory",
       [&] {
         dir.Remove("VESKLIST.CHG");
         ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
       }, path + ": Is a directory"},
      {"larger than any list",
       [&] {
         ASSERT_EQ(rmdir(path.c_str()), 0);
         dir.WriteFile("VESKLIST.CHG", "");
         // Extends the empty file to 1 << 30 = 1073741824 bytes without writing them, the size the
         // message has to give.
         ASSERT_EQ(truncate(path.c_str(), 1 << 30), 0);
       },
       path + ": too large for a change list (1073741824 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_EQ(LoadChangeList(path, &list, &error), ChangeListLoad::kDamaged);
    // Compares just the start of the message, which must be the path and the reason; the damaged
    // case goes on with its byte counts after that.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  }
}

}  // namespace
}  // namespace sitedb
