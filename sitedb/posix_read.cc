// Reading helpers over POSIX file descriptors.
#include "sitedb/posix_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sitedb {

// pread takes its position from the offset, so the descriptor's own file position is neither used
// nor moved.
ssize_t PreadFull(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A failure after some pieces were read still gives -1, so a caller never mistakes part of
      // the data for the end of the file.
      return -1;
    }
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
    // The status is made before close, which may change errno.
    Status status = Status::FromErrno("reading " + path);
    close(opened);
    return status;
  }
  *fd = opened;
  *size = st.st_size;
  return Status::Ok();
}

bool ReadWholeFile(int fd, std::size_t largest, std::string_view kind, std::string* bytes, std::string* why) {
  bytes->clear();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > largest) {
    *why = "too large for " + std::string(kind) + " (" + std::to_string(st.st_size) + " bytes)";
    return false;
  }
  // The size taken by fstat fixes how much is read: bytes added to the file after that are not.
  bytes->resize(static_cast<std::size_t>(st.st_size));
  const ssize_t n = PreadFull(fd, bytes->data(), bytes->size(), 0);
  if (n < 0) {
    *why = std::strerror(errno);
    bytes->clear();
    return false;
  }
  // If 100 bytes were expected and 60 came, the 40 zero bytes resize put at the end are cut off.
  bytes->resize(static_cast<std::size_t>(n));
  return true;
}

}  // namespace sitedb
