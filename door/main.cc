// VESKLIST's entry: the door kit's command line, the console, the sysop log and the visit.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/kit_options.h"
#include "door/visit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  doorkit::KitOptions options;
  std::string err;
  if (!doorkit::ParseKitOptions(args, &options, &err)) {
    std::fprintf(stderr, "vesklist: %s\nTry 'vesklist --help'.\n", err.c_str());
    return doorkit::kExitUsage;
  }
  if (options.help) {
    std::fputs(doorkit::KitHelp("vesklist").c_str(), stdout);
    return doorkit::kExitOrderly;
  }
  if (options.version) {
    std::fputs("vesklist " VESK_VERSION "\n", stdout);
    return doorkit::kExitOrderly;
  }
  const doorkit::KitEnvironment env = doorkit::RealEnvironment();
  doorkit::KitSetup setup;
  if (!doorkit::ResolveKit(options, env, &setup, &err)) {
    std::fprintf(stderr, "vesklist: %s\n", err.c_str());
    doorkit::LogRefusal(options, err);
    return doorkit::kExitUsage;
  }
  std::string warning;
  doorkit::SysopLog log = doorkit::StartSysopLog(options, setup, env, &warning);
  if (!warning.empty()) std::fprintf(stderr, "vesklist: %s\n", warning.c_str());

  std::unique_ptr<doorkit::TerminalConsole> con = doorkit::MakeConsole(setup);
  // The visit's tables are large; they live on the heap, not the stack.
  auto visit = std::make_unique<door::Visit>(*con);
  visit->log = std::move(log);
  const int status = door::ServeVisit(*visit);
  // The door's last text ends without a line end, as a BBS wants it; on the sysop's own
  // terminal the shell's prompt then starts on a line of its own (the terminal is back
  // in its own mode, which makes the LF a line end).
  if (setup.line.local) {
    ssize_t written = write(setup.line.out_fd, "\n", 1);
    (void)written;
  }
  return status;
}
