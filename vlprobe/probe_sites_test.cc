// The sites read for probing, the join of a run's findings to the database in place,
// and the install of the results under the builder's lock.
#include "vlprobe/probe_sites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"
#include "testing/test_database.h"

namespace probe {
namespace {

using sitedb::ProbeOutcome;
using test_support::SampleSites;

// The result of Make is dereferenced unchecked, so this is only for hosts and ports known to be
// valid.
sitedb::TelnetAddress At(std::string_view host, int port = 23) { return *sitedb::TelnetAddress::Make(host, port); }

// One directory is taken through four states in turn: no address file, a matching one, one for
// other records, and no database. The order matters, as each step changes the files the step
// before left.
TEST(ProbeSitesTest, EverySiteWithAnAddressByNodeIdOnce) {
  test_support::ScratchDir dir;
  test_support::TestDatabase db(dir.path());
  std::vector<test_support::TestSite> sites = SampleSites();
  sites[3].node = "";  // no Node ID the results can key
  db.Write(sites);
  std::vector<ProbeSite> read;
  SitesError error;
  // A database built from a report has no addresses.
  EXPECT_FALSE(LoadProbeSites(dir.path(), &read, &error));
  EXPECT_EQ(error.kind, SitesError::Kind::kNoAddresses);
  // Addresses go by record position. The second record has none and the fourth has no Node ID, so
  // the first, third and fifth remain. The first and fifth share a host but differ in Node ID and
  // port, so both count.
  db.WriteAddresses({"bigd.example.org:23", "", "10.1.2.3:2323", "mile.example.org:23", "bigd.example.org:2323"});
  ASSERT_TRUE(LoadProbeSites(dir.path(), &read, &error));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].node_id, "NODE-7");
  EXPECT_EQ(read[0].address, At("bigd.example.org"));
  EXPECT_EQ(read[1].node_id, "DH-3");
  EXPECT_EQ(read[2].node_id, "ELP-9");
  EXPECT_EQ(read[2].address, At("bigd.example.org", 2323));
  // Addresses of other records: the files do not match.
  db.WriteFile("VESKLIST.TEL", test_support::TestDatabase::AddressFileFor("", {}));
  // `read` still holds the three sites of the call before; a failing call clears it as well.
  EXPECT_FALSE(LoadProbeSites(dir.path(), &read, &error));
  EXPECT_EQ(error.kind, SitesError::Kind::kDamaged);
  EXPECT_NE(error.detail.find("VESKLIST.TEL"), std::string::npos) << error.detail;
  // The address file is still there, but opening the database fails first, so the kind is kMissing
  // and not kDamaged.
  db.Remove("VESKLIST.DAT");
  EXPECT_FALSE(LoadProbeSites(dir.path(), &read, &error));
  EXPECT_EQ(error.kind, SitesError::Kind::kMissing);
}

// Each site stands for one case of the join: carried over, moved, probed again, gone, and new.
// Earlier results are of time 100 and this run's of time 200, which tells them apart.
TEST(ProbeSitesTest, JoinedByNodeIdAndAddressToTheDatabaseInPlace) {
  const sitedb::ProbeResult kept =
      sitedb::NextProbeResult(nullptr, "1:1/1", At("kept.example"), ProbeOutcome::kAnswered, 100, "Kept BBS");
  const sitedb::ProbeResult moved =
      sitedb::NextProbeResult(nullptr, "1:1/2", At("old.example"), ProbeOutcome::kAnswered, 100, "Moved BBS");
  const sitedb::ProbeResult missed =
      sitedb::NextProbeResult(nullptr, "1:1/3", At("missed.example"), ProbeOutcome::kNoAnswer, 100, "");
  const sitedb::ProbeResult gone =
      sitedb::NextProbeResult(nullptr, "1:1/4", At("gone.example"), ProbeOutcome::kAnswered, 100, "");
  sitedb::ProbeResults previous{{kept, moved, missed, gone}};
  previous.Sort();
  // The database in place now: 1:1/2 moved to a new address, 1:1/4 left, 1:1/5 came.
  const std::vector<ProbeSite> current = {{"1:1/1", At("kept.example")},
                                          {"1:1/2", At("new.example")},
                                          {"1:1/3", At("missed.example")},
                                          {"1:1/5", At("new-site.example")}};
  // This run read an older database: it probed 1:1/2 at its old address, and 1:1/3.
  const std::vector<ProbeSite> probed = {{"1:1/2", At("old.example")}, {"1:1/3", At("missed.example")}};
  // Paired with `probed` by position. The answer from old.example has no site to go to, since
  // `current` lists 1:1/2 only at new.example.
  const std::vector<Finding> findings = {{ProbeOutcome::kAnswered, "Moved BBS"}, {ProbeOutcome::kRefused, ""}};
  const sitedb::ProbeResults joined = JoinResults(current, previous, probed, findings, 200);
  // Of the four current sites, 1:1/1 keeps its old result and 1:1/3 gets a new one. 1:1/2 at its
  // new address and 1:1/5 have neither a finding nor an earlier result, so they get no entry.
  ASSERT_EQ(joined.sites.size(), 2u);
  // Not probed this time: as it was.
  EXPECT_EQ(*joined.Find("1:1/1", At("kept.example")), kept);
  // Probed again: one more miss.
  const sitedb::ProbeResult* again = joined.Find("1:1/3", At("missed.example"));
  ASSERT_NE(again, nullptr);
  // No answer at 100 was the first miss and the refusal at 200 the second: different outcomes add
  // to one count.
  EXPECT_EQ(again->misses, 2);
  EXPECT_EQ(again->outcome, ProbeOutcome::kRefused);
  EXPECT_EQ(again->tried, 200);
  // The moved site starts again as not tried; the gone one and its old address are left out.
  EXPECT_EQ(joined.Find("1:1/2", At("new.example")), nullptr);
  EXPECT_EQ(joined.Find("1:1/2", At("old.example")), nullptr);
  EXPECT_EQ(joined.Find("1:1/4", At("gone.example")), nullptr);
  EXPECT_EQ(joined.Find("1:1/5", At("new-site.example")), nullptr);
}

// Starts each test with a database of which two sites can be probed, and with one finding for
// each; no results are installed yet.
class InstallResultsTest : public ::testing::Test {
 protected:
  InstallResultsTest() : db_(dir_.path()) {
    db_.Write(SampleSites());
    // The second record is left without an address, so `sites_` holds the first and third.
    // `findings_` must stay in the same order as `sites_`.
    db_.WriteAddresses({"bigd.example.org:23", "", "10.1.2.3:2323"});
    sites_ = {{"NODE-7", At("bigd.example.org")}, {"DH-3", At("10.1.2.3", 2323)}};
    findings_ = {{ProbeOutcome::kAnswered, "Big D"}, {ProbeOutcome::kNoAnswer, ""}};
  }
  // Expects a file that loads, so a call before a successful install fails the test.
  sitedb::ProbeResults Installed() const {
    sitedb::ProbeResults results;
    std::string error;
    EXPECT_EQ(sitedb::LoadProbeResults(dir_.PathOf("VESKLIST.PRB"), &results, &error), sitedb::ProbeResultsLoad::kLoaded)
        << error;
    return results;
  }

  // Declared before `db_`, whose constructor takes this directory's path: members are built in the
  // order of declaration.
  test_support::ScratchDir dir_;
  test_support::TestDatabase db_;
  std::vector<ProbeSite> sites_;
  std::vector<Finding> findings_;
};

TEST_F(InstallResultsTest, WrittenWholeAndTheLeftoverOfAKilledRunRemoved) {
  // The install creates its temporary file with O_EXCL, so it can succeed here only by removing
  // this one first.
  dir_.WriteFile("VESKLIST.PRB.new", "half of a killed run's file");
  InstallReport report;
  std::vector<bool> told;
  ASSERT_TRUE(InstallResults(dir_.path(), sites_, findings_, 1000, 1000, &report, [&](bool held) {
                told.push_back(held);
              }).ok());
  // Told true once the lock is held and false on the way out, so both calls have come by the time
  // the install returns.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_TRUE(report.written);
  EXPECT_EQ(test_support::NamesIn(dir_.path()).size(), 18u);  // the database, its addresses, the results
  EXPECT_EQ(dir_.ReadFile("VESKLIST.PRB.new"), "");
  const sitedb::ProbeResults results = Installed();
  ASSERT_EQ(results.sites.size(), 2u);
  EXPECT_EQ(results.Find("NODE-7", At("bigd.example.org"))->banner, "Big D");
  // A second run counts on.
  ASSERT_TRUE(InstallResults(dir_.path(), sites_, findings_, 2000, 1000, &report).ok());
  // DH-3 gave no answer in either run: one miss at 1000, two at 2000. The second can only come
  // from reading back the file the first run installed.
  EXPECT_EQ(Installed().Find("DH-3", At("10.1.2.3", 2323))->misses, 2);
}

TEST_F(InstallResultsTest, DamagedPreviousResultsReplacedAndSaidSo) {
  dir_.WriteFile("VESKLIST.PRB", "VESKLIST.PRB 1\r\n1\r\n");
  InstallReport report;
  ASSERT_TRUE(InstallResults(dir_.path(), sites_, findings_, 1000, 1000, &report).ok());
  // The loader's reason reaches the report although the install succeeds.
  EXPECT_NE(report.previous_unread.find("VESKLIST.PRB: cut off"), std::string::npos) << report.previous_unread;
  // Both sites were probed in this run, so both have results without any earlier ones to build on.
  EXPECT_EQ(Installed().sites.size(), 2u);
}

TEST_F(InstallResultsTest, ADatabaseReplacedByOneWithoutAddressesLeavesThePreviousResults) {
  InstallReport report;
  ASSERT_TRUE(InstallResults(dir_.path(), sites_, findings_, 1000, 1000, &report).ok());
  const std::string before = dir_.ReadFile("VESKLIST.PRB");
  db_.Remove("VESKLIST.TEL");  // as a report build's install removes it
  // The sites can no longer be read for want of addresses, which the install takes as nothing to
  // do and not as a failure.
  ASSERT_TRUE(InstallResults(dir_.path(), sites_, findings_, 2000, 1000, &report).ok());
  // The same report was set to true by the first install; it is false now because each install
  // resets it at the start.
  EXPECT_FALSE(report.written);
  EXPECT_EQ(dir_.ReadFile("VESKLIST.PRB"), before);
}

TEST_F(InstallResultsTest, NotWrittenWhileABuilderHoldsTheDirectory) {
  const int lock = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  // A flock belongs to the open file, not to the process, so this descriptor shuts out the one
  // InstallResults opens itself, even within one process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  InstallReport report;
  bool told = false;
  const sitedb::Status status =
      InstallResults(dir_.path(), sites_, findings_, 1000, 200, &report, [&](bool) { told = true; });
  // Let go only after the install has given up its 200 ms wait; released earlier, the lock could
  // be had and the results written.
  close(lock);
  EXPECT_EQ(status.system_error, EWOULDBLOCK);
  // The wait fails before the callback is first used, so a caller is not led to remove a temporary
  // file that may be another run's.
  EXPECT_FALSE(told);
  EXPECT_EQ(dir_.ReadFile("VESKLIST.PRB"), "");
}

}  // namespace
}  // namespace probe
