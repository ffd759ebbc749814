// Runs one of the real programs to its end with its standard output and error caught.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

/// Runs `program` with `args` in directory `dir`, standard input /dev/null and standard
/// output and error to files (so never a terminal), and waits for it to end.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir);

}  // namespace test_support
