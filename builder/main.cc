// VLCREATE: builds the door's database in the current directory from LOCATE.RPT, or
// from the nodelists or NODEDIFFs named on its command line.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_run.h"
#include "builder/build_summary.h"
#include "builder/check_run.h"
#include "builder/command_line.h"
#include "builder/file_system.h"
#include "builder/install.h"
#include "builder/text_screen.h"
#include "common/command_line.h"
#include "common/runtime_error.h"
#include "common/write_text.h"

namespace {

using common::WriteText;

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
  // A run still waiting for another's builder lock has no temporary files of its own.
  if (builder::HoldsBuilderLock()) {
    for (int i = 0; i < g_temporary_count; ++i) unlink(g_temporaries[i]);
  }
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
  // Nor a file size limit (ulimit -f): the write fails with EFBIG instead, which ends
  // the build with its error line and removes the temporary files.
  signal(SIGXFSZ, SIG_IGN);
}

/// -C: the directory to work in, entered before anything is read. A build must also be
/// able to create files there. Returns 0, or the error number after its error line.
int EnterDirectory(const std::string& dir, bool for_build) {
  if (chdir(dir.c_str()) != 0) {
    int error = errno;
    WriteText(STDERR_FILENO, "vlcreate: " + common::RuntimeErrorLine(error, "entering directory " + dir) + "\n");
    return error;
  }
  if (for_build && access(".", W_OK | X_OK) != 0) {
    int error = errno;
    WriteText(STDERR_FILENO, "vlcreate: " + common::RuntimeErrorLine(error, "writing in directory " + dir) + "\n");
    return error;
  }
  return 0;
}

/// The lists' paths as the sysop means them: a relative one from the directory vlcreate
/// was started in, whatever -C then enters.
void AnchorPaths(std::vector<std::string>* paths) {
  std::string cwd;
  for (std::string& path : *paths) {
    if (path.starts_with("/")) continue;
    if (cwd.empty()) {
      char buffer[4096];
      if (getcwd(buffer, sizeof buffer) == nullptr) return;  // then taken inside -C
      cwd = buffer;
    }
    path = cwd + "/" + path;
  }
}

int Check(const builder::CommandLine& line) {
  signal(SIGPIPE, SIG_IGN);
  builder::PosixFileSystem fs;
  std::string out, err;
  int status = line.from_lists ? builder::RunListCheck(".", line.lists, &fs, line.max_shrink, &out, &err)
                               : builder::RunCheck(".", &fs, line.max_shrink, &out, &err);
  WriteText(STDOUT_FILENO, out);
  WriteText(STDERR_FILENO, err);
  return status;
}

int Build(const builder::CommandLine& line) {
  const int max_shrink = line.max_shrink;
  // A terminal gets the screen; a pipe or file (a cron job, a script) a plain log.
  bool terminal = isatty(STDOUT_FILENO) == 1;
  InstallInterruptHandler(terminal, builder::TemporaryPaths("."));
  builder::AnsiConsole console(STDOUT_FILENO);
  builder::AnsiConsole errors(STDERR_FILENO);
  builder::PosixFileSystem fs;
  builder::BuildOutcome outcome;
  int status;
  if (terminal) {
    builder::ConsoleScreen screen(&console);
    status = line.from_lists ? builder::RunListBuild(".", line.lists, &screen, &fs, max_shrink, &outcome)
                             : builder::RunBuild(".", &screen, &fs, max_shrink, &outcome);
  } else {
    builder::LogScreen screen(&console, &errors);
    status = line.from_lists ? builder::RunListBuild(".", line.lists, &screen, &fs, max_shrink, &outcome)
                             : builder::RunBuild(".", &screen, &fs, max_shrink, &outcome);
  }
  if (!terminal && status == builder::kExitOk) console.Write(builder::SummaryLine(outcome) + "\n");
  console.Flush();
  // Warnings stay off the screen: on a terminal they follow it, below its last line.
  if (!terminal && outcome.report_missing) errors.Write("vlcreate: LOCATE.RPT not found\n");
  for (const std::string& line : builder::Warnings(outcome)) errors.Write(line);
  errors.Flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  builder::CommandLine line;
  std::string error;
  if (!builder::ParseCommandLine(args, &line, &error)) {
    WriteText(STDERR_FILENO, common::UsageErrorText("vlcreate", error));
    return builder::kExitUsage;
  }
  using Action = builder::CommandLine::Action;
  if (line.action == Action::kHelp) {
    WriteText(STDOUT_FILENO, builder::HelpText());
    return builder::kExitOk;
  }
  if (line.action == Action::kVersion) {
    WriteText(STDOUT_FILENO, common::VersionText("vlcreate"));
    return builder::kExitOk;
  }
  AnchorPaths(&line.lists.paths);
  if (!line.directory.empty()) {
    if (int status = EnterDirectory(line.directory, line.action == Action::kBuild); status != 0) return status;
  }
  if (line.action == Action::kCheck) return Check(line);
  return Build(line);
}
