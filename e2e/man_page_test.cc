// The manual pages of both programs: clean under mandoc's lint, and in step with the
// programs they describe (the options --help prints are the options the page's OPTIONS
// section names).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "testing/scratch_dir.h"

namespace {

const std::string kMandoc = MANDOC_PATH;
const std::string kManDir = MAN_DIR;

struct Page {
  const char* name;
  std::string source;
  std::string program;
};

Page Pages(int i) {
  static const Page pages[] = {{"vesklist", kManDir + "/vesklist.1", VESKLIST_PATH},
                               {"vlcreate", kManDir + "/vlcreate.1", VLCREATE_PATH}};
  return pages[i];
}
constexpr int kPageCount = 2;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct CommandRun {
  std::string output;  // standard output and standard error together
  int status = -1;
};

// Runs a shell command line in a scratch directory of its own, so a program that
// takes its arguments for a job to do (vlcreate builds in its current directory)
// can touch nothing of ours.
CommandRun RunInScratch(const std::string& command) {
  test_support::ScratchDir dir;
  CommandRun run;
  std::string line = "cd " + Quoted(dir.path()) + " && " + command + " </dev/null 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe != nullptr) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

bool OptionCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The options a usage text names: "-x" (one letter) and "--word" tokens that start a
// word, wherever they stand. "pseudo-terminal", "DOOR32.SYS-only" and "-1" are none.
std::set<std::string> OptionsIn(std::string_view text) {
  std::set<std::string> options;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && OptionCharacter(text[i - 1]))) continue;
    bool long_form = i + 1 < text.size() && text[i + 1] == '-';
    size_t start = i + (long_form ? 2 : 1);
    size_t end = start;
    while (end < text.size() && OptionCharacter(text[end])) ++end;
    if (end == start) continue;
    char first = text[start];
    bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!letter || (!long_form && end - start != 1)) {
      i = end;
      continue;
    }
    options.insert(std::string(text.substr(i, end - i)));
    i = end;
  }
  return options;
}

// The page as a reader sees it, without overstrike, one paragraph a line (no width
// limit, so no option is broken at its hyphen).
std::string Rendered(const std::string& source) {
  CommandRun run = RunInScratch(Quoted(kMandoc) + " -T ascii -O width=1000 " + Quoted(source));
  EXPECT_EQ(run.status, 0) << run.output;
  std::string plain;
  for (size_t i = 0; i < run.output.size(); ++i) {
    if (i + 1 < run.output.size() && run.output[i + 1] == '\b') {
      ++i;  // "X\bX" (bold) and "_\bX" (underline) show as X
      continue;
    }
    plain += run.output[i];
  }
  return plain;
}

// The body of the section `name`: from its heading to the next heading.
std::string Section(const std::string& page, const std::string& name) {
  size_t start = page.find("\n" + name + "\n");
  if (start == std::string::npos) return "";
  start += name.size() + 2;
  size_t end = start;
  while (end < page.size()) {
    size_t next = page.find('\n', end);
    if (next == std::string::npos) return page.substr(start);
    end = next + 1;
    if (end < page.size() && page[end] != ' ' && page[end] != '\n') break;
  }
  return page.substr(start, end - start);
}

TEST(ManPageTest, OptionsInFindsOptionsAndNothingElse) {
  struct Case {
    const char* text;
    std::set<std::string> options;
  } cases[] = {
      {"  -d PATH   drop file", {"-d"}},
      {"  --sysop \"First Last\" the sysop's name", {"--sysop"}},
      {"[-C DIR] [--max-shrink PERCENT] --bbs-name=TEXT", {"-C", "--max-shrink", "--bbs-name"}},
      {"-h, --help", {"-h", "--help"}},
      {"a pseudo-terminal, DOOR32.SYS-only, -1, -- and -xyz", {}},
      {"Without -d the door (-l) uses", {"-d", "-l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OptionsIn(c.text), c.options);
  }
}

TEST(ManPageTest, PagesPassTheLintWithoutWarnings) {
  ASSERT_FALSE(kMandoc.empty()) << "mandoc not found; scripts/setup.sh installs it";
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    CommandRun run = RunInScratch(Quoted(kMandoc) + " -T lint -W warning " + Quoted(page.source));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
  }
}

TEST(ManPageTest, ThePagesOptionsAreTheHelpsOptions) {
  ASSERT_FALSE(kMandoc.empty()) << "mandoc not found; scripts/setup.sh installs it";
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    CommandRun help = RunInScratch(Quoted(page.program) + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    std::set<std::string> options = OptionsIn(help.output);
    EXPECT_TRUE(options.count("--help")) << help.output;
    std::string section = Section(Rendered(page.source), "OPTIONS");
    ASSERT_FALSE(section.empty()) << "no OPTIONS section";
    std::set<std::string> documented = OptionsIn(section);
    for (const std::string& option : options) {
      EXPECT_TRUE(documented.count(option)) << option << " is in --help but not in the page";
    }
    // And the other way: a page that promises an option the program lacks is as wrong.
    for (const std::string& option : documented) {
      EXPECT_TRUE(options.count(option)) << option << " is in the page but not in --help";
    }
  }
}

TEST(ManPageTest, PagesCarryTheProgramsVersion) {
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    std::ifstream in(page.source);
    std::string title;
    std::getline(in, title);
    EXPECT_NE(title.find("\"vesk " VESK_VERSION "\""), std::string::npos) << title;
  }
}

}  // namespace
