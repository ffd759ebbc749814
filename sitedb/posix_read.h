// Reading helpers over POSIX file descriptors, shared by the database readers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace sitedb {

/// Reads up to `size` bytes at `offset`, retrying on EINTR and short reads.
/// Returns the bytes read (fewer only at the end of the file), or -1 with errno set.
ssize_t PreadFull(int fd, char* data, std::size_t size, off_t offset);

/// Opens `path` read-only (close-on-exec); -1 with errno set on failure.
int OpenForReading(const char* path);

/// Opens `path` read-only and takes its size: on success *fd is open and *size set;
/// on failure nothing is left open and the status names the path.
Status OpenWithSize(const std::string& path, int* fd, off_t* size);

/// Reads the whole file open on `fd` into *bytes: one larger than `largest` is turned
/// away before any of it is read ("too large for `kind` (N bytes)" in *why), so that a
/// foreign file of any size costs nothing; one that shrank since its size was taken is
/// read as it is now. False with the reason in *why, the system's words for a failure.
bool ReadWholeFile(int fd, std::size_t largest, std::string_view kind, std::string* bytes, std::string* why);

}  // namespace sitedb
