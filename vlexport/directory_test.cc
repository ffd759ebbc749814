// Reading the database whole: every record, each index's order, the build's date; the
// databases that are missing, busy or damaged; and the text of a field.
#include "vlexport/directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "sitedb/index_file.h"
#include "testing/export_directory.h"
#include "testing/scratch_dir.h"
#include "testing/test_database.h"

namespace exporter {
namespace {

using sitedb::Field;
using sitedb::IndexId;
using test_support::ScratchDir;
using test_support::TestDatabase;

/// The record numbers an index file holds, read straight from its bytes.
std::vector<int> EntriesOf(const std::string& bytes, sitedb::IndexLayout layout) {
  std::vector<int> numbers;
  const std::size_t size = sitedb::EntrySize(layout);
  // Stops before a partial entry at the end. With 4-byte entries, 32 bytes give offsets 0 to 28,
  // so eight numbers.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    numbers.push_back(static_cast<int>(sitedb::DecodeEntry(layout, bytes.substr(at, size)).record_number));
  }
  return numbers;
}

// Gives each test a directory of its own with the sample sites already written, so a test may
// damage or replace files without touching another's.
class LoadDirectoryTest : public ::testing::Test {
 protected:
  LoadDirectoryTest() : db_(scratch_.path()) { db_.Write(test_support::SampleSites()); }

  // Must stay declared before db_, which is constructed from its path; members are built in this
  // order and destroyed in reverse.
  ScratchDir scratch_;
  TestDatabase db_;
};

TEST_F(LoadDirectoryTest, EveryRecordEachIndexOrderAndTheDateOfTheRecordFile) {
  // The first time is the access time and the second the modification time, which LoadDirectory
  // reports as the build's date. It is set after the fixture has written the file, as a later
  // write would replace it.
  const timespec times[2] = {{1797739200, 0}, {1797739200, 0}};  // 2026-12-20 04:00 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, db_.Path("VESKLIST.DAT").c_str(), times, 0), 0);
  Directory directory;
  LoadError error;
  ASSERT_TRUE(LoadDirectory(db_.dir(), &directory, &error)) << error.detail << error.status.where;

  const auto sites = test_support::SampleSites();
  ASSERT_EQ(directory.sites.size(), sites.size());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    // Compares the stored bytes, not FieldText, so that neither conversion nor trimming can hide a
    // difference.
    EXPECT_EQ(directory.sites[i].bytes(), test_support::ToRecord(sites[i]).bytes()) << "record " << i + 1;
  }
  for (const sitedb::IndexSchema& schema : sitedb::kIndexes) {
    SCOPED_TRACE(schema.name);
    const std::vector<int>& order = directory.OrderOf(schema.id);
    EXPECT_EQ(order, EntriesOf(db_.ReadFile(sitedb::IndexFileName(schema.id)), schema.layout));
    // The fixture's indexes are sorted: the order is the door's, not the records'.
    for (std::size_t p = 1; p < order.size(); ++p) {
      // Two different offsets: p - 1 is the position before, and the outer - 1 turns a record
      // number into an index of sites. Equal keys are allowed, since sites may share a city or a
      // hub.
      EXPECT_LE(test_support::KeyOf(schema, directory.sites[order[p - 1] - 1]),
                test_support::KeyOf(schema, directory.sites[order[p] - 1]));
    }
  }
  // The sample must give these two indexes different orders, or the comparison above could not
  // tell if their slots were swapped.
  EXPECT_NE(directory.OrderOf(IndexId::kCity), directory.OrderOf(IndexId::kBbsName));
  EXPECT_EQ(directory.built, 1797739200);
}

TEST_F(LoadDirectoryTest, AnEmptyDatabaseIsNoSites) {
  db_.Write({});
  Directory directory;
  LoadError error;
  ASSERT_TRUE(LoadDirectory(db_.dir(), &directory, &error));
  EXPECT_TRUE(directory.sites.empty());
  // ReadOrder still runs for each index here and accepts it because zero entries match zero
  // records.
  for (const auto& order : directory.orders) EXPECT_TRUE(order.empty());
}

TEST_F(LoadDirectoryTest, MissingBusyUnfinishedAndDamagedDatabases) {
  using Kind = LoadError::Kind;
  // Most damage is caught by ReadOrder, either by its entry count or by a record number out of
  // range or repeated. Cutting SITE.RDX to 75 bytes leaves seven 10-byte entries and half of
  // another, which is not counted. The "x" entry decodes to 0, below the first record number.
  struct Case {
    const char* name;
    std::function<void()> damage;
    Kind kind;
    std::string detail;  // kDamaged; for the others, the failed operation's place
  } cases[] = {
      {"no record file", [&] { db_.Remove("VESKLIST.DAT"); }, Kind::kMissing, "opening " + db_.Path("VESKLIST.DAT")},
      {"no index", [&] { db_.Remove("HUB.RDX"); }, Kind::kSystem, "opening " + db_.Path("HUB.RDX")},
      {"an index cut short", [&] { db_.Truncate("CITY.RDX", 7 * 4); }, Kind::kDamaged,
       "CITY.RDX holds 7 entries for 8 records"},
      {"an index too long", [&] { db_.Append("PHONE.RDX", "9   "); }, Kind::kDamaged,
       "PHONE.RDX holds 9 entries for 8 records"},
      {"a record named twice", [&] { db_.SetIndexEntry("NODE.RDX", 2, "3   "); }, Kind::kDamaged,
       "NODE.RDX names record 3 twice"},
      {"a record past the end", [&] { db_.SetIndexEntry("BBSNAME.RDX", 5, "9   "); }, Kind::kDamaged,
       "BBSNAME.RDX entry 5 names record 9 of 8"},
      {"no record number", [&] { db_.SetIndexEntry("SYSNAME.RDX", 1, "x   "); }, Kind::kDamaged,
       "SYSNAME.RDX entry 1 names record 0 of 8"},
      {"site keys cut short", [&] { db_.Truncate("SITE.RDX", 75); }, Kind::kDamaged,
       "SITE.RDX holds 7 entries for 8 records"},
      {"a journal that stays", [&] { db_.WriteFile("VESKLIST.JNL", "VLCREATE INSTALL\n"); }, Kind::kUnfinished,
       "opening " + db_.Path("VESKLIST.DAT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a whole database with no journal standing, so the damage of the case
    // before cannot decide its result.
    db_.Write(test_support::SampleSites());
    db_.Remove("VESKLIST.JNL");
    c.damage();
    Directory directory;
    LoadError error;
    // Waits of zero let the standing journal be reported without waiting for it to go.
    EXPECT_FALSE(LoadDirectory(db_.dir(), &directory, &error, {.lock_ms = 0, .journal_ms = 0}));
    EXPECT_EQ(error.kind, c.kind);
    // A damaged index fills only the detail; the other kinds carry the failed operation in the
    // status and leave the detail empty.
    if (c.kind == Kind::kDamaged) {
      EXPECT_EQ(error.detail, c.detail);
    } else {
      EXPECT_EQ(error.status.where, c.detail);
    }
    // Both kinds come from ENOENT. Only the opening of VESKLIST.DAT maps it to kMissing; an absent
    // index stays a kSystem error.
    if (c.kind == Kind::kMissing || c.kind == Kind::kSystem) {
      EXPECT_EQ(error.status.error_number(), ENOENT);
    }
  }
  // The last case left its journal behind, which would stand in the way of the loads below.
  db_.Remove("VESKLIST.JNL");

  // A builder holding VESKLIST.DAT for its install, past the wait.
  db_.Write(test_support::SampleSites());
  // An flock belongs to the open file, not to the process, so this descriptor can shut out the
  // loader's shared lock from within the same test.
  int builder = open(db_.Path("VESKLIST.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(builder, LOCK_EX), 0);
  Directory directory;
  LoadError error;
  EXPECT_FALSE(LoadDirectory(db_.dir(), &directory, &error, {.lock_ms = 20, .journal_ms = 0}));
  EXPECT_EQ(error.kind, Kind::kBusy);
  // Closing the only descriptor of this open file drops its lock, so the next load succeeds. It
  // can reuse the same Directory because LoadDirectory resets it first.
  close(builder);
  EXPECT_TRUE(LoadDirectory(db_.dir(), &directory, &error));
}

TEST_F(LoadDirectoryTest, TelnetAddressesTakenOnlyWhenOfTheRecordsRead) {
  const auto sites = test_support::SampleSites();
  auto other_sites = sites;
  // Keeps the number of records and changes one name, so that only the digest can tell the two
  // sets apart.
  other_sites[3].bbs = "Mile Higher";
  // One empty address per site, not an empty vector: it serves both as a file to write and as the
  // expected result when nothing is taken.
  const std::vector<std::optional<sitedb::TelnetAddress>> none(sites.size());
  struct Case {
    const char* name;
    std::function<void()> write;
    bool listed;
    std::string unread;  // the start of the reason
    std::vector<std::optional<sitedb::TelnetAddress>> telnet = {};  // none: every site without
  } cases[] = {
      {"no file: a database built from a report", [] {}, false, ""},
      {"the file written with the records", [&] { db_.WriteAddresses(sites, test_support::SampleTelnet()); }, true,
       "", test_support::SampleTelnet()},
      {"a file in which no site has one", [&] { db_.WriteAddresses(sites, none); }, true, ""},
      {"a file of other records, as many", [&] { db_.WriteAddresses(other_sites, test_support::SampleTelnet()); },
       false, db_.Path("VESKLIST.TEL") + ": the addresses of 8 sites, of other records than the 8 in place"},
      {"a file of fewer records",
       [&] { db_.WriteAddresses({sites.begin(), sites.end() - 1}, test_support::SampleTelnet()); }, false,
       db_.Path("VESKLIST.TEL") + ": the addresses of 7 sites, of other records"},
      {"no address file", [&] { db_.WriteFile("VESKLIST.TEL", "<html>\r\n"); }, false,
       db_.Path("VESKLIST.TEL") + ": not an address file"},
      {"a host no builder takes",
       [&] {
         // Starts from a good file, so its header and digest still match the records. The
         // replacement has the same 16 characters but for the last, leaving the host as the one
         // thing wrong.
         db_.WriteAddresses(sites, test_support::SampleTelnet());
         std::string bytes = db_.ReadFile("VESKLIST.TEL");
         bytes.replace(bytes.find("bigd.example.org"), 16, "bigd.example.or<");
         db_.WriteFile("VESKLIST.TEL", bytes);
       },
       false, db_.Path("VESKLIST.TEL") + ": site 1's line is no port and host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the address file changes from case to case; the records stay as the fixture wrote them.
    // The first case needs it gone.
    db_.Remove("VESKLIST.TEL");
    c.write();
    Directory directory;
    LoadError error;
    // An address file that cannot be used does not fail the load; it only leaves its reason in
    // telnet_unread.
    ASSERT_TRUE(LoadDirectory(db_.dir(), &directory, &error)) << error.detail << error.status.where;
    EXPECT_EQ(directory.telnet_listed, c.listed);
    EXPECT_TRUE(directory.telnet_unread.starts_with(c.unread)) << directory.telnet_unread;
    // An empty prefix matches any text, so the check above would let an unexpected reason through
    // without this one.
    EXPECT_EQ(directory.telnet_unread.empty(), c.unread.empty()) << directory.telnet_unread;
    // A case that lists no addresses expects one empty entry per site, since the vector always
    // matches the records in length.
    EXPECT_EQ(directory.telnet, c.telnet.empty() ? none : c.telnet);
    // The records are read whole whatever the addresses are.
    EXPECT_EQ(directory.sites.size(), sites.size());
  }
}

TEST_F(LoadDirectoryTest, ProbeResultsJoinedByNodeIdAndAddress) {
  const auto sites = test_support::SampleSites();
  // Record 1 NODE-7 at bigd.example.org:23, record 3 DH-3 at 10.1.2.3:2323.
  const std::string results =
      "VESKLIST.PRB 1\r\n4\r\n"
      "DH-3 23 10.1.2.3 refused 1798977600 - 2 -\r\n"                     // its old port
      "GONE-1 23 gone.example.org answered 1798977600 1798977600 0 -\r\n"  // a site no longer listed
      "NODE-7 23 bigd.example.org answered 1798977600 1798977600 0 - Big D\r\n"
      "SEA-1 23 bigd.example.org silent 1798977600 - 1 -\r\n";            // a site without an address
  // Of the four results only NODE-7's has both the Node ID and the address of a listed site. The
  // stray "x" after the last line makes the whole file damaged, so not even that good result is
  // taken.
  struct Case {
    const char* name;
    bool addresses;
    std::string file;
    bool listed;
    bool unread;
  } cases[] = {
      {"joined", true, results, true, false},
      {"no results file", true, "", false, false},
      {"a damaged results file", true, results + "x", false, true},
      // A build from a report has no addresses to join by: the file stays unread.
      {"a database without addresses", false, results, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_.Remove("VESKLIST.TEL");
    db_.Remove("VESKLIST.PRB");
    if (c.addresses) db_.WriteAddresses(sites, test_support::SampleTelnet());
    // An empty text stands for no file at all, not for a file of no bytes.
    if (!c.file.empty()) db_.WriteFile("VESKLIST.PRB", c.file);
    Directory directory;
    LoadError error;
    ASSERT_TRUE(LoadDirectory(db_.dir(), &directory, &error)) << error.detail << error.status.where;
    // Without addresses ReadProbes returns before it opens the file, so the results are neither
    // listed nor given a reason for being unread.
    EXPECT_EQ(directory.probes_listed, c.listed);
    EXPECT_EQ(directory.probes_unread.empty(), !c.unread) << directory.probes_unread;
    // One entry per site even when nothing was joined; the loop below indexes by record and
    // depends on it.
    ASSERT_EQ(directory.probes.size(), sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      EXPECT_EQ(directory.probes[i].has_value(), c.listed && i == 0);
    }
    if (c.listed) {
      EXPECT_EQ(directory.probes[0]->banner, "Big D");
    }
  }
}

TEST(FieldTextTest, ConvertedFromCp437WithPicturesAndTrimmed) {
  // The NUL case gives its length of 5 because a plain literal would end at the first NUL. Its two
  // last NULs become blanks and are trimmed, while 0xFF becomes a no-break space, which the
  // trimming does not match.
  struct Case {
    const char* name;
    std::string stored;
    std::string text;
  } cases[] = {
      {"trailing blanks", "Dallas", "Dallas"},
      {"inner and leading blanks stay", "  El  Paso", "  El  Paso"},
      {"high CP437 bytes", "Z\x81rich \x9B", "Zürich ¢"},
      {"box drawing", "\xC9\xCD\xBB", "╔═╗"},
      {"control bytes as pictures", "a\rb\nc\x1B\x7F", "a♪b◙c←⌂"},
      {"NUL is a blank, and trailing ones go", std::string("x\0y\0\0", 5), "x y"},
      {"0xFF is a no-break space, kept", "a\xFF", "a\u00A0"},
      {"all blanks", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sitedb::SiteRecord record;
    record.Set(Field::kCity, c.stored);
    // For a field of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    EXPECT_EQ(FieldText(record, Field::kCity), c.text);
  }
}

TEST(FieldTextTest, SiteNumberValue) {
  // Blanks are stripped at both ends only: "  500" becomes "500" and builds up as 5, 50, 500, and
  // "00012" gives 12. In " 5 0 " the inner blank is no digit, so there is no value, as with a sign
  // or a letter.
  struct Case {
    std::string stored;
    std::optional<long> value;
  } cases[] = {
      {"  500", 500}, {"    1", 1}, {"99999", 99999}, {"00012", 12}, {"    ?", std::nullopt},
      {"", std::nullopt}, {" 5 0 ", std::nullopt}, {" 12a", std::nullopt}, {"-5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.stored + "]");
    sitedb::SiteRecord record;
    record.Set(Field::kSiteNumber, c.stored);
    EXPECT_EQ(SiteNumberValue(record), c.value);
  }
}

TEST(FieldTextTest, IsoTimeInLocalTimeWithItsOffset) {
  // POSIX zone strings count westward: "CET-1" is an hour ahead of UTC and "<-0330>3:30" three and
  // a half hours behind.
  struct Case {
    const char* zone;
    std::string iso;
  } cases[] = {
      {"UTC", "2026-12-20T04:00:00+00:00"},
      {"CET-1", "2026-12-20T05:00:00+01:00"},
      {"<-0330>3:30", "2026-12-20T00:30:00-03:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // Declared inside the loop so that each case's zone lasts only for that case.
    test_support::ScopedTimeZone zone(c.zone);
    // In the last case strftime ends the text in "-0330", and IsoTime puts the colon two
    // characters from the end, giving "-03:30".
    EXPECT_EQ(IsoTime(1797739200), c.iso);
  }
}

}  // namespace
}  // namespace exporter
