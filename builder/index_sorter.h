// Sorting one index: its working form read back, the Shell sort, and its final form
// and letter table written out.
//
// Working form (only while a build runs): two CR LF-ended lines per record, in report
// order: the key text, then the record number in decimal. It is read back as DOS text,
// as the report is: a CR ends a line and an end-of-text byte (0x1A) the text, and an LF
// is a line end only right after a CR. So a key carries every byte but those two: a CR
// would end its line early and put every line after it out of step (key fragments read
// as record numbers), and a 0x1A would end the text. A report's field never holds either,
// as they end a report's line and text too; a nodelist's fields hold no control byte.
// Whatever a source hands it, the one writer below refuses a key with one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "builder/byte_source.h"
#include "builder/report_reader.h"
#include "builder/text_screen.h"
#include "sitedb/database.h"
#include "sitedb/site_record.h"
#include "sitedb/status.h"

namespace builder {

using sitedb::IndexId;

/// The order in which the reading phase creates and appends to the index files.
inline constexpr std::array<IndexId, 8> kReadingOrder = {IndexId::kCity,    IndexId::kHub,    IndexId::kNode,
                                                         IndexId::kBbsName, IndexId::kPhone,  IndexId::kSite,
                                                         IndexId::kSysName, IndexId::kLocate};
/// The order in which the sorting phase takes the indexes.
inline constexpr std::array<IndexId, 8> kSortingOrder = {IndexId::kLocate,  IndexId::kCity,  IndexId::kHub,
                                                         IndexId::kNode,    IndexId::kBbsName, IndexId::kPhone,
                                                         IndexId::kSite,    IndexId::kSysName};

/// Keys are kept to 30 characters and record numbers to 5 when read back.
inline constexpr std::size_t kMaxKeyLength = 30;
inline constexpr std::size_t kMaxNumberLength = 5;

/// The working-form lines of one record: key, CR LF, record number, CR LF.
std::string WorkingFormPair(std::string_view key, long record_number);

/// Where in `text` the first byte stands that the working form cannot carry (a CR or
/// 0x1A), or npos.
std::size_t UncarriedByte(std::string_view text);

/// Status::Unfit, naming the record, the index and the byte, for record `record_number`
/// when one of its keys holds a byte the working form cannot carry; otherwise ok.
sitedb::Status UncarriedKeys(long record_number, const SiteFields& fields);

/// Appends record `record_number`'s pairs, one for each index, to their working forms:
/// `work[k]`, a ByteSink, is that of kReadingOrder[k]. A record with a key the working
/// form cannot carry writes nothing: UncarriedKeys's refusal. (A template, so that the
/// reading phase's own files are appended to directly, not through a virtual call.)
template <typename Sink, std::size_t N>
sitedb::Status AppendWorkingFormPairs(Sink (&work)[N], long record_number, const SiteFields& fields) {
  static_assert(N == kReadingOrder.size());
  // One look over the whole record, which holds every key; only a record with such a
  // byte somewhere is looked at key by key.
  if (UncarriedByte(fields.ToRecord().bytes()) != std::string_view::npos) {
    if (sitedb::Status refused = UncarriedKeys(record_number, fields); !refused.ok()) return refused;
  }
  // What follows every key of the record: the pair of an empty key.
  const std::string number_lines = WorkingFormPair("", record_number);
  for (std::size_t k = 0; k < N; ++k) {
    sitedb::Status status = work[k].Append(fields[sitedb::SchemaOf(kReadingOrder[k]).field]);
    if (status.ok()) status = work[k].Append(number_lines);
    if (!status.ok()) return status;
  }
  return sitedb::Status::Ok();
}

/// One index in memory: two parallel fixed tables of 1600 slots (key, record number).
/// The same sorter serves each index in turn, so only one is ever in memory.
class IndexSorter {
 public:
  IndexSorter();

  /// Reads `count` (at most 1600) working-form pairs, upper-casing keys when
  /// `fold_case`, showing each position as the counter on row 10. A text that ends
  /// early fails with ENODATA; `name` names the file in errors.
  sitedb::Status ReadBack(ByteSource* source, bool fold_case, long count, const std::string& name, Screen* screen);

  /// The Shell sort with halving gaps: "Pass:   " and the pass counter on row 10, then
  /// "Record:     ". Equal keys are never exchanged, and no other exchange is made
  /// than these exact steps make, so equal keys end where these steps leave them.
  void Sort(Screen* screen);

  /// Writes the final form to `index` and, unless `site_layout`, the letter table to
  /// `letter_table`, showing each position as the counter on row 10.
  sitedb::Status WriteFinal(bool site_layout, ByteSink* index, ByteSink* letter_table, Screen* screen) const;

  long count() const { return count_; }
  /// Key and record number text of position `p` (from 1).
  std::string_view key(long p) const;
  std::string_view record_number(long p) const;

 private:
  struct Slot {
    std::array<char, kMaxKeyLength> key;
    unsigned char key_length;
    std::array<char, kMaxNumberLength> number;
    unsigned char number_length;
  };
  /// Position p's slot, with the first 16 key bytes as two big-endian numbers (zero
  /// padded) and the key's length. The sort moves these small entries; the slots never
  /// move.
  struct Entry {
    std::uint64_t high;
    std::uint64_t low;
    std::uint16_t slot;
    unsigned char key_length;
  };
  static constexpr std::size_t kPrefixLength = 16;
  /// The entry of `key` in slot `slot`: its first kPrefixLength bytes packed into high
  /// and low, the bytes past the key's end as zeros. Greater relies on this packing.
  static Entry EntryOf(std::string_view key, std::uint16_t slot);
  bool Greater(const Entry& a, const Entry& b) const;

  std::unique_ptr<std::array<Slot, sitedb::kMaxRecords>> slots_;
  std::unique_ptr<std::array<Entry, sitedb::kMaxRecords>> entries_;
  long count_ = 0;
};

}  // namespace builder
