// The kit's option table and the checking of the values given.
#include "doorkit/kit_options.h"

#include <utility>

#include "common/decimal.h"
#include "doorkit/drop_file.h"

namespace doorkit {
namespace {

// Turns command-line words into a checked KitOptions. ParseKitOptions matches the words against
// the option table, and ReadKitOptions converts the values and finally has CheckCombination look
// for options that exclude each other. A door that joins the table with its own options can do the
// parsing itself and call ReadKitOptions directly. The first error ends the work with false and a
// message in *err, and *options may then be partly filled, so it should be used only after true.
// The node limit of 35 counts the digits 1 to 9 and the letters A to Z.
constexpr int kMostNodes = 35;  // DORINFO1.DEF .. DORINFOZ.DEF
constexpr int kMostHandles = 65535;

// An empty third column marks an option that takes no value. A row added here is accepted and
// shown in the help, but has no effect until ReadKitOptions reads it.
constexpr common::Option kKitOptions[] = {
    {"-d", "", "PATH",
     "drop file, or a directory holding one: DORINFOn.DEF is\n"
     "preferred, then DOOR.SYS, then DOOR32.SYS (any case)"},
    {"-N", "", "NODE", "node number: which DORINFOn.DEF to read (1 to 35)"},
    {"-l", "", "", "local mode: no drop file, the caller is on this terminal"},
    {"-H", "", "N", "the caller is on the telnet socket inherited as\ndescriptor N"},
    {"--bbs-name", "", "TEXT", "the BBS name (DOOR.SYS and DOOR32.SYS carry none)"},
    {"--sysop", "", "\"First Last\"",
     "the sysop's name (DOOR32.SYS, 31-line DOOR.SYS carry\n"
     "none), split at its last blank"},
    {"--time-left", "", "MIN", "cap the caller's minutes at MIN (1 to 1440)"},
    {"--charset", "", "SET",
     "the caller's character set: cp437 (the default),\n"
     "utf8, or auto: asked of the caller's terminal at the\n"
     "start (ANSI callers only; no answer within 0.5 s is\n"
     "cp437)"},
    {"--utf8", "", "", "short for --charset utf8"},
    {"--log", "", "FILE",
     "append one line per event of the visit to FILE (the\n"
     "sysop log: start, end, hang-up, failure reports, ...)"},
};

constexpr common::ExitStatus kKitExitStatuses[] = {
    {"0", "an orderly end: the caller left, or --help, --version"},
    {"1", "the door ended after a failure report"},
    {"2", "the caller hung up (or stopped reading, or a signal ended the visit)"},
    {"3", "the caller's time was used up"},
    {"4", "a bad command line or drop file; no visit was started"},
};

// ParseDecimal gets the upper limit and the lower one is checked here, so with limits 1 and 35
// both "0" and "36" give nothing, as does "two". The cast loses nothing, because the value lies
// between two ints.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  std::optional<long> value = common::ParseDecimal(text, high);
  if (!value || *value < low) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<Charset> CharsetNamed(std::string_view name) {
  for (auto [spelling, charset] : {std::pair{"cp437", Charset::kCp437}, std::pair{"utf8", Charset::kUtf8},
                                   std::pair{"auto", Charset::kAuto}}) {
    // The name is a string_view, so this compares characters and not pointers. The match is exact:
    // "UTF-8" is not "utf8".
    if (name == spelling) return charset;
  }
  return std::nullopt;
}

bool CheckCombination(const KitOptions& options, std::string* err) {
  if (options.local && options.drop_path) {
    *err = "-l (local, no drop file) and -d exclude each other";
    return false;
  }
  // This asks whether a socket was given, not whether its number is nonzero, so -H 0 conflicts
  // with -l as well.
  if (options.local && options.socket) {
    *err = "-l (local) and -H (socket) exclude each other";
    return false;
  }
  return true;
}

}  // namespace

// The view points at a table of static storage, so it stays valid for the whole run.
std::span<const common::Option> KitOptionTable() { return kKitOptions; }

std::span<const common::ExitStatus> KitExitStatuses() { return kKitExitStatuses; }

// Starts from a fresh KitOptions, so nothing from an earlier call with the same object survives.
// Options that were not given keep their defaults and are no error.
bool ReadKitOptions(const common::Arguments& arguments, KitOptions* options, std::string* err) {
  *options = KitOptions();
  options->drop_path = arguments.Value("-d");
  options->local = arguments.Has("-l");
  options->bbs_name = arguments.Value("--bbs-name");
  options->sysop = arguments.Value("--sysop");
  options->version = arguments.Has("--version");
  options->help = arguments.Has("--help");
  if (std::optional<std::string> node = arguments.Value("-N")) {
    options->node = WholeNumber(*node, 1, kMostNodes);
    // Empty here means a bad value, since -N was given; without -N this block is skipped and the
    // node stays empty.
    if (!options->node) {
      *err = "-N " + *node + ": the node is a number from 1 to " + std::to_string(kMostNodes);
      return false;
    }
  }
  if (std::optional<std::string> handle = arguments.Value("-H")) {
    options->socket = WholeNumber(*handle, 0, kMostHandles);
    if (!options->socket) {
      *err = "-H " + *handle + ": the socket handle is a descriptor number";
      return false;
    }
  }
  if (std::optional<std::string> minutes = arguments.Value("--time-left")) {
    options->time_left = WholeNumber(*minutes, kMinMinutes, kMaxMinutes);
    if (!options->time_left) {
      *err = "--time-left " + *minutes + ": minutes from " + std::to_string(kMinMinutes) + " to " +
             std::to_string(kMaxMinutes);
      return false;
    }
  }
  // --utf8 and --charset both set the character set: the later of the two holds.
  for (const common::Arguments::Given& given : arguments.given()) {
    if (given.option->name == "--utf8") {
      options->charset = Charset::kUtf8;
    } else if (given.option->name == "--charset") {
      std::optional<Charset> charset = CharsetNamed(given.value);
      if (!charset) {
        *err = "--charset " + given.value + ": the character set is cp437, utf8 or auto";
        return false;
      }
      options->charset = *charset;
    }
  }
  if (std::optional<std::string> log = arguments.Value("--log")) {
    // "--log=" gets through the matching with an empty value, which is not the same as no --log,
    // so it is refused here.
    if (log->empty()) {
      *err = "--log needs a file name";
      return false;
    }
    options->log_path = *log;
  }
  // Comes last because it needs the finished fields; a bad value is therefore reported before a
  // bad combination.
  return CheckCombination(*options, err);
}

bool ParseKitOptions(const std::vector<std::string_view>& args, KitOptions* options, std::string* err) {
  common::Arguments arguments;
  // When the matching fails, *options is left untouched, unlike after a failure in ReadKitOptions.
  if (!common::ParseArguments({KitOptionTable(), common::HelpAndVersionOptions()}, args, &arguments, err)) {
    return false;
  }
  return ReadKitOptions(arguments, options, err);
}

// The names and the 60 minutes are written out by hand here, so a change to the kLocal and
// kUnnamed constants in the header must be repeated in this text.
std::string KitHelpNotes() {
  return "Without -d the door uses a drop file in the current directory, and without one\n"
         "it runs locally. Local defaults: caller \"Local Caller\", BBS \"Local BBS\",\n"
         "sysop \"Local Sysop\", 60 minutes. A drop file without a BBS name gives\n"
         "\"the BBS\", one without a sysop \"Your Sysop\"; the options above win over the\n"
         "drop file. The caller's line is standard input and output, unless -H names a\n"
         "socket or DOOR32.SYS says comm type 2 with an open socket while standard input\n"
         "is no terminal.\n";
}

}  // namespace doorkit
