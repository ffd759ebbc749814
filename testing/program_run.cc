// Running a program as a script would.
#include "testing/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/scratch_dir.h"

namespace test_support {

// Forks, points the child's standard streams at files or a pipe, sets up its directory, signals
// and limits, and executes the program; the parent waits and then reads the files. Files rather
// than pipes hold the output, so a program that writes much cannot block on an unread pipe.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const ProgramStart& start) {
  ScratchDir logs;
  const std::string out_path = start.stdout_path.empty() ? logs.PathOf("out") : start.stdout_path;
  const std::string err_path = logs.PathOf("err");
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = -1;
  if (start.stdout_closed_pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      // With no reader left, the program's writes raise SIGPIPE.
      close(ends[0]);
      out = ends[1];
    }
  } else {
    out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // After the opens, so a relative stdout_path is taken from the caller's directory, but a
    // relative `program` from `dir`.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Ignored signals stay ignored across exec, so a test runner's settings would otherwise reach
    // the program.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (!start.tz.empty()) setenv("TZ", start.tz.c_str(), 1);
    if (start.file_size_limit != RLIM_INFINITY) {
      rlimit limit{start.file_size_limit, start.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (start.unprivileged && geteuid() == 0) {
      // The user id goes last: without root the groups could no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails.
    _exit(127);
  }
  close(in);
  close(out);
  close(err);
  ProgramRun run;
  int rc = 0;
  if (pid > 0 && waitpid(pid, &rc, 0) == pid) {
    if (WIFEXITED(rc)) run.status = WEXITSTATUS(rc);
    if (WIFSIGNALED(rc)) run.signal = WTERMSIG(rc);
  }
  if (start.stdout_path.empty() && !start.stdout_closed_pipe) run.out = ReadFileAt(out_path);
  run.err = ReadFileAt(err_path);
  return run;
}

}  // namespace test_support
