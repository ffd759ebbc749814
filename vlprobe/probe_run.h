// The run from the parsed command line to the exit status: the sites read, probed,
// the results installed, the summary line.
#pragma once

#include <functional>
#include <string>

#include "vlprobe/command_line.h"

namespace probe {

/// Runs the probes `line` asks for on the database in `dir` ("" for the current
/// directory). The summary goes to `out`, errors and warnings to `err`, each a line
/// ending in a line end. `locked` is called once the builder lock is held for the
/// install (see InstallResults). Returns the exit status.
int RunProbe(const CommandLine& line, const std::string& dir, std::string* out, std::string* err,
             const std::function<void()>& locked = {});

}  // namespace probe
