// Tests of the kit's options: the values they take, the errors, the --help rows.
#include "doorkit/kit_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "testing/scratch_dir.h"

namespace doorkit {
namespace {

// Sends whole command lines through ParseKitOptions, so the matching of words and the checking of
// values are tested together. The accepted lines share one KitOptions from call to call and so
// rely on each call resetting it, while each refused line gets a fresh one and is judged by its
// message. Paths and descriptors are compared as plain values; no drop file, log or socket is
// opened.
TEST(KitOptionsTest, ParsesOptions) {
  KitOptions o;
  std::string err;
  ASSERT_TRUE(ParseKitOptions({}, &o, &err)) << err;
  // The optionals are tested for presence, not value, so a node of 0 would count as given.
  EXPECT_FALSE(o.drop_path || o.node || o.local || o.socket || o.bbs_name || o.sysop ||
               o.time_left || o.help);
  EXPECT_EQ(o.charset, Charset::kCp437);

  ASSERT_TRUE(ParseKitOptions({"-d", "/bbs/node1", "-N", "2", "--bbs-name", "My BBS", "--sysop",
                               "Ann Other", "--time-left", "30", "--utf8"},
                              &o, &err))
      << err;
  // An empty optional never equals a plain value, so these comparisons also prove that the option
  // was read.
  EXPECT_EQ(o.drop_path, "/bbs/node1");
  EXPECT_EQ(o.node, 2);
  EXPECT_EQ(o.bbs_name, "My BBS");
  EXPECT_EQ(o.sysop, "Ann Other");
  EXPECT_EQ(o.time_left, 30);
  EXPECT_EQ(o.charset, Charset::kUtf8);

  // The character set by name; the last one given holds.
  struct Spelling {
    std::vector<std::string_view> args;
    Charset charset;
  } spellings[] = {
      {{"--charset", "cp437"}, Charset::kCp437},
      {{"--charset", "utf8"}, Charset::kUtf8},
      {{"--charset=auto"}, Charset::kAuto},
      {{"--utf8", "--charset", "auto"}, Charset::kAuto},
      {{"--charset", "auto", "--utf8"}, Charset::kUtf8},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(testing::PrintToString(s.args));
    // ASSERT leaves the whole test at the first failure, so the later checks never look at options
    // from a failed parse.
    ASSERT_TRUE(ParseKitOptions(s.args, &o, &err)) << err;
    EXPECT_EQ(o.charset, s.charset);
  }

  // Values attached to their option: directly after a short name, after "=" for a long one. The
  // blank in "Two Words" stays in the value, and 1440 is the highest number of minutes allowed.
  ASSERT_TRUE(ParseKitOptions({"-N12", "-H5", "--bbs-name=Two Words", "--time-left=1440"}, &o,
                              &err))
      << err;
  EXPECT_EQ(o.node, 12);
  EXPECT_EQ(o.socket, 5);
  EXPECT_EQ(o.bbs_name, "Two Words");
  EXPECT_EQ(o.time_left, 1440);

  ASSERT_TRUE(ParseKitOptions({"-l", "--help"}, &o, &err)) << err;
  EXPECT_TRUE(o.local);
  EXPECT_TRUE(o.help);

  ASSERT_TRUE(ParseKitOptions({"--log", "/var/log/vesklist.log"}, &o, &err)) << err;
  EXPECT_EQ(o.log_path, "/var/log/vesklist.log");
  ASSERT_TRUE(ParseKitOptions({"--log=vesk.log"}, &o, &err)) << err;
  EXPECT_EQ(o.log_path, "vesk.log");

  ASSERT_TRUE(ParseKitOptions({"-h", "--version"}, &o, &err)) << err;
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  // An earlier call on this object set -l, so this shows that the reset works, and that -h is not
  // taken for another option.
  EXPECT_FALSE(o.local);
}

// The numbers lie just outside the limits on both sides: 0 and 36 for the node, 0 and 1441 for the
// minutes. -h and --help count as one option given twice, and -l conflicts with -H whichever comes
// first.
TEST(KitOptionsTest, RejectsBadArguments) {
  struct Case {
    std::vector<std::string_view> args;
    // Only a part of the message is compared, so the wording around it can change without breaking
    // the case.
    std::string message_part;
  } cases[] = {
      {{"-d"}, "-d needs a value"},
      {{"-N", "0"}, "node"},
      {{"-N", "36"}, "node"},
      {{"-N", "two"}, "node"},
      {{"-H", "-1"}, "descriptor"},
      {{"--time-left", "0"}, "minutes"},
      {{"--time-left", "1441"}, "minutes"},
      {{"--time-left", "ten"}, "minutes"},
      {{"-x"}, "unknown option '-x'"},
      {{"DOOR.SYS"}, "unexpected argument 'DOOR.SYS'"},
      {{"-N", "2", "-N", "3"}, "option -N given twice"},
      {{"-h", "--help"}, "option --help given twice"},
      {{"--utf8=yes"}, "takes no value"},
      {{"--charset"}, "--charset needs a value"},
      {{"--charset", "UTF-8"}, "--charset UTF-8: the character set is cp437, utf8 or auto"},
      {{"--charset="}, "cp437, utf8 or auto"},
      {{"--version=2"}, "--version takes no value"},
      {{"--log"}, "--log needs a value"},
      {{"--log="}, "--log needs a file name"},
      {{"-lx"}, "-l takes no value"},
      {{"--time-left"}, "--time-left needs a value"},
      {{"--version", "extra"}, "unexpected argument 'extra'"},
      {{"-l", "-d", "x"}, "exclude"},
      {{"-H", "3", "-l"}, "exclude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    KitOptions o;
    std::string err;
    // EXPECT lets the remaining cases run after a failure, and the trace above names the arguments
    // at fault.
    EXPECT_FALSE(ParseKitOptions(c.args, &o, &err));
    EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace doorkit
