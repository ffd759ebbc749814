// The manual pages of the programs, the reference: clean under mandoc's lint, and in step
// with the programs they describe (the options and exit statuses --help prints are the
// page's, and the files its FILES section names are the programs' own). And the documents
// around them: every link of the README and the guides leads to a file and a section
// that exist.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "builder/install.h"
#include "builder/report_reader.h"
#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/probe_results.h"
#include "sitedb/replacement.h"
#include "sitedb/site_addresses.h"
#include "testing/scratch_dir.h"

namespace {

const std::string kMandoc = MANDOC_PATH;
const std::string kManDir = MAN_DIR;
const std::filesystem::path kSourceDir = PROJECT_SOURCE_DIR;

struct Page {
  const char* name;
  std::string source;
  std::string program;
  std::set<std::string> files;  // what its FILES section names, from the code's own names
};

// The database's sixteen files and the journal of an install, which both programs know.
std::set<std::string> DatabaseFiles() {
  std::set<std::string> files(sitedb::DatabaseFileNames().begin(),
                              sitedb::DatabaseFileNames().end());
  files.insert(std::string(sitedb::kJournalName));
  return files;
}

Page Pages(int i) {
  // The builder's: every file it installs (the change list with the sixteen), the
  // journal, the report and its temporary names.
  std::set<std::string> builder_files(builder::InstalledFileNames().begin(), builder::InstalledFileNames().end());
  builder_files.insert(std::string(sitedb::kJournalName));
  builder_files.insert(builder::kReportName);
  for (std::string_view suffix : {std::string_view(builder::kWorkSuffix),
                                  std::string_view(builder::kNewSuffix), sitedb::kBackupSuffix}) {
    builder_files.insert("*" + std::string(suffix));
  }
  // The door also reads the change list, for What's new, and the sites' telnet addresses.
  std::set<std::string> door_files = DatabaseFiles();
  door_files.insert(std::string(sitedb::kChangeListName));
  door_files.insert(std::string(sitedb::kSiteAddressesName));
  door_files.insert(std::string(sitedb::kProbeResultsName));
  // The exporter's: the files it reads, the record file, the indexes, the change list
  // and the telnet addresses.
  std::set<std::string> export_files = {std::string(sitedb::kSiteFileName), std::string(sitedb::kChangeListName),
                                        std::string(sitedb::kSiteAddressesName)};
  for (const sitedb::IndexSchema& index : sitedb::kIndexes) export_files.insert(sitedb::IndexFileName(index.id));
  export_files.insert(std::string(sitedb::kProbeResultsName));
  // The prober's: the records and addresses it reads, the results it writes.
  const std::set<std::string> probe_files = {std::string(sitedb::kSiteFileName),
                                             std::string(sitedb::kSiteAddressesName),
                                             std::string(sitedb::kProbeResultsName)};
  const Page pages[] = {{"vesklist", kManDir + "/vesklist.1", VESKLIST_PATH, door_files},
                        {"vlcreate", kManDir + "/vlcreate.1", VLCREATE_PATH, builder_files},
                        {"vlexport", kManDir + "/vlexport.1", VLEXPORT_PATH, export_files},
                        {"vlprobe", kManDir + "/vlprobe.1", VLPROBE_PATH, probe_files}};
  return pages[i];
}
constexpr int kPageCount = 4;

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

// The exit statuses a --help text lists: the first word of each row under "Exit status:".
std::set<std::string> HelpStatuses(const std::string& help) {
  std::set<std::string> statuses;
  size_t at = help.find("\nExit status:\n");
  if (at == std::string::npos) return statuses;
  std::istringstream rows(help.substr(at + 14));
  for (std::string row; std::getline(rows, row);) {
    std::smatch m;
    if (std::regex_search(row, m, std::regex("^  (\\S+)  "))) statuses.insert(m[1]);
  }
  return statuses;
}

// The exit statuses a rendered EXIT STATUS section lists: each item's tag, a number or
// "other", at the section's indent.
std::set<std::string> PageStatuses(const std::string& section) {
  std::set<std::string> statuses;
  std::istringstream rows(section);
  for (std::string row; std::getline(rows, row);) {
    std::smatch m;
    if (std::regex_search(row, m, std::regex("^ {7}([0-9]+|other)( |$)"))) statuses.insert(m[1]);
  }
  return statuses;
}

// The file names a rendered FILES section names: "VESKLIST.DAT" and "*.work".
std::set<std::string> FilesIn(const std::string& section) {
  std::set<std::string> files;
  const std::regex name("\\b[A-Z][A-Z0-9]*\\.[A-Z]{3}\\b|\\*\\.[a-z]+\\b");
  for (std::sregex_iterator it(section.begin(), section.end(), name), end; it != end; ++it) {
    files.insert(it->str());
  }
  return files;
}

// The anchor GitHub gives a heading: lower case, blanks as hyphens, letters, digits,
// hyphens and underscores kept, other punctuation and symbols dropped (of those beyond
// ASCII, the Latin-1 signs such as "½" and the general punctuation, arrows and boxes).
std::string Slug(std::string_view heading) {
  std::string slug;
  for (size_t i = 0; i < heading.size();) {
    unsigned char c = static_cast<unsigned char>(heading[i]);
    if (c < 0x80) {
      bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (c >= 'A' && c <= 'Z') {
        slug += static_cast<char>(c - 'A' + 'a');
      } else if (kept) {
        slug += static_cast<char>(c);
      } else if (c == ' ') {
        slug += '-';
      }
      ++i;
      continue;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length && i + k < heading.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(heading[i + k]) & 0x3F);
    }
    bool symbol = (code >= 0x80 && code <= 0xBF) || code == 0xD7 || code == 0xF7 ||
                  (code >= 0x2000 && code <= 0x2BFF);
    if (!symbol) slug += heading.substr(i, length);
    i += length;
  }
  return slug;
}

// A Markdown document without its fenced code blocks and code spans, where a "#" or a
// "[x](y)" is no heading and no link.
std::string WithoutCode(const std::string& text) {
  std::string prose;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      prose += '\n';
      continue;
    }
    if (fenced) {
      prose += '\n';
      continue;
    }
    bool span = false;
    for (char c : line) {
      if (c == '`') span = !span;
      else if (!span) prose += c;
    }
    prose += '\n';
  }
  return prose;
}

// The anchors of a Markdown document's headings, a repeated one numbered as GitHub does.
std::set<std::string> Anchors(const std::string& text) {
  std::set<std::string> anchors;
  std::map<std::string, int> seen;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    std::smatch m;
    if (fenced || !std::regex_match(line, m, std::regex("#{1,6} +(.*)"))) continue;
    std::string anchor = Slug(m[1].str());
    int n = seen[anchor]++;
    anchors.insert(n == 0 ? anchor : anchor + "-" + std::to_string(n));
  }
  return anchors;
}

// The targets of a Markdown document's links and pictures, "[text](target)".
std::vector<std::string> LinkTargets(const std::string& text) {
  std::vector<std::string> targets;
  std::string prose = WithoutCode(text);
  const std::regex link("\\]\\(([^()\\s]+)\\)");
  for (std::sregex_iterator it(prose.begin(), prose.end(), link), end; it != end; ++it) {
    targets.push_back((*it)[1].str());
  }
  return targets;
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

TEST(ManPageTest, ThePagesExitStatusesAreTheHelps) {
  ASSERT_FALSE(kMandoc.empty()) << "mandoc not found; scripts/setup.sh installs it";
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    CommandRun help = RunInScratch(Quoted(page.program) + " --help");
    std::set<std::string> listed = HelpStatuses(help.output);
    EXPECT_TRUE(listed.count("0")) << help.output;
    EXPECT_EQ(PageStatuses(Section(Rendered(page.source), "EXIT STATUS")), listed);
  }
}

TEST(ManPageTest, ThePagesFilesAreTheProgramsFiles) {
  ASSERT_FALSE(kMandoc.empty()) << "mandoc not found; scripts/setup.sh installs it";
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    std::string section = Section(Rendered(page.source), "FILES");
    ASSERT_FALSE(section.empty()) << "no FILES section";
    EXPECT_EQ(FilesIn(section), page.files);
  }
}

TEST(ManPageTest, PagesSayWhatTheyReadOfTheEnvironment) {
  ASSERT_FALSE(kMandoc.empty()) << "mandoc not found; scripts/setup.sh installs it";
  for (int i = 0; i < kPageCount; ++i) {
    Page page = Pages(i);
    SCOPED_TRACE(page.name);
    EXPECT_FALSE(Section(Rendered(page.source), "ENVIRONMENT").empty());
  }
}

TEST(DocumentLinksTest, SlugsAnchorsAndLinksAreReadAsGitHubDoes) {
  struct SlugCase {
    const char* heading;
    const char* slug;
  } slugs[] = {
      {"What every entry does", "what-every-entry-does"},
      {"ENiGMA\u00bd", "enigma"},
      {"WWIV 5", "wwiv-5"},
      {"`vlcreate --check`, by hand", "vlcreate---check-by-hand"},
      {"The package's files (Debian)", "the-packages-files-debian"},
  };
  for (const SlugCase& c : slugs) {
    SCOPED_TRACE(c.heading);
    EXPECT_EQ(Slug(c.heading), c.slug);
  }
  std::string text =
      "# Title\n[a](b.md) and ![p](docs/p.png), `[not](code)`\n```sh\n# no heading\n"
      "[no](link)\n```\n## Title\nSee [there](other.md#a-b) or [here](#title-1).\n";
  EXPECT_EQ(Anchors(text), (std::set<std::string>{"title", "title-1"}));
  EXPECT_EQ(LinkTargets(text),
            (std::vector<std::string>{"b.md", "docs/p.png", "other.md#a-b", "#title-1"}));
}

TEST(DocumentLinksTest, EveryLinkLeadsToAFileAndASectionThatExist) {
  namespace fs = std::filesystem;
  int links = 0;
  for (const char* name : {"README.md", "docs/SYSOP.md", "docs/DEVELOPING.md",
                           "docs/PERFORMANCE.md"}) {
    SCOPED_TRACE(name);
    fs::path document = kSourceDir / name;
    for (const std::string& target : LinkTargets(test_support::ReadFileAt(document.string()))) {
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      SCOPED_TRACE(target);
      ++links;
      size_t hash = target.find('#');
      std::string file = target.substr(0, hash);
      fs::path linked = file.empty() ? document : document.parent_path() / file;
      ASSERT_TRUE(fs::exists(linked)) << linked;
      if (hash == std::string::npos) continue;
      ASSERT_EQ(linked.extension(), ".md") << "a section of a file that has none";
      EXPECT_TRUE(Anchors(test_support::ReadFileAt(linked.string())).count(target.substr(hash + 1)))
          << "no such section";
    }
  }
  EXPECT_GT(links, 20);  // the links were found
}

}  // namespace
