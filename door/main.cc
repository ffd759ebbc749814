// VESKLIST's entry: the command line, the console, the sysop log and the visit.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "door/door_options.h"
#include "door/visit.h"
#include "doorkit/visit_log.h"
#include "doorkit/visit_setup.h"

namespace {

void Print(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  doorkit::KitOptions options;
  door::DoorOptions door_options;
  std::string err;
  if (!door::ParseCommandLine(args, &options, &door_options, &err)) {
    Print(stderr, common::UsageErrorText("vesklist", err));
    return doorkit::kExitUsage;
  }
  if (options.help) {
    Print(stdout, door::HelpText());
    return doorkit::kExitOrderly;
  }
  if (options.version) {
    Print(stdout, common::VersionText("vesklist"));
    return doorkit::kExitOrderly;
  }
  const doorkit::HostEnvironment env = doorkit::RealHostEnvironment();
  doorkit::VisitSetup setup;
  if (!doorkit::SetUpVisit(options, env, &setup, &err)) {
    Print(stderr, "vesklist: " + err + "\n");
    doorkit::LogRefusal(options, err);
    return doorkit::kExitUsage;
  }
  std::string warning;
  doorkit::SysopLog log = doorkit::StartSysopLog(options, setup, env, &warning);
  if (!warning.empty()) Print(stderr, "vesklist: " + warning + "\n");

  std::unique_ptr<doorkit::TerminalConsole> con = doorkit::MakeConsole(setup);
  // The visit's tables are large; they live on the heap, not the stack.
  auto visit = std::make_unique<door::Visit>(*con);
  visit->log = std::move(log);
  visit->find_enabled = door_options.find;
  visit->whats_new_enabled = door_options.whats_new;
  visit->gateway = door_options.gateway;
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
