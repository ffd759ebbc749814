// The change list's writer and its strict reader.
#include "sitedb/change_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sitedb/posix_read.h"
#include "sitedb/text.h"

namespace sitedb {

namespace {

// A field's place in bytes, counted from the start of the header, or from the start of the entry
// for the address fields.
struct Span {
  std::size_t offset;
  std::size_t width;
};
// The header's fields, as the table in the header file gives them.
constexpr Span kSignature{0, 14};
constexpr Span kLineEnd{14, 2};
constexpr Span kDate{16, 8};
constexpr Span kTime{24, 6};
constexpr Span kEarlier{30, 1};
constexpr Span kPreviousCount{31, 4};
constexpr Span kSiteCount{35, 4};
constexpr Span kAddedCount{39, 4};
constexpr Span kChangedCount{43, 4};
constexpr Span kRemovedCount{47, 4};
constexpr Span kDigest{51, 8};
constexpr Span kAddressCount{59, 4};
// These checks tie the table to the sizes the header file declares: the first form's header ends
// after the digest, at 51 + 8 = 59 bytes, and the present one adds the address count, 59 + 4 = 63.
// A field moved or widened on one side alone does not compile.
static_assert(kSignature.width == kChangeListSignature.size());
static_assert(kDigest.offset + kDigest.width == kFirstFormHeaderSize);
static_assert(kAddressCount.offset + kAddressCount.width == kChangeListHeaderSize);
// An added entry is a record number and nothing else, so its size is also the width of the number
// that begins the changed and address entries.
constexpr std::size_t kNumberWidth = kAddedEntrySize;
// An address change's fields after its record number.
constexpr Span kPort{kNumberWidth, 5};
constexpr Span kHost{kNumberWidth + 5, kMaxHostSize};
static_assert(kHost.offset + kHost.width == kAddressEntrySize);
// As long as the present signature, 14 characters, so the same span reads and writes either one.
constexpr std::string_view kFirstFormSignature = "VESKLIST.CHG 1";

/// No list is longer: every new site added or changed, its address too, and the most
/// previous sites removed.
constexpr std::size_t kLargestList = kChangeListHeaderSize + kMaxRecords * (kChangedEntrySize + kAddressEntrySize) +
                                     kMaxListedPreviousSites * kRemovedEntrySize;

// Capitals only: the writer takes its digits from here and ReadDigest looks them up here, so a
// digest in small letters is refused.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// substr cuts a field short at the end of the bytes, but throws when the offset lies past it.
// Offset 0 is within any input, so the signature can be read first; the other header fields need
// the size check before them.
std::string_view At(std::string_view bytes, Span span) { return bytes.substr(span.offset, span.width); }

// The text must be exactly as wide as the span, or every field after it moves.
void Put(std::string* bytes, Span span, std::string_view text) { bytes->replace(span.offset, span.width, text); }

/// `value` in exactly `width` decimal digits, zeros in front.
std::string ZeroPadded(int value, std::size_t width) {
  // 7 in a width of 2 becomes "07". The comparison comes before the subtraction because the sizes
  // are unsigned and a negative difference would wrap to a huge count.
  std::string text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// Returns false so that a reader can set its message and give up in one return statement.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

/// A number in exactly the form NumberField writes it: digits from the first byte, then
/// blanks; a zero in front only for 0 itself.
bool ReadNumber(std::string_view field, long* value) {
  // In a field of four, "12  " is 12 and "0   " is 0, while " 12 ", "012 ", "1 2 " and four blanks
  // are refused. Each value thus has one spelling only, and *value is left alone on failure.
  std::size_t digits = 0;
  while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9') ++digits;
  if (digits == 0 || (digits > 1 && field[0] == '0')) return false;
  if (field.find_first_not_of(' ', digits) != std::string_view::npos) return false;
  *value = NumericValue(field.substr(0, digits));
  return true;
}

/// The digits of a date or time part; -1 when any byte is no digit.
int DigitsValue(std::string_view digits) {
  // Adds a digit at a time: "204" goes 2, 20, 204. The parts passed here have at most four digits,
  // so an int holds them.
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year by the rule of 400, 1900
// is not by the rule of 100.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ReadBuildTime(std::string_view date, std::string_view time, BuildTime* built) {
  // The parts are stored before they are checked, so *built may hold nonsense when this returns
  // false. A part with a byte that is no digit arrives as -1 and falls to the range checks below.
  built->year = DigitsValue(date.substr(0, 4));
  built->month = DigitsValue(date.substr(4, 2));
  built->day = DigitsValue(date.substr(6, 2));
  built->hour = DigitsValue(time.substr(0, 2));
  built->minute = DigitsValue(time.substr(2, 2));
  built->second = DigitsValue(time.substr(4, 2));
  // The month is settled here before DaysIn uses it in the next check.
  if (built->year < 1 || built->month < 1 || built->month > 12) return false;
  if (built->day < 1 || built->day > DaysIn(built->year, built->month)) return false;
  // A second of 60 is let through, as a leap second is written.
  return built->hour >= 0 && built->hour <= 23 && built->minute >= 0 && built->minute <= 59 && built->second >= 0 &&
         built->second <= 60;
}

bool ReadDigest(std::string_view field, std::uint32_t* digest) {
  *digest = 0;
  // Each digit pushes the earlier ones up four bits, so eight digits fill the 32 bits exactly, the
  // first one highest.
  for (char c : field) {
    // strchr also finds the NUL that ends the table, so a NUL byte in the field has to be refused
    // separately or it would count as a digit of value 16.
    const char* at = std::strchr(kHexDigits, c);
    if (c == '\0' || at == nullptr) return false;
    *digest = (*digest << 4) | static_cast<std::uint32_t>(at - kHexDigits);
  }
  return true;
}

/// Takes the record number at the front of an entry: in form, within the new file, and
/// after the one before it in its run (`last`); `seen` marks numbers already taken.
bool TakeRecordNumber(std::string_view entry, const char* run, std::size_t k, long site_count, long* last,
                      std::vector<bool>* seen, long* number, std::string* error) {
  // Entries are counted from 1 in the messages, though k starts at 0.
  std::string where = std::string(run) + " entry " + std::to_string(k + 1);
  if (!ReadNumber(entry.substr(0, kNumberWidth), number)) {
    return Fail(error, where + ": its record number is no number");
  }
  // Must come before the look into `seen`, which has places only up to site_count.
  if (*number < 1 || *number > site_count) {
    return Fail(error, where + ": record " + std::to_string(*number) + " is outside 1 to " +
                           std::to_string(site_count));
  }
  // Strictly rising, so a number repeated within its own run stops here. What the next check still
  // finds was therefore marked by the other run, the added one, which is read first.
  if (*number <= *last) return Fail(error, where + ": record " + std::to_string(*number) + " is out of order");
  if ((*seen)[static_cast<std::size_t>(*number)]) {
    return Fail(error, where + ": record " + std::to_string(*number) + " is also listed as added");
  }
  (*seen)[static_cast<std::size_t>(*number)] = true;
  *last = *number;
  return true;
}

/// An address as an address change holds it: port and host, all blanks for none.
std::string AddressField(const std::optional<TelnetAddress>& address) {
  // As wide as a port and host together, so that an entry has the same size with an address or
  // without.
  if (!address) return std::string(kPort.width + kHost.width, ' ');
  std::string host = address->host();
  host.resize(kHost.width, ' ');
  return NumberField(address->port(), kPort.width) + host;
}

/// The address of an entry's fields in exactly the form AddressField writes.
bool ReadAddress(std::string_view entry, std::optional<TelnetAddress>* address) {
  // Takes the whole entry, its record number included, because the two spans are counted from
  // there.
  const std::string_view port_field = At(entry, kPort), host_field = At(entry, kHost);
  // Both fields must be blank to mean no address; a blank port beside a host goes on to
  // ReadNumber, which refuses it.
  if (port_field.find_first_not_of(' ') == std::string_view::npos &&
      host_field.find_first_not_of(' ') == std::string_view::npos) {
    address->reset();
    return true;
  }
  long port = 0;
  if (!ReadNumber(port_field, &port)) return false;
  // A host that fills the field has no blank after it; find then gives npos and substr takes the
  // whole field. In a shorter one, anything but blanks after the first blank is refused by the
  // next line.
  const std::string_view host = host_field.substr(0, host_field.find(' '));
  if (host_field.find_first_not_of(' ', host.size()) != std::string_view::npos) return false;
  *address = TelnetAddress::Make(host, port);
  // The text being in form is not enough: Make must also have accepted the host and port.
  return address->has_value();
}

}  // namespace

void SiteDigest::Add(std::string_view bytes) {
  // Eight bytes a turn: the loop's own count and branch once for eight multiplies, which
  // the compiler does not unroll by itself (a third of a build's digest).
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = at + bytes.size();
  // Starts from the value the last call left, so records added in pieces give the same digest as
  // all at once. The arithmetic is unsigned and wraps at 32 bits, which is part of the result.
  std::uint32_t value = value_;
  for (; end - at >= 8; at += 8) {
    for (int k = 0; k < 8; ++k) value = (value ^ at[k]) * 16777619u;
  }
  // The 0 to 7 bytes left over: of 19 bytes, two turns above take 16 and this loop the last 3.
  for (; at < end; ++at) value = (value ^ *at) * 16777619u;
  value_ = value;
}

std::uint32_t SiteDigestOf(std::string_view site_records) {
  SiteDigest digest;
  // Only whole records count: a part of a record at the end is cut off before the digest is taken.
  digest.Add(site_records.substr(0, site_records.size() - site_records.size() % kRecordSize));
  return digest.value();
}

bool ChangeList::IsOf(std::string_view site_records) const {
  // The division drops a partial last record just as SiteDigestOf does. The count is compared
  // first, so records of another number are told apart without reading them through.
  return static_cast<long>(site_records.size() / kRecordSize) == site_count &&
         SiteDigestOf(site_records) == site_digest;
}

std::string EncodeChangeList(const ChangeList& list) {
  const bool first_form = list.form == 1;
  // The header begins as blanks at its full size, and each Put then overwrites its own field
  // without changing the length.
  std::string bytes(first_form ? kFirstFormHeaderSize : kChangeListHeaderSize, ' ');
  Put(&bytes, kSignature, first_form ? kFirstFormSignature : kChangeListSignature);
  Put(&bytes, kLineEnd, "\r\n");
  const BuildTime& t = list.built;
  Put(&bytes, kDate, ZeroPadded(t.year, 4) + ZeroPadded(t.month, 2) + ZeroPadded(t.day, 2));
  Put(&bytes, kTime, ZeroPadded(t.hour, 2) + ZeroPadded(t.minute, 2) + ZeroPadded(t.second, 2));
  Put(&bytes, kEarlier, list.earlier_database ? "Y" : "N");
  Put(&bytes, kPreviousCount, NumberField(list.previous_site_count, kPreviousCount.width));
  Put(&bytes, kSiteCount, NumberField(list.site_count, kSiteCount.width));
  Put(&bytes, kAddedCount, NumberField(static_cast<long>(list.added.size()), kAddedCount.width));
  Put(&bytes, kChangedCount, NumberField(static_cast<long>(list.changed.size()), kChangedCount.width));
  Put(&bytes, kRemovedCount, NumberField(static_cast<long>(list.removed.size()), kRemovedCount.width));
  std::string digest(kDigest.width, '0');
  // The highest four bits come first: k = 0 shifts by 28 and k = 7 by 0, so a digest of 10 is
  // written 0000000A.
  for (std::size_t k = 0; k < digest.size(); ++k) digest[k] = kHexDigits[(list.site_digest >> (28 - 4 * k)) & 0xF];
  Put(&bytes, kDigest, digest);
  long address_changes = 0;
  for (const ChangedSite& site : list.changed) address_changes += site.address_changed ? 1 : 0;
  // The first form's header ends where this field would begin.
  if (!first_form) Put(&bytes, kAddressCount, NumberField(address_changes, kAddressCount.width));

  bytes.reserve(bytes.size() + list.added.size() * kAddedEntrySize + list.changed.size() * kChangedEntrySize +
                list.removed.size() * kRemovedEntrySize +
                static_cast<std::size_t>(address_changes) * kAddressEntrySize);
  // Nothing in the bytes marks where a run begins, so the order here, added, changed, removed,
  // addresses, must be the one DecodeChangeList walks. The numbers are written as they stand in
  // the list; the reader takes them only when they rise within each run.
  for (long number : list.added) bytes += NumberField(number, kNumberWidth);
  for (const ChangedSite& site : list.changed) {
    bytes += NumberField(site.record_number, kNumberWidth);
    bytes += site.old_record.bytes();
  }
  for (const SiteRecord& record : list.removed) bytes += record.bytes();
  // A second pass over the changed sites, so the addresses follow the removed records yet keep the
  // order of the changed run, which the reader's single pass depends on.
  for (const ChangedSite& site : list.changed) {
    if (!site.address_changed) continue;
    bytes += NumberField(site.record_number, kNumberWidth);
    bytes += AddressField(site.old_address);
  }
  return bytes;
}

// Fills *list as it goes, so after a false return it may be partly written and is not to be used.
bool DecodeChangeList(std::string_view bytes, ChangeList* list, std::string* error) {
  const std::string_view signature = At(bytes, kSignature);
  const bool first_form = signature == kFirstFormSignature;
  if (signature != kChangeListSignature && !first_form) {
    // "VESKLIST.CHG " and another version: a list of a format this reader does not know.
    const std::string_view name = kChangeListSignature.substr(0, kChangeListSignature.rfind(' ') + 1);
    if (signature.starts_with(name) && signature.size() > name.size()) {
      return Fail(error, "a change list of another format (" + std::string(signature) + ")");
    }
    return Fail(error, "not a change list: it does not begin with " + std::string(kChangeListSignature));
  }
  list->form = first_form ? 1 : kChangeListForm;
  const std::size_t header_size = first_form ? kFirstFormHeaderSize : kChangeListHeaderSize;
  // From here on each header field lies within the bytes, and At can neither throw nor cut one
  // short.
  if (bytes.size() < header_size) {
    return Fail(error, "cut off in its header (" + std::to_string(bytes.size()) + " of " +
                           std::to_string(header_size) + " bytes)");
  }
  if (At(bytes, kLineEnd) != "\r\n") return Fail(error, "no line end after the signature");
  if (!ReadBuildTime(At(bytes, kDate), At(bytes, kTime), &list->built)) {
    return Fail(error, "the build's date and time are no date and time");
  }
  const std::string_view earlier = At(bytes, kEarlier);
  if (earlier != "Y" && earlier != "N") return Fail(error, "the earlier-database mark is neither Y nor N");
  list->earlier_database = earlier == "Y";

  struct Count {
    Span span;
    const char* name;
    // Stays 0 for the address count of a first-form list, so the sums and the address loop below
    // need no case of their own for it.
    long value = 0;
  } counts[] = {{kPreviousCount, "previous site count"}, {kSiteCount, "site count"}, {kAddedCount, "added count"},
                {kChangedCount, "changed count"},        {kRemovedCount, "removed count"}, {kAddressCount, "address count"}};
  for (Count& count : counts) {
    if (first_form && count.span.offset == kAddressCount.offset) continue;  // the first form has none
    if (!ReadNumber(At(bytes, count.span), &count.value)) {
      return Fail(error, std::string("the ") + count.name + " is no number");
    }
  }
  // Taken by position: a change in the order of counts[] has to be made here too.
  const long previous = counts[0].value, sites = counts[1].value, added = counts[2].value, changed = counts[3].value,
             removed = counts[4].value, address_changes = counts[5].value;
  if (!ReadDigest(At(bytes, kDigest), &list->site_digest)) return Fail(error, "the site digest is no hex number");

  // Every site of either side is listed or matched, and the matched ones are as many
  // on both sides.
  if (sites > kMaxRecords) {
    return Fail(error, "the site count " + std::to_string(sites) + " is over " + std::to_string(kMaxRecords));
  }
  // With 100 previous sites, 103 sites, 5 added and 2 removed, 98 are matched on either side: 103
  // - 5 and 100 - 2. The first two tests keep the changed sites within those matched. Four-digit
  // fields keep the sums small.
  if (added + changed > sites || changed + removed > previous || sites - added != previous - removed) {
    return Fail(error, "the counts do not add up: " + std::to_string(previous) + " previous sites, " +
                           std::to_string(sites) + " sites, " + std::to_string(added) + " added, " +
                           std::to_string(changed) + " changed, " + std::to_string(removed) + " removed");
  }
  if (!list->earlier_database && previous != 0) {
    return Fail(error, "previous sites without an earlier database");
  }
  if (address_changes > changed) {
    return Fail(error, "the counts do not add up: " + std::to_string(address_changes) + " address changes of " +
                           std::to_string(changed) + " changed sites");
  }
  // The counts alone fix the length, and the bytes must match it exactly. That is what lets the
  // loops below cut out entries without a bounds check, and it comes before anything is allocated
  // from the counts.
  const std::size_t expected = header_size + static_cast<std::size_t>(added) * kAddedEntrySize +
                               static_cast<std::size_t>(changed) * kChangedEntrySize +
                               static_cast<std::size_t>(removed) * kRemovedEntrySize +
                               static_cast<std::size_t>(address_changes) * kAddressEntrySize;
  if (bytes.size() < expected) {
    return Fail(error, "cut off: " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes");
  }
  if (bytes.size() > expected) {
    return Fail(error, std::to_string(bytes.size() - expected) + " bytes past the end of the list");
  }
  list->previous_site_count = previous;
  list->site_count = sites;

  // Indexed by record number, which starts at 1, hence one place more than there are sites; place
  // 0 goes unused.
  std::vector<bool> seen(static_cast<std::size_t>(sites) + 1, false);
  // Moves through the entries without a reset: each loop leaves it at the start of the next run.
  std::size_t at = header_size;
  list->added.assign(static_cast<std::size_t>(added), 0);
  long last = 0;
  for (std::size_t k = 0; k < list->added.size(); ++k, at += kAddedEntrySize) {
    if (!TakeRecordNumber(bytes.substr(at, kAddedEntrySize), "added", k, sites, &last, &seen, &list->added[k], error)) {
      return false;
    }
  }
  list->changed.assign(static_cast<std::size_t>(changed), ChangedSite{});
  // The changed run rises from its own beginning, so the order starts over, while `seen` is kept
  // to catch a site listed in both runs.
  last = 0;
  for (std::size_t k = 0; k < list->changed.size(); ++k, at += kChangedEntrySize) {
    std::string_view entry = bytes.substr(at, kChangedEntrySize);
    if (!TakeRecordNumber(entry, "changed", k, sites, &last, &seen, &list->changed[k].record_number, error)) {
      return false;
    }
    list->changed[k].old_record = SiteRecord::FromBytes(entry.substr(kNumberWidth));
  }
  // The runs before were replaced by assign; this one grows by push_back and has to be emptied
  // first in case the list was used before.
  list->removed.clear();
  list->removed.reserve(static_cast<std::size_t>(removed));
  for (long k = 0; k < removed; ++k, at += kRemovedEntrySize) {
    list->removed.push_back(SiteRecord::FromBytes(bytes.substr(at, kRemovedEntrySize)));
  }
  // Each address change is of a changed site, in their order: one pass over both.
  std::size_t site = 0;
  for (long k = 0; k < address_changes; ++k, at += kAddressEntrySize) {
    const std::string_view entry = bytes.substr(at, kAddressEntrySize);
    const std::string where = "address entry " + std::to_string(k + 1);
    long number = 0;
    if (!ReadNumber(entry.substr(0, kNumberWidth), &number)) {
      return Fail(error, where + ": its record number is no number");
    }
    while (site < list->changed.size() && list->changed[site].record_number < number) ++site;
    // The end is tested first, since there is no element to look at once the changed sites have
    // run out.
    if (site == list->changed.size() || list->changed[site].record_number != number) {
      return Fail(error, where + ": record " + std::to_string(number) + " is no changed site after the one before");
    }
    // Steps past the site it takes, so a second address for the same record finds no match. With
    // changed sites 3, 8 and 12, addresses for 8 and 12 are taken; 8 followed by 8 is refused.
    ChangedSite& changed_site = list->changed[site++];
    changed_site.address_changed = true;
    if (!ReadAddress(entry, &changed_site.old_address)) {
      return Fail(error, where + ": its address is no port and host");
    }
  }
  return true;
}

ChangeListLoad ReadChangeList(int fd, const std::string& name, ChangeList* list, std::string* error) {
  std::string bytes;
  std::string why;
  // Decoding runs only when the read succeeded, so `why` holds the reason of whichever step
  // failed. The descriptor is left open for its owner to close.
  if (!ReadWholeFile(fd, kLargestList, "a change list", &bytes, &why) || !DecodeChangeList(bytes, list, &why)) {
    *error = name + ": " + why;
    return ChangeListLoad::kDamaged;
  }
  return ChangeListLoad::kLoaded;
}

// Opening and reading in one go; the destructor closes the file if Read has not.
ChangeListLoad LoadChangeList(const std::string& path, ChangeList* list, std::string* error) {
  HeldChangeList held;
  held.Open(path);
  return held.Read(list, error);
}

HeldChangeList::~HeldChangeList() {
  if (fd_ >= 0) close(fd_);
}

void HeldChangeList::Open(const std::string& path) {
  // An object opened again lets go of the file it still held.
  if (fd_ >= 0) close(fd_);
  path_ = path;
  fd_ = OpenForReading(path.c_str());
  // Kept now: releasing the lock after may well set errno anew.
  open_error_ = fd_ < 0 ? errno : 0;
}

ChangeListLoad HeldChangeList::Read(ChangeList* list, std::string* error) {
  if (fd_ < 0) {
    // A missing file is an ordinary outcome with its own result, and *error is left as it was; any
    // other failure to open counts as damaged and is explained.
    if (open_error_ == ENOENT) return ChangeListLoad::kMissing;
    *error = path_ + ": " + std::strerror(open_error_);
    return ChangeListLoad::kDamaged;
  }
  const ChangeListLoad result = ReadChangeList(fd_, path_, list, error);
  close(fd_);
  // The number may be given to another file once closed, so it is forgotten here; the destructor
  // or a later Open would otherwise close that one.
  fd_ = -1;
  return result;
}

bool ChangeListMatches(const ChangeList& list, const std::string& name, long record_count, std::uint32_t digest,
                       std::string* error) {
  // Both must agree: an edited record can leave the count as it was, and only the digest shows it.
  // *error is written only on a mismatch.
  if (list.site_count == record_count && list.site_digest == digest) return true;
  *error = name + ": a list of " + std::to_string(list.site_count) + " sites, of other records than the " +
           std::to_string(record_count) + " in place";
  return false;
}

}  // namespace sitedb
