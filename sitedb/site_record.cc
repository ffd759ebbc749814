// The site record layout and the reader of VESKLIST.DAT.
#include "sitedb/site_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sitedb/posix_read.h"

namespace sitedb {

// Maps each field to its place in a fixed 132-byte record, edits records in memory and reads them
// from a file by number. Get and Set both go through this table, so a changed offset or width
// moves reading and writing together. A SiteFile owns one descriptor: Open and Adopt drop the old
// one and end in Take, which derives the record count that both read methods check against. A
// value that is no listed field gets width 0, so Get gives nothing and Set changes nothing.
FieldLayout LayoutOf(Field field) {
  switch (field) {
    case Field::kStateCountry: return {0, 5};
    case Field::kCity: return {5, 15};
    case Field::kHubId: return {20, 8};
    case Field::kNodeId: return {28, 12};
    case Field::kSiteNumber: return {40, 5};
    case Field::kBbsName: return {45, 30};
    case Field::kPhoneNumber: return {75, 14};
    case Field::kSysopName: return {89, 28};
    case Field::kSysopLastName: return {117, 15};
  }
  return {0, 0};
}

SiteRecord::SiteRecord() { bytes_.fill(' '); }

SiteRecord SiteRecord::FromBytes(std::string_view bytes) {
  SiteRecord record;
  // The constructor has already laid down blanks, so a shorter text needs no padding here.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kRecordSize), record.bytes_.begin());
  return record;
}

// The view points into this record: it shows later Set calls and must not outlive the record.
std::string_view SiteRecord::Get(Field field) const {
  FieldLayout layout = LayoutOf(field);
  return bytes().substr(layout.offset, layout.width);
}

void SiteRecord::Set(Field field, std::string_view value) {
  FieldLayout layout = LayoutOf(field);
  std::size_t n = std::min(value.size(), layout.width);
  std::copy_n(value.begin(), n, bytes_.begin() + layout.offset);
  // Blanks the rest of the field, or the tail of a longer old value would remain. "TX" in a width
  // of 5 copies 2 characters and fills 3.
  std::fill_n(bytes_.begin() + layout.offset + n, layout.width - n, ' ');
}

SiteFile::~SiteFile() { Close(); }

Status SiteFile::Open(const std::string& path) {
  // Done first, so a failed open leaves the object closed, not still on the previous file.
  Close();
  int fd = -1;
  off_t size = 0;
  if (Status status = OpenWithSize(path, &fd, &size); !status.ok()) return status;
  Take(fd, size, path);
  return Status::Ok();
}

Status SiteFile::Adopt(int fd, const std::string& path) {
  Close();
  if (fd < 0) return Status::FromErrno("opening " + path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Taken before close, which may change errno.
    Status status = Status::FromErrno("reading " + path);
    close(fd);
    return status;
  }
  Take(fd, st.st_size, path);
  return Status::Ok();
}

void SiteFile::Take(int fd, long long size, const std::string& path) {
  fd_ = fd;
  path_ = path;
  // The builder never writes more than 1600 records; the cap only keeps a huge
  // foreign file from overflowing the count.
  long long count = size / static_cast<long long>(kRecordSize);
  // Whole division drops a partial record: 314 bytes give 2.
  record_count_ = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
}

// `path_` stays, so a read after closing still names the file in its error.
void SiteFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  record_count_ = 0;
}

Status SiteFile::Read(long number, SiteRecord* record) const {
  if (fd_ < 0 || number < 1 || number > record_count_) {
    return Status::BadRecord("reading " + path_ + " record " + std::to_string(number));
  }
  char buffer[kRecordSize];
  // Record 3 starts at byte 264.
  ssize_t n = PreadFull(fd_, buffer, kRecordSize, static_cast<off_t>(number - 1) * kRecordSize);
  if (n < 0) return Status::FromErrno("reading " + path_);
  // The file shrank since it was opened.
  if (static_cast<std::size_t>(n) < kRecordSize) return Status::PastEnd("reading " + path_);
  *record = SiteRecord::FromBytes(std::string_view(buffer, kRecordSize));
  return Status::Ok();
}

// An empty range such as 1 to 0 passes the check and reads nothing.
Status SiteFile::ReadRecords(long first, long last,
                             const std::function<void(long, const SiteRecord&)>& take) const {
  if (fd_ < 0 || first < 1 || last > record_count_) {
    return Status::BadRecord("reading " + path_ + " records " + std::to_string(first) + " to " +
                             std::to_string(last));
  }
  constexpr long kPerRead = 31;  // 4092 bytes: about one page
  char buffer[kPerRead * kRecordSize];
  for (long number = first; number <= last;) {
    // Seventy records go as 31, 31 and 8.
    const long want = std::min(kPerRead, last - number + 1);
    const std::size_t bytes = static_cast<std::size_t>(want) * kRecordSize;
    ssize_t n = PreadFull(fd_, buffer, bytes, static_cast<off_t>(number - 1) * static_cast<off_t>(kRecordSize));
    if (n < 0) return Status::FromErrno("reading " + path_);
    // The file shrank since it was opened.
    if (static_cast<std::size_t>(n) < bytes) return Status::PastEnd("reading " + path_);
    // Reached only when the whole block was read. If a later block fails, `take` has already had
    // the records before it.
    for (long i = 0; i < want; ++i) {
      take(number + i, SiteRecord::FromBytes(std::string_view(buffer + i * kRecordSize, kRecordSize)));
    }
    number += want;
  }
  return Status::Ok();
}

}  // namespace sitedb
