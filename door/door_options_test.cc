// Tests of VESKLIST's command line as a whole: both tables joined, and its --help.
#include "door/door_options.h"

#include <gtest/gtest.h>

#include <tuple>

namespace door {
namespace {

// Kit options pass through the joined parse with their values intact, with the number attached
// ("-N2") or as the next argument ("-N", "36"). The kit's own range error for the node also comes
// back through `err` unchanged.
TEST(DoorOptionsTest, TheKitsOptionsAreTheDoorsOwn) {
  doorkit::KitOptions kit;
  DoorOptions door;
  std::string err;
  ASSERT_TRUE(ParseCommandLine({"-N2", "--sysop", "Mary Ann Quill", "--utf8"}, &kit, &door, &err)) << err;
  EXPECT_EQ(kit.node, 2);
  EXPECT_EQ(kit.sysop, "Mary Ann Quill");
  EXPECT_EQ(kit.charset, doorkit::Charset::kUtf8);
  EXPECT_FALSE(ParseCommandLine({"--sysop", "A", "--sysop", "B"}, &kit, &door, &err));
  EXPECT_EQ(err, "option --sysop given twice");
  EXPECT_FALSE(ParseCommandLine({"-N", "36"}, &kit, &door, &err));
  EXPECT_EQ(err, "-N 36: the node is a number from 1 to 35");
}

// The same `door` object serves all the calls, so the checks also cover the reset at the start of
// ParseCommandLine.
TEST(DoorOptionsTest, TheWaysInAreOffUnlessAskedFor) {
  doorkit::KitOptions kit;
  DoorOptions door;
  std::string err;
  ASSERT_TRUE(ParseCommandLine({"-l"}, &kit, &door, &err)) << err;
  EXPECT_FALSE(door.find);
  EXPECT_FALSE(door.whats_new);
  // One door option and one kit option in a single command line: both must be recognised,
  // whichever table they come from.
  ASSERT_TRUE(ParseCommandLine({"--find", "-l"}, &kit, &door, &err)) << err;
  EXPECT_TRUE(door.find);
  EXPECT_FALSE(door.whats_new);
  EXPECT_TRUE(kit.local);
  ASSERT_TRUE(ParseCommandLine({"--whats-new"}, &kit, &door, &err)) << err;
  // Still true from the calls above unless the parse clears it.
  EXPECT_FALSE(door.find);
  EXPECT_TRUE(door.whats_new);
  ASSERT_TRUE(ParseCommandLine({"--whats-new", "--find"}, &kit, &door, &err)) << err;
  EXPECT_TRUE(door.find && door.whats_new);
  // A flag takes no value, so text after "=" is a usage error rather than a way to switch it on.
  EXPECT_FALSE(ParseCommandLine({"--find=yes"}, &kit, &door, &err));
  EXPECT_FALSE(ParseCommandLine({"--find", "--find"}, &kit, &door, &err));
  EXPECT_EQ(err, "option --find given twice");
}

// Runs from the defaults through a full set of good values to a table of bad ones. Refusal gives
// the reason an address and port are turned down, or nothing when they may be connected to.
TEST(DoorOptionsTest, TheGatewayIsOffUnlessAskedForAndItsValuesAreChecked) {
  doorkit::KitOptions kit;
  DoorOptions door;
  std::string err;
  ASSERT_TRUE(ParseCommandLine({"-l"}, &kit, &door, &err)) << err;
  EXPECT_FALSE(door.gateway.on);
  ASSERT_TRUE(ParseCommandLine({"--gateway"}, &kit, &door, &err)) << err;
  EXPECT_TRUE(door.gateway.on);
  EXPECT_EQ(door.gateway.timeout_seconds, 10);
  EXPECT_EQ(door.gateway.escape, 0x1d);
  const auto loopback = outbound::IpAddress::Parse("127.0.0.1");
  ASSERT_TRUE(loopback);
  // Port 23 is among the default ports, so it is the address alone that gets refused here.
  EXPECT_EQ(door.gateway.rules.Refusal(*loopback, 23), "loopback");
  // Mixes the "=" form with values given as separate arguments, and gives the escape key in lower
  // case.
  ASSERT_TRUE(ParseCommandLine({"--gateway", "--gateway-allow=127.0.0.0/8,fd00::/8", "--gateway-ports", "23,2323",
                                "--gateway-timeout", "3", "--gateway-escape", "^x"},
                               &kit, &door, &err))
      << err;
  EXPECT_EQ(door.gateway.rules.Refusal(*loopback, 2323), std::nullopt);
  // A port list replaces the default one instead of adding to it: 1024 lies in the default range
  // 1024-65535 but not in "23,2323".
  EXPECT_NE(door.gateway.rules.Refusal(*loopback, 1024), std::nullopt);
  EXPECT_EQ(door.gateway.timeout_seconds, 3);
  // 'x' is folded to 'X', 0x58, whose low five bits are 0x18.
  EXPECT_EQ(door.gateway.escape, 0x18);

  // The first two cases leave out --gateway and carry values that are otherwise good, so the
  // missing switch is the sole cause of failure. The others give --gateway and one bad value: a
  // prefix length past 32, an empty list entry, port 0, a range running backwards, a timeout just
  // outside either end, and escape keys that are malformed or taken.
  struct Case {
    std::vector<std::string_view> args;
    std::string_view error_start;  // each names the option and the bad value
  } bad[] = {
      {{"--gateway-allow", "127.0.0.0/8"}, "--gateway-allow needs --gateway"},
      {{"--gateway-escape", "^X"}, "--gateway-escape needs --gateway"},
      {{"--gateway", "--gateway-allow", "127.0.0.0/33"}, "--gateway-allow 127.0.0.0/33: "},
      {{"--gateway", "--gateway-allow", "10.0.0.0/8,"}, "--gateway-allow 10.0.0.0/8,: "},
      {{"--gateway", "--gateway-ports", "0"}, "--gateway-ports 0: "},
      {{"--gateway", "--gateway-ports", "2000-1000"}, "--gateway-ports 2000-1000: "},
      {{"--gateway", "--gateway-timeout", "0"}, "--gateway-timeout 0: seconds from 1 to 120"},
      {{"--gateway", "--gateway-timeout", "121"}, "--gateway-timeout 121: seconds from 1 to 120"},
      {{"--gateway", "--gateway-timeout", "1.5"}, "--gateway-timeout 1.5: "},
      {{"--gateway", "--gateway-escape", "]"}, "--gateway-escape ]: the key is ^ and one of"},
      {{"--gateway", "--gateway-escape", "^["}, "--gateway-escape ^[: "},
      {{"--gateway", "--gateway-escape", "^M"}, "--gateway-escape ^M: "},
      {{"--gateway", "--gateway-escape", "^h"}, "--gateway-escape ^h: "},
      {{"--gateway", "--gateway-escape", "^?"}, "--gateway-escape ^?: "},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(ParseCommandLine(c.args, &kit, &door, &err)) << c.error_start;
    // Just the start is compared, because for address ranges and ports the rest of the message is
    // worded by the rules, not by the options code.
    EXPECT_TRUE(err.starts_with(c.error_start)) << err;
  }
}

// Takes each name to its code and on to the text shown, so the two functions must stay inverses of
// each other. "^z" shows the one permitted difference: it returns as "Ctrl-Z".
TEST(DoorOptionsTest, EscapeKeysAreNamedAsTheCallerIsTold) {
  for (auto [name, key, text] : {std::tuple{"^]", 0x1d, "Ctrl-]"}, std::tuple{"^A", 0x01, "Ctrl-A"},
                                 std::tuple{"^z", 0x1a, "Ctrl-Z"}, std::tuple{"^\\", 0x1c, "Ctrl-\\"},
                                 std::tuple{"^_", 0x1f, "Ctrl-_"}}) {
    EXPECT_EQ(EscapeKeyNamed(name), key) << name;
    // The tuples hold the codes as int, hence the cast to the byte EscapeKeyText takes.
    EXPECT_EQ(EscapeKeyText(static_cast<unsigned char>(key)), text) << name;
  }
}

TEST(DoorOptionsTest, HelpNamesEveryOptionTheDefaultsAndTheExitStatuses) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: vesklist [options]\n"));
  // The leading line end and two blanks tie a match to the start of an option's entry, so a
  // mention inside some description does not count. The blank after the name keeps "--gateway "
  // from being satisfied by "--gateway-allow".
  for (const char* part : {"\n  -d PATH ", "\n  -N NODE ", "\n  -l ", "\n  -H N ", "\n  --bbs-name TEXT ",
                           "\n  --sysop \"First Last\" ", "\n  --time-left MIN ", "\n  --charset SET ",
                           "\n  --utf8 ", "\n  --log FILE ", "\n  --find ", "\n  --whats-new ", "\n  --gateway ",
                           "\n  --gateway-allow CIDR,... ", "\n  --gateway-ports LIST ",
                           "\n  --gateway-timeout SECONDS ", "\n  --gateway-escape KEY ", "\n  --version ", "\n  --help, -h ",
                           "\"Local Caller\"", "\"Local BBS\"", "\"Local Sysop\"", "60 minutes",
                           "\"the BBS\"", "\"Your Sysop\"", "\nExit status:\n", "\n  0 ", "\n  1 ",
                           "\n  2 ", "\n  3 ", "\n  4 "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start)) {
    // The line end is not counted, and 79 leaves the last column free, where some terminals would
    // already wrap.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    // Steps past the line end; without it the next search would find the same one again and never
    // finish.
    start = end + 1;
  }
}

}  // namespace
}  // namespace door
