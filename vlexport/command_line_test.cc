// VLEXPORT's command line: what it accepts, what is a usage error, and its help.
#include "vlexport/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vlexport/bulletin.h"

namespace exporter {
namespace {

using Args = std::vector<std::string_view>;

// The arguments mix the two ways of giving a value, "--html FILE" and "--json=-", and the title
// has characters of two and three bytes in UTF-8.
TEST(VlexportCommandLineTest, OutputsDirectoryAndTitle) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"-C", "/bbs/vl", "--html", "www/sites.html", "--json=-", "--csv", "s.csv",
                                "--title", "Vesk Net: Ünïcode ✓"},
                               &line, &error))
      << error;
  EXPECT_EQ(line.action, CommandLine::Action::kExport);
  EXPECT_EQ(line.directory, "/bbs/vl");
  EXPECT_EQ(line.html, "www/sites.html");
  EXPECT_EQ(line.json, "-");
  EXPECT_EQ(line.csv, "s.csv");
  EXPECT_EQ(line.title, "Vesk Net: Ünïcode ✓");

  // The line filled by the first call is passed in again on purpose: the default title and the
  // empty paths below show that ParseCommandLine resets it before parsing.
  ASSERT_TRUE(ParseCommandLine({"--csv", "-"}, &line, &error)) << error;
  EXPECT_EQ(line.title, "The Vesk List");
  EXPECT_EQ(line.html, "");
  EXPECT_EQ(line.json, "");
  EXPECT_EQ(line.directory, "");
  EXPECT_EQ(line.bulletin, "");
  EXPECT_EQ(line.bulletin_text, "");
}

TEST(VlexportCommandLineTest, BulletinsAndTheirLength) {
  // The first row leaves the length out to get the default, and 4 and 9999 are the two ends of the
  // range. "060" must be read as decimal 60, not as octal 48, and it stands before --bulletin to
  // show that the order of options does not matter.
  struct Case {
    Args args;
    std::string bulletin, text;
    int lines;
  } cases[] = {
      {{"--bulletin", "news.ans"}, "news.ans", "", kDefaultBulletinLines},
      {{"--bulletin-text", "-", "--bulletin-lines", "4"}, "", "-", 4},
      {{"--bulletin", "b", "--bulletin-text", "t", "--bulletin-lines=9999"}, "b", "t", 9999},
      {{"--bulletin-lines", "060", "--bulletin", "b"}, "b", "", 60},
  };
  for (const Case& c : cases) {
    // The row's two paths label a failure, since all rows share the same assertions.
    SCOPED_TRACE(c.bulletin + "|" + c.text);
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &line, &error)) << error;
    EXPECT_EQ(line.bulletin, c.bulletin);
    EXPECT_EQ(line.bulletin_text, c.text);
    EXPECT_EQ(line.bulletin_lines, c.lines);
  }
}

TEST(VlexportCommandLineTest, HelpAndVersionWinOverEverythingValid) {
  CommandLine line;
  std::string error;
  // Help is given second here and still wins, so the result does not come from taking the first
  // option seen.
  ASSERT_TRUE(ParseCommandLine({"--version", "--help"}, &line, &error));
  EXPECT_EQ(line.action, CommandLine::Action::kHelp);
  // Neither needs an output.
  ASSERT_TRUE(ParseCommandLine({"--version"}, &line, &error));
  EXPECT_EQ(line.action, CommandLine::Action::kVersion);
  // Without --help, "-C x" would be an error for lack of an output; help returns before that
  // check.
  ASSERT_TRUE(ParseCommandLine({"--help", "-C", "x"}, &line, &error));
  EXPECT_EQ(line.action, CommandLine::Action::kHelp);
}

TEST(VlexportCommandLineTest, UsageErrors) {
  // The title rows each reach a different refusal in IsPrintableUtf8. 0x82 and 0xC0 are no lead
  // bytes, E2 9C lacks its third byte, C2 85 decodes to the C1 control U+0085, ED A0 80 to the
  // surrogate U+D800, and F4 90 80 80 to 0x110000, one past the last code point. The rows with 3
  // and 10000 lie just outside the length's range.
  struct Case {
    Args args;
    std::string error;  // a part of the message
  } cases[] = {
      {{}, "nothing to write: give --html, --json, --csv, --bulletin or --bulletin-text FILE"},
      {{"--bulletin-lines", "30"}, "nothing to write"},
      {{"--csv", "-", "--bulletin-lines", "30"}, "--bulletin-lines sets the length of --bulletin or --bulletin-text"},
      {{"--bulletin", "b", "--bulletin-lines", "3"}, "--bulletin-lines wants a whole number from 4 to 9999, not '3'"},
      {{"--bulletin", "b", "--bulletin-lines", "10000"}, "from 4 to 9999, not '10000'"},
      {{"--bulletin", "b", "--bulletin-lines", "-5"}, "not '-5'"},
      {{"--bulletin", "b", "--bulletin-lines", "2x"}, "not '2x'"},
      {{"--bulletin", "b", "--bulletin-lines", ""}, "not ''"},
      {{"--bulletin", ""}, "option --bulletin needs a file, or - for standard output"},
      {{"--bulletin", "-", "--bulletin-text", "-"}, "--bulletin and --bulletin-text both ask for standard output"},
      {{"--bulletin", "x", "--csv", "x"}, "--csv and --bulletin name the same file x"},
      {{"-C", "/bbs"}, "nothing to write"},
      {{"--title", "X"}, "nothing to write"},
      {{"--html"}, "--html"},
      {{"--html", ""}, "option --html needs a file, or - for standard output"},
      {{"--html", "-", "--csv", "-"}, "--html and --csv both ask for standard output"},
      {{"--json", "out", "--csv", "out"}, "--json and --csv name the same file out"},
      {{"--html", "a", "--html", "b"}, "--html"},
      {{"--csv", "a", "sites.csv"}, "sites.csv"},
      {{"--csv", "a", "-x"}, "-x"},
      {{"-C", "", "--csv", "a"}, "option -C needs a directory"},
      {{"--csv", "a", "--title", ""}, "option --title needs a text"},
      {{"--csv", "a", "--title", "bell\a"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "tab\there"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "C1 \xC2\x85"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "cp437 \x82t\x82"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "cut \xE2\x9C"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "overlong \xC0\xAF"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "surrogate \xED\xA0\x80"}, "UTF-8 without control characters"},
      {{"--csv", "a", "--title", "past \xF4\x90\x80\x80"}, "UTF-8 without control characters"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible in the trace, as in "[--html][]".
    for (std::string_view a : c.args) shown += "[" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &line, &error));
    // Matching a part of the message leaves the rest free to change. Rows whose message comes from
    // the shared parser ask just for the offending argument.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(VlexportCommandLineTest, HelpNamesEveryOptionAndExitStatus) {
  std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: vlexport [-C DIR] [--html FILE] [--json FILE] [--csv FILE] [--title TEXT]\n"));
  // The two leading blanks tie each match to the option list. In the usage lines the same names
  // follow a bracket or a single blank, so they cannot stand in for a missing row.
  for (const char* option : {"  -C DIR", "  --html FILE", "  --json FILE", "  --csv FILE", "  --title TEXT",
                             "  --bulletin FILE", "  --bulletin-text FILE", "  --bulletin-lines N", "  --help, -h",
                             "  --version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The line break and blanks around each status keep "2" from being found inside another number
  // or a sentence.
  for (const char* status : {"\n  0 ", "\n  2 ", "\n  64 ", "\n  65 ", "\n  75 ", "\n  other "}) {
    EXPECT_NE(help.find(status), std::string::npos) << status << "\n" << help;
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  // end is set by the condition before its first use, and end - start leaves out the line break,
  // so a line of exactly 80 characters passes.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

}  // namespace
}  // namespace exporter
