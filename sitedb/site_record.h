// The 132-byte site record of VESKLIST.DAT and the file of them, read by record number.
//
// VESKLIST.DAT is a flat run of records, nothing else: no header, no separators, no
// line ends. Record n (from 1) occupies bytes (n-1)*132 .. n*132-1; the record count
// is the file size / 132 and is stored nowhere.
//
//   field              offset  width
//   State/Country         0      5
//   City                  5     15
//   Hub ID               20      8
//   Node ID              28     12
//   Site Number          40      5
//   BBS Name             45     30
//   Phone Number         75     14
//   Sysop's Name         89     28
//   SysOp Last Name     117     15
//
// Every field is single-byte text, left-justified and blank-padded; nothing is terminated.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sitedb/status.h"

namespace sitedb {

inline constexpr std::size_t kRecordSize = 132;
/// The builder never writes more records than this.
inline constexpr int kMaxRecords = 1600;

enum class Field {
  kStateCountry,
  kCity,
  kHubId,
  kNodeId,
  kSiteNumber,
  kBbsName,
  kPhoneNumber,
  kSysopName,
  kSysopLastName,
};
inline constexpr int kFieldCount = 9;

struct FieldLayout {
  std::size_t offset;
  std::size_t width;
};
FieldLayout LayoutOf(Field field);

/// One record as its 132 stored bytes; fields are read and written by offset and width.
class SiteRecord {
 public:
  /// A record of blanks.
  SiteRecord();
  static SiteRecord FromBytes(std::string_view bytes);  // takes the first 132 bytes, blank-fills a shorter text

  /// The field at its full stored width, trailing blanks included.
  std::string_view Get(Field field) const;
  /// Stores `value` cut or blank-padded to the field's width.
  void Set(Field field, std::string_view value);

  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }
  bool operator==(const SiteRecord&) const = default;

 private:
  std::array<char, kRecordSize> bytes_;
};

/// VESKLIST.DAT opened for reading single records by number.
class SiteFile {
 public:
  SiteFile() = default;
  ~SiteFile();
  SiteFile(const SiteFile&) = delete;
  SiteFile& operator=(const SiteFile&) = delete;

  /// Closes the file if open, opens `path`, and takes the record count as the
  /// number of whole records in it (a trailing partial record is not counted).
  Status Open(const std::string& path);
  /// The same for a file already open as `fd`, which the SiteFile then owns; `path`
  /// names it in errors.
  Status Adopt(int fd, const std::string& path);
  /// Closing a file that is not open is not an error.
  void Close();
  bool is_open() const { return fd_ >= 0; }
  int record_count() const { return record_count_; }

  /// Reads record `number` (1-based); kBadRecordNumber outside 1..record_count().
  Status Read(long number, SiteRecord* record) const;
  /// Reads records `first`..`last` (1-based, all within 1..record_count(), else
  /// kBadRecordNumber) with a few large reads instead of one per record, and hands each
  /// to `take` with its number, in order.
  Status ReadRecords(long first, long last, const std::function<void(long, const SiteRecord&)>& take) const;

 private:
  void Take(int fd, long long size, const std::string& path);

  int fd_ = -1;
  int record_count_ = 0;
  std::string path_;
};

}  // namespace sitedb
