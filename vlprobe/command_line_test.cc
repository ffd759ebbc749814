// VLPROBE's command line: what each option takes and refuses, and the help made of the
// tables.
#include "vlprobe/command_line.h"

#include <gtest/gtest.h>

namespace probe {
namespace {

// One CommandLine is parsed into twice: first from an empty argument list, which must leave every
// default in place, then from a list that sets each value option once. The same addresses are
// asked about both times, so the change in the answers comes from --allow and --ports.
TEST(CommandLineTest, DefaultsAndEachOptionsValue) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({}, &line, &error)) << error;
  EXPECT_EQ(line.action, CommandLine::Action::kProbe);
  EXPECT_EQ(line.timeout_seconds, 10);
  EXPECT_EQ(line.parallel, 100);
  EXPECT_FALSE(line.quiet);
  // The gateway's defaults: loopback refused, port 25 refused, 23 and 2323 allowed.
  const outbound::IpAddress loopback = *outbound::IpAddress::Parse("127.0.0.1");
  const outbound::IpAddress public_address = *outbound::IpAddress::Parse("8.8.8.8");
  // Refusal gives a value when the rules turn the address and port down and nothing when they let
  // them through, so has_value() means refused.
  EXPECT_TRUE(line.rules.Refusal(loopback, 23).has_value());
  EXPECT_TRUE(line.rules.Refusal(public_address, 25).has_value());
  EXPECT_FALSE(line.rules.Refusal(public_address, 2323).has_value());

  // Both spellings of a value are tried, "--timeout 3" as two arguments and "--parallel=1000" as
  // one; 1000 is also kMostParallel, so the upper limit itself must be accepted.
  ASSERT_TRUE(ParseCommandLine({"-C", "/bbs/vesk", "--timeout", "3", "--parallel=1000", "--allow",
                                "127.0.0.0/8,fd00::/8", "--ports", "23,2323", "--quiet"},
                               &line, &error))
      << error;
  EXPECT_EQ(line.directory, "/bbs/vesk");
  EXPECT_EQ(line.timeout_seconds, 3);
  EXPECT_EQ(line.parallel, 1000);
  EXPECT_TRUE(line.quiet);
  EXPECT_FALSE(line.rules.Refusal(loopback, 2323).has_value());
  EXPECT_TRUE(line.rules.Refusal(loopback, 2324).has_value());
}

TEST(CommandLineTest, BadValuesNamed) {
  struct Case {
    std::vector<std::string_view> args;
    // Only the start is compared, so the rules' own wording after "--allow: " and "--ports: " may
    // change without breaking the table.
    std::string error;  // its start
  };
  // The numbers sit just past their limits: 0 and 601 around 1 to 600, 0 and 1001 around 1 to
  // 1000, a /33 prefix where IPv4 ends at /32, and a port range that runs backwards.
  const Case cases[] = {
      {{"--timeout", "0"}, "--timeout wants a whole number from 1 to 600, not '0'"},
      {{"--timeout", "601"}, "--timeout wants a whole number from 1 to 600"},
      {{"--timeout", "2.5"}, "--timeout wants a whole number"},
      {{"--parallel", "0"}, "--parallel wants a whole number from 1 to 1000, not '0'"},
      {{"--parallel", "1001"}, "--parallel wants a whole number from 1 to 1000"},
      {{"--allow", "10.0.0.0/33"}, "--allow: "},
      {{"--allow", ""}, "--allow: "},
      {{"--ports", "0"}, "--ports: "},
      {{"--ports", "23-22"}, "--ports: "},
      {{"-C", ""}, "option -C needs a directory"},
      {{"--quiet=yes"}, "option --quiet takes no value"},
      {{"sites"}, "unexpected argument 'sites'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A new line and error for each case, so that no message left from the one before can satisfy
    // the check.
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &line, &error));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

TEST(CommandLineTest, HelpAndVersion) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--help"}, &line, &error));
  EXPECT_EQ(line.action, CommandLine::Action::kHelp);
  // Parsed into the same line as --help, so the action must go from kHelp to kVersion.
  ASSERT_TRUE(ParseCommandLine({"--version"}, &line, &error));
  EXPECT_EQ(line.action, CommandLine::Action::kVersion);
  const std::string help = HelpText();
  for (const char* text : {"--timeout SECONDS", "--parallel N", "--allow CIDR,...", "--ports LIST", "--quiet",
                           "Exit status:", "  75"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // Walks the help line by line; the newline is not counted, so 79 characters pass and 80 fail.
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace probe
