// VLCREATE's options and exit statuses as tables, and the texts made from them.
#include "builder/command_line.h"

#include "common/command_line.h"
#include "common/decimal.h"

namespace builder {
namespace {

using Action = CommandLine::Action;

constexpr common::Option kOptions[] = {
    {"-C", "", "DIR", "work in DIR instead of the current directory"},
    {"--check", "", "",
     "read LOCATE.RPT and say what a build would give:\n"
     "sites read, sites dropped past 1600, and the change\n"
     "against the database in place; nothing is written"},
    {"--max-shrink", "", "PERCENT",
     "refuse to install a build whose site count would\n"
     "fall by more than PERCENT (0 to 100) of the\n"
     "database in place"},
};

constexpr common::ExitStatus kExitStatuses[] = {
    {"0", "the database was built (with --check: a build would be installed)"},
    {"2", "LOCATE.RPT does not exist; nothing was changed"},
    {"64", "a bad command line; nothing was read or written"},
    {"65", "--max-shrink refused the build; the database in place is untouched"},
    {"75", "another vlcreate kept the directory, or doors kept VESKLIST.DAT,\n"
           "too long; nothing was changed, try again later"},
    {"other", "the system's error number of the failed file operation, after a\n"
              "line such as \"Runtime error 028 writing VESKLIST.DAT: No space\n"
              "left on device\"; the database in place is untouched"},
};

constexpr long kMostPercent = 100;

}  // namespace

bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  common::Arguments arguments;
  if (!common::ParseArguments({kOptions, common::HelpAndVersionOptions()}, args, &arguments, error,
                              "the report is always LOCATE.RPT in the directory; use -C DIR")) {
    return false;
  }
  // Help and version say what they say whatever else is asked for.
  if (arguments.Has("--help")) {
    line->action = Action::kHelp;
  } else if (arguments.Has("--version")) {
    line->action = Action::kVersion;
  } else if (arguments.Has("--check")) {
    line->action = Action::kCheck;
  }
  if (std::optional<std::string> dir = arguments.Value("-C")) {
    if (dir->empty()) {
      *error = "option -C needs a directory";
      return false;
    }
    line->directory = *dir;
  }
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

std::string HelpText() {
  return "Usage: vlcreate [-C DIR] [--check] [--max-shrink PERCENT]\n"
         "       vlcreate --help | --version\n"
         "Builds the database of The Vesk List Door (VESKLIST.DAT, eight .RDX index\n"
         "files, seven .ALF letter tables) from the site report LOCATE.RPT in the\n"
         "current directory. A failed or refused build leaves the database in place\n"
         "as it was. On a terminal it shows its progress screen; otherwise it writes\n"
         "a plain log that ends in a summary line. Warnings go to standard error.\n"
         "\n"
         "Options:\n" +
         common::OptionsHelp({kOptions, common::HelpAndVersionOptions()}) + "\n" + common::ExitStatusHelp(kExitStatuses);
}

}  // namespace builder
