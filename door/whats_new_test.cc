// What's new: the change list beside the database, its sites in the browser (new,
// changed with their old values, removed as they were), and the notices without one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/visit.h"
#include "doorkit/kit_options.h"
#include "doorkit/visit_log.h"
#include "sitedb/change_list.h"
#include "testing/log_lines.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using test_support::TestDatabase;
using test_support::TestSite;

std::string Pad(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.resize(width, ' ');
  return padded;
}

// The database after an update, and the sites the update changed:
//   1 Dallas   changed: its phone number and BBS name were others
//   2 Seattle  as it was
//   3 Ashland  new
//   4 Denver   new
//   and El Paso, removed.
const std::vector<TestSite> kAfter = {
    {"TX", "Dallas", "HUB100", "NODE-7", "  500", "The Big D BBS", "(214) 555-0199", "Ann Arbor", "Arbor"},
    {"WA", "Seattle", "HUB206", "SEA-1", " 5001", "Rainy Day Board", "(206) 555-0102", "Bob Stone", "Stone"},
    {"OR", "Ashland", "HUB400", "ASH-1", "  777", "Shakespeare", "(541) 555-0108", "Hal Wynn", "Wynn"},
    {"co", "Denver", "HUB300", "DEN-2", "  888", "Mile High", "(303) 555-0104", "Di Moss", "Moss"},
};
const TestSite kDallasBefore = {"TX", "Dallas", "HUB100", "NODE-7", "  500", "The Old D BBS", "(214) 555-0101",
                                "Ann Arbor", "Arbor"};
const TestSite kElPaso = {"TX", "El Paso", "ZHUB", "ELP-9", "  999", "Border Town", "(915) 555-0105", "Ed Lane",
                          "Lane"};

/// A visit with What's new on, over the database of kAfter.
struct UpdatedDirectory {
  UpdatedDirectory() {
    sv.visit.whats_new_enabled = true;
    sv.OpenConsole();
    db.Write(kAfter);
  }

  /// The change list of kAfter, as the builder writes it.
  sitedb::ChangeList UpdateList() const {
    sitedb::ChangeList list;
    list.built = {2026, 12, 20, 14, 5, 9};
    list.earlier_database = true;
    list.previous_site_count = 3;
    list.site_count = 4;
    list.site_digest = sitedb::SiteDigestOf(db.ReadFile("VESKLIST.DAT"));
    list.added = {3, 4};
    list.changed = {{1, test_support::ToRecord(kDallasBefore)}};
    list.removed = {test_support::ToRecord(kElPaso)};
    return list;
  }
  void WriteList(const sitedb::ChangeList& list) const {
    db.WriteFile(sitedb::kChangeListName, sitedb::EncodeChangeList(list));
  }
  Screen RunWith(std::string_view keys) {
    sv.con.AddKeys(1, keys);
    return WhatsNew(sv.visit);
  }

  ScriptedVisit sv;
  TestDatabase db{sv.dir.path()};
};

class WhatsNewTest : public testing::Test, public UpdatedDirectory {};

TEST_F(WhatsNewTest, TheFirstScreenSaysWhenAndHowMany) {
  WriteList(UpdateList());
  EXPECT_EQ(RunWith("m"), Screen::kMainMenu);
  EXPECT_EQ(sv.con.Screen(),
            "\n"
            "=============================\n"
            "    Records Selected: 4\n"
            "    Updated: 2026-12-20 14:05\n"
            "    New: 2   Changed: 1   Removed: 1\n"
            "=============================\n"
            "\n"
            "[ New site, 1 of 2 ]\n"
            "State  City             Hub ID    Node ID       Site #\n"
            "OR     Ashland          HUB400    ASH-1           777\n"
            "BBS Name                          Sysop Name\n"
            "Shakespeare                       Hal Wynn                    \n"
            "Phone Number                      Selection #\n"
            "(541) 555-0108                    1 of 4\n"
            "\n"
            "45 min. (N)ext, (P)revious, (R)estart, (M)ain Menu ");
  EXPECT_FALSE(sv.visit.site_file.is_open());  // M closes it, as in every browse
}

TEST_F(WhatsNewTest, NewThenChangedWithTheOldValuesThenRemoved) {
  WriteList(UpdateList());
  // Three steps to the removed site; A offers nothing here and is ignored; N wraps.
  EXPECT_EQ(RunWith("nnnaNm"), Screen::kMainMenu);
  const std::string plain = sv.con.PlainText();
  const std::string changed =
      "[ Changed site, 1 of 1 ]\n"
      "State  City             Hub ID    Node ID       Site #\n"
      "TX     Dallas           HUB100    NODE-7          500\n"
      "BBS Name                          Sysop Name\n"
      "The Big D BBS                     Ann Arbor                   \n"
      "Phone Number                      Selection #\n"
      "(214) 555-0199                    3 of 4\n"
      "Before the update:\n"
      "  BBS Name       The Old D BBS                 \n"
      "  Phone Number   (214) 555-0101\n"
      "\n";
  const std::string removed =
      "[ Removed site, 1 of 1, as it was ]\n"
      "State  City             Hub ID    Node ID       Site #\n"
      "TX     El Paso          ZHUB      ELP-9           999\n"
      "BBS Name                          Sysop Name\n"
      "Border Town                       Ed Lane                     \n"
      "Phone Number                      Selection #\n"
      "(915) 555-0105                    4 of 4\n"
      "\n";
  const std::size_t second_new = plain.find(
      "[ New site, 2 of 2 ]\nState  City             Hub ID    Node ID       Site #\nco     Denver ");
  const std::size_t at_changed = plain.find(changed);
  const std::size_t at_removed = plain.find(removed);
  ASSERT_NE(second_new, std::string::npos) << plain;
  ASSERT_NE(at_changed, std::string::npos) << plain;
  ASSERT_NE(at_removed, std::string::npos) << plain;
  EXPECT_LT(second_new, at_changed);
  EXPECT_LT(at_changed, at_removed);
  // Past the last: the first new site again, after the wrap message.
  EXPECT_NE(plain.find(">>> end of search data <<<\n\n[ New site, 1 of 2 ]", at_removed), std::string::npos);
  EXPECT_EQ(sv.CountShown("[ New site, 1 of 2 ]"), 2);

  // The old values are outside data, shown as such; so are the removed site's fields.
  bool old_as_data = false, removed_as_data = false;
  for (const doorkit::Output& o : sv.Outputs()) {
    old_as_data |= o.text == "(214) 555-0101" && (o.marks & doorkit::kData);
    removed_as_data |= o.text == Pad("Border Town", 30) + "    " && (o.marks & doorkit::kData);
  }
  EXPECT_TRUE(old_as_data);
  EXPECT_TRUE(removed_as_data);
}

TEST_F(WhatsNewTest, TelnetLinesOfTheSitesInTheNewDatabase) {
  WriteList(UpdateList());
  db.WriteAddresses({"", "", "shake.example.org:2323"});
  EXPECT_EQ(RunWith("nnnm"), Screen::kMainMenu);
  // Ashland and Denver new, Dallas changed: each with its line under the phone's; El
  // Paso, removed, has no address in the new database and no line.
  const std::string plain = sv.con.PlainText();
  for (const std::string& block : {
           std::string("(541) 555-0108                    1 of 4\nTelnet: shake.example.org:2323\n\n"),
           std::string("(303) 555-0104                    2 of 4\nTelnet: none\n\n"),
           std::string("(214) 555-0199                    3 of 4\nTelnet: none\nBefore the update:\n"),
           std::string("(915) 555-0105                    4 of 4\n\n"),
       }) {
    EXPECT_NE(plain.find(block), std::string::npos) << block << plain;
  }
  EXPECT_EQ(sv.CountShown("Telnet: "), 3);
}

TEST_F(WhatsNewTest, ASiteThatMovedHostShowsTheAddressItHad) {
  // Of a database built from nodelists: Dallas changed and found an address; Seattle's
  // record stayed, but it moved from one long host name to another.
  const std::string old_host = "an-old-host-name-long-enough-to-wrap.sub1.sub2.sub3.example-bbs-network.org";
  const std::string new_host = "a-new-host.example.org";
  sitedb::ChangeList list = UpdateList();
  list.changed[0].address_changed = true;
  list.changed.push_back(
      {2, test_support::ToRecord(kAfter[1]), true, sitedb::TelnetAddress::Make(old_host, 2323)});
  WriteList(list);
  db.WriteAddresses({"dallas.example:23", new_host + ":23"});
  EXPECT_EQ(RunWith("nnnm"), Screen::kMainMenu);
  const std::string plain = sv.con.PlainText();
  const std::string old_text = old_host + ":2323";
  ASSERT_GT(old_text.size(), 79u - 17u);
  for (const std::string& block : {
           std::string("    New: 2   Changed: 2   Removed: 1\n"),
           std::string("(214) 555-0199                    3 of 5\n"
                       "Telnet: dallas.example:23\n"
                       "Before the update:\n"
                       "  BBS Name       The Old D BBS                 \n"
                       "  Phone Number   (214) 555-0101\n"
                       "  Telnet         none\n"
                       "\n"),
           // The address it had is the last of what was, under the one it has now, in
           // pieces that keep to the screen's 79 columns.
           std::string("[ Changed site, 2 of 2 ]\n"
                       "State  City             Hub ID    Node ID       Site #\n"
                       "WA     Seattle          HUB206    SEA-1          5001\n"
                       "BBS Name                          Sysop Name\n"
                       "Rainy Day Board                   Bob Stone                   \n"
                       "Phone Number                      Selection #\n"
                       "(206) 555-0102                    4 of 5\n"
                       "Telnet: a-new-host.example.org:23\n"
                       "Before the update:\n"
                       "  Telnet         " + old_text.substr(0, 62) + "\n" +
                       std::string(17, ' ') + old_text.substr(62) + "\n"
                       "\n"),
       }) {
    EXPECT_NE(plain.find(block), std::string::npos) << block << plain;
  }
  // The address is outside data, shown as such; "none" is the door's own word.
  bool old_as_data = false, none_as_data = true;
  for (const doorkit::Output& o : sv.Outputs()) {
    old_as_data |= o.text == old_text.substr(0, 62) && (o.marks & doorkit::kData);
    if (o.text == "none") none_as_data = (o.marks & doorkit::kData) != 0;
  }
  EXPECT_TRUE(old_as_data);
  EXPECT_FALSE(none_as_data);
}

TEST_F(WhatsNewTest, TheFirstBuildInADirectory) {
  sitedb::ChangeList list;
  list.built = {2026, 1, 2, 3, 4, 5};
  list.site_count = 4;
  list.site_digest = sitedb::SiteDigestOf(db.ReadFile("VESKLIST.DAT"));
  list.added = {1, 2, 3, 4};
  WriteList(list);
  EXPECT_EQ(RunWith("m"), Screen::kMainMenu);
  EXPECT_TRUE(sv.Shows("    Records Selected: 4\n"
                       "    Updated: 2026-01-02 03:04\n"
                       "    New: 4   Changed: 0   Removed: 0\n"
                       "    The first directory built here: every site is new\n"))
      << sv.con.PlainText();
  EXPECT_TRUE(sv.Shows("[ New site, 1 of 4 ]\nState  City             Hub ID    Node ID       Site #\nTX     Dallas"));
}

// Without a list of these records, or with one that lists no change: a notice on the
// screen's own heading, a key, and the main menu.
TEST(WhatsNewNoticeTest, NoticesWhenThereIsNothingToShow) {
  const std::string no_list = "There is no list of what changed in the last update";
  struct Case {
    const char* what;
    std::function<void(UpdatedDirectory&)> arrange;
    std::string first, second;
    bool logged;  // the sysop log says what was wrong with the file
  } cases[] = {
      {"no change list: a database of an earlier builder", [](UpdatedDirectory&) {}, no_list,
       "It comes with the next update of the directory", false},
      {"nothing changed",
       [](UpdatedDirectory& t) {
         sitedb::ChangeList list = t.UpdateList();
         list.added.clear();
         list.changed.clear();
         list.removed.clear();
         list.previous_site_count = 4;
         t.WriteList(list);
       },
       "Nothing was added, changed or removed in the last update", "The directory was last updated 2026-12-20 14:05",
       false},
      {"a damaged list", [](UpdatedDirectory& t) { t.db.WriteFile(sitedb::kChangeListName, "VESKLIST.CHG 1\r\n12"); },
       no_list, "It comes with the next update of the directory", true},
      {"a list of other records",
       [](UpdatedDirectory& t) {
         sitedb::ChangeList list = t.UpdateList();
         list.site_digest ^= 1;
         t.WriteList(list);
       },
       no_list, "It comes with the next update of the directory", true},
      {"a list of fewer records",
       [](UpdatedDirectory& t) {
         t.WriteList(t.UpdateList());
         t.db.Truncate("VESKLIST.DAT", 3 * 132);
       },
       no_list, "It comes with the next update of the directory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdatedDirectory t;
    std::string err;
    ASSERT_TRUE(doorkit::SysopLog::Open(t.sv.dir.PathOf("door.log"), &t.sv.visit.log, &err)) << err;
    c.arrange(t);
    EXPECT_EQ(t.RunWith("x"), Screen::kMainMenu);
    auto centred = [](const std::string& text) { return std::string((80 - text.size()) / 2, ' ') + text; };
    EXPECT_EQ(t.sv.con.Screen(), "\n" + centred("( The Vesk List - What's New )") + "\n\n" + std::string(25, ' ') +
                                     "Total Records in database: " +
                                     std::to_string(t.sv.visit.record_count) + "\n\n" + centred(c.first) +
                                     "\n\n" + centred(c.second) + "\n\n");
    EXPECT_EQ(t.sv.CountEvents(ScriptedVisit::Event::Kind::kPauseForKey), 1);
    EXPECT_FALSE(t.sv.visit.site_file.is_open());
    const std::string log = t.sv.dir.ReadFile("door.log");
    EXPECT_EQ(log.find("event=bad-change-list error=\"" + t.sv.dir.PathOf("VESKLIST.CHG") + ": ") !=
                  std::string::npos,
              c.logged)
        << log;
  }
}

}  // namespace
}  // namespace door
