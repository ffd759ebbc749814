// VESKLIST's entry: the door kit's command line, the console, and the visit.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "door/console/kit_options.h"
#include "door/visit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  console::KitOptions options;
  std::string err;
  if (!console::ParseKitOptions(args, &options, &err)) {
    std::fprintf(stderr, "vesklist: %s\nTry 'vesklist --help'.\n", err.c_str());
    return console::kExitUsage;
  }
  if (options.help) {
    std::fputs(console::KitHelp("vesklist").c_str(), stdout);
    return console::kExitOrderly;
  }
  if (options.version) {
    std::fputs("vesklist " VESK_VERSION "\n", stdout);
    return console::kExitOrderly;
  }
  console::KitSetup setup;
  if (!console::ResolveKit(options, console::RealEnvironment(), &setup, &err)) {
    std::fprintf(stderr, "vesklist: %s\n", err.c_str());
    return console::kExitUsage;
  }
  std::unique_ptr<console::TerminalConsole> con = console::MakeConsole(setup);
  try {
    // The visit's tables are large; they live on the heap, not the stack.
    auto visit = std::make_unique<door::Visit>(*con);
    door::RunVisit(*visit);
  } catch (const console::DoorEnd& end) {
    return end.status;
  }
}
