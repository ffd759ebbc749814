// The door kit's options: what a host may tell any door on this kit on its command
// line (the drop file, the node, the line, names the drop file lacks, the log), checked.
// The table in kit_options.cc gives both the matching (common/command_line.h) and --help.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "doorkit/terminal_console.h"

namespace doorkit {

inline constexpr std::string_view kLocalCaller = "Local Caller";
inline constexpr std::string_view kLocalBbs = "Local BBS";
inline constexpr std::string_view kLocalSysopFirst = "Local";
inline constexpr std::string_view kLocalSysopLast = "Sysop";
inline constexpr int kLocalMinutes = 60;
inline constexpr std::string_view kUnnamedBbs = "the BBS";
inline constexpr std::string_view kUnnamedSysopFirst = "Your";
inline constexpr std::string_view kUnnamedSysopLast = "Sysop";

struct KitOptions {
  std::optional<std::string> drop_path;
  std::optional<int> node;
  bool local = false;
  std::optional<int> socket;
  std::optional<std::string> bbs_name;
  std::optional<std::string> sysop;
  std::optional<int> time_left;
  Charset charset = Charset::kCp437;
  std::optional<std::string> log_path;
  bool version = false;
  bool help = false;
};

/// The kit's options, for a door to join with its own (and, last, the common --help and
/// --version, which ReadKitOptions reads too).
std::span<const common::Option> KitOptionTable();

/// The kit's options among `arguments`, their values checked. False with a message on
/// a bad value or a combination that excludes itself (-l with -d or -H).
bool ReadKitOptions(const common::Arguments& arguments, KitOptions* options, std::string* err);

/// ParseArguments over the kit's table and --help and --version, then ReadKitOptions.
bool ParseKitOptions(const std::vector<std::string_view>& args, KitOptions* options, std::string* err);

/// What --help says after the options: the defaults and how the line is chosen.
std::string KitHelpNotes();

/// The exit statuses of a door on this kit, for --help.
std::span<const common::ExitStatus> KitExitStatuses();

}  // namespace doorkit
