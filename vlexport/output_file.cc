// The writer of the export files.
#include "vlexport/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace exporter {
namespace {

constexpr std::string_view kStandardOutput = "-";

/// The directory part of `path` with its slash ("www/"), empty for a bare name.
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/// Creates the temporary for `path` and tells `made` of it, the interrupts held back
/// between the two so that no temporary exists unknown to an interrupt handler.
int CreateTemporary(const std::string& path, std::string* temporary,
                    const std::function<void(const std::string&)>& made) {
  const std::string dir = DirectoryPart(path);
  *temporary = dir + "." + path.substr(dir.size()) + ".XXXXXX";
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, sig);
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  int fd = mkostemp(temporary->data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0 && made) made(*temporary);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

int SyncDirectory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  const int error = errno;
  close(fd);
  errno = error;
  return rc;
}

}  // namespace

bool WriteOutputs(const std::vector<Output>& outputs, int stdout_fd, WriteFailure* failure,
                  const std::function<void(const std::string&)>& made) {
  std::vector<std::pair<std::string, std::string>> staged;  // temporary, name
  auto fail = [&](const std::string& where) {
    *failure = {errno != 0 ? errno : EIO, where};
    for (const auto& [temporary, name] : staged) unlink(temporary.c_str());
    return false;
  };

  for (const Output& output : outputs) {
    if (output.path == kStandardOutput) continue;
    const std::string where = "writing " + output.path;
    // A directory at the name would refuse the rename only after every file was
    // written; it is refused before anything is.
    struct stat st;
    if (output.path.ends_with('/') || (stat(output.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      errno = EISDIR;
      return fail(where);
    }
    const mode_t mode = NewFileMode(output.path);
    std::string temporary;
    int fd = CreateTemporary(output.path, &temporary, made);
    if (fd < 0) return fail(where);
    staged.emplace_back(temporary, output.path);
    // Forced to disk before the rename, so that a crash never leaves the name holding
    // an empty or partial file.
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, output.bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    errno = error;
    if (!written) return fail(where);
  }

  for (const Output& output : outputs) {
    if (output.path != kStandardOutput) continue;
    if (!WriteAll(stdout_fd, output.bytes)) return fail("writing standard output");
  }

  std::vector<std::string> dirs;
  for (const auto& [temporary, name] : staged) {
    if (rename(temporary.c_str(), name.c_str()) != 0) {
      *failure = {errno, "renaming " + name};
      for (const auto& [other, unused] : staged) unlink(other.c_str());
      return false;
    }
    const std::string dir = DirectoryPart(name);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const std::string& dir : dirs) {
    if (SyncDirectory(dir) != 0) {
      *failure = {errno, "syncing directory " + (dir.empty() ? std::string(".") : dir)};
      return false;
    }
  }
  return true;
}

}  // namespace exporter
