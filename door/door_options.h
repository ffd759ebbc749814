// VESKLIST's command line: the door kit's options joined with the door's own, and the
// --help text made from both tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "doorkit/kit_options.h"
#include "outbound/address_rules.h"

namespace door {

/// The telnet gateway's settings: off unless the sysop asks for it.
struct GatewayOptions {
  bool on = false;               // --gateway
  outbound::AddressRules rules;  // with --gateway-allow and --gateway-ports
  int timeout_seconds = 10;      // --gateway-timeout
  unsigned char escape = 0x1d;   // --gateway-escape: Ctrl-]
};

/// What the door's own options ask for (the kit's are in doorkit::KitOptions): the ways
/// in beyond the classic menu, each off unless the sysop asks for it.
struct DoorOptions {
  bool find = false;       // --find
  bool whats_new = false;  // --whats-new
  GatewayOptions gateway;
};

/// The control key `name` spells as --gateway-escape takes it: "^" and a character of
/// @ A-Z [ \ ] ^ _ (a letter in either case), "^]" for Ctrl-]. None for anything else
/// and for the keys a caller's terminal sends for other things (^@ NUL, ^H backspace,
/// ^I Tab, ^J and ^M Enter, ^[ Esc, which starts every arrow key).
std::optional<unsigned char> EscapeKeyNamed(std::string_view name);
/// How the screens name a control key to the caller: "Ctrl-]".
std::string EscapeKeyText(unsigned char key);

/// Matches the arguments after the program's name against both tables and checks their
/// values. False on a usage error, with the reason in `err`.
bool ParseCommandLine(const std::vector<std::string_view>& args, doorkit::KitOptions* kit,
                      DoorOptions* door, std::string* err);

/// The --help text: usage, every option, the kit's defaults, the exit statuses.
std::string HelpText();

}  // namespace door
