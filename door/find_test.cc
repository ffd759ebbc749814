// Find text anywhere: the texts a caller types against the sample report's database, the
// prompt, the browser over what was found, and the files it reads.
#include "door/find.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "door/browser.h"
#include "door/selection.h"
#include "testing/recording_text_console.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using doorkit::Output;
using test_support::ScratchDir;
using test_support::ScriptedVisit;

/// The database the builder makes of examples/LOCATE.RPT, and what a plain reading of
/// its files says: the records as bytes and BBSNAME.RDX's record numbers.
struct ExampleDatabase {
  ExampleDatabase() {
    dir.WriteFile("LOCATE.RPT", test_support::ReadFileAt(std::string(EXAMPLES_DIR) + "/LOCATE.RPT"));
    test_support::RecordingTextConsole console;
    builder::LogScreen screen(&console);
    builder::PosixFileSystem fs;
    built = builder::RunBuild(dir.path(), &screen, &fs) == 0;
    const std::string data = dir.ReadFile("VESKLIST.DAT");
    for (std::size_t at = 0; at + 132 <= data.size(); at += 132) records.push_back(data.substr(at, 132));
    const std::string index = dir.ReadFile("BBSNAME.RDX");
    for (std::size_t at = 0; at + 4 <= index.size(); at += 4) bbs_order.push_back(std::stol(index.substr(at, 4)));
  }

  /// The record numbers, in BBS Name order, of the sites one of whose eight shown fields
  /// holds `text` in any case: each field cut at its last non-blank, searched on its own.
  std::vector<long> PlainFind(const std::string& text) const {
    static constexpr std::size_t kFields[][2] = {{0, 5},   {5, 15},  {20, 8},  {28, 12},
                                                 {40, 5},  {45, 30}, {75, 14}, {89, 28}};
    auto upper = [](std::string s) {
      for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      return s;
    };
    std::vector<long> found;
    for (long number : bbs_order) {
      const std::string& record = records[static_cast<std::size_t>(number - 1)];
      for (const auto& [offset, width] : kFields) {
        std::string field = record.substr(offset, width);
        field.erase(field.find_last_not_of(' ') + 1);
        if (upper(field).find(upper(text)) != std::string::npos) {
          found.push_back(number);
          break;
        }
      }
    }
    return found;
  }

  ScratchDir dir;
  bool built = false;
  std::vector<std::string> records;
  std::vector<long> bbs_order;
};

class FindTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { example_ = new ExampleDatabase(); }
  static void TearDownTestSuite() {
    delete example_;
    example_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(example_->built);
    ASSERT_EQ(example_->records.size(), 169u);
    ASSERT_EQ(example_->bbs_order.size(), 169u);
  }

  /// A visit on the example database at the find prompt.
  static std::unique_ptr<ScriptedVisit> VisitOnExample() {
    auto sv = std::make_unique<ScriptedVisit>();
    sv->visit.db_dir = example_->dir.path();
    sv->visit.find_enabled = true;
    sv->OpenConsole();
    // As start-up leaves it: N taken, the build's lock released.
    OpenSiteRecordFile(sv->visit);
    sv->visit.build.Release();
    return sv;
  }

  static bool ShownAsData(const ScriptedVisit& sv, const std::string& text) {
    for (const Output& o : sv.Outputs()) {
      if (o.text == text && (o.marks & doorkit::kData) != 0) return true;
    }
    return false;
  }

  static std::vector<long> Selected(const ScriptedVisit& sv) {
    const SelectionList& s = sv.visit.selection;
    return std::vector<long>(s.entries.begin() + 1, s.entries.begin() + 1 + s.count);
  }

  static ExampleDatabase* example_;
};
ExampleDatabase* FindTest::example_ = nullptr;

TEST_F(FindTest, TextsAgainstTheSampleDatabase) {
  const std::string crystal_30 = "Crystal Depot BBS" + std::string(13, ' ');
  struct Case {
    const char* what;
    std::string typed;     // the keys, before Enter
    std::string searched;  // the text they make
    std::size_t count;     // counted by hand in examples/LOCATE.RPT
  } cases[] = {
      {"a sysop's last name", "Kettleby", "Kettleby", 7},
      {"inside a word", "ettleb", "ettleb", 7},
      {"upper case", "KETTLEBY", "KETTLEBY", 7},
      {"mixed case", "kEtTlEbY", "kEtTlEbY", 7},
      {"a city stored in two cases", "millbrook", "millbrook", 6},
      {"a city at some sites, a sysop's name at others", "dun", "dun", 9},
      {"state, hub, node and city", "ca", "ca", 24},
      {"a placeholder", "?", "?", 33},
      {"a BBS name whole", "crystal depot bbs", "crystal depot bbs", 5},
      {"phone number run on into the sysop's name", "0142Jory", "0142Jory", 0},
      {"site number run on into the BBS name", "129Crystal", "129Crystal", 0},
      {"a state's blanks run on into the city", "AZ   Copperwell", "AZ   Copperwell", 0},
      {"a leading blank inside the site number", " 129", " 129", 1},
      {"a blank inside a field", " BBS", " BBS", 166},
      {"one blank", " ", " ", 169},
      {"trailing blanks never match", "BBS ", "BBS ", 0},
      {"30 characters, the last 13 blanks past the field's text", crystal_30, crystal_30, 0},
      {"a 31st character is taken back", crystal_30 + "X", crystal_30, 0},
      {"no match", "zzz", "zzz", 0},
      {"control bytes are not taken into the text", "Kett\x01le\x1b" "by\x07", "Kettleby", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScriptedVisit> sv = VisitOnExample();
    // The typing, Enter; the browser's M or the no-match notice's key.
    sv->con.AddKeys(1, c.typed + "\r");
    sv->con.AddKeys(2, "m");
    const Screen next = FindPrompt(sv->visit);

    const std::vector<long> expected = example_->PlainFind(c.searched);
    EXPECT_EQ(expected.size(), c.count);
    EXPECT_EQ(Selected(*sv), expected);
    EXPECT_EQ(sv->visit.searches, 1);
    // Shown as the caller typed it, as data: in the browser's heading, or in the notice.
    EXPECT_TRUE(ShownAsData(*sv, c.searched));
    EXPECT_EQ(next, c.count == 0 ? Screen::kFindPrompt : Screen::kMainMenu);
  }
}

TEST_F(FindTest, ThePromptScreen) {
  std::unique_ptr<ScriptedVisit> sv = VisitOnExample();
  sv->con.AddKeys(1, "\r");
  EXPECT_EQ(FindPrompt(sv->visit), Screen::kMainMenu);
  auto centred = [](std::string_view text) { return std::string((80 - text.size()) / 2, ' ') + std::string(text); };
  EXPECT_EQ(sv->con.Screen(),
            "\n" + centred("( The Vesk List - Find Text Anywhere )") + "\n\n" + std::string(25, ' ') +
                "Total Records in database: 169\n\n" + centred("Any part of any field will do!") + "\n\n" +
                std::string(18, ' ') + "See The Vesk List Door Help for more details!\n\n" +
                centred("Type in the text to find, leave blank to exit, and Press (ENTER)") + "\n\n" +
                centred("Example: dragon finds Red Dragon BBS and Dragon's Lair alike") + "\n\n" +
                std::string(24, ' ') + "(" + std::string(30, '-') + ")\n" + std::string(25, ' '));
  // Enter alone: back to the main menu, nothing searched.
  EXPECT_FALSE(sv->Shows("Working!"));
  EXPECT_EQ(sv->visit.searches, 0);
}

TEST_F(FindTest, TheBrowserOverTheSitesFound) {
  std::unique_ptr<ScriptedVisit> sv = VisitOnExample();
  sv->con.AddKeys(1, "kettleby\r");
  sv->con.AddKeys(2, "nPa");
  EXPECT_EQ(FindPrompt(sv->visit), Screen::kFindPrompt);  // (A)nother: a new text

  // The heading: the count, the order, and the text as typed, as data.
  const long heading = sv->IndexOfOutput("=============================");
  ASSERT_GE(heading, 0);
  const std::vector<std::string> described = sv->Described(static_cast<std::size_t>(heading));
  const std::vector<std::string> expected = {
      "line c7 |=============================|",
      "text c2 |    Records Selected:|",
      "line c6 | 7|",
      "text c2 |    Sorted by: |",
      "line c5 |BBS Name|",
      "text c2 |    Searched for: |",
      "line c5 +data |kettleby|",
      "para/2 c7 |=============================|",
  };
  ASSERT_GE(described.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + expected.size()), expected);
  // The prompt says where (A)nother goes.
  EXPECT_TRUE(sv->Shows("(N)ext, (P)revious, (R)estart, (A)nother Text, (M)ain Menu"));
  EXPECT_EQ(sv->CountShown("State  City"), 3);

  // The sites in BBS Name order: the first, the second, the first again.
  const std::vector<long> found = example_->PlainFind("kettleby");
  std::vector<std::string> bbs_shown;
  for (const Output& o : sv->Outputs()) {
    if (o.colour == 7 && (o.marks & doorkit::kData) && o.text.size() == 34) bbs_shown.push_back(o.text.substr(0, 30));
  }
  auto bbs_of = [](long number) { return example_->records[static_cast<std::size_t>(number - 1)].substr(45, 30); };
  EXPECT_EQ(bbs_shown, (std::vector<std::string>{bbs_of(found[0]), bbs_of(found[1]), bbs_of(found[0])}));
}

TEST_F(FindTest, NoMatchIsANoticeAndThePromptAgain) {
  std::unique_ptr<ScriptedVisit> sv = VisitOnExample();
  sv->con.AddKeys(1, "Zq\x1b[2J\r");  // the ESC is no text: "Zq[2J" is searched
  sv->con.AddKeys(2, "x");
  EXPECT_EQ(FindPrompt(sv->visit), Screen::kFindPrompt);
  // The margin, 27 - 5/2 with the half going down, as for every search.
  const long notice = sv->IndexOfOutput(std::string(24, ' ') + "There are no matches for ");
  ASSERT_GE(notice, 0);
  EXPECT_EQ(sv->Described(static_cast<std::size_t>(notice)),
            (std::vector<std::string>{"text c1 |" + std::string(24, ' ') + "There are no matches for |",
                                      "para/2 c7 +alert +data |Zq[2J|"}));
  EXPECT_EQ(sv->CountEvents(ScriptedVisit::Event::Kind::kPauseForKey), 1);
}

// A small database for what the sample report does not hold.
class FindSmallTest : public testing::Test {
 protected:
  void SetUp() override {
    sv.OpenConsole();
    sv.visit.find_enabled = true;
    db.Write({
        {"TX", "Dallas", "HUB1", "N-1", "    1", "The Thirty Character Board BBS", "(214) 555-0101", "Ann Arbor",
         "Zebulon"},
        {"WA", "Seattle", "HUB2", "N-2", "    2", "Rainy Day Board", "(206) 555-0102", "Bob Stone", "Stone"},
    });
  }
  std::vector<long> Find(std::string_view text) {
    FindText(sv.visit, text);
    const SelectionList& s = sv.visit.selection;
    return std::vector<long>(s.entries.begin() + 1, s.entries.begin() + 1 + s.count);
  }
  ScriptedVisit sv;
  test_support::TestDatabase db{sv.dir.path()};
};

TEST_F(FindSmallTest, WhatIsFoundAndWhatIsNot) {
  // A text as long as the prompt takes and the field holds.
  EXPECT_EQ(Find("the thirty character board bbs"), std::vector<long>{1});
  // BBS Name order: Rainy Day Board before The Thirty...
  EXPECT_EQ(Find("board"), (std::vector<long>{2, 1}));
  // The last name is kept for sorting and never shown: a find does not look in it.
  EXPECT_EQ(Find("zebulon"), std::vector<long>{});
  // After a find the builder is held back no longer, and the record file is closed.
  EXPECT_FALSE(sv.visit.build.locked());
  EXPECT_FALSE(sv.visit.site_file.is_open());
  EXPECT_EQ(sv.visit.searches, 3);
}

TEST_F(FindSmallTest, TheTelnetAddressIsSearchedWhenTheDatabaseHasAddresses) {
  struct Case {
    const char* what;
    std::vector<std::string> addresses;  // written for the records in place; none: no file
    std::string text;
    std::vector<long> found;
  } cases[] = {
      {"a host's part", {"", "rainy.example.net:2323"}, "Example.NET", {2}},
      {"the port as shown after the host", {"", "rainy.example.net:2323"}, "net:2323", {2}},
      {"the default port is shown too", {"dallas.example.org:23", "rainy.example.net:2323"}, ":23", {2, 1}},
      {"an IPv6 host in its brackets", {"[2001:db8::1]:23"}, "[2001:DB8::", {1}},
      {"a site without one never matches \"none\"", {"", "rainy.example.net:2323"}, "none", {}},
      {"no file", {}, "example", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.Remove("VESKLIST.TEL");
    if (!c.addresses.empty()) db.WriteAddresses(c.addresses);
    EXPECT_EQ(Find(c.text), c.found);
  }
  // Addresses of other records are none: the site is not found by them.
  db.WriteFile("VESKLIST.TEL", test_support::TestDatabase::AddressFileFor(
                                   test_support::ToRecord({"OR", "Salem"}).bytes(), {"salem.example.org:23"}));
  EXPECT_EQ(Find("salem"), std::vector<long>{});
}

TEST_F(FindSmallTest, AThirtyCharacterTextTypedAtThePrompt) {
  sv.con.AddKeys(1, "The Thirty Character Board BBS!!\r");
  sv.con.AddKeys(2, "m");
  EXPECT_EQ(FindPrompt(sv.visit), Screen::kMainMenu);
  EXPECT_EQ(sv.visit.selection.count, 1);
  // The two characters beyond 30 were each taken back with the bell.
  EXPECT_EQ(sv.CountOutputs("\b \b"), 2);
}

TEST_F(FindSmallTest, AFindTakesTheDatabaseAfresh) {
  EXPECT_EQ(Find("a"), (std::vector<long>{2, 1}));
  db.Write({{"OR", "Salem", "", "", "    9", "Another Board"}});  // rebuilt meanwhile
  EXPECT_EQ(Find("a"), std::vector<long>{1});
  EXPECT_EQ(sv.visit.record_count, 1);
}

TEST_F(FindSmallTest, DamagedFilesGiveAReport) {
  struct Case {
    const char* what;
    std::function<void(test_support::TestDatabase&)> damage;
    std::string report;
  } cases[] = {
      {"truncated BBSNAME.RDX", [](auto& d) { d.Truncate("BBSNAME.RDX", 5); }, "Error # 63 in line 400."},
      {"BBSNAME.RDX naming record 7", [](auto& d) { d.SetIndexEntry("BBSNAME.RDX", 2, "7   "); },
       "Error # 63 in line 400."},
      {"missing BBSNAME.RDX", [](auto& d) { d.Remove("BBSNAME.RDX"); }, "Error # 53 in line 400."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedVisit visit;
    visit.OpenConsole();
    test_support::TestDatabase damaged(visit.dir.path());
    damaged.Write({{"TX", "Dallas"}, {"WA", "Seattle"}});
    c.damage(damaged);
    std::optional<doorkit::DoorEnd> end = visit.RunScreen([](Visit& v) { FindText(v, "a"); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
    EXPECT_TRUE(visit.Shows(c.report)) << visit.con.PlainText();
  }
}

}  // namespace
}  // namespace door
