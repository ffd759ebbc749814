// Tests of where a visit's sysop log and the kit's notices go.
#include "doorkit/visit_log.h"

#include <gtest/gtest.h>

namespace doorkit {
namespace {

// Where the sysop's notices and the log's warning may go: never onto a BBS caller's
// screen through a standard error that is the caller's line.
TEST(VisitLogTest, StandardErrorIsUsedOnlyWhereItIsNotTheCallersLine) {
  constexpr int kSocket = 5;
  struct Case {
    const char* name;
    bool socket;          // the caller's line: the socket, else stdio
    bool local;           // no drop file: the sysop on their own terminal
    int stderr_is;        // the descriptor standard error is the same file as, or -1
    bool log_given;       // --log names a file that cannot be opened
    bool is_line;         // standard error is the caller's line
    bool notices;         // without --log: the notices go to standard error
    bool warned;          // with --log: the warning is given
  } cases[] = {
      {"host pty on all three", false, false, 1, false, true, false, false},
      {"host keeps the door's standard error", false, false, -1, false, false, true, false},
      {"stderr is standard input's terminal", false, false, 0, false, true, false, false},
      {"socket dup'ed onto standard error", true, false, kSocket, false, true, false, false},
      {"socket line, standard error elsewhere", true, false, -1, false, false, true, false},
      {"socket line, stderr is stdout (not the line)", true, false, 1, false, false, true, false},
      {"bad --log, standard error the caller's pty", false, false, 1, true, true, false, false},
      {"bad --log, standard error the host's", false, false, -1, true, false, false, true},
      {"bad --log, local: the sysop's own terminal", false, true, 1, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitSetup setup;
    setup.source = c.local ? "local" : "/bbs/node1/DOOR.SYS";
    if (c.socket) {
      setup.line.kind = LineSetup::Kind::kTelnetSocket;
      setup.line.socket = kSocket;
    }
    HostEnvironment env;
    env.same_file = [&c](int fd, int other) { return fd == 2 && other == c.stderr_is; };
    KitOptions options;
    if (c.log_given) options.log_path = "/nonexistent/dir/vesklist.log";
    std::string warning;
    SysopLog log = StartSysopLog(options, setup, env, &warning);
    EXPECT_EQ(StderrIsTheLine(setup, env), c.is_line);
    EXPECT_EQ(!log.is_null(), c.notices);
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
  }
}

}  // namespace
}  // namespace doorkit
