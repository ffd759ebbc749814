// Where the builder's readers take their bytes from and where its writers put them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace builder {

/// The buffer size of every file read and write of a build: 16 KB rather than 1 KB
/// keeps a build to about a hundred read and write calls.
inline constexpr std::size_t kIoBufferSize = 16384;

/// A stream of bytes read in chunks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Copies up to `capacity` bytes into `data`; *got == 0 means the end of the bytes.
  virtual sitedb::Status Fill(char* data, std::size_t capacity, std::size_t* got) = 0;
};

/// A stream of bytes written in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual sitedb::Status Append(std::string_view bytes) = 0;
};

/// Bytes from a text held in memory (parsers are tested on strings, not files).
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  sitedb::Status Fill(char* data, std::size_t capacity, std::size_t* got) override;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

/// Collects appended bytes in memory.
class StringSink : public ByteSink {
 public:
  sitedb::Status Append(std::string_view bytes) override {
    text_ += bytes;
    return sitedb::Status::Ok();
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace builder
