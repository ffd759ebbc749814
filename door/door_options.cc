// The door's options and its --help.
#include "door/door_options.h"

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
};

}  // namespace

// Runs in two stages: the arguments are matched against the joined tables first, then the kit's
// values are read from the same `arguments`. `door` is already filled when the second stage can
// still fail, so neither result is to be used after false.
bool ParseCommandLine(const std::vector<std::string_view>& args, doorkit::KitOptions* kit,
                      DoorOptions* door, std::string* err) {
  *door = DoorOptions();
  common::Arguments arguments;
  // HelpText() joins the same three tables in the same order; a table added to one list only would
  // leave accepted options and help out of step.
  if (!common::ParseArguments({doorkit::KitOptionTable(), kDoorOptions, common::HelpAndVersionOptions()}, args,
                              &arguments, err)) {
    return false;
  }
  door->find = arguments.Has("--find");
  door->whats_new = arguments.Has("--whats-new");
  return doorkit::ReadKitOptions(arguments, kit, err);
}

std::string HelpText() {
  return "Usage: vesklist [options]\n"
         "A BBS door: the host starts it for one caller. It reads its database from the\n"
         "current directory.\n"
         "\n" +
         common::OptionsHelp({doorkit::KitOptionTable(), kDoorOptions, common::HelpAndVersionOptions()}) + "\n" +
         doorkit::KitHelpNotes() + "\n" + common::ExitStatusHelp(doorkit::KitExitStatuses());
}

}  // namespace door
