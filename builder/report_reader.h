// Reading the network's site report LOCATE.RPT: DOS text lines, header, data section,
// and one site line turned into the nine field values of a record.
//
// DOS text: a line ends at CR; an LF right after the CR belongs to the line end, an LF
// anywhere else is an ordinary character; a 0x1A byte ends the text.
//
// Columns of a data line (from 1), and the fields they fill:
//   field              columns   width
//   State/Country        1-5       5
//   City                 8-22     15
//   Hub ID              25-32      8
//   Node ID             36-47     12
//   Site Number         50-54      5
//   BBS Name            57-86     30
//   Phone Number        89-102    14
//   Sysop's Name       104-131    28
// Every other column is ignored.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "builder/byte_source.h"
#include "sitedb/site_record.h"
#include "sitedb/status.h"

namespace builder {

/// The report's name, in the directory of the database it is built into.
inline constexpr char kReportName[] = "LOCATE.RPT";

/// Only the first 200 characters of a report line are used.
inline constexpr std::size_t kReportLineLimit = 200;

/// Splits DOS text from a source into lines, through a kIoBufferSize buffer.
class DosLineReader {
 public:
  /// The byte that ends the text.
  static constexpr char kEndOfText = 0x1A;

  explicit DosLineReader(ByteSource* source) : source_(source) {}

  /// Reads the next line, keeping at most its first `limit` characters (the rest of the
  /// line is skipped). `line` views the reader's own memory and stays valid until the
  /// next read. False at the end of the text, or when a read failed (then status() says
  /// why). Text that ends without a CR still makes a line.
  bool ReadLine(std::size_t limit, std::string_view* line);
  const sitedb::Status& status() const { return status_; }
  /// True when the line just read ran to the end of the text without a CR (nor the
  /// end-of-text byte) after it: the last line of a text that was cut off.
  bool line_unended() const { return line_unended_; }

 private:
  /// Reads the next block into the buffer, cut at the end-of-text mark; false at the
  /// end of the text.
  bool Refill();
  /// True while there is a byte to read, refilling the buffer when it is used up.
  bool More() { return pos_ < size_ || Refill(); }
  /// ReadLine for a line that runs on past the end of the buffer: it is gathered from
  /// block to block, no further than `limit`.
  bool GatherLine(std::size_t limit, std::string_view* line);

  ByteSource* source_;
  char buffer_[kIoBufferSize];
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;       // the source is not read again
  bool marked_end_ = false;  // the text ended at its end-of-text mark
  bool line_unended_ = false;
  bool after_cr_ = false;  // the last line ended at a CR, which an LF may follow
  std::string gathered_;   // a line that runs on from one block into the next
  sitedb::Status status_;
};

/// The report's sections: the header up to its "--" line, then the site lines.
class ReportReader {
 public:
  explicit ReportReader(ByteSource* source) : lines_(source) {}

  /// Reads every line up to and including the first that begins with "--", or to the
  /// end of the text when there is none.
  void SkipHeader();
  /// The next line of the data section that is a site, or false when the section has
  /// ended: at the end of the text, or at an empty line right after another empty line
  /// once a site line has been returned. Empty lines and lines starting "-" are skipped.
  /// `line` stays valid until the next read.
  bool NextSiteLine(std::string_view* line);
  /// Not ok when the report could not be read.
  const sitedb::Status& status() const { return lines_.status(); }
  /// True when the last site line returned had no line end: the report stops in the
  /// middle of it, as an interrupted copy does.
  bool last_site_unended() const { return last_site_unended_; }

 private:
  DosLineReader lines_;
  bool ended_ = false;
  bool last_site_unended_ = false;
  bool any_site_ = false;
  bool last_empty_ = false;
};

/// The text a blank report field becomes: "?" filled out with blanks to the field's
/// width ("?       " for the Hub ID), right-aligned for the Site Number ("    ?"), and
/// for the Sysop's Name a second "?" where the last name's columns begin. For the eight
/// fields of a report line.
std::string_view PlaceholderOf(sitedb::Field field);

/// The previous record's State/Country and City, taken when a line leaves them blank.
/// Before the first record they are the placeholders.
struct Carry {
  std::string state_country{PlaceholderOf(sitedb::Field::kStateCountry)};
  std::string city{PlaceholderOf(sitedb::Field::kCity)};
};

/// The nine field values of one site, before they are padded to their widths; they are
/// also the eight index keys (all but the Sysop's Name). They are kept in the site's
/// record, where each stands padded, with its own length beside it.
class SiteFields {
 public:
  std::string_view operator[](sitedb::Field field) const {
    return record_.Get(field).substr(0, lengths_[static_cast<int>(field)]);
  }
  /// Makes `value`, cut to the field's width, the field's value.
  void Set(sitedb::Field field, std::string_view value);
  /// The 132-byte record of these values.
  const sitedb::SiteRecord& ToRecord() const { return record_; }

 private:
  sitedb::SiteRecord record_;
  std::array<unsigned char, sitedb::kFieldCount> lengths_{};
};

/// What reading a whole report gave besides the sites themselves.
struct ReportTally {
  long sites = 0;    // sites taken: at most kMaxRecords
  long dropped = 0;  // site lines after the kMaxRecords-th, read but not taken
  bool last_site_unended = false;  // the report stops in the middle of its last site line
};

/// Reads a report: skips its header, turns each of the first kMaxRecords site lines into
/// fields and hands them to `take` with the record number (from 1), and counts the site
/// lines after those. Stops at the first status `take` or the reading returns that is
/// not ok, and returns it.
sitedb::Status ReadSites(ByteSource* source,
                         const std::function<sitedb::Status(long number, const SiteFields& fields)>& take,
                         ReportTally* tally);

/// Turns one site line into its fields: the first-record rule, the carried State/Country
/// and City (read from and updated in `carry`), the placeholders of blank fields, the
/// upper-cased first characters and the last-name rule.
SiteFields ParseSiteLine(std::string_view line, bool first_record, Carry* carry);

}  // namespace builder
