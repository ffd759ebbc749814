// Tests of VLCREATE's command line: every option, every usage error, the help text.
#include "builder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace builder {
namespace {

using Action = CommandLine::Action;

// Runs ParseCommandLine over two tables, one of argument lists that must parse and one of lists
// that must fail, and then searches HelpText as plain text. Each row is parsed into a fresh
// CommandLine, so no row depends on the one before it. Shown puts the row's arguments in brackets
// as the trace of a failed check, which makes even an empty argument visible. The error table
// compares whole messages, so new wording in the parser means new wording here.
std::string Shown(const std::vector<std::string_view>& args) {
  std::string text;
  for (std::string_view a : args) text += "[" + std::string(a) + "]";
  return text;
}

// A max_shrink of -1 in a row means that the option was not given, which keeps it apart from the
// valid limit 0.
TEST(CommandLineTest, Options) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    std::string directory;
    int max_shrink;
  } cases[] = {
      {{}, Action::kBuild, "", -1},
      {{"--help"}, Action::kHelp, "", -1},
      {{"--version"}, Action::kVersion, "", -1},
      {{"--check"}, Action::kCheck, "", -1},
      {{"-C", "/bbs/doors/vesklist"}, Action::kBuild, "/bbs/doors/vesklist", -1},
      {{"-C", "-odd-name"}, Action::kBuild, "-odd-name", -1},  // a value is taken as it is
      {{"-C/bbs/doors"}, Action::kBuild, "/bbs/doors", -1},
      {{"--max-shrink", "50"}, Action::kBuild, "", 50},
      {{"--max-shrink=0"}, Action::kBuild, "", 0},
      {{"--max-shrink", "100"}, Action::kBuild, "", 100},
      {{"--max-shrink", "007"}, Action::kBuild, "", 7},
      {{"-C", "d", "--check", "--max-shrink", "20"}, Action::kCheck, "d", 20},
      {{"--check", "-C", "d"}, Action::kCheck, "d", -1},
      // Help and version say what they say whatever else is asked for.
      {{"--check", "--help"}, Action::kHelp, "", -1},
      {{"--version", "--check"}, Action::kVersion, "", -1},
      {{"--version", "--help"}, Action::kHelp, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine line;
    std::string error;
    // Ends the test at the first row that does not parse, with the parser's reason, since the
    // fields compared below would then mean nothing.
    ASSERT_TRUE(ParseCommandLine(c.args, &line, &error)) << error;
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.directory, c.directory);
    EXPECT_EQ(line.max_shrink, c.max_shrink);
  }
}

// The value -5 is taken as the option's value despite its dash and fails on its range, while an
// empty argument and a lone dash count as plain arguments. The row with --help and -x shows that
// help does not excuse a usage error.
TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--Check"}, "unknown option '--Check'"},
      {{"/path/LOCATE.RPT"},
       "unexpected argument '/path/LOCATE.RPT' (the report is always LOCATE.RPT in the directory; use -C DIR)"},
      {{""}, "unexpected argument '' (the report is always LOCATE.RPT in the directory; use -C DIR)"},
      {{"-"}, "unexpected argument '-' (the report is always LOCATE.RPT in the directory; use -C DIR)"},
      {{"-C"}, "option -C needs a value (DIR)"},
      {{"-C", ""}, "option -C needs a directory"},
      {{"--max-shrink"}, "option --max-shrink needs a value (PERCENT)"},
      {{"--max-shrink", "abc"}, "--max-shrink wants a whole number from 0 to 100, not 'abc'"},
      {{"--max-shrink", "101"}, "--max-shrink wants a whole number from 0 to 100, not '101'"},
      {{"--max-shrink", "-5"}, "--max-shrink wants a whole number from 0 to 100, not '-5'"},
      {{"--max-shrink", "1000"}, "--max-shrink wants a whole number from 0 to 100, not '1000'"},
      {{"--max-shrink", "12%"}, "--max-shrink wants a whole number from 0 to 100, not '12%'"},
      {{"--max-shrink="}, "--max-shrink wants a whole number from 0 to 100, not ''"},
      {{"--max-shrink=1.5"}, "--max-shrink wants a whole number from 0 to 100, not '1.5'"},
      {{"--check=yes"}, "option --check takes no value"},
      {{"--check", "--check"}, "option --check given twice"},
      {{"-C", "a", "-C", "b"}, "option -C given twice"},
      {{"--help", "-x"}, "unknown option '-x'"},
      {{"-C", "d", "LOCATE.RPT"},
       "unexpected argument 'LOCATE.RPT' (the report is always LOCATE.RPT in the directory; use -C DIR)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine line;
    std::string error;
    // A row that parses by mistake does not stop the test: its message is still compared and the
    // rows after it still run.
    EXPECT_FALSE(ParseCommandLine(c.args, &line, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLineTest, HelpListsEveryOptionAndExitStatus) {
  std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: vlcreate [-C DIR] [--check] [--max-shrink PERCENT]\n"));
  // The newline and indent tie an entry to the start of a line, and the space after it ends the
  // word, so the 2 in "1,2:250" cannot pass for exit status 2.
  for (const char* entry : {"\n  -C DIR ", "\n  --check ", "\n  --max-shrink PERCENT ", "\n  --help, -h ",
                            "\n  --version ", "\n  0 ", "\n  2 ", "\n  64 ", "\n  65 ", "\n  75 ", "\n  other "}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(help.find(entry), std::string::npos);
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  // The step runs after the body has moved start past the newline, so each search begins on the
  // next line. The length leaves out the newline itself: 79 characters pass and 80 fail.
  for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace builder
