// VLPROBE's command line: its options, the parsed form, and the help text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outbound/address_rules.h"

namespace probe {

/// The exit statuses of a VLPROBE run, for the sysop's scripts and cron jobs. Any other
/// non-zero status is the system's error number of the failed operation.
inline constexpr int kExitOk = 0;         // the probes ran, whatever they found
inline constexpr int kExitMissing = 2;    // no VESKLIST.DAT (ENOENT); nothing probed
inline constexpr int kExitUsage = 64;     // a bad command line; nothing read or written
inline constexpr int kExitNoAddresses = 65;  // no telnet addresses (a report build), or files that do not match
inline constexpr int kExitBusy = 75;      // vlcreate kept the database or the directory too long

inline constexpr int kDefaultTimeoutSeconds = 10;
inline constexpr int kMostTimeoutSeconds = 600;
inline constexpr int kDefaultParallel = 100;
inline constexpr int kMostParallel = 1000;

/// What the command line asks for.
struct CommandLine {
  enum class Action { kProbe, kVersion, kHelp };
  Action action = Action::kProbe;
  /// The directory to work in (-C); empty for the current one.
  std::string directory;
  int timeout_seconds = kDefaultTimeoutSeconds;
  int parallel = kDefaultParallel;
  /// --allow and --ports, as the door's gateway takes them (the same rules and defaults).
  outbound::AddressRules rules;
  bool quiet = false;
};

/// Parses the arguments after the program's name. False on a usage error, with the
/// reason in `error`; then nothing may be read or written.
bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error);

/// The --help text: the usage lines, every option and every exit status.
std::string HelpText();

}  // namespace probe
