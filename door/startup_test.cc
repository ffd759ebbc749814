// Tests of start-up: identity, title, the database check and its notice.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/visit.h"
#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using Kind = ScriptedVisit::Event::Kind;

using test_support::kTitleOperations;
using test_support::kTitleScreen;

// Builds the full operation list of a visit that ends at the notice: the empty paragraph Startup
// writes first, the shared title operations, the three lines of DatabaseMissing, then the farewell
// of ReturnToBbs. Order matters, because the test compares the whole list.
std::vector<std::string> NoticeVisit() {
  std::vector<std::string> expected = {"para/2 c0 ||"};
  expected.insert(expected.end(), kTitleOperations.begin(), kTitleOperations.end());
  // The board name carries an escape sequence, and the description spells its first byte out as
  // \x1b. The golden screen below shows the same name without it.
  for (const char* line : {
           "line c1 +centre |Notify your Sysop!|",
           "line c1 +centre |The Vesk List Door database does not exist|",
           "para/2 c1 +centre +alert |VLCREATE.EXE with LOCATE.RPT must be run to create the database|",
           "text c0 |Returning to |",
           "text c7 |Test Board\\x1b[;0;m|",
       }) {
    expected.push_back(line);
  }
  return expected;
}

TEST(StartupTest, MissingDatabaseGivesTheNoticeAndReturnsToTheBbs) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; each works on the directory of the
    // fresh visit it is handed, before the door runs.
    void (*prepare)(const ScriptedVisit&);
  } cases[] = {
      {"no LOCATE.ALF", [](const ScriptedVisit&) {}},
      {"no LOCATE.ALF, VESKLIST.DAT there", [](const ScriptedVisit& sv) { sv.dir.WriteFile("VESKLIST.DAT", ""); }},
      {"LOCATE.ALF there, no VESKLIST.DAT", [](const ScriptedVisit& sv) { sv.dir.WriteFile("LOCATE.ALF", ""); }},
      {"LOCATE.ALF unreadable (a directory)",
       [](const ScriptedVisit& sv) {
         // The name exists but cannot be read as a table, so the lookup fails. VESKLIST.DAT is
         // written as well, leaving LOCATE.ALF as the one cause.
         std::filesystem::create_directory(sv.dir.PathOf("LOCATE.ALF"));
         sv.dir.WriteFile("VESKLIST.DAT", "");
       }},
      {"VESKLIST.DAT unreadable (a link to itself)",
       [](const ScriptedVisit& sv) {
         sv.dir.WriteFile("LOCATE.ALF", "");
         // A link to itself fails to open whatever rights the user running the test has. The
         // failure must not map to kPermissionDenied, which DatabaseIsThere takes for a busy file
         // and lets pass.
         ASSERT_EQ(symlink("VESKLIST.DAT", sv.dir.PathOf("VESKLIST.DAT").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    c.prepare(sv);
    sv.con.AddKey(20, "x");  // for the pause after the notice
    doorkit::DoorEnd end = sv.Run();
    EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
    EXPECT_EQ(end.status, doorkit::kExitOrderly);
    EXPECT_EQ(sv.Described(), NoticeVisit());
    EXPECT_EQ(sv.CountEvents(Kind::kPauseForKey), 1);
    // The title's second, start-up's three seconds, the return's three.
    EXPECT_EQ(sv.Waits(), (std::vector<double>{1, 3, 3}));
    // DatabaseMissing does not return, so Startup never reaches OpenSiteRecordFile.
    EXPECT_FALSE(sv.visit.site_file.is_open());
  }
}

// Checks the layout the caller sees, without colours. The longest line has 63 characters: of 80
// columns 17 are left over, and half of that, taken down, puts 8 blanks in front.
TEST(StartupTest, NoticeGoldenScreen) {
  ScriptedVisit sv;
  sv.con.AddKey(20, "x");
  sv.Run();
  EXPECT_EQ(sv.con.Screen(),
            "\n\n"
            + std::string(kTitleScreen) +
            "                               Notify your Sysop!\n"
            "                   The Vesk List Door database does not exist\n"
            "        VLCREATE.EXE with LOCATE.RPT must be run to create the database\n"
            "\n"
            "Returning to Test Board");
  // The key the caller pressed to go on came after the notice's bell.
  ASSERT_EQ(sv.Bells().size(), 1u);
  EXPECT_LT(sv.Bells()[0], 20);
}

TEST(StartupTest, DatabaseTherePassesToTheMainMenuWithTheRecordCount) {
  struct Case {
    const char* name;
    std::string letter_table;
    int records;
  } cases[] = {
      {"empty LOCATE.ALF, empty VESKLIST.DAT", "", 0},
      {"a real letter table", "A1\r\nT3\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    sv.dir.WriteFile("LOCATE.ALF", c.letter_table);
    // Default records will do, since start-up needs their number and not their contents.
    sv.WriteSiteFile(std::vector<sitedb::SiteRecord>(c.records));
    // The keys arrive from second 10, when the menu is already up: K asks to leave and Y confirms.
    sv.con.AddKeys(10, "KY");
    doorkit::DoorEnd end = sv.Run();
    EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
    EXPECT_EQ(sv.visit.record_count, c.records);
    EXPECT_EQ(sv.CountOutputs("Notify your Sysop!"), 0);
    // The menu comes after the title's pause and the three-second pause.
    const ScriptedVisit::Event* menu = sv.FindEvent("Press Choice  (A to K) ");
    ASSERT_NE(menu, nullptr);
    // One second in the title plus three in Startup; the check and the opening of the files add no
    // time.
    EXPECT_DOUBLE_EQ(menu->time, 4);
  }
}

// Runs the whole door instead of opening the console by hand, so the identity found here is the
// one Startup set.
TEST(StartupTest, IdentityIsGivenBeforeTheConsoleOpens) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  sv.con.AddKeys(10, "KY");
  sv.Run();
  const doorkit::Identity& identity = sv.con.identity();
  EXPECT_EQ(identity.title, "The Vesk List Door");
  EXPECT_EQ(identity.version, "10.1");
  // Everything went to the caller: nothing was written before the console was open.
  EXPECT_TRUE(sv.con.local_lines().empty());
  // Startup's own empty paragraph comes first, so no output precedes it.
  EXPECT_EQ(sv.Described().front(), "para/2 c0 ||");
}

}  // namespace
}  // namespace door
