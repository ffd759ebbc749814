// VLEXPORT's options and exit statuses as tables, and the texts made from them.
#include "vlexport/command_line.h"

#include "common/command_line.h"
#include "common/decimal.h"
#include "vlexport/bulletin.h"

namespace exporter {
namespace {

using Action = CommandLine::Action;

// The parser and the help text both read this table, so an option added here is accepted and
// listed at once. ParseCommandLine must still look its value up by the same spelling, and the
// usage lines in HelpText are written by hand.
constexpr common::Option kOptions[] = {
    {"-C", "", "DIR", "read the database in DIR instead of the current\ndirectory (relative FILEs are taken there too)"},
    {"--html", "", "FILE", "write the web page to FILE"},
    {"--json", "", "FILE", "write the sites as JSON to FILE"},
    {"--csv", "", "FILE", "write the sites as CSV to FILE"},
    {"--title", "", "TEXT", "the page's and the JSON's title (default\n\"The Vesk List\")"},
    {"--bulletin", "", "FILE", "write what the last build changed to FILE as\nan ANSI bulletin for the BBS's logon"},
    {"--bulletin-text", "", "FILE", "write the same bulletin to FILE as plain\ntext, for a message area"},
    {"--bulletin-lines", "", "N", "the bulletins' length, 4 to 9999 lines\n(default 22: one 80x24 screen)"},
};
// The help strings above spell these limits as literal digits, so changing a constant in
// bulletin.h stops the build here until the text is brought into line.
static_assert(kDefaultBulletinLines == 22 && kLeastBulletinLines == 4 && kMostBulletinLines == 9999,
              "--bulletin-lines' help names the bulletin's limits");

// This table only feeds the help text; a status changed in the program has to be changed here by
// hand.
constexpr common::ExitStatus kExitStatuses[] = {
    {"0", "every export asked for was written"},
    {"2", "VESKLIST.DAT does not exist; nothing was written"},
    {"64", "a bad command line; nothing was read or written"},
    {"65", "an index file does not match VESKLIST.DAT (run vlcreate);\nnothing was written"},
    {"75", "vlcreate kept the database too long, or an install of it was cut\noff; nothing was written, try again later"},
    {"other", "the system's error number of the failed file operation, after a\n"
              "line such as \"Runtime error 028 writing sites.html: No space left\n"
              "on device\"; no FILE was changed"},
};

/// The title goes into HTML, JSON and a terminal: UTF-8 text without control characters.
bool IsPrintableUtf8(std::string_view text) {
  // The loop header does not advance i: an ASCII byte moves it by one, a longer sequence by its
  // whole length.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) return false;
      ++i;
      continue;
    }
    // Zero marks a byte that cannot start a character: a stray continuation byte (80 to BF), C0
    // and C1, which could only begin overlong forms, and F5 upward, past U+10FFFF.
    const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    // A sequence cut off by the end of the text is refused here, before the inner loop reads its
    // later bytes.
    if (length == 0 || i + length > text.size()) return false;
    // The shift leaves just the lead byte's payload bits: 1F for two bytes, 0F for three, 07 for
    // four. For C3 A9 that gives 3, then (3 << 6) | 29 hex = U+00E9.
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates, code points past U+10FFFF, and the C1 controls.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // E0 80 80 decodes to 0, below the 800 hex a three-byte form needs, and is refused as
    // overlong; C2 85 decodes to U+0085 and falls to the A0 test.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code < 0xA0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

// Starts from a default CommandLine, so nothing of an earlier parse survives. On false the line
// may be partly filled and should not be used.
bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  common::Arguments arguments;
  if (!common::ParseArguments({kOptions, common::HelpAndVersionOptions()}, args, &arguments, error,
                              "the database is always the one in the directory; use -C DIR, and "
                              "--html, --json, --csv, --bulletin or --bulletin-text FILE for the outputs")) {
    return false;
  }
  // Help and version return before the output checks, so neither needs a FILE; with both given,
  // help wins.
  if (arguments.Has("--help")) {
    line->action = Action::kHelp;
    return true;
  }
  if (arguments.Has("--version")) {
    line->action = Action::kVersion;
    return true;
  }
  if (!common::DirectoryOption(arguments, &line->directory, error)) return false;
  struct Target {
    std::string_view option;
    std::string* path;
  } targets[] = {{"--html", &line->html},
                 {"--json", &line->json},
                 {"--csv", &line->csv},
                 {"--bulletin", &line->bulletin},
                 {"--bulletin-text", &line->bulletin_text}};
  // Targets not yet reached still hold an empty path, which cannot equal the non-empty one in
  // hand, so each clash is found when its second option comes up. With --html a --csv a, the --csv
  // turn finds html already holding "a".
  for (Target& target : targets) {
    std::optional<std::string> path = arguments.Value(target.option);
    if (!path) continue;
    // An empty path is how the line says an output was not asked for, so it cannot be accepted as
    // a value.
    if (path->empty()) {
      *error = "option " + std::string(target.option) + " needs a file, or - for standard output";
      return false;
    }
    for (const Target& other : targets) {
      if (other.path == target.path || *other.path != *path) continue;
      *error = std::string(other.option) + " and " + std::string(target.option) +
               (*path == "-" ? " both ask for standard output" : " name the same file " + *path);
      return false;
    }
    *target.path = *path;
  }
  if (line->html.empty() && line->json.empty() && line->csv.empty() && line->bulletin.empty() &&
      line->bulletin_text.empty()) {
    *error = "nothing to write: give --html, --json, --csv, --bulletin or --bulletin-text FILE";
    return false;
  }
  line->bulletin_lines = kDefaultBulletinLines;
  // ParseDecimal is given the upper limit, the lower one is tested here: 3 is refused, 4 accepted.
  if (std::optional<std::string> text = arguments.Value("--bulletin-lines")) {
    const std::optional<long> lines = common::ParseDecimal(*text, kMostBulletinLines);
    if (!lines || *lines < kLeastBulletinLines) {
      *error = "--bulletin-lines wants a whole number from " + std::to_string(kLeastBulletinLines) + " to " +
               std::to_string(kMostBulletinLines) + ", not '" + *text + "'";
      return false;
    }
    // This relies on the target loop having filled in both bulletin paths.
    if (line->bulletin.empty() && line->bulletin_text.empty()) {
      *error = "--bulletin-lines sets the length of --bulletin or --bulletin-text, and neither is given";
      return false;
    }
    line->bulletin_lines = static_cast<int>(*lines);
  }
  if (std::optional<std::string> title = arguments.Value("--title")) {
    if (title->empty()) {
      *error = "option --title needs a text";
      return false;
    }
    // Empty text would pass IsPrintableUtf8, hence the separate test before it.
    if (!IsPrintableUtf8(*title)) {
      *error = "the --title text must be UTF-8 without control characters";
      return false;
    }
    line->title = *title;
  }
  return true;
}

std::string HelpText() {
  // The option tables go in the same order as for ParseArguments, so help and version come last in
  // the list.
  return "Usage: vlexport [-C DIR] [--html FILE] [--json FILE] [--csv FILE] [--title TEXT]\n"
         "                [--bulletin FILE] [--bulletin-text FILE] [--bulletin-lines N]\n"
         "       vlexport --help | --version\n"
         "Publishes the database of The Vesk List Door (VESKLIST.DAT and its indexes in\n"
         "the current directory) as a self-contained web page, JSON and CSV, for a web\n"
         "site or a spreadsheet, and what its last build changed as a bulletin for the\n"
         "BBS's callers. At least one output is needed; FILE - is standard output.\n"
         "Each FILE is written under a temporary name beside it and renamed into place,\n"
         "so it never holds half an export; the database is only read, and all outputs\n"
         "are of one build even while vlcreate replaces it.\n"
         "\n"
         "Options:\n" +
         common::OptionsHelp({kOptions, common::HelpAndVersionOptions()}) + "\n" +
         common::ExitStatusHelp(kExitStatuses);
}

}  // namespace exporter
