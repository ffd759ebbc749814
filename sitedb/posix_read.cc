// Reading helpers over POSIX file descriptors.
#include "sitedb/posix_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sitedb {

ssize_t PreadFull(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own position alone.
    ssize_t n = pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      // Nothing was read, so the same stretch is asked for again.
      if (errno == EINTR) continue;
      // Bytes already read are not reported: the caller sees only the failure.
      return -1;
    }
    // End of the file; without this the loop would never end.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int OpenForReading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Status OpenWithSize(const std::string& path, int* fd, off_t* size) {
  int opened = OpenForReading(path.c_str());
  if (opened < 0) return Status::FromErrno("opening " + path);
  struct stat st;
  if (fstat(opened, &st) != 0) {
    // Taken before close, which may set errno itself.
    Status status = Status::FromErrno("reading " + path);
    close(opened);
    return status;
  }
  *fd = opened;
  *size = st.st_size;
  return Status::Ok();
}

}  // namespace sitedb
