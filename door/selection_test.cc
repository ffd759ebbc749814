// Record selection on real database files: preparation, the letter range, the matching
// of every option, List all, and damaged databases.
#include "door/selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sitedb/database.h"
#include "sitedb/text.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using test_support::ScriptedConsole;

using test_support::SampleSites;
using test_support::TestDatabase;
using test_support::TestSite;

// Record numbers of SampleSites(), for reading the expectations below:
//   1 Dallas  2 Seattle  3 DALHART  4 Denver  5 El Paso  6 dalton  7 Dayton  8 Ashland
// CITY.ALF of the sample is A1 D2 E7 S8; LOCATE.ALF is O1 T2 W6 c8 (the "co" state).

std::vector<long> Selected(const Visit& v) {
  return std::vector<long>(v.selection.entries.begin() + 1, v.selection.entries.begin() + 1 + v.selection.count);
}

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sv.OpenConsole();
    db.Write(SampleSites());
  }
  void Open() { OpenSiteRecordFile(sv.visit); }
  std::vector<long> SearchFor(int option, std::string_view typed) {
    sv.visit.option = option;
    Open();
    Search(sv.visit, PrepareSearchText(GetSortOption(option), typed));
    return Selected(sv.visit);
  }
  std::vector<long> ListAllOf(int option) {
    sv.visit.option = option;
    Open();
    ListAll(sv.visit);
    return Selected(sv.visit);
  }

  test_support::ScriptedVisit sv;
  TestDatabase db{sv.dir.path()};
};

TEST(PrepareSearchTextTest, EachPreparation) {
  struct Case {
    int option;
    std::string typed;
    std::string prepared;
  };
  const Case cases[] = {
      {5, "500", "  500"},
      {5, "5 ", "   5 "},  // a typed blank stays, so no site number equals it
      {5, "?", "    ?"},
      {5, "12345", "12345"},
      {5, "ab", "   ab"},  // case unchanged
      {2, "dallas", "DALLAS"},
      {2, " dal ", " DAL "},  // no blanks removed at either end
      {1, "ca", "CA"},
      {8, "k\xe9l{z}", "K\xe9L{Z}"},  // only a to z change
      {7, "(206) abc", "(206) abc"},
      {6, "   ", "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + " typed '" + c.typed + "'");
    EXPECT_EQ(PrepareSearchText(GetSortOption(c.option), c.typed), c.prepared);
  }
}

TEST_F(SelectionTest, SearchesOfEveryOption) {
  struct Case {
    const char* what;
    int option;
    std::string typed;
    std::vector<long> expected;
  };
  const Case cases[] = {
      {"city in any case, in CITY.RDX order", 2, "dal", {3, 1, 6}},
      {"city: the whole letter range", 2, "D", {3, 1, 6, 7, 4}},
      {"city as long as its field", 2, "Dallas" + std::string(9, ' '), {1}},
      {"city as long as its field, last byte differs", 2, "Dallas" + std::string(8, ' ') + "x", {}},
      {"city: leading blank matches nothing", 2, " Dallas", {}},
      {"state", 1, "tx", {1, 3, 5, 6}},
      {"state stored in lower case: the letter table has no C", 1, "co", {}},
      {"hub, upper-cased field", 3, "hub10", {1, 6}},
      {"node", 4, "d", {7, 4, 3, 6}},
      {"site number 500 and not 5001", 5, "500", {1, 4}},
      {"site number 5001", 5, "5001", {2}},
      {"site number placeholder scans all", 5, "?", {5, 8}},
      {"site number with a trailing blank", 5, "5 ", {}},
      {"site number not there", 5, "499", {}},
      {"BBS name as long as its field", 6, "the big d bbs" + std::string(17, ' '), {1}},
      {"BBS name as long as its field, last byte differs", 6, "the big d bbs" + std::string(16, ' ') + "x", {}},
      {"phone as typed", 7, "(206)", {2, 7}},
      {"phone without the bracket", 7, "206", {}},
      {"phone beginning with +", 7, "+44", {6}},
      {"sysop last name stored in lower case", 8, "TW", {3}},
      {"sysop last name", 8, "mo", {4}},
      {"first character on no line", 2, "q", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SearchFor(c.option, c.typed), c.expected);
  }
}

TEST_F(SelectionTest, ListAllGivesEveryRecordInIndexOrder) {
  struct Case {
    int option;
    std::vector<long> expected;
  };
  const Case cases[] = {
      {1, {8, 1, 3, 5, 6, 2, 7, 4}},  // OR, TX x4, WA x2, co
      {2, {8, 3, 1, 6, 7, 4, 5, 2}},
      {5, {5, 8, 3, 7, 1, 4, 6, 2}},  // placeholders first: blank sorts below digits
      {8, {1, 7, 5, 4, 6, 2, 3, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetSortOption(c.option).display_name);
    EXPECT_EQ(ListAllOf(c.option), c.expected);
  }
}

TEST_F(SelectionTest, TheLetterTablesFinalLineIsNeverALastPosition) {
  // Hand-written tables whose final positions stop short: the range must run on to N.
  struct Case {
    const char* what;
    std::string table;
    std::string typed;
    std::vector<long> expected;
  };
  const Case cases[] = {
      {"matching line is the next-to-last", "A1\r\nD2\r\nE3\r\n", "dal", {3, 1, 6}},
      {"matching line is the last", "A1\r\nD2\r\n", "dal", {3, 1, 6}},
      {"a line before the next-to-last ends the range", "A1\r\nD2\r\nE3\r\nS8\r\n", "dal", {3, 1}},
      {"lines ended by LF only", "A1\nD2\nE3\nS8\n", "dal", {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.WriteFile("CITY.ALF", c.table);
    EXPECT_EQ(SearchFor(2, c.typed), c.expected);
  }
}

TEST_F(SelectionTest, EarlyStopForAllButHubId) {
  // One range that runs over the whole index: the hub "hub101" (record 3) stands after
  // "ZHUB" there, and only the hub search, which has no early stop, reaches it.
  db.WriteFile("HUB.ALF", "A1\r\nH2\r\n");
  EXPECT_EQ(SearchFor(3, "hub101"), std::vector<long>{3});

  // A City stretch with Dallas again after El Paso: the scan has stopped at El Paso.
  db.WriteFile("CITY.ALF", "A1\r\nD2\r\n");
  db.SetIndexEntry("CITY.RDX", 8, sitedb::EncodeIndexEntry(1));
  EXPECT_EQ(SearchFor(2, "dal"), (std::vector<long>{3, 1, 6}));
}

TEST_F(SelectionTest, SiteNumberSearchStopsAtTheFirstLargerNumber) {
  // An entry beyond the stop that names no record is never read by a search for 500,
  // but the placeholder search reads all of SITE.RDX and meets it.
  std::string site = db.ReadFile("SITE.RDX");
  site.replace(7 * sitedb::kSiteEntrySize, sitedb::kSiteEntrySize, sitedb::EncodeSiteEntry(" 5001", 0));
  db.WriteFile("SITE.RDX", site);
  EXPECT_EQ(SearchFor(5, "500"), (std::vector<long>{1, 4}));

  sv.visit.option = 5;
  Open();
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](Visit& v) { Search(v, "    ?"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(sv.Shows("Bad record number."));
}

TEST_F(SelectionTest, SearchClosesTheSiteRecordFileAndTakesTheRecordCountAfresh) {
  Open();
  db.Write({{"TX", "Dallas"}});  // the database replaced: one site now
  sv.visit.option = 2;
  Search(sv.visit, "DAL");
  EXPECT_EQ(Selected(sv.visit), std::vector<long>{1});
  EXPECT_EQ(sv.visit.record_count, 1);
  EXPECT_FALSE(sv.visit.site_file.is_open());
}

TEST_F(SelectionTest, ASearchOverwritesThePreviousSelectionFromItsFirstEntry) {
  EXPECT_EQ(SearchFor(2, "d").size(), 5u);
  EXPECT_EQ(SearchFor(2, "s"), std::vector<long>{2});
  EXPECT_EQ(SearchFor(2, "zzz"), std::vector<long>{});
}

TEST_F(SelectionTest, WorkingNoticeAndNoMatchesMessage) {
  ShowWorkingNotice(sv.visit);
  sv.con.AddKey(0, "x");
  ShowNoMatches(sv.visit, "  500");
  std::vector<doorkit::Output> out = sv.Outputs();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].line_ends, 2);
  EXPECT_EQ(out[0].text, "");
  EXPECT_EQ(out[1].text, std::string(30, ' ') + "Working!");
  EXPECT_EQ(out[1].colour, 7);
  EXPECT_EQ(out[1].kind, doorkit::Output::Kind::kText);  // the line goes on
  EXPECT_EQ(out[2].text, " Please Wait!");
  EXPECT_EQ(out[2].colour, 1);
  EXPECT_EQ(out[2].line_ends, 1);
  EXPECT_EQ(out[3].text, "");
  EXPECT_EQ(out[3].line_ends, 1);
  // 27 - 5/2 = 24.5, taken down to 24.
  EXPECT_EQ(out[4].text, std::string(24, ' ') + "There are no matches for ");
  EXPECT_EQ(out[4].colour, 1);
  EXPECT_EQ(out[4].kind, doorkit::Output::Kind::kText);
  EXPECT_EQ(out[5].kind, doorkit::Output::Kind::kParagraph);
  EXPECT_EQ(out[5].text, "  500");
  EXPECT_EQ(out[5].colour, 7);
  EXPECT_EQ(out[5].marks, static_cast<unsigned>(doorkit::kAlert));
  EXPECT_EQ(out[5].line_ends, 2);
  EXPECT_EQ(sv.CountEvents(test_support::ScriptedConsole::Event::Kind::kPauseForKey), 1);
  EXPECT_TRUE(sv.Shows("There are no matches for   500\n"));
}

TEST_F(SelectionTest, SiteRecordFileCountsWholeRecordsOnly) {
  db.Write({{"TX", "Dallas"}});
  db.Append("VESKLIST.DAT", "x");  // 133 bytes
  Open();
  EXPECT_EQ(sv.visit.record_count, 1);
  EXPECT_EQ(SearchFor(2, "dal"), std::vector<long>{1});
  EXPECT_EQ(ListAllOf(5), std::vector<long>{1});
}

TEST_F(SelectionTest, AnEmptyDatabaseSelectsNothing) {
  db.Write({});
  for (int option = 1; option <= kSortOptionCount; ++option) {
    SCOPED_TRACE(GetSortOption(option).display_name);
    EXPECT_EQ(ListAllOf(option), std::vector<long>{});
    EXPECT_EQ(SearchFor(option, "a"), std::vector<long>{});
  }
}

// --- Damaged databases: at worst a report and an orderly end, never a read outside ---

struct Damage {
  const char* what;
  std::function<void(TestDatabase&)> damage;
  int option;
  std::string typed;  // empty: List all
  // Either the sites still found, or the report's code and place.
  std::vector<long> expected;
  int code = 0;
  int place = 0;
};

TEST_F(SelectionTest, DamagedDatabases) {
  const auto entry = [](long number) { return sitedb::EncodeIndexEntry(number); };
  const Damage cases[] = {
      {"truncated CITY.RDX", [](TestDatabase& d) { d.Truncate("CITY.RDX", 10); }, 2, "dal", {}, 63, 400},
      {"truncated CITY.RDX, List all", [](TestDatabase& d) { d.Truncate("CITY.RDX", 31); }, 2, "", {}, 63, 400},
      {"truncated SITE.RDX", [](TestDatabase& d) { d.Truncate("SITE.RDX", 25); }, 5, "", {}, 63, 450},
      {"CITY.RDX naming record 0", [&](TestDatabase& d) { d.SetIndexEntry("CITY.RDX", 3, entry(0)); }, 2, "dal",
       {}, 63, 400},
      {"CITY.RDX naming record 9999", [&](TestDatabase& d) { d.SetIndexEntry("CITY.RDX", 3, entry(9999)); }, 2,
       "dal", {}, 63, 400},
      {"CITY.RDX naming one record twice", [&](TestDatabase& d) { d.SetIndexEntry("CITY.RDX", 3, entry(3)); }, 2,
       "dal", {3, 3, 6}},
      {"CITY.RDX of letters", [&](TestDatabase& d) { d.SetIndexEntry("CITY.RDX", 2, "abcd"); }, 2, "", {}, 63,
       400},
      {"positions beyond N", [](TestDatabase& d) { d.WriteFile("CITY.ALF", "A1\r\nD9\r\nE20\r\nS30\r\n"); }, 2,
       "dal", {}},
      {"positions beyond 3000", [](TestDatabase& d) { d.WriteFile("CITY.ALF", "A1\r\nD2\r\nE5000\r\nS9000\r\n"); },
       2, "dal", {3, 1, 6}},
      {"position 0", [](TestDatabase& d) { d.WriteFile("CITY.ALF", "D0\r\nE7\r\nS8\r\n"); }, 2, "dal",
       {3, 1, 6}},
      {"a huge position", [](TestDatabase& d) { d.WriteFile("CITY.ALF", "D2\r\nE99999999999999999999\r\nS8\r\n"); },
       2, "dal", {3, 1, 6}},
      {"empty LOCATE.ALF", [](TestDatabase& d) { d.WriteFile("LOCATE.ALF", ""); }, 1, "tx", {}},
      {"LOCATE.ALF without line ends", [](TestDatabase& d) { d.WriteFile("LOCATE.ALF", "T2"); }, 1, "tx",
       {1, 3, 5, 6}},
      {"VESKLIST.DAT of 133 bytes under an index of 8",
       [](TestDatabase& d) { d.Truncate("VESKLIST.DAT", 133); }, 2, "", {}, 63, 400},
      {"VESKLIST.DAT of 133 bytes, search", [](TestDatabase& d) { d.Truncate("VESKLIST.DAT", 133); }, 2, "a",
       {}, 63, 400},
      {"VESKLIST.DAT of 133 bytes, a range past N", [](TestDatabase& d) { d.Truncate("VESKLIST.DAT", 133); }, 2,
       "d", {}},
      {"missing CITY.RDX", [](TestDatabase& d) { d.Remove("CITY.RDX"); }, 2, "dal", {}, 53, 400},
      {"missing CITY.ALF", [](TestDatabase& d) { d.Remove("CITY.ALF"); }, 2, "dal", {}, 53, 300},
      {"missing VESKLIST.DAT", [](TestDatabase& d) { d.Remove("VESKLIST.DAT"); }, 2, "dal", {}, 53, 210},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScriptedVisit visit;
    visit.OpenConsole();
    TestDatabase damaged(visit.dir.path());
    damaged.Write(SampleSites());
    c.damage(damaged);
    visit.visit.option = c.option;
    std::optional<doorkit::DoorEnd> end = visit.RunScreen([&](Visit& v) {
      OpenSiteRecordFile(v);
      if (c.typed.empty()) {
        ListAll(v);
      } else {
        Search(v, PrepareSearchText(GetSortOption(c.option), c.typed));
      }
    });
    if (c.code == 0) {
      EXPECT_FALSE(end.has_value());
      EXPECT_EQ(Selected(visit.visit), c.expected);
      continue;
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
    EXPECT_TRUE(visit.Shows("Error # " + std::to_string(c.code) + " in line " + std::to_string(c.place) + "."))
        << visit.con.PlainText();
  }
}

TEST(SelectionLimitsTest, ADatabaseLargerThanTheTablesIsReadOnlyUpToTheirSize) {
  test_support::ScriptedVisit sv;
  sv.OpenConsole();
  std::vector<TestSite> sites(3100, TestSite{"TX", "Dallas"});
  TestDatabase(sv.dir.path()).Write(sites);
  sv.visit.option = 2;
  OpenSiteRecordFile(sv.visit);
  Search(sv.visit, "DAL");
  EXPECT_EQ(sv.visit.selection.count, kListSize);
  EXPECT_EQ(sv.visit.selection.entries[kListSize], kListSize);
  // Equal keys keep record order, so entry p names record p, across every read of
  // the index (4-byte and 10-byte entries are read in blocks of different sizes).
  for (int option : {2, 5}) {
    SCOPED_TRACE(option);
    sv.visit.option = option;
    ListAll(sv.visit);
    ASSERT_EQ(sv.visit.selection.count, kListSize);
    for (int p = 1; p <= kListSize; ++p) ASSERT_EQ(sv.visit.selection.entries[p], p);
  }
  // A truncation inside a later block is still met.
  TestDatabase(sv.dir.path()).Truncate("SITE.RDX", 10 * 2500 + 3);
  sv.visit.option = 5;
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](Visit& v) { ListAll(v); });
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(sv.Shows("Error # 63 in line 450."));
}

TEST(SelectionLimitsTest, AnyBytesInAnyFileGiveAtWorstAReport) {
  // Files of random bytes, one file at a time and all together: every listing and a
  // search of every option either selects sites that exist or ends with a report.
  std::mt19937 random(4);
  for (int round = 0; round < 40; ++round) {
    test_support::ScriptedVisit sv;
    sv.OpenConsole();
    TestDatabase db(sv.dir.path());
    db.Write(SampleSites());
    for (const std::string& name : sitedb::DatabaseFileNames()) {
      if (round % 2 == 0 && random() % 4 != 0) continue;
      std::string bytes(random() % 400, '\0');
      // Digits, blanks and line ends most of the time, so the damage looks like data.
      const std::string likely = "0123456789  \r\nDTAc?";
      for (char& b : bytes) b = random() % 3 ? likely[random() % likely.size()] : static_cast<char>(random());
      db.WriteFile(name, bytes);
    }
    bool ended = false;  // a report ends the door: nothing more of this visit runs
    for (int option = 1; option <= kSortOptionCount && !ended; ++option) {
      for (const char* typed : {"", "d", "5", "t"}) {
        SCOPED_TRACE("round " + std::to_string(round) + " option " + std::to_string(option) + " '" + typed + "'");
        sv.visit.option = option;
        std::optional<doorkit::DoorEnd> end = sv.RunScreen([&](Visit& v) {
          OpenSiteRecordFile(v);
          if (*typed == 0) {
            ListAll(v);
          } else {
            Search(v, PrepareSearchText(GetSortOption(option), typed));
          }
        });
        if (end) {
          EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
          ended = true;
          break;
        }
        for (long number : Selected(sv.visit)) {
          EXPECT_GE(number, 1);
          EXPECT_LE(number, sv.visit.record_count);
        }
      }
    }
  }
}

}  // namespace
}  // namespace door
