// Tests of the command-line grammar: what it matches, every usage error, the help rows.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {
namespace {

// Runs ParseArguments and the help-text builders over two small option tables that are passed
// together, so a lookup has to reach past the first table. The grammar tests are lists of cases:
// an argument list goes in, and the result is compared either as one flattened line from Matched
// or as the exact error text. Shown labels the case in a failure message. The last test compares
// whole help, exit status, usage error and version texts byte for byte.
constexpr Option kFirst[] = {
    {"-d", "", "PATH", "a path"},
    {"-l", "", "", "a flag"},
    {"--name", "", "TEXT", "a long option's value\nover two lines"},
    {"--help", "-h", "", "help"},
};
// Of the options here that take a value, only --files, whose value word ends in "...", collects
// more than one in the cases below.
constexpr Option kSecond[] = {
    {"--find", "", "", "a flag of the second table"},
    {"--files", "", "FILE...", "every argument up to the next option"},
};

// Brackets keep empty arguments and inner blanks visible: --files, "" and a print as
// [--files][][a].
std::string Shown(const std::vector<std::string_view>& args) {
  std::string text;
  for (std::string_view a : args) text += "[" + std::string(a) + "]";
  return text;
}

// The given options as "name=value" in the order given.
std::string Matched(const Arguments& arguments) {
  std::string text;
  for (const Arguments::Given& g : arguments.given()) {
    // A flag has an empty value, so it prints as "-l=;", in the same form as "-d=;" for an option
    // given an empty value.
    text += std::string(g.option->name) + "=" + g.value;
    // Starts at 1 because g.value has already supplied the first value; a, "b c" and - after
    // --files give "--files=a,b c,-;".
    for (std::size_t k = 1; k < g.values.size(); ++k) text += "," + g.values[k];
    text += ";";
  }
  return text;
}

TEST(CommandLineGrammarTest, MatchesValuesFlagsAndBothTables) {
  struct Case {
    std::vector<std::string_view> args;
    std::string matched;
  } cases[] = {
      {{}, ""},
      {{"-d", "/bbs/node1"}, "-d=/bbs/node1;"},
      {{"-d/bbs/node1"}, "-d=/bbs/node1;"},
      {{"-d", "-l"}, "-d=-l;"},  // a value is taken as it is, even one that looks like an option
      {{"-d", ""}, "-d=;"},
      {{"--name", "Two Words"}, "--name=Two Words;"},
      {{"--name=Two Words"}, "--name=Two Words;"},
      {{"--name="}, "--name=;"},
      {{"--name=a=b"}, "--name=a=b;"},
      {{"-l", "--find", "-h"}, "-l=;--find=;--help=;"},
      {{"--name", "-"}, "--name=-;"},
      // Several values run to the next option; "-" alone is no option.
      {{"--files", "a"}, "--files=a;"},
      {{"--files", "a", "b c", "-", "-l", "--find"}, "--files=a,b c,-;-l=;--find=;"},
      {{"--files=a", "b", "-dX"}, "--files=a,b;-d=X;"},
      {{"--files=", "b"}, "--files=,b;"},
      {{"-l", "--files", "", "a"}, "-l=;--files=,a;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    Arguments arguments;
    std::string error;
    // An assertion, not an expectation: after a failed parse there is no result worth comparing,
    // so the test stops and prints the parser's own message.
    ASSERT_TRUE(ParseArguments({kFirst, kSecond}, c.args, &arguments, &error)) << error;
    EXPECT_EQ(Matched(arguments), c.matched);
  }
  Arguments arguments;
  std::string error;
  ASSERT_TRUE(ParseArguments({kFirst, kSecond}, {"-h", "-dX"}, &arguments, &error));
  EXPECT_TRUE(arguments.Has("--help"));  // by its first spelling
  EXPECT_FALSE(arguments.Has("-h"));
  EXPECT_EQ(arguments.Value("-d"), "X");
  EXPECT_EQ(arguments.Value("--name"), std::nullopt);
  EXPECT_TRUE(arguments.Values("--files").empty());
  // The same object is parsed into again. Its --files list was empty just above, so x and y can
  // only come from this call.
  ASSERT_TRUE(ParseArguments({kFirst, kSecond}, {"--files", "x", "y"}, &arguments, &error));
  EXPECT_EQ(arguments.Values("--files"), (std::vector<std::string>{"x", "y"}));
  // Asking for a single value of a several-value option gives the first one.
  EXPECT_EQ(arguments.Value("--files"), "x");
}

// The messages name what the parser recognised, not the raw argument: "-xyz" is reported as '-x',
// "--nam=e" only up to the '=', and a repeated "-h" under its first spelling, --help. An earlier
// --help does not hide a later error.
TEST(CommandLineGrammarTest, UsageErrors) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"-xyz"}, "unknown option '-x'"},
      {{"--Name"}, "unknown option '--Name'"},
      {{"--nam=e"}, "unknown option '--nam'"},
      {{"--"}, "unknown option '--'"},
      {{"LOCATE.RPT"}, "unexpected argument 'LOCATE.RPT' (a note)"},
      {{"-"}, "unexpected argument '-' (a note)"},
      {{""}, "unexpected argument '' (a note)"},
      {{"-d"}, "option -d needs a value (PATH)"},
      {{"-l", "--name"}, "option --name needs a value (TEXT)"},
      {{"-lx"}, "option -l takes no value"},
      {{"--help=x"}, "option --help takes no value"},
      {{"--find="}, "option --find takes no value"},
      {{"-l", "-l"}, "option -l given twice"},
      {{"-d", "a", "-db"}, "option -d given twice"},
      {{"--help", "-h"}, "option --help given twice"},
      {{"--name=a", "--name", "b"}, "option --name given twice"},
      {{"--help", "-x"}, "unknown option '-x'"},
      {{"--files"}, "option --files needs a value (FILE...)"},
      {{"--files", "-l", "a"}, "option --files needs a value (FILE...)"},
      {{"--files", "a", "--bogus"}, "unknown option '--bogus'"},
      {{"--files", "a", "--files", "b"}, "option --files given twice"},
      {{"--files", "a", "-l", "b"}, "unexpected argument 'b' (a note)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    Arguments arguments;
    std::string error;
    // The note passed here comes back in parentheses after an unexpected argument only; the
    // parentheses after "needs a value" hold the option's value word.
    EXPECT_FALSE(ParseArguments({kFirst, kSecond}, c.args, &arguments, &error, "a note"));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLineGrammarTest, HelpRowsAndMessages) {
  // Help text starts in column 24 in each row, and a line break inside it continues at that
  // column: "  --name TEXT" is 13 characters, so 10 blanks follow.
  EXPECT_EQ(OptionsHelp({kFirst, kSecond}),
            "  -d PATH              a path\n"
            "  -l                   a flag\n"
            "  --name TEXT          a long option's value\n"
            "                       over two lines\n"
            "  --help, -h           help\n"
            "  --find               a flag of the second table\n"
            "  --files FILE...      every argument up to the next option\n");
  // Here the text starts in column 10: two blanks, the five characters of "other", two blanks.
  constexpr ExitStatus kStatuses[] = {{"0", "fine"}, {"other", "the system's error\nnumber"}};
  EXPECT_EQ(ExitStatusHelp(kStatuses),
            "Exit status:\n"
            "  0      fine\n"
            "  other  the system's error\n"
            "         number\n");
  EXPECT_EQ(UsageErrorText("vlexport", "unknown option '-x'"),
            "vlexport: unknown option '-x'\nTry 'vlexport --help' for more information.\n");
  // VESK_VERSION is joined to its neighbours by literal concatenation, so the build has to define
  // it as a quoted string.
  EXPECT_EQ(VersionText("vlexport"), "vlexport " VESK_VERSION "\n");
}

}  // namespace
}  // namespace common
