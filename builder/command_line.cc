// VLCREATE's options and exit statuses as tables, and the texts made from them.
#include "builder/command_line.h"

#include "common/command_line.h"
#include "common/decimal.h"
#include "sitedb/kept_lists.h"

namespace builder {
namespace {

using Action = CommandLine::Action;

// Turns the program's arguments into a CommandLine and makes the help text, with one option table
// behind both, so an option added to it is accepted and described together. ParseCommandLine
// leaves the splitting into options and values to common::ParseArguments, then checks what the
// table does not express: options that exclude or need each other, list file names and value
// ranges. The first broken rule ends it with false and a reason; the CommandLine may then be half
// filled and must not be used.
constexpr common::Option kOptions[] = {
    {"-C", "", "DIR", "work in DIR instead of the current directory"},
    {"--check", "", "",
     "read LOCATE.RPT (or the lists) and say what a build\n"
     "would give: sites read, sites dropped past 1600, and\n"
     "the change against the database in place; nothing\n"
     "is written"},
    {"--max-shrink", "", "PERCENT",
     "refuse to install a build whose site count would\n"
     "fall by more than PERCENT (0 to 100) of the\n"
     "database in place"},
    {"--nodelist", "", "FILE...",
     "build from these nodelists (plain or zipped), in\n"
     "order, instead of LOCATE.RPT; they are kept with\n"
     "the database for next week's --nodediff"},
    {"--nodediff", "", "FILE...",
     "apply these NODEDIFFs (plain or zipped) to the kept\n"
     "lists and build from the lists they give"},
    {"--only", "", "PARTS",
     "with --nodelist, take only these zones and nets:\n"
     "ZONE or ZONE:NET, separated by commas (\"1,2:250\")"},
};

constexpr common::ExitStatus kExitStatuses[] = {
    {"0", "the database was built (with --check: a build would be installed)"},
    {"2", "LOCATE.RPT, or a FILE given, does not exist; nothing was changed"},
    {"64", "a bad command line; nothing was read or written"},
    {"65", "--max-shrink refused the build, a list or diff was refused, no\n"
           "list is kept for --nodediff, or a site's text cannot be written\n"
           "into an index; the database in place is untouched"},
    {"75", "another vlcreate kept the directory, or doors kept VESKLIST.DAT,\n"
           "too long; nothing was changed, try again later"},
    {"other", "the system's error number of the failed file operation, after a\n"
              "line such as \"Runtime error 028 writing VESKLIST.DAT: No space\n"
              "left on device\"; the database in place is untouched"},
};

// The upper limit handed to ParseDecimal; the option's help and its error message spell out the
// same 100.
constexpr long kMostPercent = 100;

}  // namespace

bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  common::Arguments arguments;
  if (!common::ParseArguments({kOptions, common::HelpAndVersionOptions()}, args, &arguments, error,
                              "the report is always LOCATE.RPT in the directory; use -C DIR")) {
    return false;
  }
  const bool lists = arguments.Has("--nodelist"), diffs = arguments.Has("--nodediff");
  if (lists && diffs) {
    *error = "--nodelist and --nodediff cannot be given together";
    return false;
  }
  if (arguments.Has("--only") && !lists) {
    *error = diffs ? "--nodediff takes the --only of the lists it applies to; --only goes with --nodelist"
                   : "--only goes with --nodelist";
    return false;
  }
  if (lists || diffs) {
    line->from_lists = true;
    line->lists.kind = lists ? ListRequest::Kind::kLists : ListRequest::Kind::kDiffs;
    line->lists.paths = arguments.Values(lists ? "--nodelist" : "--nodediff");
    for (const std::string& path : line->lists.paths) {
      if (!sitedb::IsKeptListName(ListFileName(path))) {
        *error = "a list's file name may hold no blank or control byte, and must end in a name: '" + path + "'";
        return false;
      }
    }
  }
  if (std::optional<std::string> parts = arguments.Value("--only")) {
    std::string why;
    if (!ParseNodelistSelection(*parts, &line->lists.selection, &why)) {
      *error = "--only: " + why;
      return false;
    }
  }
  // Help and version say what they say whatever else is asked for.
  if (arguments.Has("--help")) {
    line->action = Action::kHelp;
  } else if (arguments.Has("--version")) {
    line->action = Action::kVersion;
  } else if (arguments.Has("--check")) {
    line->action = Action::kCheck;
  }
  if (!common::DirectoryOption(arguments, &line->directory, error)) return false;
  if (std::optional<std::string> text = arguments.Value("--max-shrink")) {
    std::optional<long> percent = common::ParseDecimal(*text, kMostPercent);
    if (!percent) {
      *error = "--max-shrink wants a whole number from 0 to 100, not '" + *text + "'";
      return false;
    }
    line->max_shrink = static_cast<int>(*percent);
  }
  return true;
}

// The usage lines are written by hand, while the options and statuses below them come from the
// tables; a new option therefore needs a place in the usage lines too.
std::string HelpText() {
  return "Usage: vlcreate [-C DIR] [--check] [--max-shrink PERCENT]\n"
         "       vlcreate [-C DIR] [--check] [--max-shrink PERCENT] [--only PARTS]\n"
         "                --nodelist FILE [FILE...]\n"
         "       vlcreate [-C DIR] [--check] [--max-shrink PERCENT]\n"
         "                --nodediff FILE [FILE...]\n"
         "       vlcreate --help | --version\n"
         "Builds the database of The Vesk List Door (VESKLIST.DAT, eight .RDX index\n"
         "files, seven .ALF letter tables) from the site report LOCATE.RPT in the\n"
         "current directory, or from a network's nodelists. A failed or refused build\n"
         "leaves the database in place as it was. On a terminal it shows its progress\n"
         "screen; otherwise it writes a plain log that ends in a summary line.\n"
         "Warnings go to standard error. A relative FILE is taken from the directory\n"
         "vlcreate was started in, before -C.\n"
         "\n"
         "Options:\n" +
         common::OptionsHelp({kOptions, common::HelpAndVersionOptions()}) + "\n" + common::ExitStatusHelp(kExitStatuses);
}

}  // namespace builder
