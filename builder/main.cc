// VLCREATE: builds the door's database in the current directory from LOCATE.RPT.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/file_system.h"
#include "builder/text_screen.h"

namespace {

// What the interrupt handler needs, prepared before any signal can arrive: it may
// only make async-signal-safe calls, so nothing is built while it runs.
bool g_restore_terminal = false;
constexpr int kMaxTemporaries = 32;
char g_temporaries[kMaxTemporaries][64];
int g_temporary_count = 0;

extern "C" void OnInterrupt(int sig) {
  if (g_restore_terminal) {
    ssize_t ignored = write(STDOUT_FILENO, builder::kAnsiRestore.data(), builder::kAnsiRestore.size());
    ignored = write(STDOUT_FILENO, "\r\n", 2);
    (void)ignored;
  }
  for (int i = 0; i < g_temporary_count; ++i) unlink(g_temporaries[i]);
  // Die of the signal itself, so that a calling script sees the interrupt.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallInterruptHandler(bool restore_terminal, const std::vector<std::string>& temporaries) {
  g_restore_terminal = restore_terminal;
  for (const std::string& path : temporaries) {
    if (g_temporary_count == kMaxTemporaries || path.size() >= sizeof g_temporaries[0]) continue;
    memcpy(g_temporaries[g_temporary_count], path.c_str(), path.size() + 1);
    ++g_temporary_count;
  }
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A log reader that has gone (a script's pipe closed early) must not kill the build:
  // the write fails instead, and the console drops its output.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main() {
  // A terminal gets the screen; a pipe or file (a cron job, a script) a plain log.
  bool terminal = isatty(STDOUT_FILENO) == 1;
  InstallInterruptHandler(terminal, builder::TemporaryPaths("."));
  builder::AnsiConsole console(STDOUT_FILENO);
  builder::PosixFileSystem fs;
  int status;
  if (terminal) {
    builder::ConsoleScreen screen(&console);
    status = builder::RunBuild(".", &screen, &fs);
  } else {
    builder::LogScreen screen(&console);
    status = builder::RunBuild(".", &screen, &fs);
  }
  console.Flush();
  return status;
}
