// Writing letter tables and finding a letter's range in one.
#include "sitedb/letter_table.h"

#include <unistd.h>

#include <cerrno>

#include "sitedb/posix_read.h"
#include "sitedb/text.h"

namespace sitedb {
namespace {

char FirstOrBlank(std::string_view key) { return key.empty() ? ' ' : key[0]; }

/// Bytes of a table file, read through a small buffer so that a file of any size is
/// scanned in constant memory. A read error ends the bytes and is kept in status().
class FileSource {
 public:
  FileSource(int fd, std::string where) : fd_(fd), where_(std::move(where)) {}
  int Peek() {
    if (pos_ == size_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int Get() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  const Status& status() const { return status_; }

 private:
  bool Fill() {
    if (!status_.ok()) return false;
    ssize_t n;
    do {
      n = read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      status_ = Status::FromErrno(where_);
      return false;
    }
    pos_ = 0;
    size_ = static_cast<std::size_t>(n);
    return n > 0;
  }

  int fd_;
  std::string where_;
  char buffer_[1024];
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  Status status_;
};

/// What the lookup needs of one line: its first byte and the numeric value of the rest.
struct TableLine {
  bool has_first = false;
  char first = 0;
  long value = 0;
};

/// Splits a byte source into lines (ended by CR LF, CR or LF) without keeping them.
template <typename Source>
class LineScanner {
 public:
  explicit LineScanner(Source* source) : source_(source) {}

  /// The next line; false when no bytes are left.
  bool Next(TableLine* line) {
    if (source_->Peek() < 0) return false;
    *line = TableLine();
    NumericValueScan value;
    for (int c = source_->Get(); c >= 0; c = source_->Get()) {
      if (c == '\n') break;
      if (c == '\r') {
        if (source_->Peek() == '\n') source_->Get();
        break;
      }
      if (!line->has_first) {
        line->has_first = true;
        line->first = static_cast<char>(c);
        continue;
      }
      value.Add(static_cast<char>(c));
    }
    line->value = value.value();
    return true;
  }

  /// True when the line just read was the last one.
  bool AtEnd() { return source_->Peek() < 0; }

 private:
  Source* source_;
};

template <typename Source>
LetterRange FindIn(Source* source, std::optional<char> first_char, long record_count) {
  LetterRange range;
  range.last = record_count;
  LineScanner<Source> lines(source);
  TableLine line;
  while (lines.Next(&line)) {
    if (!first_char || !line.has_first || line.first != *first_char) continue;
    range.found = true;
    range.first = line.value;
    if (lines.AtEnd()) return range;
    TableLine next;
    lines.Next(&next);
    // The final line's position is never a last position: that stretch runs to the end.
    if (!lines.AtEnd()) range.last = next.value;
    return range;
  }
  return range;
}

}  // namespace

LetterTableWriter::LetterTableWriter(std::string_view first_key)
    : last_(static_cast<unsigned char>(FirstOrBlank(first_key))) {}

std::string LetterTableWriter::FirstLine() const {
  std::string line(1, static_cast<char>(last_));
  line += "1\r\n";
  return line;
}

std::optional<std::string> LetterTableWriter::Add(long position, std::string_view key) {
  unsigned char c = static_cast<unsigned char>(FirstOrBlank(key));
  if (c <= last_) return std::nullopt;
  last_ = c;
  std::string line(1, static_cast<char>(c));
  line += std::to_string(position);
  line += "\r\n";
  return line;
}

Status LookupLetterRange(const std::string& path, std::string_view prepared, long record_count,
                         LetterRange* range) {
  int fd = OpenForReading(path.c_str());
  if (fd < 0) return Status::FromErrno("opening " + path);
  FileSource source(fd, "reading " + path);
  std::optional<char> first_char;
  if (!prepared.empty()) first_char = prepared[0];
  LetterRange found = FindIn(&source, first_char, record_count);
  // Read to the end when nothing matched, so that a read error anywhere is reported.
  Status status = source.status();
  close(fd);
  if (!status.ok()) return status;
  *range = found;
  return Status::Ok();
}

}  // namespace sitedb
