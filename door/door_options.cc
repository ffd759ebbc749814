// The door's options and its --help.
#include "door/door_options.h"

namespace door {

std::span<const common::Option> DoorOptionTable() { return {}; }

bool ParseCommandLine(const std::vector<std::string_view>& args, doorkit::KitOptions* kit,
                      DoorOptions* door, std::string* err) {
  *door = DoorOptions();
  common::Arguments arguments;
  if (!common::ParseArguments({doorkit::KitOptionTable(), DoorOptionTable()}, args, &arguments, err)) {
    return false;
  }
  return doorkit::ReadKitOptions(arguments, kit, err);
}

std::string HelpText() {
  return "Usage: vesklist [options]\n"
         "A BBS door: the host starts it for one caller. It reads its database from the\n"
         "current directory.\n"
         "\n" +
         common::OptionsHelp({doorkit::KitOptionTable(), DoorOptionTable()}) + "\n" +
         doorkit::KitHelpNotes() + "\n" + common::ExitStatusHelp(doorkit::KitExitStatuses());
}

}  // namespace door
