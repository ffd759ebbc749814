// Index entries of the .RDX files and their reader.
#include "sitedb/index_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sitedb/posix_read.h"
#include "sitedb/text.h"

namespace sitedb {

// Turns record numbers and site keys into fixed-width entries and reads them back from a file by
// position. The encoders taking a number make its digits and pass them to those writing into a
// buffer, which pad with blanks. IndexFile must be opened with the layout the file was written in,
// because the bytes do not tell it; the layout sets the entry size, and with it the count and
// every offset. ReadEntries then fetches blocks and decodes them entry by entry.
std::size_t EntrySize(IndexLayout layout) {
  return layout == IndexLayout::kSiteKeys ? kSiteEntrySize : kIndexEntrySize;
}

namespace {

/// `text` left-justified in the `width` bytes at `out`: cut, or padded with blanks.
void PutPadded(std::string_view text, std::size_t width, char* out) {
  // copy returns how many bytes it took, at most `width`. "7" in four bytes gives 1 kept and three
  // blanks; a five-digit number would lose its last digit there without any sign.
  std::size_t kept = text.copy(out, width);
  std::fill(out + kept, out + width, ' ');
}

}  // namespace

std::string EncodeIndexEntry(long record_number) {
  std::string entry(kIndexEntrySize, ' ');
  EncodeIndexEntry(std::to_string(record_number), entry.data());
  return entry;
}

std::string EncodeSiteEntry(std::string_view site_key, long record_number) {
  std::string entry(kSiteEntrySize, ' ');
  EncodeSiteEntry(site_key, std::to_string(record_number), entry.data());
  return entry;
}

void EncodeIndexEntry(std::string_view record_digits, char* out) { PutPadded(record_digits, kIndexEntrySize, out); }

void EncodeSiteEntry(std::string_view site_key, std::string_view record_digits, char* out) {
  PutPadded(site_key, kSiteKeySize, out);
  PutPadded(record_digits, kSiteEntrySize - kSiteKeySize, out + kSiteKeySize);
}

IndexEntry DecodeEntry(IndexLayout layout, std::string_view bytes) {
  IndexEntry entry;
  if (layout == IndexLayout::kSiteKeys) {
    entry.site_key = std::string(bytes.substr(0, kSiteKeySize));
    // The min keeps substr from throwing when fewer than five bytes are given; the number part is
    // then empty.
    entry.record_number = NumericValue(bytes.substr(std::min(bytes.size(), kSiteKeySize)));
  } else {
    entry.record_number = NumericValue(bytes.substr(0, kIndexEntrySize));
  }
  return entry;
}

IndexFile::~IndexFile() { Close(); }

Status IndexFile::Open(const std::string& path, IndexLayout layout) {
  // The previous file is closed before the new one is tried, so a failed Open leaves the object
  // closed and not on the old file.
  Close();
  int fd = -1;
  off_t size = 0;
  if (Status status = OpenWithSize(path, &fd, &size); !status.ok()) return status;
  fd_ = fd;
  path_ = path;
  layout_ = layout;
  // A trailing partial entry is not an entry.
  entry_count_ = static_cast<long>(size / static_cast<off_t>(EntrySize(layout)));
  return Status::Ok();
}

void IndexFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  entry_count_ = 0;
}

Status IndexFile::ReadEntries(long first, long last,
                              const std::function<bool(long, const IndexEntry&)>& take) const {
  // Positions count from 1; a smaller one would give a negative file offset.
  if (fd_ < 0 || first < 1) {
    return Status::BadRecord("reading " + path_ + " entry " + std::to_string(first));
  }
  const std::size_t size = EntrySize(layout_);
  // A multiple of both entry sizes: no entry is split between two reads.
  char buffer[4000];
  // 1000 entries of 4 bytes, or 400 of 10.
  const long per_read = static_cast<long>(sizeof buffer / size);
  // With `last` below `first` nothing is read and the result is Ok.
  for (long position = first; position <= last;) {
    const long want = std::min(per_read, last - position + 1);
    // Only the whole entries the file held when it was opened.
    const long available = std::clamp(entry_count_ - position + 1, 0L, want);
    long got = 0;
    if (available > 0) {
      ssize_t n = PreadFull(fd_, buffer, static_cast<std::size_t>(available) * size,
                            static_cast<off_t>(position - 1) * static_cast<off_t>(size));
      if (n < 0) return Status::FromErrno("reading " + path_);
      // A file that has shrunk since Open can give a short read; a partial entry at its end is
      // dropped.
      got = static_cast<long>(static_cast<std::size_t>(n) / size);
    }
    for (long i = 0; i < got; ++i) {
      if (!take(position + i, DecodeEntry(layout_, std::string_view(buffer + i * size, size)))) {
        return Status::Ok();
      }
    }
    // Checked after the entries at hand were passed on. For 2490 to 2600 of 2500, `take` gets 11
    // entries before kPastEnd, and a `take` that stops within them gets Ok.
    if (got < want) return Status::PastEnd("reading " + path_);
    position += want;
  }
  return Status::Ok();
}

}  // namespace sitedb
