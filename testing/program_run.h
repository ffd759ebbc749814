// Runs one of the real programs to its end with its standard output and error caught.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

/// How the program is started, besides its arguments.
struct ProgramStart {
  std::string stdout_path = {};     // empty: a file of the run's own, read back into `out`
  bool stdout_closed_pipe = false;  // standard output a pipe whose reader has gone
  bool unprivileged = false;        // when the test runs as root (who may open anything): as nobody
  rlim_t file_size_limit = RLIM_INFINITY;
  std::string tz = {};              // TZ for the program; empty: the test's own
};

/// Runs `program` with `args` in directory `dir`, as a shell starts it: standard input
/// /dev/null, standard output and error to files (so never a terminal), SIGPIPE and
/// SIGXFSZ at their defaults; and waits for it to end. Status 126 is a child that could
/// not be set up.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const ProgramStart& start = {});

}  // namespace test_support
