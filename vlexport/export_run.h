// One run of VLEXPORT: the database read whole, each export asked for made and written.
#pragma once

#include <functional>
#include <string>

#include "vlexport/command_line.h"

namespace exporter {

/// Exports the database in `dir` (empty: the current directory) as `line` asks, the
/// outputs written as WriteOutputs writes them, "-" to `stdout_fd`. Returns the exit
/// status (command_line.h); each line for the sysop ("vlexport: ...") is added to `err`.
/// Nothing is written unless the whole database was read. `made` hears of each
/// temporary file as soon as it exists.
int RunExport(const CommandLine& line, const std::string& dir, int stdout_fd, std::string* err,
              const std::function<void(const std::string&)>& made = {});

}  // namespace exporter
