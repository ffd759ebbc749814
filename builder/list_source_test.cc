// Tests of the lists a build reads: the files named, and the week's diffs applied to the
// kept lists, with every refusal leaving the kept lists as they were.
#include "builder/list_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/nodediff.h"
#include "sitedb/kept_lists.h"
#include "testing/nodelist_maker.h"
#include "testing/scratch_dir.h"

namespace builder {
namespace {

using test_support::ScratchDir;

// The letter case is taken from the diff's name character by character, so NodeDiff.Z05 gives
// NodeList.Z05 whatever case the kept name has. ZZDIFFYY shows that DIFF need not follow NODE or
// end the stem, and that the kept name counts for nothing once DIFF is found.
TEST(ListSourceTest, NamesOfFilesAndOfTheListsDiffsGive) {
  struct Case {
    const char* diff;
    const char* kept;
    const char* list;
  } cases[] = {
      {"NODEDIFF.205", "NODELIST.198", "NODELIST.205"},
      {"nodediff.205", "nodelist.198", "nodelist.205"},
      {"NodeDiff.Z05", "NODELIST.198", "NodeList.Z05"},
      {"OTHERDIF.205", "OTHERNET.198", "OTHERNET.198"},  // no "DIFF": the list keeps its name
      {"ZZDIFFYY", "A", "ZZLISTYY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diff);
    EXPECT_EQ(ListNameAfterDiff(c.diff, c.kept), c.list);
  }
  EXPECT_EQ(ListFileName("/bbs/nodelist/NODELIST.Z98"), "NODELIST.Z98");
  EXPECT_EQ(ListFileName("NODELIST.198"), "NODELIST.198");
}

// Three weeks in a chain: list_ is day 198, week_ takes it to 205, and next_ is made against
// week_.new_list, so NODEDIFF.212 fits only after NODEDIFF.205 has been applied. Tests that name
// the diffs rely on SetUp having written both.
class ReadListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = test_support::MakeNodelist(11, 40, 198);
    week_ = test_support::MakeNodediff(list_, 12, 6, 205);
    next_ = test_support::MakeNodediff(week_.new_list, 13, 6, 212);
    dir_.WriteFile("NODEDIFF.205", week_.diff);
    dir_.WriteFile("NODEDIFF.212", next_.diff);
  }

  /// Keeps `lists` with the selection `only` as a list build would.
  void Keep(const std::vector<sitedb::KeptList>& lists, const std::string& only = "") {
    // Written through the real encoder, so what ReadLists decodes has the format a build leaves
    // beside the database.
    db_.WriteFile(std::string(sitedb::kKeptListsName), sitedb::EncodeKeptLists({only, lists}));
  }

  ListsRead Read(ListRequest::Kind kind, const std::vector<std::string>& names) {
    ListRequest request;
    request.kind = kind;
    for (const std::string& name : names) request.paths.push_back(dir_.PathOf(name));
    // A test may read several times; without this the names of an earlier read would still stand
    // before the new ones.
    seen_.clear();
    return ReadLists(&fs_, db_.path(), request, [this](const std::string& name) { seen_.push_back(name); });
  }

  PosixFileSystem fs_;
  // dir_ holds the lists and diffs a request names, db_ only the kept lists, so the two sources
  // cannot be mistaken for each other.
  ScratchDir dir_, db_;
  std::string list_;
  test_support::MadeNodediff week_, next_;
  std::vector<std::string> seen_;
};

TEST_F(ReadListsTest, ListsAreKeptAsReadInTheOrderGiven) {
  const std::string other = test_support::MakeNodelist(21, 10, 198);
  dir_.WriteFile("NODELIST.198", list_);
  dir_.WriteFile("OTHERNET.198", other);
  ListsRead read = Read(ListRequest::Kind::kLists, {"NODELIST.198", "OTHERNET.198"});
  ASSERT_EQ(read.result, ListsRead::Result::kRead) << read.error;
  EXPECT_EQ(read.names, (std::vector<std::string>{"NODELIST.198", "OTHERNET.198"}));
  // The progress callback must hear each list once, in the order read.
  EXPECT_EQ(seen_, read.names);
  EXPECT_EQ(read.kept.lists, (std::vector<sitedb::KeptList>{{"NODELIST.198", list_}, {"OTHERNET.198", other}}));
  EXPECT_EQ(read.kept.selection, "");
  EXPECT_FALSE(read.reader.sites().empty());
}

TEST_F(ReadListsTest, DiffsReplaceTheirListsInPlaceOneWeekAfterAnother) {
  const std::string other = test_support::MakeNodelist(21, 10, 191);
  // The list the diffs are for stands second, so code that replaced the first list, or added the
  // new one at the end, would fail the checks below.
  Keep({{"OTHERNET.191", other}, {"NODELIST.198", list_}});
  struct Case {
    const char* name;
    std::vector<std::string> diffs;
    std::string list;
    const char* list_name;
  } cases[] = {
      {"one week", {"NODEDIFF.205"}, week_.new_list, "NODELIST.205"},
      {"a missed week caught up", {"NODEDIFF.205", "NODEDIFF.212"}, next_.new_list, "NODELIST.212"},
  };
  // Both cases start from the kept lists written once above. This works because ReadLists writes
  // nothing: had the first case saved its day 205 list, NODEDIFF.205 would no longer fit in the
  // second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListsRead read = Read(ListRequest::Kind::kDiffs, c.diffs);
    ASSERT_EQ(read.result, ListsRead::Result::kRead) << read.error;
    // Stops the test here on a wrong count, since the lines below index both lists.
    ASSERT_EQ(read.kept.lists.size(), 2u);
    EXPECT_EQ(read.kept.lists[0], (sitedb::KeptList{"OTHERNET.191", other}));
    EXPECT_EQ(read.kept.lists[1].name, c.list_name);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole nodelists.
    EXPECT_TRUE(read.kept.lists[1].text == c.list);
    EXPECT_EQ(read.names, (std::vector<std::string>{"OTHERNET.191", c.list_name}));
  }
}

TEST_F(ReadListsTest, EachRefusalSaysWhy) {
  std::string damaged = week_.diff;
  // The bad command goes in right after the first line, which stays intact: the diff still matches
  // the day 198 list and fails only when C99999 copies past its end.
  damaged.insert(damaged.find("\r\n") + 2, "C99999\r\n");
  dir_.WriteFile("DAMAGED.205", damaged);
  dir_.WriteFile("EMPTY", "");
  struct Case {
    const char* name;
    const char* kept;  // VESKLIST.NLS's bytes; nullptr: the kept lists of the fixture
    ListRequest::Kind kind;
    std::vector<std::string> files;
    ListsRead::Result result;
    std::vector<std::string> says;
  } cases[] = {
      {"a list that does not exist", "", ListRequest::Kind::kLists, {"NODELIST.199"}, ListsRead::Result::kMissing,
       {"NODELIST.199 does not exist"}},
      {"nothing kept", "", ListRequest::Kind::kDiffs, {"NODEDIFF.205"}, ListsRead::Result::kRefused,
       {"no list is kept", "--nodelist"}},
      {"kept lists damaged", "VESKLIST.NLS 1\r\nnonsense", ListRequest::Kind::kDiffs, {"NODEDIFF.205"},
       ListsRead::Result::kRefused, {"VESKLIST.NLS is damaged", "--nodelist"}},
      {"a diff for a week not kept", nullptr, ListRequest::Kind::kDiffs, {"NODEDIFF.212"},
       ListsRead::Result::kRefused, {"NODEDIFF.212", "not kept", "NODELIST.198", "Day number 205"}},
      {"a diff that does not exist", nullptr, ListRequest::Kind::kDiffs, {"NODEDIFF.219"},
       ListsRead::Result::kMissing, {"NODEDIFF.219 does not exist"}},
      {"a diff that runs past the list", nullptr, ListRequest::Kind::kDiffs, {"DAMAGED.205"},
       ListsRead::Result::kRefused, {"DAMAGED.205"}},
      {"the second of two diffs refused", nullptr, ListRequest::Kind::kDiffs, {"NODEDIFF.205", "DAMAGED.205"},
       ListsRead::Result::kRefused, {"DAMAGED.205", "not kept"}},
  };
  // The last case is refused for its week, not its damage: NODEDIFF.205 has already turned the
  // list into day 205, while DAMAGED.205 still begins with the first line of day 198. Hence "not
  // kept" among the parts it expects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The kept lists are set anew for each case, so none depends on the one before: a null pointer
    // keeps the day 198 list, empty text removes the file, and other text becomes the file's raw
    // bytes.
    if (c.kept == nullptr) {
      Keep({{"NODELIST.198", list_}});
    } else if (std::string(c.kept).empty()) {
      db_.Remove(std::string(sitedb::kKeptListsName));
    } else {
      db_.WriteFile(std::string(sitedb::kKeptListsName), c.kept);
    }
    ListsRead read = Read(c.kind, c.files);
    EXPECT_EQ(read.result, c.result);
    for (const std::string& part : c.says) EXPECT_NE(read.error.find(part), std::string::npos) << read.error;
    // Holds even where the first of two diffs applied, so a caller never finds half of a request's
    // work in a refused result.
    EXPECT_TRUE(read.kept.lists.empty());
  }
}

}  // namespace
}  // namespace builder
