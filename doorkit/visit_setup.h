// How the door kit settles a visit from its options: the drop file, the values the
// host supplies, the caller's line, and the console made from them.
//
// Without -d (and without -l) a drop file in the current directory is used if there is
// one; otherwise the door runs locally. The options win over the drop file's values.
// The line is standard input and output, unless -H names a socket, or DOOR32.SYS says
// comm type 2 with a handle that is an open socket while standard input is not a
// terminal (a host that relays a pty keeps its socket to itself).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "doorkit/console.h"
#include "doorkit/kit_options.h"
#include "doorkit/terminal_console.h"

namespace doorkit {

/// What the set-up looks at besides the options; tests fake it.
struct HostEnvironment {
  std::string dir = ".";                    // where to look for a drop file without -d
  std::function<bool(int fd)> is_socket;    // fd is an open socket
  std::function<bool(int fd)> is_terminal;  // fd is a terminal
  std::function<bool(int fd, int other)> same_file;  // both name one open file
};
HostEnvironment RealHostEnvironment();

/// Everything the console is built from.
struct VisitSetup {
  Supplied supplied;
  LineSetup line;
  std::string source;  // the drop file used, or "local"
  int node = 0;        // -N, else the drop file's; 0 when neither says

  bool local() const { return source == kLocalSource; }
  static constexpr std::string_view kLocalSource = "local";
};

/// Settles the visit's values and line. False with a message naming the file when the
/// drop file is missing, unreadable or malformed, or -H names no socket.
bool SetUpVisit(const KitOptions& options, const HostEnvironment& env, VisitSetup* setup,
                std::string* err);

/// The real console for `setup`, its colour switch set from the caller's terminal.
std::unique_ptr<TerminalConsole> MakeConsole(const VisitSetup& setup);

}  // namespace doorkit
