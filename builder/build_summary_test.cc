// Tests of the site-by-site comparison and of the lines that tell of a build.
#include "builder/build_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sitedb/change_list.h"
#include "sitedb/site_record.h"

namespace builder {
namespace {

using sitedb::Field;

/// A site as its record bytes: a site number and a city.
std::string Site(std::string_view number, std::string_view city) {
  // Fields not set here are alike in every site made this way, so two sites differ only by number
  // or city.
  sitedb::SiteRecord record;
  record.Set(Field::kSiteNumber, number);
  record.Set(Field::kCity, city);
  // The copy lets the bytes outlive the local record.
  return std::string(record.bytes());
}

std::string Sites(const std::vector<std::string>& records) {
  std::string bytes;
  // Nothing is put between records, since the comparison finds them by fixed size alone.
  for (const std::string& r : records) bytes += r;
  return bytes;
}

TEST(CompareSitesTest, MatchedBySiteNumber) {
  struct Case {
    const char* name;
    std::string previous, current;
    // The expected counts stand in the order added, removed, changed.
    SiteChange change;
  } cases[] = {
      {"nothing on either side", "", "", {0, 0, 0}},
      {"a first build: all added", "", Sites({Site("  500", "Austin"), Site("   17", "Dallas")}), {2, 0, 0}},
      {"all removed", Sites({Site("  500", "Austin")}), "", {0, 1, 0}},
      {"the same sites in another order",
       Sites({Site("  500", "Austin"), Site("   17", "Dallas")}),
       Sites({Site("   17", "Dallas"), Site("  500", "Austin")}),
       {0, 0, 0}},
      {"one changed, one removed, one added",
       Sites({Site("  500", "Austin"), Site("   17", "Dallas"), Site("   42", "Reno")}),
       Sites({Site("   17", "Denton"), Site("  500", "Austin"), Site("   33", "Waco")}),
       {1, 1, 1}},
      // Placeholders stand for several sites: the k-th old one meets the k-th new one.
      {"a number that stands more than once",
       Sites({Site("    ?", "Austin"), Site("    ?", "Dallas"), Site("  500", "Reno")}),
       Sites({Site("    ?", "Austin"), Site("    ?", "Denton"), Site("    ?", "Waco")}),
       {1, 1, 1}},
      // Blanks around the number do not make another site, but the record differs.
      {"the same number placed otherwise", Sites({Site("  500", "Austin")}), Sites({Site("500", "Austin")}),
       {0, 0, 1}},
      {"a trailing partial record is no site", Sites({Site("  500", "Austin")}) + "TX   Aus",
       Sites({Site("  500", "Austin")}), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteChange change = CompareSites(c.previous, c.current);
    // Compared one by one, so that a failure shows which count is off.
    EXPECT_EQ(change.added, c.change.added);
    EXPECT_EQ(change.removed, c.change.removed);
    EXPECT_EQ(change.changed, c.change.changed);
  }
}

/// A site of a list: its address, its node number and a city.
std::string ListSite(std::string_view node_id, std::string_view number, std::string_view city) {
  // As in Site, but with the Node ID filled in too, so the same bytes can be matched by either
  // key.
  sitedb::SiteRecord record;
  record.Set(Field::kNodeId, node_id);
  record.Set(Field::kSiteNumber, number);
  record.Set(Field::kCity, city);
  return std::string(record.bytes());
}

TEST(CompareSitesTest, ListSitesMatchedByAddressNotByNodeNumber) {
  // Node 1 stands in every net: by Site Number these would pair across nets.
  const std::string previous = Sites({ListSite("2:250/1", "    1", "Leeds"), ListSite("2:280/1", "    1", "Delft"),
                                      ListSite("2:280/2", "    2", "Gouda")});
  struct Case {
    const char* name;
    std::string current;
    // Both expectations hold for the same input. In the second case 2:250/1 is gone and 2:301/1 is
    // new by address. By number, the two old sites of node 1 (Leeds, Delft) meet the two new ones
    // (Delft, Leeds) in file order, and both pairs differ: two changed, none added or removed.
    SiteChange by_address, by_number;
  } cases[] = {
      {"the same sites", previous, {0, 0, 0}, {0, 0, 0}},
      {"a net's node 1 gone, another's new",
       Sites({ListSite("2:280/1", "    1", "Delft"), ListSite("2:280/2", "    2", "Gouda"),
              ListSite("2:301/1", "    1", "Leeds")}),
       {1, 1, 0},
       {0, 0, 2}},
      {"a node moved to another net",
       Sites({ListSite("2:250/1", "    1", "Leeds"), ListSite("2:280/1", "    1", "Delft"),
              ListSite("2:250/2", "    2", "Gouda")}),
       {1, 1, 0},
       {0, 0, 1}},
      {"one changed in place",
       Sites({ListSite("2:250/1", "    1", "Leeds"), ListSite("2:280/1", "    1", "Delft"),
              ListSite("2:280/2", "    2", "Utrecht")}),
       {0, 0, 1},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key has to be named for lists, because CompareSites matches by Site Number when none is
    // given.
    EXPECT_EQ(CompareSites(previous, c.current, SiteKey::kNodeId), c.by_address);
    EXPECT_EQ(CompareSites(previous, c.current, SiteKey::kSiteNumber), c.by_number);
  }
}

// A board that moved to another host is news: with both sides' addresses known, a site
// whose record stayed but whose address did not is changed, and the list keeps what
// the address was. With either side unknown (a report's build, a damaged VESKLIST.TEL
// in place) addresses are not compared.
TEST(CompareSitesTest, AListSiteWhoseAddressAloneChangedIsChanged) {
  const std::string previous = Sites({ListSite("2:250/1", "    1", "Leeds"), ListSite("2:280/1", "    1", "Delft"),
                                      ListSite("2:280/2", "    2", "Gouda")});
  const std::string renamed = Sites({ListSite("2:250/1", "    1", "Leeds"), ListSite("2:280/1", "    1", "Delft"),
                                     ListSite("2:280/2", "    2", "Utrecht")});
  auto at = [](std::string_view host, long port) { return sitedb::TelnetAddress::Make(host, port); };
  const SiteAddressList before = {at("leeds.example", 23), std::nullopt, at("gouda.example", 2323)};
  struct Case {
    const char* name;
    std::string current;
    SiteAddressList after;
    bool both_known;
    // The changed sites: their place now, and the address before when it changed.
    std::vector<std::pair<long, std::optional<std::optional<sitedb::TelnetAddress>>>> changed;
  } cases[] = {
      {"the same addresses", previous, before, true, {}},
      {"another port", previous, {at("leeds.example", 2323), std::nullopt, at("gouda.example", 2323)}, true,
       {{0, at("leeds.example", 23)}}},
      {"an address gained and one lost", previous, {at("leeds.example", 23), at("delft.example", 23), std::nullopt},
       true, {{1, std::optional<sitedb::TelnetAddress>()}, {2, at("gouda.example", 2323)}}},
      {"the record and the address changed", renamed, {at("leeds.example", 23), std::nullopt, at("utrecht.example", 23)},
       true, {{2, at("gouda.example", 2323)}}},
      {"the record alone changed", renamed, before, true, {{2, std::nullopt}}},
      {"the addresses in place unknown", previous, {at("leeds.example", 2323), std::nullopt, std::nullopt}, false, {}},
      {"fewer addresses than sites: the rest have none", previous, {at("leeds.example", 23)}, true,
       {{2, at("gouda.example", 2323)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SiteMatch match =
        MatchSites(previous, c.current, SiteKey::kNodeId, c.both_known ? &before : nullptr, &c.after);
    ASSERT_EQ(match.changed.size(), c.changed.size());
    for (std::size_t k = 0; k < c.changed.size(); ++k) {
      EXPECT_EQ(match.changed[k].current, c.changed[k].first);
      EXPECT_EQ(match.changed[k].address_changed, c.changed[k].second.has_value());
      EXPECT_EQ(match.changed[k].old_address, c.changed[k].second.value_or(std::nullopt));
    }
    EXPECT_EQ(CompareSites(previous, c.current, SiteKey::kNodeId, c.both_known ? &before : nullptr, &c.after).changed,
              static_cast<long>(c.changed.size()));

    // The list holds the same, and reads back as written.
    const sitedb::ChangeList list = ListChanges(previous, c.current, match, true, {2024, 3, 15, 14, 30, 0});
    ASSERT_EQ(list.changed.size(), c.changed.size());
    for (std::size_t k = 0; k < c.changed.size(); ++k) {
      EXPECT_EQ(list.changed[k].record_number, c.changed[k].first + 1);
      EXPECT_EQ(list.changed[k].address_changed, c.changed[k].second.has_value());
      EXPECT_EQ(list.changed[k].old_address, c.changed[k].second.value_or(std::nullopt));
    }
    sitedb::ChangeList read;
    std::string error;
    ASSERT_TRUE(sitedb::DecodeChangeList(sitedb::EncodeChangeList(list), &read, &error)) << error;
    EXPECT_EQ(read, list);
  }
}

TEST(ListChangesTest, RecordNumbersFromOnePreviousRecordsAndAPreviousFileTooLargeToList) {
  // ListChanges only passes the time through, so any fixed value serves.
  const sitedb::BuildTime built = {2024, 3, 15, 14, 30, 0};
  const std::string previous = Sites({Site("  500", "Austin"), Site("   17", "Dallas"), Site("   42", "Reno")});
  // Against the previous sites, 17 has another city, 33 is new, 42 is gone, and 500 has only moved
  // from first to last, which is no change.
  const std::string current = Sites({Site("   17", "Denton"), Site("   33", "Waco"), Site("  500", "Austin")});
  auto record = [](const std::string& bytes, int number) {
    // Takes a record number from 1, as the change list does: with 132-byte records, number 2
    // starts at byte 132.
    return sitedb::SiteRecord::FromBytes(std::string_view(bytes).substr((number - 1) * sitedb::kRecordSize));
  };
  sitedb::ChangeList list = ListChanges(previous, current, MatchSites(previous, current), true, built);
  EXPECT_EQ(list.built, built);
  EXPECT_TRUE(list.earlier_database);
  EXPECT_EQ(list.previous_site_count, 3);
  EXPECT_EQ(list.site_count, 3);
  EXPECT_EQ(list.site_digest, sitedb::SiteDigestOf(current));
  // 33 is the second record of the new file, at place 1.
  EXPECT_EQ(list.added, std::vector<long>{2});
  // The number is that of 17 in the new file, where it comes first; the record is its old one,
  // second in the previous file. Mixing up the two sides would show here.
  EXPECT_EQ(list.changed, (std::vector<sitedb::ChangedSite>{{1, record(previous, 2)}}));
  // 42 has no number in the new file, so its old record stands for it.
  EXPECT_EQ(list.removed, std::vector<sitedb::SiteRecord>{record(previous, 3)});

  // No VESKLIST.DAT before, or one of more records than a list holds (no builder wrote
  // it): every site added, and no earlier database.
  std::string huge;
  // With <= the file holds one record more than the limit, the smallest count that takes the other
  // path in ListChanges.
  for (long k = 0; k <= sitedb::kMaxListedPreviousSites; ++k) huge += Site("    1", "Austin");
  struct Case {
    const char* name;
    std::string previous;
    // True for the huge file, so that its size alone must bring about the result of a first build.
    bool earlier;
  } cases[] = {{"no earlier database", "", false}, {"10000 previous sites", huge, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list = ListChanges(c.previous, current, MatchSites(c.previous, current), c.earlier, built);
    EXPECT_FALSE(list.earlier_database);
    // The count stays 0 for the huge file too, rather than telling of sites the list does not
    // compare with.
    EXPECT_EQ(list.previous_site_count, 0);
    // For the huge file these numbers cannot come from the match, which ListChanges does not use
    // there.
    EXPECT_EQ(list.added, (std::vector<long>{1, 2, 3}));
    EXPECT_TRUE(list.changed.empty() && list.removed.empty());
    sitedb::ChangeList read;
    std::string error;
    // Such a list must also be one the decoder accepts; on failure its error text is printed. The
    // decoded list itself is not compared.
    EXPECT_TRUE(sitedb::DecodeChangeList(sitedb::EncodeChangeList(list), &read, &error)) << error;
  }
}

TEST(BuildSummaryTest, LinesAndTheShrinkRule) {
  BuildOutcome o;
  // With lists_read left false, both lines take the report's wording.
  o.report_read = o.compared = true;
  o.report_bytes = 5000;
  o.sites = 35;
  o.previous_sites = 169;
  o.change = {0, 134, 1};
  EXPECT_EQ(SummaryLine(o),
            "Built 35 sites from LOCATE.RPT (5000 bytes); 0 dropped past 1600; against the previous 169 sites: "
            "0 added, 134 removed, 1 changed");
  // The sites read are 35 + 0, taken and dropped together.
  EXPECT_EQ(CheckLine(o),
            "LOCATE.RPT (5000 bytes): 35 sites read, 0 dropped past 1600; a build would give 35 sites; "
            "against the 169 sites in place: 0 added, 134 removed, 1 changed");
  // The fall is 134 of 169: 13400 / 169 is 79.28, and the line shows 79, rounded down.
  EXPECT_EQ(RefusalLine(o, 50), "Build refused: 169 sites would fall to 35 (79%), more than --max-shrink 50");

  // 10 sites to 4 is a fall of 60 %: refused only by a smaller share.
  struct Case {
    // The edges: a fall to 0 at 100 compares 1000 with 1000 and passes, so 100 refuses nothing.
    // From 1600 to 1599 at 0 compares 100 with 0 and is refused, though it is less than one
    // percent. Growth from 10 to 11 gives a negative fall. Without previous sites there is no
    // share to take.
    long previous, now;
    int max_shrink;
    bool refused;
  } cases[] = {
      {10, 4, 60, false}, {10, 4, 59, true},  {10, 4, -1, false}, {10, 10, 0, false},
      {10, 11, 0, false}, {10, 9, 0, true},   {0, 0, 0, false},   {10, 0, 100, false},
      {10, 0, 99, true},  {1600, 1599, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.previous) + " to " + std::to_string(c.now) + " at " +
                 std::to_string(c.max_shrink));
    // The same outcome serves all cases; ShrinkRefused looks only at these two counts and at
    // compared.
    o.previous_sites = c.previous;
    o.sites = c.now;
    EXPECT_EQ(ShrinkRefused(o, c.max_shrink), c.refused);
  }
  o.compared = false;  // nothing in place to compare with: nothing to refuse
  // The last case left 1600 and 1599 in place, which was refused at 0 a moment ago, so only the
  // cleared flag can make this false.
  EXPECT_FALSE(ShrinkRefused(o, 0));
}

TEST(BuildSummaryTest, ListBuildLinesAndWarnings) {
  BuildOutcome o;
  o.lists_read = o.compared = true;
  // Two names, to show the separator as well.
  o.list_names = {"NODELIST.198", "OTHERNET.Z98"};
  o.sites = 1600;
  o.dropped = 12;
  o.previous_sites = 3300;
  o.change = {3, 1703, 2};
  // The numbers fit together: 1600 taken, 12 past the limit and 48 Down make 1660. The lines print
  // the entry count as given and do not add it up.
  o.tally.entries = 1660;
  o.tally.down = 48;
  o.tally.unreadable = 1;
  o.tally.duplicates = 2;
  o.tally.cut = 3;
  o.tally.no_address = 4;
  o.tally.unchecked = {"OTHERNET.Z98"};
  // Ends in LF as the reader's lines must, because Warnings puts only a prefix in front.
  o.list_warnings = {"NODELIST.198:12: a line of too few fields\n"};
  // Both lines must hold this same piece, so it is written once and checked in each.
  const std::string tally =
      "48 Down left out, 12 left out past 1600; warnings: 1 unreadable, 2 listed twice, 3 cut, "
      "4 telnet addresses not taken; CRC not checked: OTHERNET.Z98";
  EXPECT_EQ(SummaryLine(o), "Built 1600 sites from NODELIST.198, OTHERNET.Z98; " + tally +
                                "; against the previous 3300 sites: 3 added, 1703 removed, 2 changed");
  EXPECT_EQ(CheckLine(o), "NODELIST.198, OTHERNET.Z98: 1660 entries read, " + tally +
                              "; a build would give 1600 sites; against the 3300 sites in place: 3 added, "
                              "1703 removed, 2 changed");
  // The order is part of the check: the reader's warnings first, then the entries left out, then
  // the fall. That one is due because 1700 is more than half of 3300.
  EXPECT_EQ(Warnings(o), (std::vector<std::string>{
                             "vlcreate: warning: NODELIST.198:12: a line of too few fields\n",
                             "vlcreate: warning: 12 entries of the lists past the 1600th are left out; --only "
                             "takes part of the lists\n",
                             "vlcreate: warning: the site count falls by more than half, from 3300 to 1600\n"}));
  // A selection that left entries out says so; every list checked says none.
  o.tally.not_selected = 900;
  // An empty list of unchecked names must read "none" in the line below.
  o.tally.unchecked.clear();
  o.dropped = 0;
  o.list_warnings.clear();
  // Equal to the new count, so there is no fall to warn of. The change counts keep their earlier
  // values, which the line prints as they are.
  o.previous_sites = 1600;
  EXPECT_EQ(SummaryLine(o),
            "Built 1600 sites from NODELIST.198, OTHERNET.Z98; 48 Down left out, 900 outside --only, 0 left out "
            "past 1600; warnings: 1 unreadable, 2 listed twice, 3 cut, 4 telnet addresses not taken; CRC not "
            "checked: none; against the previous 1600 sites: 3 added, 1703 removed, 2 changed");
  // The tally still counts unreadable, repeated and cut entries. Warnings does not look at it, so
  // with the reader's own lines cleared nothing is left to say.
  EXPECT_TRUE(Warnings(o).empty());
}

TEST(BuildSummaryTest, Warnings) {
  BuildOutcome o;
  o.report_read = o.compared = true;
  o.sites = 1600;
  // The smallest previous count that warns with 1600 sites left: the fall of 1601 doubled is 3202,
  // just more than 3201.
  o.previous_sites = 3201;
  o.dropped = 7;
  o.last_site_unended = true;
  // All three of the report's warnings at once, in their fixed order, with the fall last.
  EXPECT_EQ(Warnings(o), (std::vector<std::string>{
                             "vlcreate: warning: 7 sites of LOCATE.RPT past the 1600th are dropped\n",
                             "vlcreate: warning: LOCATE.RPT ends in the middle of its last site line; the report "
                             "may be cut off\n",
                             "vlcreate: warning: the site count falls by more than half, from 3201 to 1600\n"}));
  o.previous_sites = 3200;  // exactly half is not more than half
  o.dropped = 0;
  o.last_site_unended = false;
  EXPECT_TRUE(Warnings(o).empty());
  o.report_read = false;  // a run that never read the report warns of nothing
  // Set again so that there would be something to warn of, and only the cleared report_read holds
  // it back.
  o.dropped = 7;
  EXPECT_TRUE(Warnings(o).empty());
}

}  // namespace
}  // namespace builder
