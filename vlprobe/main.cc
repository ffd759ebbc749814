// VLPROBE: tries the telnet address of every site of the door's database and records
// what answered.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/runtime_error.h"
#include "common/write_text.h"
#include "sitedb/probe_results.h"
#include "vlprobe/command_line.h"
#include "vlprobe/probe_run.h"

namespace {

using common::WriteText;

// Set while the run holds the builder lock: only then is the temporary file its own, for
// the interrupt handler to remove (it may only make async-signal-safe calls).
volatile sig_atomic_t g_holds_lock = 0;

extern "C" void OnInterrupt(int sig) {
  if (g_holds_lock) unlink(sitedb::kProbeResultsTemporaryName.data());
  // Die of the signal itself, so that a calling script sees the interrupt.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A remote that resets a connection must not kill the run; nor a closed output pipe.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  probe::CommandLine line;
  std::string error;
  if (!probe::ParseCommandLine(args, &line, &error)) {
    WriteText(STDERR_FILENO, common::UsageErrorText("vlprobe", error));
    return probe::kExitUsage;
  }
  using Action = probe::CommandLine::Action;
  if (line.action == Action::kHelp) {
    WriteText(STDOUT_FILENO, probe::HelpText());
    return probe::kExitOk;
  }
  if (line.action == Action::kVersion) {
    WriteText(STDOUT_FILENO, common::VersionText("vlprobe"));
    return probe::kExitOk;
  }
  InstallSignalHandlers();
  // -C: entered before anything is read, as vlcreate and vlexport do; the temporary
  // name is then relative to it, which the interrupt handler relies on.
  if (!line.directory.empty() && chdir(line.directory.c_str()) != 0) {
    int number = errno;
    WriteText(STDERR_FILENO,
              "vlprobe: " + common::RuntimeErrorLine(number, "entering directory " + line.directory) + "\n");
    return number;
  }
  std::string out, err;
  const int status = probe::RunProbe(line, "", &out, &err, [](bool held) { g_holds_lock = held ? 1 : 0; });
  WriteText(STDERR_FILENO, err);
  WriteText(STDOUT_FILENO, out);
  return status;
}
