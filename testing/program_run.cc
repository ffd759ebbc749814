// Running a program as a script would.
#include "testing/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/scratch_dir.h"

namespace test_support {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir) {
  ScratchDir logs;
  const std::string out_path = logs.PathOf("out"), err_path = logs.PathOf("err");
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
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
  run.out = ReadFileAt(out_path);
  run.err = ReadFileAt(err_path);
  return run;
}

}  // namespace test_support
