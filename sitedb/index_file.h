// The .RDX index files: record numbers in key order.
//
// LOCATE, CITY, HUB, NODE, BBSNAME, PHONE, SYSNAME.RDX: flat 4-byte entries
//   bytes 0-3  record number, decimal, left-aligned, blank-padded ("7   ", "1600")
// SITE.RDX: flat 10-byte entries
//   bytes 0-4  the five-character Site Number key, as in the record ("  500", "    ?")
//   bytes 5-9  record number, decimal, left-aligned, blank-padded ("12   ")
// No header, separators or line ends; entry p (from 1) is at (p-1)*entry size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace sitedb {

inline constexpr std::size_t kIndexEntrySize = 4;
inline constexpr std::size_t kSiteEntrySize = 10;
inline constexpr std::size_t kSiteKeySize = 5;

enum class IndexLayout {
  kRecordNumbers,  // 4-byte entries
  kSiteKeys,       // SITE.RDX's 10-byte entries
};

std::size_t EntrySize(IndexLayout layout);

/// The final-form bytes of one entry.
std::string EncodeIndexEntry(long record_number);                          // 4 bytes
std::string EncodeSiteEntry(std::string_view site_key, long record_number);  // 10 bytes
/// The same from the record number's decimal digits, which the entry holds as they
/// are, written to `out` (EntrySize bytes): for a writer that holds record numbers as
/// text and puts many entries together.
void EncodeIndexEntry(std::string_view record_digits, char* out);
void EncodeSiteEntry(std::string_view site_key, std::string_view record_digits, char* out);

struct IndexEntry {
  long record_number = 0;  // numeric value of the record-number part
  std::string site_key;    // SITE.RDX only: the five key bytes
};
/// Decodes one entry's bytes (exactly EntrySize(layout) of them).
IndexEntry DecodeEntry(IndexLayout layout, std::string_view bytes);

/// An index file opened for reading entries by position.
class IndexFile {
 public:
  IndexFile() = default;
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  Status Open(const std::string& path, IndexLayout layout);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  /// Whole entries in the file.
  long entry_count() const { return entry_count_; }

  /// Reads entries `first`..`last` (1-based) with a few large reads instead of one per
  /// entry and hands each to `take` with its position, in order, until `take` returns
  /// false; kPastEnd when the file ends before an entry that was still wanted.
  Status ReadEntries(long first, long last, const std::function<bool(long, const IndexEntry&)>& take) const;

 private:
  int fd_ = -1;
  long entry_count_ = 0;
  IndexLayout layout_ = IndexLayout::kRecordNumbers;
  std::string path_;
};

}  // namespace sitedb
