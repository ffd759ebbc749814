// VLPROBE's options and exit statuses as tables, and the texts made from them.
#include "vlprobe/command_line.h"

#include "common/command_line.h"
#include "common/decimal.h"

namespace probe {
namespace {

using Action = CommandLine::Action;

// ParseCommandLine accepts options from this table and HelpText prints it, so an option added here
// is both parsed and described, but does nothing until ParseCommandLine reads it. The third column
// names the value in the help; --quiet leaves it empty and is read with Has, the others by their
// value. A newline in a description breaks the help line there.
constexpr common::Option kOptions[] = {
    {"-C", "", "DIR", "probe the sites of the database in DIR instead of\nthe current directory"},
    {"--timeout", "", "SECONDS", "each probe's deadline, 1 to 600 (default 10)"},
    {"--parallel", "", "N", "connections in flight at most, 1 to 1000\n(default 100)"},
    {"--allow", "", "CIDR,...", "also allow these ranges, which the rules refuse\n(the door's --gateway-allow)"},
    {"--ports", "", "LIST", "the ports allowed (default 23,1024-65535; the\ndoor's --gateway-ports)"},
    {"--quiet", "", "", "no summary line"},
};
// The limits and defaults in the descriptions are typed by hand. Changing one of these four
// constants stops the build here until the text and this check are changed with it.
static_assert(kDefaultTimeoutSeconds == 10 && kMostTimeoutSeconds == 600 && kDefaultParallel == 100 &&
                  kMostParallel == 1000,
              "the options' help names their limits");

// Text for the help only: adding or changing a row changes no status the program returns.
constexpr common::ExitStatus kExitStatuses[] = {
    {"0", "the probes ran, whatever they found; VESKLIST.PRB holds the results"},
    {"2", "VESKLIST.DAT does not exist; nothing was probed"},
    {"64", "a bad command line; nothing was read or written"},
    {"65", "the database has no telnet addresses (built from a report), or\n"
           "its files do not match (run vlcreate); nothing was probed"},
    {"75", "vlcreate kept the database or its directory too long, or an\n"
           "install of it was cut off; the results were not written, try\nagain later"},
    {"other", "the system's error number of the failed operation, after a line\n"
              "such as \"Runtime error 028 writing VESKLIST.PRB.new: No space left\n"
              "on device\"; the previous results stay"},
};

/// A whole number from 1 to `most` for `option`.
bool ParseCount(const common::Arguments& arguments, std::string_view option, int most, int* value,
                std::string* error) {
  std::optional<std::string> text = arguments.Value(option);
  // An option not given leaves `*value` alone, so the default already in the CommandLine stands.
  if (!text) return true;
  const std::optional<long> n = common::ParseDecimal(*text, most);
  // The upper bound is left to ParseDecimal, which is handed `most`; only the lower one is tested
  // here. "--timeout 0" therefore ends in the message "--timeout wants a whole number from 1 to
  // 600, not '0'".
  if (!n || *n < 1) {
    *error = std::string(option) + " wants a whole number from 1 to " + std::to_string(most) + ", not '" + *text +
             "'";
    return false;
  }
  *value = static_cast<int>(*n);
  return true;
}

}  // namespace

// Starts from a default CommandLine and overwrites only what was given. The first failure returns
// false with `error` set, and `line` may by then be partly filled, so it is of use only after
// true.
bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  common::Arguments arguments;
  if (!common::ParseArguments({kOptions, common::HelpAndVersionOptions()}, args, &arguments, error,
                              "the sites are always the database's in the directory; use -C DIR")) {
    return false;
  }
  // Help, then version, return before any value is checked: "--help --timeout 0" shows the help.
  // Arguments that ParseArguments rejects have already failed above.
  if (arguments.Has("--help")) {
    line->action = Action::kHelp;
    return true;
  }
  if (arguments.Has("--version")) {
    line->action = Action::kVersion;
    return true;
  }
  if (!common::DirectoryOption(arguments, &line->directory, error)) return false;
  if (!ParseCount(arguments, "--timeout", kMostTimeoutSeconds, &line->timeout_seconds, error)) return false;
  if (!ParseCount(arguments, "--parallel", kMostParallel, &line->parallel, error)) return false;
  // Without --allow or --ports the rules stay as CommandLine constructed them. The reason in `why`
  // does not carry the option's name, so it is put in front.
  if (std::optional<std::string> allow = arguments.Value("--allow")) {
    std::string why;
    if (!line->rules.SetAllowed(*allow, &why)) {
      *error = "--allow: " + why;
      return false;
    }
  }
  if (std::optional<std::string> ports = arguments.Value("--ports")) {
    std::string why;
    if (!line->rules.SetPorts(*ports, &why)) {
      *error = "--ports: " + why;
      return false;
    }
  }
  line->quiet = arguments.Has("--quiet");
  return true;
}

// The option and status lists come from the tables, but the usage lines are written out here, so a
// new option has to be added to them too.
std::string HelpText() {
  return "Usage: vlprobe [-C DIR] [--timeout SECONDS] [--parallel N] [--allow CIDR,...]\n"
         "               [--ports LIST] [--quiet]\n"
         "       vlprobe --help | --version\n"
         "Tries the telnet address of every site of The Vesk List's database (built\n"
         "from nodelists, in the current directory) and records what answered in\n"
         "VESKLIST.PRB beside it, for the door, the exports and the bulletin. Each probe\n"
         "connects, reads what the BBS sends first for at most 2 seconds or 4 KB and\n"
         "closes: it sends nothing and never logs in. At most one connection to one\n"
         "address at a time; addresses the rules refuse are never connected to.\n"
         "\n"
         "Options:\n" +
         common::OptionsHelp({kOptions, common::HelpAndVersionOptions()}) + "\n" +
         common::ExitStatusHelp(kExitStatuses);
}

}  // namespace probe
