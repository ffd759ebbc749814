// VLCREATE's command line: its options, the parsed form, and the help text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/exit_status.h"
#include "builder/list_source.h"

namespace builder {

/// What the command line asks for.
struct CommandLine {
  /// In rising rank: the highest one asked for is done (--help over everything).
  enum class Action { kBuild, kCheck, kVersion, kHelp };
  Action action = Action::kBuild;
  /// The directory to work in (-C); empty for the current one.
  std::string directory;
  /// --max-shrink: the largest fall of the site count, in percent of the previous
  /// count, that a build may install; -1 when not given (any fall is installed).
  int max_shrink = -1;
  /// --nodelist or --nodediff: the lists to build from; none given, the report.
  bool from_lists = false;
  ListRequest lists;
};

/// Parses the arguments after the program's name. False on a usage error, with the
/// reason in `error` ("unknown option -x"); then nothing may be read or written.
bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error);

/// The --help text: the usage line, every option and every exit status.
std::string HelpText();

}  // namespace builder
