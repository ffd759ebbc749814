// Tests of VESKLIST's command line as a whole: both tables joined, and its --help.
#include "door/door_options.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(DoorOptionsTest, TheKitsOptionsAreTheDoorsOwn) {
  doorkit::KitOptions kit;
  DoorOptions door;
  std::string err;
  // Covers both ways of giving a value: -N2 carries it in the same argument, while --sysop takes
  // the next argument whole, blanks included.
  ASSERT_TRUE(ParseCommandLine({"-N2", "--sysop", "Mary Ann Quill", "--utf8"}, &kit, &door, &err)) << err;
  EXPECT_EQ(kit.node, 2);
  EXPECT_EQ(kit.sysop, "Mary Ann Quill");
  EXPECT_EQ(kit.charset, doorkit::Charset::kUtf8);
  // A second --sysop is refused instead of replacing the first value.
  EXPECT_FALSE(ParseCommandLine({"--sysop", "A", "--sysop", "B"}, &kit, &door, &err));
  EXPECT_EQ(err, "option --sysop given twice");
  EXPECT_FALSE(ParseCommandLine({"-N", "36"}, &kit, &door, &err));
  EXPECT_EQ(err, "-N 36: the node is a number from 1 to 35");
}

TEST(DoorOptionsTest, HelpNamesEveryOptionTheDefaultsAndTheExitStatuses) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: vesklist [options]\n"));
  // The option parts begin with a line break and two blanks, so they match only at the start of a
  // help line, not where another option's text mentions the name.
  for (const char* part : {"\n  -d PATH ", "\n  -N NODE ", "\n  -l ", "\n  -H N ", "\n  --bbs-name TEXT ",
                           "\n  --sysop \"First Last\" ", "\n  --time-left MIN ", "\n  --charset SET ",
                           "\n  --utf8 ", "\n  --log FILE ", "\n  --version ", "\n  --help, -h ",
                           "\"Local Caller\"", "\"Local BBS\"", "\"Local Sysop\"", "60 minutes",
                           "\"the BBS\"", "\"Your Sysop\"", "\nExit status:\n", "\n  0 ", "\n  1 ",
                           "\n  2 ", "\n  3 ", "\n  4 "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  // `end - start` leaves out the line break, so 79 characters pass and 80 fail.
  for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    // Steps past the line break just found; searching from `end` itself would find it again and
    // loop forever.
    start = end + 1;
  }
}

}  // namespace
}  // namespace door
