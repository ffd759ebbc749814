// The kit's command line, the choice of drop file and of the caller's line.
#include "doorkit/kit_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/decimal.h"
#include "doorkit/drop_file.h"

namespace doorkit {
namespace {

constexpr int kMostNodes = 35;  // DORINFO1.DEF .. DORINFOZ.DEF
constexpr int kMostHandles = 65535;

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  std::optional<long> value = common::ParseDecimal(text, high);
  if (!value || *value < low) return std::nullopt;
  return static_cast<int>(*value);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SplitSysop(std::string_view name, Supplied* supplied) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  size_t blank = name.find(' ');
  supplied->sysop_first_name = std::string(name.substr(0, blank));
  std::string_view last = blank == std::string_view::npos ? "" : name.substr(blank + 1);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  supplied->sysop_last_name = std::string(last);
}

// --- The options, as data ---

using Apply = bool (*)(const std::string& value, KitOptions* options, std::string* err);

// One option: its name (and a second spelling), the name of its value in the usage text
// (empty: it takes none), its usage lines ('\n' between them) and what it sets.
struct KitOption {
  std::string_view name;
  std::string_view alias;
  std::string_view value_name;
  std::string_view usage;
  Apply apply;
};

const KitOption kKitOptions[] = {
    {"-d", "", "PATH",
     "drop file, or a directory holding one: DORINFOn.DEF is\n"
     "preferred, then DOOR.SYS, then DOOR32.SYS (any case)",
     [](const std::string& value, KitOptions* o, std::string*) {
       o->drop_path = value;
       return true;
     }},
    {"-N", "", "NODE", "node number: which DORINFOn.DEF to read (1 to 35)",
     [](const std::string& value, KitOptions* o, std::string* err) {
       o->node = WholeNumber(value, 1, kMostNodes);
       if (o->node) return true;
       *err = "-N " + value + ": the node is a number from 1 to " + std::to_string(kMostNodes);
       return false;
     }},
    {"-l", "", "", "local mode: no drop file, the caller is on this terminal",
     [](const std::string&, KitOptions* o, std::string*) {
       o->local = true;
       return true;
     }},
    {"-H", "", "N", "the caller is on the telnet socket inherited as descriptor N",
     [](const std::string& value, KitOptions* o, std::string* err) {
       o->socket = WholeNumber(value, 0, kMostHandles);
       if (o->socket) return true;
       *err = "-H " + value + ": the socket handle is a descriptor number";
       return false;
     }},
    {"--bbs-name", "", "TEXT", "the BBS name (DOOR.SYS and DOOR32.SYS carry none)",
     [](const std::string& value, KitOptions* o, std::string*) {
       o->bbs_name = value;
       return true;
     }},
    {"--sysop", "", "\"First Last\"", "the sysop's name (DOOR32.SYS, 31-line DOOR.SYS carry none)",
     [](const std::string& value, KitOptions* o, std::string*) {
       o->sysop = value;
       return true;
     }},
    {"--time-left", "", "MIN", "cap the caller's minutes at MIN (1 to 1440)",
     [](const std::string& value, KitOptions* o, std::string* err) {
       o->time_left = WholeNumber(value, kMinMinutes, kMaxMinutes);
       if (o->time_left) return true;
       *err = "--time-left " + value + ": minutes from " + std::to_string(kMinMinutes) + " to " +
              std::to_string(kMaxMinutes);
       return false;
     }},
    {"--charset", "", "SET",
     "the caller's character set: cp437 (the default), utf8, or\n"
     "auto: asked of the caller's terminal at the start (ANSI\n"
     "callers only; no answer within 0.5 s is cp437)",
     [](const std::string& value, KitOptions* o, std::string* err) {
       for (auto [name, charset] : {std::pair{"cp437", Charset::kCp437}, std::pair{"utf8", Charset::kUtf8},
                                    std::pair{"auto", Charset::kAuto}}) {
         if (value == name) {
           o->charset = charset;
           return true;
         }
       }
       *err = "--charset " + value + ": the character set is cp437, utf8 or auto";
       return false;
     }},
    {"--utf8", "", "", "short for --charset utf8",
     [](const std::string&, KitOptions* o, std::string*) {
       o->charset = Charset::kUtf8;
       return true;
     }},
    {"--log", "", "FILE", "append one line per event of the visit to FILE (the\n"
     "sysop log: start, end, hang-up, failure reports, ...)",
     [](const std::string& value, KitOptions* o, std::string* err) {
       if (value.empty()) {
         *err = "--log needs a file name";
         return false;
       }
       o->log_path = value;
       return true;
     }},
    {"--version", "", "", "the program's name and version",
     [](const std::string&, KitOptions* o, std::string*) {
       o->version = true;
       return true;
     }},
    {"--help", "-h", "", "this text",
     [](const std::string&, KitOptions* o, std::string*) {
       o->help = true;
       return true;
     }},
};

// Where the usage text's explanations start.
constexpr size_t kUsageColumn = 23;

const KitOption* FindOption(std::string_view name) {
  for (const KitOption& option : kKitOptions) {
    if (name == option.name || (!option.alias.empty() && name == option.alias)) return &option;
  }
  return nullptr;
}

// An argument as option name and attached value: "--name=value", or "-Nvalue" for a
// one-letter option.
std::pair<std::string, std::optional<std::string>> SplitArgument(const std::string& arg) {
  if (arg.rfind("--", 0) == 0) {
    size_t equals = arg.find('=');
    if (equals == std::string::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
  }
  if (arg.size() > 2 && arg[0] == '-') return {arg.substr(0, 2), arg.substr(2)};
  return {arg, std::nullopt};
}

bool CheckCombination(const KitOptions& options, std::string* err) {
  if (options.local && options.drop_path) {
    *err = "-l (local, no drop file) and -d exclude each other";
    return false;
  }
  if (options.local && options.socket) {
    *err = "-l (local) and -H (socket) exclude each other";
    return false;
  }
  return true;
}

// --- Resolution, one step each ---

// The drop file to read: the one -d names (or the one in the directory it names), else
// the current directory's. Without -d, none is no error: the visit is local.
bool FindDropPath(const KitOptions& options, const KitEnvironment& env,
                  std::optional<std::string>* path, std::string* err) {
  if (!options.drop_path) {
    *path = FindDropFile(env.dir, options.node);
    return true;
  }
  std::optional<std::string> found = FindPathAnyCase(*options.drop_path);
  if (!found) {
    *err = *options.drop_path + ": no such drop file or directory";
    return false;
  }
  *path = found;
  if (!IsDirectory(*found)) return true;
  *path = FindDropFile(*found, options.node);
  if (*path) return true;
  *err = *found + ": no drop file (DORINFOn.DEF, DOOR.SYS or DOOR32.SYS) in it";
  return false;
}

// What a drop file supplies, with the kit's names for what its format lacks.
Supplied SuppliedByDropFile(const DropFile& drop) {
  Supplied supplied = drop.supplied;
  if (!drop.has_bbs_name) supplied.bbs_name = std::string(kUnnamedBbs);
  if (!drop.has_sysop) {
    supplied.sysop_first_name = std::string(kUnnamedSysopFirst);
    supplied.sysop_last_name = std::string(kUnnamedSysopLast);
  }
  return supplied;
}

// What a local visit starts from.
Supplied LocalSupplied() {
  Supplied supplied;
  supplied.caller_name = std::string(kLocalCaller);
  supplied.bbs_name = std::string(kLocalBbs);
  supplied.sysop_first_name = std::string(kLocalSysopFirst);
  supplied.sysop_last_name = std::string(kLocalSysopLast);
  supplied.minutes_left = kLocalMinutes;
  return supplied;
}

// The options win over the values: names replace, --time-left caps a drop file's minutes
// (it never adds time) and sets a local visit's.
void ApplyOptions(const KitOptions& options, bool from_drop_file, Supplied* supplied) {
  if (options.bbs_name) supplied->bbs_name = options.bbs_name->substr(0, kMaxDropText);
  if (options.sysop) SplitSysop(options.sysop->substr(0, kMaxDropText), supplied);
  if (options.time_left) {
    supplied->minutes_left =
        from_drop_file ? std::min(supplied->minutes_left, *options.time_left) : *options.time_left;
  }
}

// The caller's line: the socket -H names, DOOR32.SYS's socket while standard input is no
// terminal, else standard input and output.
bool PickLine(const KitOptions& options, const DropFile* drop, const KitEnvironment& env,
              LineSetup* line, std::string* err) {
  line->charset = options.charset;
  if (options.socket) {
    if (!env.is_socket(*options.socket)) {
      *err = "-H " + std::to_string(*options.socket) + ": not an open socket";
      return false;
    }
    line->kind = LineSetup::Kind::kTelnetSocket;
    line->socket = *options.socket;
  } else if (drop && drop->format == DropFormat::kDoor32Sys && drop->comm_type == 2 &&
             drop->handle >= 0 && env.is_socket(drop->handle) && !env.is_terminal(0)) {
    line->kind = LineSetup::Kind::kTelnetSocket;
    line->socket = drop->handle;
  }
  // Without a drop file the caller on standard input is the sysop trying the door.
  line->local = drop == nullptr && line->kind == LineSetup::Kind::kStdio;
  return true;
}

}  // namespace

bool ParseKitOptions(const std::vector<std::string>& args, KitOptions* options, std::string* err) {
  *options = KitOptions();
  for (size_t i = 0; i < args.size(); ++i) {
    auto [name, attached] = SplitArgument(args[i]);
    const KitOption* option = FindOption(name);
    if (option == nullptr) {
      *err = "unknown argument: " + args[i];
      return false;
    }
    std::string value;
    if (option->value_name.empty()) {
      if (attached) {
        *err = name + " takes no value";
        return false;
      }
    } else if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *err = name + " needs a value";
      return false;
    }
    if (!option->apply(value, options, err)) return false;
  }
  return CheckCombination(*options, err);
}

std::string KitHelp(std::string_view program) {
  std::string p(program);
  std::string help = "Usage: " + p + " [options]\n"
                     "A BBS door: the host starts it for one caller. It reads its database from the\n"
                     "current directory.\n"
                     "\n";
  for (const KitOption& option : kKitOptions) {
    std::string left = "  " + std::string(option.name);
    if (!option.value_name.empty()) left += " " + std::string(option.value_name);
    if (!option.alias.empty()) left += ", " + std::string(option.alias);
    left.resize(std::max(kUsageColumn, left.size() + 1), ' ');
    std::string_view usage = option.usage;
    for (size_t end; (end = usage.find('\n')) != std::string_view::npos; usage.remove_prefix(end + 1)) {
      help += left + std::string(usage.substr(0, end)) + "\n";
      left.assign(kUsageColumn, ' ');
    }
    help += left + std::string(usage) + "\n";
  }
  help += "\n"
          "Without -d the door uses a drop file in the current directory, and without one it\n"
          "runs locally. Local defaults: caller \"Local Caller\", BBS \"Local BBS\", sysop\n"
          "\"Local Sysop\", 60 minutes. A drop file without a BBS name gives \"the BBS\", one\n"
          "without a sysop \"Your Sysop\"; the options above win over the drop file.\n"
          "The caller's line is standard input and output, unless -H names a socket or\n"
          "DOOR32.SYS says comm type 2 with an open socket while standard input is no terminal.\n"
          "\n"
          "Exit status: 0 orderly end, 1 after a failure report, 2 hang-up, 3 time used up,\n"
          "4 bad command line or drop file.\n";
  return help;
}

KitEnvironment RealEnvironment() {
  KitEnvironment env;
  env.dir = ".";
  env.is_socket = [](int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  };
  env.is_terminal = [](int fd) { return isatty(fd) == 1; };
  env.same_file = [](int fd, int other) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  return env;
}

bool ResolveKit(const KitOptions& options, const KitEnvironment& env, KitSetup* setup,
                std::string* err) {
  *setup = KitSetup();
  std::optional<DropFile> drop;
  if (!options.local) {
    std::optional<std::string> path;
    if (!FindDropPath(options, env, &path, err)) return false;
    if (path) {
      drop.emplace();
      if (!LoadDropFile(*path, &*drop, err)) return false;
      setup->source = *path;
    }
  }
  if (drop) {
    setup->supplied = SuppliedByDropFile(*drop);
  } else {
    setup->source = std::string(KitSetup::kLocalSource);
    setup->supplied = LocalSupplied();
  }
  ApplyOptions(options, drop.has_value(), &setup->supplied);
  setup->node = options.node ? *options.node : drop ? drop->node : 0;
  return PickLine(options, drop ? &*drop : nullptr, env, &setup->line, err);
}

bool StderrIsTheLine(const KitSetup& setup, const KitEnvironment& env) {
  constexpr int kStderr = 2;
  const LineSetup& line = setup.line;
  if (line.kind == LineSetup::Kind::kTelnetSocket) return env.same_file(kStderr, line.socket);
  return env.same_file(kStderr, line.in_fd) || env.same_file(kStderr, line.out_fd);
}

SysopLog StartSysopLog(const KitOptions& options, const KitSetup& setup,
                       const KitEnvironment& env, std::string* warning) {
  warning->clear();
  SysopLog log;
  if (options.log_path) {
    std::string err;
    if (!SysopLog::Open(*options.log_path, &log, &err) &&
        (setup.local() || !StderrIsTheLine(setup, env))) {
      *warning = "--log " + err + "; the visit goes on without a log";
    }
  } else if (!StderrIsTheLine(setup, env)) {
    log = SysopLog::NoticesTo(2);
  }
  log.SetVisit(setup.node, setup.supplied.caller_name);
  const bool socket = setup.line.kind == LineSetup::Kind::kTelnetSocket;
  log.Write("start", {{"drop", setup.source},
                      SysopLog::Field::Word("line", socket ? "socket" : "stdio"),
                      {"bbs", setup.supplied.bbs_name},
                      {"minutes", setup.supplied.minutes_left}});
  return log;
}

void LogRefusal(const KitOptions& options, std::string_view error) {
  if (!options.log_path) return;
  SysopLog log;
  std::string ignored;
  if (!SysopLog::Open(*options.log_path, &log, &ignored)) return;
  log.SetVisit(options.node.value_or(0), "");
  log.Write("refused", {{"error", error}});
}

std::unique_ptr<TerminalConsole> MakeConsole(const KitSetup& setup) {
  auto console = std::make_unique<TerminalConsole>(setup.supplied, setup.line);
  console->set_colour_switch(setup.supplied.ansi);
  return console;
}

}  // namespace doorkit
