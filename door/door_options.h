// VESKLIST's command line: the door kit's options joined with the door's own, and the
// --help text made from both tables.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "doorkit/kit_options.h"

namespace door {

/// What the door's own options ask for (the kit's are in doorkit::KitOptions): the ways
/// in beyond the classic menu, each off unless the sysop asks for it.
struct DoorOptions {
  bool find = false;       // --find
  bool whats_new = false;  // --whats-new
};

/// Matches the arguments after the program's name against both tables and checks their
/// values. False on a usage error, with the reason in `err`.
bool ParseCommandLine(const std::vector<std::string_view>& args, doorkit::KitOptions* kit,
                      DoorOptions* door, std::string* err);

/// The --help text: usage, every option, the kit's defaults, the exit statuses.
std::string HelpText();

}  // namespace door
