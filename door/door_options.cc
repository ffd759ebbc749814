// The door's options and its --help.
#include "door/door_options.h"

#include "common/decimal.h"

namespace door {
namespace {

// The door's own options, shown after the kit's.
constexpr common::Option kDoorOptions[] = {
    {"--find", "", "",
     "add Find Text Anywhere to the main menu, after K: every\n"
     "site with the text a caller types in one of its fields"},
    {"--whats-new", "", "",
     "add What's New to the main menu, after K (and Find): the\n"
     "sites the last build added, changed (with their old\n"
     "values) and removed, from the change list VESKLIST.CHG"},
    {"--gateway", "", "",
     "the telnet gateway: C on a site's telnet line connects\n"
     "the caller to that BBS, to the addresses and ports the\n"
     "rules allow (see the manual page)"},
    {"--gateway-allow", "", "CIDR,...",
     "allow these ranges, which the rules refuse\n"
     "(a BBS in the sysop's own network: 192.168.1.0/24)"},
    {"--gateway-ports", "", "LIST",
     "the ports a connection may go to (23,1024-65535)"},
    {"--gateway-timeout", "", "SECONDS",
     "give up a connection not made in time\n"
     "(1 to 120 seconds; 10)"},
    {"--gateway-escape", "", "KEY",
     "the key that brings the caller back from a BBS: ^ and\n"
     "a letter or one of \\ ] ^ _ (^] is Ctrl-], the default)"},
};

// Both the ceiling given to the number parser and the figure in the error text. The --help entry
// for --gateway-timeout spells the same range out by hand, so the two change together.
constexpr int kMostTimeout = 120;

// The gateway's values; every one of them asks for --gateway.
bool ReadGatewayOptions(const common::Arguments& arguments, GatewayOptions* gateway, std::string* err) {
  gateway->on = arguments.Has("--gateway");
  for (const common::Arguments::Given& given : arguments.given()) {
    const std::string_view name = given.option->name;
    // The trailing dash in the prefix keeps --gateway itself out of the match. This loop runs
    // before any value is read, so a stray --gateway-allow is reported as lacking --gateway even
    // when its ranges are bad too.
    if (name.starts_with("--gateway-") && !gateway->on) {
      *err = std::string(name) + " needs --gateway";
      return false;
    }
  }
  std::string error;
  // An option that was not given leaves the default from GatewayOptions in place; this holds for
  // the three reads below as well.
  if (std::optional<std::string> allow = arguments.Value("--gateway-allow");
      allow && !gateway->rules.SetAllowed(*allow, &error)) {
    *err = "--gateway-allow " + *allow + ": " + error;
    return false;
  }
  if (std::optional<std::string> ports = arguments.Value("--gateway-ports");
      ports && !gateway->rules.SetPorts(*ports, &error)) {
    *err = "--gateway-ports " + *ports + ": " + error;
    return false;
  }
  if (std::optional<std::string> timeout = arguments.Value("--gateway-timeout")) {
    std::optional<long> seconds = common::ParseDecimal(*timeout, kMostTimeout);
    // The parser is told just the upper limit, so zero has to be turned away here.
    if (!seconds || *seconds < 1) {
      *err = "--gateway-timeout " + *timeout + ": seconds from 1 to " + std::to_string(kMostTimeout);
      return false;
    }
    gateway->timeout_seconds = static_cast<int>(*seconds);
  }
  if (std::optional<std::string> key = arguments.Value("--gateway-escape")) {
    std::optional<unsigned char> escape = EscapeKeyNamed(*key);
    if (!escape) {
      *err = "--gateway-escape " + *key + ": the key is ^ and one of A-Z [ \\ ] ^ _ (not ^H ^I ^J ^M ^[)";
      return false;
    }
    gateway->escape = *escape;
  }
  return true;
}

}  // namespace

// Folds the letter to upper case, then keeps its low five bits: "^x" becomes 'X' (0x58), and 0x58
// & 0x1F gives 0x18.
std::optional<unsigned char> EscapeKeyNamed(std::string_view name) {
  if (name.size() != 2 || name[0] != '^') return std::nullopt;
  char c = name[1];
  // Must come before the range check: lower-case letters lie above '_' in ASCII and would be
  // refused by it.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // '@' to '_' is 0x40 to 0x5F, 32 characters, so the mask gives each one a different code from
  // 0x00 to 0x1F. "^?" falls out here, as '?' is 0x3F.
  if (c < '@' || c > '_') return std::nullopt;
  const unsigned char key = static_cast<unsigned char>(c) & 0x1F;
  // Compared after masking, so "^h" and "^H" are both caught as 0x08.
  for (unsigned char taken : {0x00, 0x08, 0x09, 0x0A, 0x0D, 0x1B}) {
    if (key == taken) return std::nullopt;
  }
  return key;
}

// Undoes the mask in EscapeKeyNamed by setting bit 0x40 again: 0x1d becomes 0x5d, which is ']'.
// This holds for codes up to 0x1F, and a letter comes back in upper case however it was typed.
std::string EscapeKeyText(unsigned char key) {
  return std::string("Ctrl-") + static_cast<char>(key | 0x40);
}

// The door's options are reset first, so nothing carries over from an earlier call with the same
// object; the kit's are left to ReadKitOptions. After a false return `door` may be partly filled
// in.
bool ParseCommandLine(const std::vector<std::string_view>& args, doorkit::KitOptions* kit,
                      DoorOptions* door, std::string* err) {
  *door = DoorOptions();
  common::Arguments arguments;
  if (!common::ParseArguments({doorkit::KitOptionTable(), kDoorOptions, common::HelpAndVersionOptions()}, args,
                              &arguments, err)) {
    return false;
  }
  door->find = arguments.Has("--find");
  door->whats_new = arguments.Has("--whats-new");
  // The gateway is read first and a failure there skips the kit's values, so `err` keeps the
  // gateway's reason.
  return ReadGatewayOptions(arguments, &door->gateway, err) && doorkit::ReadKitOptions(arguments, kit, err);
}

std::string HelpText() {
  // Joins the same three tables, in the same order, as ParseCommandLine; a table added to one
  // belongs in the other.
  return "Usage: vesklist [options]\n"
         "A BBS door: the host starts it for one caller. It reads its database from the\n"
         "current directory.\n"
         "\n" +
         common::OptionsHelp({doorkit::KitOptionTable(), kDoorOptions, common::HelpAndVersionOptions()}) + "\n" +
         doorkit::KitHelpNotes() + "\n" + common::ExitStatusHelp(doorkit::KitExitStatuses());
}

}  // namespace door
