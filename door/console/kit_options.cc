// The kit's command line, the choice of drop file and of the caller's line.
#include "door/console/kit_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "door/console/drop_file.h"

namespace console {
namespace {

// Start-up settings are worked out in two steps, each of which returns false with a message in
// *err on failure. ParseKitOptions looks at the arguments alone; ResolveKit then consults the file
// system and the open descriptors to settle the caller's data and line. It starts from a drop file
// or the local defaults and lays the options over them, so the overrides have to come last.
// MakeConsole turns the finished setup into a console.
constexpr int kMostNodes = 35;  // DORINFO1.DEF .. DORINFOZ.DEF
constexpr int kMostHandles = 65535;

// Accepts digits only, so a sign or a blank is refused. The limit of six characters keeps the
// value at 999999 or less, which can't overflow an int; it counts leading zeros, so "007" is 7 but
// "0000007" is refused. Both bounds are inclusive.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that can't be
// examined gives false, just like a plain file.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first word becomes the first name and the rest the last name: " Ann  Lee Roe" gives "Ann"
// and "Lee Roe". A single word leaves the last name empty. Both fields are overwritten in every
// case.
void SplitSysop(std::string_view name, Supplied* supplied) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  size_t blank = name.find(' ');
  supplied->sysop_first_name = std::string(name.substr(0, blank));
  std::string_view last = blank == std::string_view::npos ? "" : name.substr(blank + 1);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  supplied->sysop_last_name = std::string(last);
}

}  // namespace

// The options are reset first, and parsing stops at the first error, so after a false return they
// may be half filled. When an option is repeated, the later value wins.
bool ParseKitOptions(const std::vector<std::string>& args, KitOptions* options, std::string* err) {
  *options = KitOptions();
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Holds a value written in the same argument, as in "--time-left=30" or "-N3". It is set but
    // empty for "--bbs-name=", which counts as a given empty value and does not consume the next
    // argument.
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0) {
      size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        attached = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
      }
    } else if (arg.size() > 2 && arg[0] == '-') {
      // Short options can't be bundled: "-lN" is read as -l with the value "N", which no_value
      // then refuses.
      attached = arg.substr(2);
      arg = arg.substr(0, 2);
    }
    // Without an attached value this takes the next argument and moves the loop's own index past
    // it, so call it once per option. The next argument is taken even if it starts with a dash:
    // "-d -l" sets the path to "-l".
    auto value = [&](std::string* out) {
      if (attached) {
        *out = *attached;
        return true;
      }
      if (i + 1 >= args.size()) {
        *err = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    auto no_value = [&]() {
      if (!attached) return true;
      *err = arg + " takes no value";
      return false;
    };
    std::string text;
    if (arg == "-d") {
      if (!value(&text)) return false;
      options->drop_path = text;
    } else if (arg == "-N") {
      if (!value(&text)) return false;
      options->node = WholeNumber(text, 1, kMostNodes);
      if (!options->node) {
        *err = "-N " + text + ": the node is a number from 1 to " + std::to_string(kMostNodes);
        return false;
      }
    } else if (arg == "-l") {
      if (!no_value()) return false;
      options->local = true;
    } else if (arg == "-H") {
      if (!value(&text)) return false;
      // Only the number is checked here; whether it is an open socket is tested in ResolveKit.
      options->socket = WholeNumber(text, 0, kMostHandles);
      if (!options->socket) {
        *err = "-H " + text + ": the socket handle is a descriptor number";
        return false;
      }
    } else if (arg == "--bbs-name") {
      if (!value(&text)) return false;
      options->bbs_name = text;
    } else if (arg == "--sysop") {
      if (!value(&text)) return false;
      options->sysop = text;
    } else if (arg == "--time-left") {
      if (!value(&text)) return false;
      options->time_left = WholeNumber(text, kMinMinutes, kMaxMinutes);
      if (!options->time_left) {
        *err = "--time-left " + text + ": minutes from " + std::to_string(kMinMinutes) +
               " to " + std::to_string(kMaxMinutes);
        return false;
      }
    } else if (arg == "--utf8") {
      if (!no_value()) return false;
      options->utf8 = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after the flag is set, so a bad argument further along still makes the
      // call fail.
      options->help = true;
    } else {
      *err = "unknown argument: " + args[i];
      return false;
    }
  }
  // The conflicts are checked after the loop, so the order of the options makes no difference.
  if (options->local && options->drop_path) {
    *err = "-l (local, no drop file) and -d exclude each other";
    return false;
  }
  if (options->local && options->socket) {
    *err = "-l (local) and -H (socket) exclude each other";
    return false;
  }
  return true;
}

// The limits and defaults in this text are typed in, not taken from the constants. A change to
// kMostNodes, the minute limits or the local defaults has to be repeated here.
std::string KitHelp(std::string_view program) {
  std::string p(program);
  return "Usage: " + p + " [options]\n"
         "A BBS door: the host starts it for one caller. It reads its database from the\n"
         "current directory.\n"
         "\n"
         "  -d PATH              drop file, or a directory holding one: DORINFOn.DEF is\n"
         "                       preferred, then DOOR.SYS, then DOOR32.SYS (any case)\n"
         "  -N NODE              node number: which DORINFOn.DEF to read (1 to 35)\n"
         "  -l                   local mode: no drop file, the caller is on this terminal\n"
         "  -H N                 the caller is on the telnet socket inherited as descriptor N\n"
         "  --bbs-name TEXT      the BBS name (DOOR.SYS and DOOR32.SYS carry none)\n"
         "  --sysop \"First Last\" the sysop's name (DOOR32.SYS, 31-line DOOR.SYS carry none)\n"
         "  --time-left MIN      cap the caller's minutes at MIN (1 to 1440)\n"
         "  --utf8               for a caller on a UTF-8 terminal: CP437 text sent as UTF-8\n"
         "  --help               this text\n"
         "\n"
         "Without -d the door uses a drop file in the current directory, and without one it\n"
         "runs locally. Local defaults: caller \"Local Caller\", BBS \"Local BBS\", sysop\n"
         "\"Local Sysop\", 60 minutes. A drop file without a BBS name gives \"the BBS\", one\n"
         "without a sysop \"Your Sysop\"; the options above win over the drop file.\n"
         "The caller's line is standard input and output, unless -H names a socket or\n"
         "DOOR32.SYS says comm type 2 with an open socket while standard input is no terminal.\n"
         "\n"
         "Exit status: 0 orderly end, 1 after a failure report, 2 hang-up, 3 time used up,\n"
         "4 bad command line or drop file.\n";
}

KitEnvironment RealEnvironment() {
  KitEnvironment env;
  env.dir = ".";
  // fstat fails on a closed descriptor, so that case gives false, the same as an open descriptor
  // that is no socket.
  env.is_socket = [](int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  };
  env.is_terminal = [](int fd) { return isatty(fd) == 1; };
  return env;
}

bool ResolveKit(const KitOptions& options, const KitEnvironment& env, KitSetup* setup,
                std::string* err) {
  *setup = KitSetup();
  std::optional<DropFile> drop;
  if (!options.local) {
    std::optional<std::string> path;
    if (options.drop_path) {
      // A path named with -d must exist, and a directory must hold a drop file, or the call fails.
      // The search without -d may find nothing, which means a local run.
      std::optional<std::string> found = FindPathAnyCase(*options.drop_path);
      if (!found) {
        *err = *options.drop_path + ": no such drop file or directory";
        return false;
      }
      path = found;
      if (IsDirectory(*found)) {
        path = FindDropFile(*found, options.node);
        if (!path) {
          *err = *found + ": no drop file (DORINFOn.DEF, DOOR.SYS or DOOR32.SYS) in it";
          return false;
        }
      }
    } else {
      path = FindDropFile(env.dir, options.node);
    }
    if (path) {
      drop.emplace();
      // A drop file that was found but can't be loaded ends the start-up; it does not fall back to
      // local mode.
      if (!LoadDropFile(*path, &*drop, err)) return false;
      setup->source = *path;
    }
  }

  Supplied& supplied = setup->supplied;
  if (drop) {
    supplied = drop->supplied;
    setup->ansi = drop->ansi;
    if (!drop->has_bbs_name) supplied.bbs_name = std::string(kUnnamedBbs);
    if (!drop->has_sysop) {
      supplied.sysop_first_name = std::string(kUnnamedSysopFirst);
      supplied.sysop_last_name = std::string(kUnnamedSysopLast);
    }
  } else {
    setup->source = "local";
    supplied.caller_name = std::string(kLocalCaller);
    supplied.bbs_name = std::string(kLocalBbs);
    supplied.sysop_first_name = std::string(kLocalSysopFirst);
    supplied.sysop_last_name = std::string(kLocalSysopLast);
    supplied.minutes_left = kLocalMinutes;
  }
  if (options.bbs_name) supplied.bbs_name = options.bbs_name->substr(0, kMaxDropText);
  if (options.sysop) SplitSysop(options.sysop->substr(0, kMaxDropText), &supplied);
  // With a drop file the option can only lower the time: 45 minutes capped at 60 stay 45, capped
  // at 20 become 20. A local run has no host's limit to respect, so the next line sets the value
  // outright and 90 replaces the default of 60.
  if (options.time_left) supplied.minutes_left = std::min(supplied.minutes_left, *options.time_left);
  if (!drop && options.time_left) supplied.minutes_left = *options.time_left;

  setup->line.utf8 = options.utf8;
  if (options.socket) {
    // A handle given with -H has to be an open socket or the start fails. The drop file's handle
    // below is only a candidate: if one of its conditions fails, the line stays as it was, without
    // an error.
    if (!env.is_socket(*options.socket)) {
      *err = "-H " + std::to_string(*options.socket) + ": not an open socket";
      return false;
    }
    setup->line.kind = LineSetup::Kind::kTelnetSocket;
    setup->line.socket = *options.socket;
  } else if (drop && drop->format == DropFormat::kDoor32Sys && drop->comm_type == 2 &&
             drop->handle >= 0 && env.is_socket(drop->handle) && !env.is_terminal(0)) {
    setup->line.kind = LineSetup::Kind::kTelnetSocket;
    setup->line.socket = drop->handle;
  }
  return true;
}

std::unique_ptr<TerminalConsole> MakeConsole(const KitSetup& setup) {
  auto console = std::make_unique<TerminalConsole>(setup.supplied, setup.line);
  // The constructor receives the caller's data and the line but not the ANSI setting, so it is
  // passed on here, before the console is handed out and can send anything.
  console->set_colour_switch(setup.ansi);
  return console;
}

}  // namespace console
