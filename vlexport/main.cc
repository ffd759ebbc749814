// VLEXPORT: publishes the door's database as a web page, JSON and CSV.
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
#include "vlexport/command_line.h"
#include "vlexport/export_run.h"

namespace {

using common::WriteText;

// The temporary files made so far, for the interrupt handler, which may only make
// async-signal-safe calls: the paths are copied here as each file is made.
constexpr int kMaxTemporaries = 8;
constexpr int kMaxPath = 4096;
char g_temporaries[kMaxTemporaries][kMaxPath];
volatile sig_atomic_t g_temporary_count = 0;

extern "C" void OnInterrupt(int sig) {
  for (int i = 0; i < g_temporary_count; ++i) unlink(g_temporaries[i]);
  // Die of the signal itself, so that a calling script sees the interrupt.
  signal(sig, SIG_DFL);
  raise(sig);
}

void RememberTemporary(const std::string& path) {
  if (g_temporary_count == kMaxTemporaries || path.size() >= sizeof g_temporaries[0]) return;
  memcpy(g_temporaries[g_temporary_count], path.c_str(), path.size() + 1);
  g_temporary_count = g_temporary_count + 1;
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A reader of standard output that has gone, or a file size limit (ulimit -f), fails
  // the write with its error number (EPIPE, EFBIG) instead of killing the run, which
  // then removes its temporary files and says what failed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  exporter::CommandLine line;
  std::string error;
  if (!exporter::ParseCommandLine(args, &line, &error)) {
    WriteText(STDERR_FILENO, common::UsageErrorText("vlexport", error));
    return exporter::kExitUsage;
  }
  using Action = exporter::CommandLine::Action;
  if (line.action == Action::kHelp) {
    WriteText(STDOUT_FILENO, exporter::HelpText());
    return exporter::kExitOk;
  }
  if (line.action == Action::kVersion) {
    WriteText(STDOUT_FILENO, common::VersionText("vlexport"));
    return exporter::kExitOk;
  }
  InstallSignalHandlers();
  // -C: the database's directory, entered before anything is read, as vlcreate does;
  // relative output names are then taken there too.
  if (!line.directory.empty() && chdir(line.directory.c_str()) != 0) {
    int number = errno;
    WriteText(STDERR_FILENO,
              "vlexport: " + common::RuntimeErrorLine(number, "entering directory " + line.directory) + "\n");
    return number;
  }
  std::string err;
  int status = exporter::RunExport(line, "", STDOUT_FILENO, &err, RememberTemporary);
  WriteText(STDERR_FILENO, err);
  return status;
}
