// Reading an index back, sorting it in place and writing its final form.
#include "builder/index_sorter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "builder/report_reader.h"
#include "sitedb/index_file.h"
#include "sitedb/letter_table.h"
#include "sitedb/text.h"

namespace builder {

using sitedb::Status;

std::string WorkingFormPair(std::string_view key, long record_number) {
  std::string pair(key);
  pair += "\r\n";
  pair += std::to_string(record_number);
  pair += "\r\n";
  return pair;
}

std::size_t UncarriedByte(std::string_view text) {
  // memchr looks at many bytes a step: each record passes through these two once.
  const void* cr = std::memchr(text.data(), '\r', text.size());
  const void* end_of_text = std::memchr(text.data(), DosLineReader::kEndOfText, text.size());
  if (cr == nullptr && end_of_text == nullptr) return std::string_view::npos;
  const char* first = static_cast<const char*>(cr == nullptr                                     ? end_of_text
                                               : end_of_text == nullptr || cr < end_of_text ? cr
                                                                                             : end_of_text);
  return static_cast<std::size_t>(first - text.data());
}

namespace {

/// The refusal of record `record_number`'s `key` in index `id`, whose byte at `at` the
/// working form cannot carry.
Status UncarriedKey(IndexId id, long record_number, std::string_view key, std::size_t at) {
  // The key as a terminal may be shown it: control bytes in caret form (^M), others as '?'.
  std::string shown;
  for (char c : key) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += byte < 0x7F ? c : '?';
    }
  }
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(key[at])));
  return Status::Unfit("record " + std::to_string(record_number) + "'s key in " + sitedb::IndexFileName(id) +
                       " holds " + byte + " (^" + static_cast<char>(key[at] ^ 0x40) +
                       "), which the index's working form cannot carry (\"" + shown + "\")");
}

}  // namespace

Status UncarriedKeys(long record_number, const SiteFields& fields) {
  for (IndexId id : kReadingOrder) {
    const std::string_view key = fields[sitedb::SchemaOf(id).field];
    if (std::size_t at = UncarriedByte(key); at != std::string_view::npos) {
      return UncarriedKey(id, record_number, key, at);
    }
  }
  return Status::Ok();
}

IndexSorter::IndexSorter()
    : slots_(std::make_unique<std::array<Slot, sitedb::kMaxRecords>>()),
      entries_(std::make_unique<std::array<Entry, sitedb::kMaxRecords>>()) {}

std::string_view IndexSorter::key(long p) const {
  const Slot& s = (*slots_)[(*entries_)[p - 1].slot];
  return {s.key.data(), s.key_length};
}

std::string_view IndexSorter::record_number(long p) const {
  const Slot& s = (*slots_)[(*entries_)[p - 1].slot];
  return {s.number.data(), s.number_length};
}

namespace {

/// Eight bytes as one big-endian number, so that comparing numbers compares the bytes in order.
std::uint64_t BigEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int k = 0; k < 8; ++k) value = (value << 8) | bytes[k];
  return value;
}

}  // namespace

IndexSorter::Entry IndexSorter::EntryOf(std::string_view key, std::uint16_t slot) {
  unsigned char prefix[kPrefixLength] = {};
  std::memcpy(prefix, key.data(), std::min(key.size(), kPrefixLength));
  return {BigEndian(prefix), BigEndian(prefix + 8), slot, static_cast<unsigned char>(key.size())};
}

bool IndexSorter::Greater(const Entry& a, const Entry& b) const {
  // Differing prefixes order the keys exactly as the byte comparison does: a shorter
  // key's zero padding is below any byte of the longer key but a zero, and a zero
  // there leaves the prefixes equal. With equal prefixes, a key that ends within them
  // is a prefix of the other (its padding stands where the other has zeros), so the
  // longer key is the greater; only two longer keys are compared whole.
  if (a.high != b.high) return a.high > b.high;
  if (a.low != b.low) return a.low > b.low;
  if (a.key_length <= kPrefixLength || b.key_length <= kPrefixLength) return a.key_length > b.key_length;
  const Slot& x = (*slots_)[a.slot];
  const Slot& y = (*slots_)[b.slot];
  return sitedb::CompareBytes({x.key.data(), x.key_length}, {y.key.data(), y.key_length}) > 0;
}

Status IndexSorter::ReadBack(ByteSource* source, bool fold_case, long count, const std::string& name,
                             Screen* screen) {
  count_ = 0;
  if (count > sitedb::kMaxRecords) count = sitedb::kMaxRecords;
  // The working form is DOS text like the report, so a key that holds a lone LF (an
  // ordinary character of a report line) comes back whole.
  DosLineReader lines(source);
  std::string_view key, number;
  for (long p = 1; p <= count; ++p) {
    screen->Counter(10, p);
    Slot& s = (*slots_)[p - 1];
    // The key is taken before the next line is read, which may refill the reader's buffer.
    bool read = lines.ReadLine(kMaxKeyLength, &key);
    if (read) {
      std::copy(key.begin(), key.end(), s.key.begin());
      if (fold_case) std::for_each(s.key.begin(), s.key.begin() + key.size(), [](char& c) { c = sitedb::UpperAz(c); });
      s.key_length = static_cast<unsigned char>(key.size());
      read = lines.ReadLine(kMaxNumberLength, &number);
    }
    if (!read) {
      if (!lines.status().ok()) return lines.status();
      return Status::System(ENODATA, "reading " + name);
    }
    std::copy(number.begin(), number.end(), s.number.begin());
    s.number_length = static_cast<unsigned char>(number.size());
    (*entries_)[p - 1] = EntryOf({s.key.data(), s.key_length}, static_cast<std::uint16_t>(p - 1));
    count_ = p;
  }
  return Status::Ok();
}

void IndexSorter::Sort(Screen* screen) {
  screen->CounterLabel(0, 10, "Pass:   ");
  Entry* const first = entries_->data();
  Entry* const end = first + count_;
  long gap = count_ / 2;
  int pass = 0;
  while (gap > 0) {
    ++pass;
    screen->Counter(10, pass);
    for (Entry* at = first + gap; at != end; ++at) {
      if (!Greater(at[-gap], *at)) continue;
      // The exchanges that carry this entry down by steps of gap, made as one move: each
      // entry it passes goes up one step, and it stands where the last exchange leaves it.
      Entry moving = *at;
      Entry* hole = at;
      do {
        *hole = hole[-gap];
        hole -= gap;
      } while (hole - first >= gap && Greater(hole[-gap], moving));
      *hole = moving;
    }
    gap /= 2;
  }
  screen->CounterLabel(0, 10, "Record:     ");
}

Status IndexSorter::WriteFinal(bool site_layout, ByteSink* index, ByteSink* letter_table, Screen* screen) const {
  // The final form is put together here (16 KB at most) and written in one piece.
  char final_form[sitedb::kMaxRecords * sitedb::kSiteEntrySize];
  char* entry = final_form;
  if (site_layout) {
    for (long p = 1; p <= count_; ++p) {
      sitedb::EncodeSiteEntry(key(p), record_number(p), entry);
      entry += sitedb::kSiteEntrySize;
      screen->Counter(10, p);
    }
    return index->Append({final_form, static_cast<std::size_t>(entry - final_form)});
  }
  sitedb::LetterTableWriter letters(count_ > 0 ? key(1) : std::string_view());
  Status status = letter_table->Append(letters.FirstLine());
  if (!status.ok()) return status;
  for (long p = 1; p <= count_; ++p) {
    if (auto line = letters.Add(p, key(p))) {
      status = letter_table->Append(*line);
      if (!status.ok()) return status;
    }
    sitedb::EncodeIndexEntry(record_number(p), entry);
    entry += sitedb::kIndexEntrySize;
    screen->Counter(10, p);
  }
  return index->Append({final_form, static_cast<std::size_t>(entry - final_form)});
}

}  // namespace builder
