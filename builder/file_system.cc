// The real file operations, the clock and the buffered input and output files of a build.
#include "builder/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace builder {

using sitedb::Status;

// Carries the file traffic of a build: PosixFileSystem passes operations to the system, while
// InputFile and OutputFile work over any FileSystem, own one descriptor each and name the file in
// errors. Input goes through Open, then Fill or ReadRest, then Close. Output goes through Create,
// Append and one of two closes, which write the last buffered bytes; an OutputFile destroyed while
// open drops them. Files closed with CloseWritingBack still need SyncFiles to be forced to disk.
// StringSource serves text from memory through the same Fill, where zero bytes mean the end.
Status StringSource::Fill(char* data, std::size_t capacity, std::size_t* got) {
  std::size_t n = std::min(capacity, text_.size() - pos_);
  std::memcpy(data, text_.data() + pos_, n);
  pos_ += n;
  *got = n;
  return Status::Ok();
}

sitedb::BuildTime FileSystem::LocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // The tm structure counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // A call interrupted by a signal is made again, so EINTR does not reach callers as a failure.
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t PosixFileSystem::Read(int fd, char* data, std::size_t size) {
  ssize_t n;
  do {
    n = read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// May take fewer bytes than asked for; WriteOut goes on with the rest.
ssize_t PosixFileSystem::Write(int fd, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int PosixFileSystem::Fsync(int fd) { return fsync(fd); }

// Offset 0 with length 0 covers the file through to its end.
void PosixFileSystem::StartWriteback(int fd) {
  // Where the system has no such call for the file, the later fsync does it all.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
int PosixFileSystem::Close(int fd) { return close(fd); }

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int PosixFileSystem::Unlink(const std::string& path) { return unlink(path.c_str()); }

int PosixFileSystem::Link(const std::string& from, const std::string& to) { return link(from.c_str(), to.c_str()); }

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link whose target is gone still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

int PosixFileSystem::Flock(int fd, int operation) { return flock(fd, operation); }

int PosixFileSystem::SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  // close may overwrite errno, and the caller needs the one left by fsync.
  int saved = errno;
  close(fd);
  errno = saved;
  return rc;
}

long long PosixFileSystem::SizeOf(int fd) {
  struct stat st;
  // Only a regular file has a size to plan a read by; for a pipe or device the answer is -1.
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

bool PosixFileSystem::IsDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

InputFile::~InputFile() {
  if (fd_ >= 0) fs_->Close(fd_);
}

Status InputFile::Open(const std::string& path, std::string name) {
  name_ = std::move(name);
  fd_ = fs_->Open(path, O_RDONLY, 0);
  if (fd_ < 0) return Status::FromErrno("opening " + name_);
  // A directory under the report's name is no report: it cannot be opened as one,
  // which makes it an opening error (EISDIR) rather than a read error later.
  if (fs_->IsDirectory(fd_)) {
    fs_->Close(fd_);
    // Marks the descriptor as closed, so that the destructor does not close it a second time.
    fd_ = -1;
    return Status::System(EISDIR, "opening " + name_);
  }
  return Status::Ok();
}

Status InputFile::Fill(char* data, std::size_t capacity, std::size_t* got) {
  *got = 0;
  ssize_t n = fs_->Read(fd_, data, capacity);
  if (n < 0) return Status::FromErrno("reading " + name_);
  *got = static_cast<std::size_t>(n);
  return Status::Ok();
}

Status InputFile::ReadRest(std::string* bytes) {
  const long long size = fs_->SizeOf(fd_);
  std::size_t used = 0;
  // One byte more than the size, so that the read that finds the end needs no growth.
  bytes->resize(size >= 0 ? static_cast<std::size_t>(size) + 1 : kIoBufferSize);
  for (;;) {
    // For a file of 10 bytes the buffer starts at 11: one read takes 10, the next finds the end in
    // the spare byte. Doubling serves files of unknown size and those that grow meanwhile.
    if (used == bytes->size()) bytes->resize(bytes->size() * 2);
    const ssize_t n = fs_->Read(fd_, bytes->data() + used, bytes->size() - used);
    if (n < 0) {
      bytes->resize(used);
      return Status::FromErrno("reading " + name_);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes->resize(used);
  return Status::Ok();
}

Status InputFile::Close() {
  int fd = fd_;
  // Cleared before the close, so a failed close is not tried again by the destructor, and a second
  // Close does nothing.
  fd_ = -1;
  if (fd >= 0 && fs_->Close(fd) != 0) return Status::FromErrno("closing " + name_);
  return Status::Ok();
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) fs_->Close(fd_);
}

Status OutputFile::Create(const std::string& path, std::string name) {
  name_ = std::move(name);
  used_ = 0;
  fd_ = fs_->Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) return Status::FromErrno("creating " + name_);
  return Status::Ok();
}

Status OutputFile::Drain() {
  Status status = WriteOut({buffer_, used_});
  // After a failed write the count stays, so the buffer is not taken for written.
  if (status.ok()) used_ = 0;
  return status;
}

Status OutputFile::WriteOut(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = fs_->Write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) return Status::FromErrno("writing " + name_);
    // A write that takes nothing would loop for ever; the disk is as good as full.
    if (n == 0) {
      return Status::System(ENOSPC, "writing " + name_);
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// Writing directly is right only with an empty buffer, or the new bytes would overtake older ones.
// Otherwise, with room for 100 and 150 to add, 100 fill the buffer, it is drained, and 50 begin
// the next. A buffer just filled waits for the next append or the close.
Status OutputFile::AppendDraining(std::string_view bytes) {
  // Whole buffers' worth are written from where they stand, not copied through the buffer.
  if (used_ == 0 && bytes.size() >= kFileBufferSize) return WriteOut(bytes);
  while (!bytes.empty()) {
    if (used_ == kFileBufferSize) {
      Status status = Drain();
      if (!status.ok()) return status;
    }
    std::size_t n = std::min(bytes.size(), kFileBufferSize - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return Status::Ok();
}

// The buffer must be drained before writeback starts, or its bytes would miss it. The descriptor
// is closed even after an error, and the first error is the one returned.
Status OutputFile::CloseWritingBack() {
  Status status = Drain();
  if (status.ok()) fs_->StartWriteback(fd_);
  int fd = fd_;
  fd_ = -1;
  if (fs_->Close(fd) != 0 && status.ok()) status = Status::FromErrno("closing " + name_);
  return status;
}

// The two vectors run in parallel, so names needs an entry for each path. The first failure ends
// the loop and leaves later files unforced.
Status SyncFiles(FileSystem* fs, const std::vector<std::string>& paths, const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const int fd = fs->Open(paths[k], O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return Status::FromErrno("opening " + names[k]);
    Status status = Status::Ok();
    if (fs->Fsync(fd) != 0) status = Status::FromErrno("writing " + names[k]);
    if (fs->Close(fd) != 0 && status.ok()) status = Status::FromErrno("closing " + names[k]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status OutputFile::Close(bool sync) {
  Status status = Drain();
  // Forcing comes after the drain, so that it covers the last bytes, and is skipped when the drain
  // failed.
  if (status.ok() && sync) {
    if (fs_->Fsync(fd_) != 0) status = Status::FromErrno("writing " + name_);
  }
  int fd = fd_;
  fd_ = -1;
  if (fs_->Close(fd) != 0 && status.ok()) status = Status::FromErrno("closing " + name_);
  return status;
}

}  // namespace builder
