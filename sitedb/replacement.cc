// The door's side of the replacement protocol, and the lock and identity helpers that
// the builder shares.
#include "sitedb/replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "sitedb/database.h"
#include "sitedb/posix_read.h"

namespace sitedb {
namespace {

long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

std::string InDir(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

Status LockWithin(int fd, int operation, int wait_ms, const std::string& where) {
  return LockWithin(fd, operation, wait_ms, where, [](int f, int op) { return flock(f, op); });
}

Status LockWithin(int fd, int operation, int wait_ms, const std::string& where,
                  const std::function<int(int, int)>& try_lock) {
  const long deadline = NowMs() + wait_ms;
  // Short pauses at first: a rename phase takes milliseconds.
  long pause = 1;
  for (;;) {
    if (try_lock(fd, operation | LOCK_NB) == 0) return Status::Ok();
    if (errno != EWOULDBLOCK && errno != EINTR) return Status::FromErrno(where);
    if (NowMs() >= deadline) return Status::System(EWOULDBLOCK, where);
    SleepMs(pause);
    if (pause < 20) pause *= 2;
  }
}

bool IsFileAt(int fd, const std::string& path) {
  struct stat held, named;
  if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Status BuildView::Open(const std::string& dir, const ReaderWaits& waits) {
  Close();
  dir_ = dir;
  const std::string site_path = InDir(dir, kSiteFileName);
  const std::string journal_path = InDir(dir, kJournalName);
  const long journal_deadline = NowMs() + waits.journal_ms;
  for (;;) {
    int fd = OpenForReading(site_path.c_str());
    if (fd < 0) return Status::FromErrno("opening " + site_path);
    Status status = LockWithin(fd, LOCK_SH, waits.lock_ms, "opening " + site_path);
    if (!status.ok()) {
      close(fd);
      return status;
    }
    // Holding the lock on the file at the name, no builder is moving files now: a
    // journal is one that a killed builder left.
    if (Exists(journal_path)) {
      close(fd);
      if (NowMs() >= journal_deadline) return Status::Unfinished("opening " + site_path);
      SleepMs(20);
      continue;
    }
    // A builder renamed a new file over the name before the lock came: that one is
    // the database now.
    if (!IsFileAt(fd, site_path)) {
      close(fd);
      continue;
    }
    site_fd_ = fd;
    locked_ = true;
    return Status::Ok();
  }
}

void BuildView::Release() {
  if (locked_ && site_fd_ >= 0) flock(site_fd_, LOCK_UN);
  locked_ = false;
}

void BuildView::Close() {
  Release();
  if (site_fd_ >= 0) close(site_fd_);
  site_fd_ = -1;
}

int BuildView::DuplicateSiteFile() const {
  if (site_fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return fcntl(site_fd_, F_DUPFD_CLOEXEC, 0);
}

}  // namespace sitedb
