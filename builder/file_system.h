// The file operations of a build (and its clock), behind a seam so that tests can make
// any of them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builder/byte_source.h"
#include "sitedb/change_list.h"
#include "sitedb/status.h"

namespace builder {

/// The POSIX calls a build makes. Each returns as the call does: -1 with errno set
/// on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, char* data, std::size_t size) = 0;
  virtual ssize_t Write(int fd, const char* data, std::size_t size) = 0;
  virtual int Fsync(int fd) = 0;
  /// Starts writing the file's data to disk without waiting for it (sync_file_range's
  /// SYNC_FILE_RANGE_WRITE), so that the writes of several files overlap before each is
  /// forced with Fsync. A hint: it forces nothing, and seams keep the default.
  virtual void StartWriteback(int /*fd*/) {}
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  /// A second name for a file (a hard link).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  /// True when a file (or anything else) stands at `path`.
  virtual bool Exists(const std::string& path) = 0;
  /// flock(fd, operation): advisory whole-file locks, LOCK_NB included.
  virtual int Flock(int fd, int operation) = 0;
  /// Makes the directory's entries (the renames) durable.
  virtual int SyncDirectory(const std::string& dir) = 0;
  /// True when `fd` is a directory, which open() accepts for reading but which holds
  /// no bytes to read. Seams without directories keep the default.
  virtual bool IsDirectory(int /*fd*/) { return false; }
  /// The size of the file `fd` names, to read it whole in one piece; -1 when not known
  /// (the file is then read in growing pieces). Seams without sizes keep the default.
  virtual long long SizeOf(int /*fd*/) { return -1; }
  /// The local date and time now, for the change list: the one thing a build asks of the
  /// system that is no file's, here so that a test fixes it with the rest. The default
  /// is the system's clock.
  virtual sitedb::BuildTime LocalTime();
};

/// The real calls.
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, char* data, std::size_t size) override;
  ssize_t Write(int fd, const char* data, std::size_t size) override;
  int Fsync(int fd) override;
  void StartWriteback(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  int Flock(int fd, int operation) override;
  int SyncDirectory(const std::string& dir) override;
  bool IsDirectory(int fd) override;
  long long SizeOf(int fd) override;
};

/// The size of the buffer every file write goes through.
inline constexpr std::size_t kFileBufferSize = kIoBufferSize;

/// A file read from the start (its reader supplies the buffer). Errors name the file by
/// `name` (its name in the database, not a temporary one).
class InputFile : public ByteSource {
 public:
  explicit InputFile(FileSystem* fs) : fs_(fs) {}
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Fails (EISDIR) on a directory too: open() accepts one, but it is no file to read.
  sitedb::Status Open(const std::string& path, std::string name);
  sitedb::Status Fill(char* data, std::size_t capacity, std::size_t* got) override;
  /// Reads from here to the end into `bytes`, straight into its buffer (the whole file
  /// in one piece when its size is known).
  sitedb::Status ReadRest(std::string* bytes);
  sitedb::Status Close();

 private:
  FileSystem* fs_;
  int fd_ = -1;
  std::string name_;
};

/// A file created empty (replacing any file of that name) and written through a
/// kFileBufferSize buffer. Errors name the file by `name`.
class OutputFile : public ByteSink {
 public:
  explicit OutputFile(FileSystem* fs) : fs_(fs) {}
  /// Closes quietly if still open (after a failure elsewhere).
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  sitedb::Status Create(const std::string& path, std::string name);
  /// Inline, since a build appends a few bytes at a time about 30,000 times, nearly
  /// always into a buffer that has room for them.
  sitedb::Status Append(std::string_view bytes) override {
    if (bytes.size() > kFileBufferSize - used_) return AppendDraining(bytes);
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return sitedb::Status::Ok();
  }
  /// Writes out the buffer, optionally forces the data to disk, and closes.
  sitedb::Status Close(bool sync);
  /// Writes out the buffer, starts its writeback to disk and closes: for a file that is
  /// forced to disk later (SyncFiles), when the writes of all of them have overlapped.
  sitedb::Status CloseWritingBack();
  bool is_open() const { return fd_ >= 0; }

 private:
  sitedb::Status Drain();
  /// Writes `bytes` to the file, however many calls it takes.
  sitedb::Status WriteOut(std::string_view bytes);
  /// Append for bytes that do not fit in the buffer's room: the buffer is written out as
  /// it fills.
  sitedb::Status AppendDraining(std::string_view bytes);

  FileSystem* fs_;
  int fd_ = -1;
  std::string name_;
  char buffer_[kFileBufferSize];
  std::size_t used_ = 0;
};

/// Forces each file at `paths` to disk (opened again: fsync forces the file, whichever
/// descriptor names it); errors name the file by its `names` entry.
sitedb::Status SyncFiles(FileSystem* fs, const std::vector<std::string>& paths, const std::vector<std::string>& names);

}  // namespace builder
