// The visit's drop file, supplied values and line, one step each.
#include "doorkit/visit_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "doorkit/drop_file.h"

namespace doorkit {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The drop file to read: the one -d names (or the one in the directory it names), else
// the current directory's. Without -d, none is no error: the visit is local.
bool FindDropPath(const KitOptions& options, const HostEnvironment& env,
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
  if (options.sysop) SplitSysopName(*options.sysop, supplied);
  if (options.time_left) {
    supplied->minutes_left =
        from_drop_file ? std::min(supplied->minutes_left, *options.time_left) : *options.time_left;
  }
}

// The caller's line: the socket -H names, DOOR32.SYS's socket while standard input is no
// terminal, else standard input and output.
bool PickLine(const KitOptions& options, const DropFile* drop, const HostEnvironment& env,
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

HostEnvironment RealHostEnvironment() {
  HostEnvironment env;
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

bool SetUpVisit(const KitOptions& options, const HostEnvironment& env, VisitSetup* setup,
                std::string* err) {
  *setup = VisitSetup();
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
    setup->source = std::string(VisitSetup::kLocalSource);
    setup->supplied = LocalSupplied();
  }
  ApplyOptions(options, drop.has_value(), &setup->supplied);
  setup->node = options.node ? *options.node : drop ? drop->node : 0;
  return PickLine(options, drop ? &*drop : nullptr, env, &setup->line, err);
}

std::unique_ptr<TerminalConsole> MakeConsole(const VisitSetup& setup) {
  auto console = std::make_unique<TerminalConsole>(setup.supplied, setup.line);
  console->set_colour_switch(setup.supplied.ansi);
  return console;
}

}  // namespace doorkit
