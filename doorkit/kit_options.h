// The door kit's command line and how it settles who the caller is and which line
// they are on.
//
// The options (one table in kit_options.cc gives both the parsing and the --help text):
//   -d PATH            a drop file, or a directory holding one: DORINFOn.DEF preferred
//                      (it carries the BBS and sysop names), then DOOR.SYS, then
//                      DOOR32.SYS; names in any case
//   -N NODE            the node: which DORINFOn.DEF to take (1..35)
//   -l                 local mode: no drop file, the caller is on this terminal
//   -H N               the caller is on the telnet socket inherited as descriptor N
//   --bbs-name TEXT    the BBS name (DOOR.SYS and DOOR32.SYS carry none)
//   --sysop "First Last"   the sysop's name (DOOR32.SYS and a 31-line DOOR.SYS carry none)
//   --time-left MIN    caps the caller's minutes (1..1440)
//   --charset SET      the caller's character set: cp437, utf8 (CP437 out as UTF-8, UTF-8
//                      in as CP437) or auto (asked of the terminal: charset_probe.h)
//   --utf8             short for --charset utf8
//   --log FILE         appends the visit's events to FILE (sysop_log.h)
//   --version          the program's name and version
//   --help, -h         the usage text
// A value may also follow its option after "=" (--bbs-name=TEXT) or, for the one-letter
// options, directly (-N2).
//
// Without -d (and without -l) a drop file in the current directory is used if there is
// one; otherwise the door runs locally. The options win over the drop file's values.
// Defaults: local caller "Local Caller", BBS "Local BBS", sysop "Local Sysop", 60 minutes;
// a drop file without a BBS name gives "the BBS", one without a sysop "Your Sysop".
// The line is standard input and output, unless -H names a socket, or DOOR32.SYS says
// comm type 2 with a handle that is an open socket while standard input is not a
// terminal (a host that relays a pty keeps its socket to itself).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console.h"
#include "doorkit/sysop_log.h"
#include "doorkit/terminal_console.h"

namespace doorkit {

inline constexpr std::string_view kLocalCaller = "Local Caller";
inline constexpr std::string_view kLocalBbs = "Local BBS";
inline constexpr std::string_view kLocalSysopFirst = "Local";
inline constexpr std::string_view kLocalSysopLast = "Sysop";
inline constexpr int kLocalMinutes = 60;
inline constexpr std::string_view kUnnamedBbs = "the BBS";
inline constexpr std::string_view kUnnamedSysopFirst = "Your";
inline constexpr std::string_view kUnnamedSysopLast = "Sysop";

struct KitOptions {
  std::optional<std::string> drop_path;
  std::optional<int> node;
  bool local = false;
  std::optional<int> socket;
  std::optional<std::string> bbs_name;
  std::optional<std::string> sysop;
  std::optional<int> time_left;
  Charset charset = Charset::kCp437;
  std::optional<std::string> log_path;
  bool version = false;
  bool help = false;
};

/// Parses the arguments after the program name. False with a message on a bad one.
bool ParseKitOptions(const std::vector<std::string>& args, KitOptions* options, std::string* err);

/// The `--help` text.
std::string KitHelp(std::string_view program);

/// What the resolution looks at besides the options; tests fake it.
struct KitEnvironment {
  std::string dir = ".";                    // where to look for a drop file without -d
  std::function<bool(int fd)> is_socket;    // fd is an open socket
  std::function<bool(int fd)> is_terminal;  // fd is a terminal
  std::function<bool(int fd, int other)> same_file;  // both name one open file
};
KitEnvironment RealEnvironment();

/// Everything the console is built from.
struct KitSetup {
  Supplied supplied;
  LineSetup line;
  std::string source;  // the drop file used, or "local"
  int node = 0;        // -N, else the drop file's; 0 when neither says

  bool local() const { return source == kLocalSource; }
  static constexpr std::string_view kLocalSource = "local";
};

/// Settles the visit's values and line. False with a message naming the file when the
/// drop file is missing, unreadable or malformed, or -H names no socket.
bool ResolveKit(const KitOptions& options, const KitEnvironment& env, KitSetup* setup,
                std::string* err);

/// True when standard error is the caller's line (the host's pty or socket, or in local
/// mode the sysop's own terminal), where anything the kit wrote would land on the
/// caller's screen.
bool StderrIsTheLine(const KitSetup& setup, const KitEnvironment& env);

/// The visit's sysop log, its first line the visit's start: the file --log names; without
/// --log, the notices alone on standard error unless it is the caller's line; else the
/// null log. A --log that cannot be opened gives the null log and, in `*warning`, one
/// line for standard error, left empty where standard error is a BBS caller's line (a
/// local sysop sees it).
SysopLog StartSysopLog(const KitOptions& options, const KitSetup& setup,
                       const KitEnvironment& env, std::string* warning);

/// Appends the refusal of a visit (a bad drop file or socket, `error`) to the log --log
/// names, if any.
void LogRefusal(const KitOptions& options, std::string_view error);

/// The real console for `setup`, its colour switch set from the caller's terminal.
std::unique_ptr<TerminalConsole> MakeConsole(const KitSetup& setup);

}  // namespace doorkit
