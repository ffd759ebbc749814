// The run from the parsed command line to the exit status: the sites read, probed,
// the results installed, the summary line.
#pragma once

#include <functional>
#include <string>

#include "vlprobe/command_line.h"

namespace probe {

/// Runs the probes `line` asks for on the database in `dir` ("" for the current
/// directory). The summary goes to `out`, errors and warnings to `err`, each a line
/// ending in a line end. `holding` is told when the builder lock is held for the
/// install and when it goes (see InstallResults). Returns the exit status.
int RunProbe(const CommandLine& line, const std::string& dir, std::string* out, std::string* err,
             const std::function<void(bool)>& holding = {});

}  // namespace probe
