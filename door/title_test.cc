// Tests of the title and version screen and the option screen heading.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/routines.h"
#include "door/visit.h"
#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;

TEST(TitleTest, TitleVersionPauseCreditsAndKitLine) {
  ScriptedVisit sv;
  // The routine is called without Startup, so the test has to open the console itself.
  sv.OpenConsole();
  ShowTitleAndVersion(sv.visit);
  // No clear screen: the title stands below whatever is there.
  EXPECT_EQ(sv.Described(), test_support::kTitleOperations);
  // The one-second pause comes between the version line and the credits.
  EXPECT_EQ(sv.Waits(), (std::vector<double>{1.0}));
  const test_support::ScriptedVisit::Event* credits = sv.FindEvent("A directory of every site on the network");
  // Stops the test here if the line is missing, since the next check reads through the pointer.
  ASSERT_NE(credits, nullptr);
  EXPECT_DOUBLE_EQ(credits->time, 1.0);
}

// StartupTest's golden screen embeds this same constant after two line ends, so a changed title
// affects both tests.
TEST(TitleTest, GoldenScreen) {
  ScriptedVisit sv;
  sv.OpenConsole();
  ShowTitleAndVersion(sv.visit);
  EXPECT_EQ(sv.con.Screen(), test_support::kTitleScreen);
}

// The heading reads just two fields of the visit, the option and the record count, so both are set
// by hand and no database is written. The option must lie in 1 to 8, or GetSortOption aborts.
TEST(OptionHeadingTest, NamesTheOrderingAndTheRecordCount) {
  struct Case {
    int option;
    int record_count;
    const char* heading;
    const char* total;
  } cases[] = {
      {1, 1234, "( The Vesk List - By State/Country )", " 1234"},
      {8, 7, "( The Vesk List - By Sysop's Name )", " 7"},
      {5, 0, "( The Vesk List - By Site Number )", " 0"},  // an empty database still shows 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    ScriptedVisit sv;
    sv.OpenConsole();
    sv.visit.option = c.option;
    sv.visit.record_count = c.record_count;
    ShowOptionHeading(sv.visit);
    // The label and the number are separate outputs because their colours differ, 5 and 7. The
    // blank between them belongs to the number's text, which is why the expected totals begin with
    // one.
    EXPECT_EQ(sv.Described(), (std::vector<std::string>{
                                  "clear",
                                  "line c0 ||",
                                  std::string("high c0 +centre |") + c.heading + "|",
                                  "para/2 c0 ||",
                                  "text c5 |                         Total Records in database:|",
                                  std::string("para/2 c7 |") + c.total + "|",
                              }));
  }
}

// The heading is centred: 27 characters leave 53 of 80 columns, so 26 blanks stand in front. The
// total line starts at a fixed 25 blanks, so a longer count grows to the right without moving the
// label.
TEST(OptionHeadingTest, GoldenScreen) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.visit.option = 2;
  sv.visit.record_count = 1600;
  ShowOptionHeading(sv.visit);
  EXPECT_EQ(sv.con.Screen(),
            "\n"
            "                          ( The Vesk List - By City )\n"
            "\n"
            "                         Total Records in database: 1600\n"
            "\n");
}

}  // namespace
}  // namespace door
