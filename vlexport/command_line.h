// VLEXPORT's command line: its options, the parsed form, and the help text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exporter {

/// The exit statuses of a VLEXPORT run, for the sysop's scripts and cron jobs. Any other
/// non-zero status is the system's error number of the failed file operation.
inline constexpr int kExitOk = 0;
inline constexpr int kExitMissing = 2;   // no VESKLIST.DAT (ENOENT); nothing written
inline constexpr int kExitUsage = 64;    // a bad command line; nothing read or written
inline constexpr int kExitDamaged = 65;  // an index does not match VESKLIST.DAT; nothing written
inline constexpr int kExitBusy = 75;     // vlcreate kept the database, or left an install cut off

inline constexpr std::string_view kDefaultTitle = "The Vesk List";

/// What the command line asks for.
struct CommandLine {
  enum class Action { kExport, kVersion, kHelp };
  Action action = Action::kExport;
  /// The directory to work in (-C); empty for the current one.
  std::string directory;
  /// Where each export goes: a file, "-" for standard output, empty when not asked for.
  std::string html, json, csv;
  /// The weekly bulletin's two forms, ANSI and plain text, as the exports, and its length.
  std::string bulletin, bulletin_text;
  int bulletin_lines = 0;  // ParseCommandLine sets the default, kDefaultBulletinLines
  std::string title = std::string(kDefaultTitle);
};

/// Parses the arguments after the program's name. False on a usage error, with the
/// reason in `error`; then nothing may be read or written.
bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error);

/// The --help text: the usage lines, every option and every exit status.
std::string HelpText();

}  // namespace exporter
