// VESKLIST.CHG, the change list: what the build that wrote it changed against the
// database it replaced. It stands beside the sixteen database files and is moved into
// place with them, but is none of them: a database without it is whole, and a reader
// that knows nothing of it never opens it.
//
// A header, then four runs of entries, nothing between them:
//
//   field                  offset  width
//   signature                 0     14   "VESKLIST.CHG 2": this file and its format's version
//   line end                 14      2   CR LF, so that the signature is a line of its own
//   build date               16      8   YYYYMMDD, the builder's local time when it
//   build time               24      6   HHMMSS      wrote the list
//   earlier database         30      1   "Y"; "N" when there was none (the first build)
//   previous site count      31      4   decimal, left-aligned, blank-padded, as the
//   site count               35      4     index entries' record numbers ("17  ");
//   added count              39      4     the site count is the new VESKLIST.DAT's,
//   changed count            43      4     the other four the entries of each run
//   removed count            47      4     below
//   site digest              51      8   of the new VESKLIST.DAT (SiteDigest), upper-case hex
//   address count            59      4   as the counts above
//
//   each added site          4 bytes    its record number in the new VESKLIST.DAT
//   each changed site      136 bytes    its record number (4), then its previous record (132)
//   each removed site      132 bytes    its previous record
//   each address change    262 bytes    the record number (4) of a changed site whose
//                                       telnet address changed, then the address it had:
//                                       its port (5, as the counts) and host (253,
//                                       left-aligned, blank-padded), all blanks when it
//                                       had none
//
// Sites are matched by Site Number for a database built from a report, and by Node ID
// (the address; node numbers repeat from net to net) for one built from nodelists, as
// the build's summary line counts them. A matched site is changed when its record
// differs in any byte, or when it is of a database with telnet addresses (VESKLIST.TEL,
// site_addresses.h) both before and after and its address differs: then its record may
// be the same, and its new address is the new VESKLIST.TEL's. Added and changed sites,
// and the address changes, come in ascending record number, removed ones in their
// previous order. Without an earlier database every site is added and the previous
// count is 0. The site count and digest tie the list to the VESKLIST.DAT it was built
// with, so that a list left beside a database some other program wrote is told apart.
//
// The first form, "VESKLIST.CHG 1", written before addresses were compared, is still
// read: the same without the address count and the address changes (a header of 59
// bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace sitedb {

inline constexpr std::string_view kChangeListName = "VESKLIST.CHG";
inline constexpr std::string_view kChangeListSignature = "VESKLIST.CHG 2";
inline constexpr int kChangeListForm = 2;
inline constexpr std::size_t kChangeListHeaderSize = 63;
/// The first form's header, which has no address count.
inline constexpr std::size_t kFirstFormHeaderSize = 59;
inline constexpr std::size_t kAddedEntrySize = 4;
inline constexpr std::size_t kChangedEntrySize = 4 + kRecordSize;
inline constexpr std::size_t kRemovedEntrySize = kRecordSize;
inline constexpr std::size_t kAddressEntrySize = 4 + 5 + kMaxHostSize;
/// The largest previous site count a list can hold (its four digits).
inline constexpr long kMaxListedPreviousSites = 9999;

/// A local date and time, as the build's clock gave it.
struct BuildTime {
  int year = 0;  // 1 to 9999
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second)
  bool operator==(const BuildTime&) const = default;
};

/// A site in both databases whose record, or telnet address, changed.
struct ChangedSite {
  long record_number = 0;  // in the new VESKLIST.DAT
  SiteRecord old_record;   // the same as the new one when only the address changed
  bool address_changed = false;
  std::optional<TelnetAddress> old_address = std::nullopt;  // when address_changed: none when it had none
  bool operator==(const ChangedSite&) const = default;
};

struct ChangeList {
  /// The form it was read in, or is to be written in: kChangeListForm, or 1 (no
  /// address changes) for the first form.
  int form = kChangeListForm;
  BuildTime built;
  bool earlier_database = false;  // false: the first build in its directory
  long previous_site_count = 0;
  long site_count = 0;  // the new VESKLIST.DAT's records
  std::uint32_t site_digest = 0;
  std::vector<long> added;  // record numbers in the new VESKLIST.DAT, ascending
  std::vector<ChangedSite> changed;  // ascending by record number
  std::vector<SiteRecord> removed;   // the previous records, in their previous order

  /// True when the list was written with these records (the bytes of VESKLIST.DAT).
  bool IsOf(std::string_view site_records) const;
  bool operator==(const ChangeList&) const = default;
};

/// The digest of VESKLIST.DAT's records (32-bit FNV-1a), fed in file order in pieces of
/// any size; a trailing partial record is the caller's to leave out.
class SiteDigest {
 public:
  void Add(std::string_view bytes);
  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t value_ = 2166136261u;
};
/// The digest of the whole records in `site_records`.
std::uint32_t SiteDigestOf(std::string_view site_records);

/// The file's bytes, in `list.form`. `list` must be one DecodeChangeList accepts: counts
/// within their fields (at most kMaxListedPreviousSites previous sites, kMaxRecords new
/// ones), record numbers within 1..site_count, each at most once, no old address
/// without address_changed, and none changed in the first form.
std::string EncodeChangeList(const ChangeList& list);

/// Reads the bytes of a whole change list, of either form, into `list`. False, with
/// `error` saying what is wrong, for anything that is not one: a foreign or later
/// signature, a field out of its form or range, counts that do not add up, a record
/// number outside the new file or given twice, an address change of no changed site
/// or no address a builder takes, bytes missing or left over. `list` is then
/// unspecified.
bool DecodeChangeList(std::string_view bytes, ChangeList* list, std::string* error);

enum class ChangeListLoad {
  kLoaded,
  kMissing,  // no file at the name: a database from a builder that writes none
  kDamaged,  // a file that cannot be read or is no whole change list; see the error
};
/// Reads the change list open as `fd` from its start (the door opens it while it holds
/// the build's lock, and reads it after); `fd` stays open. `name` names it in errors.
ChangeListLoad ReadChangeList(int fd, const std::string& name, ChangeList* list, std::string* error);
/// Opens `path` and reads it as above.
ChangeListLoad LoadChangeList(const std::string& path, ChangeList* list, std::string* error);

/// The change list of the build a reader holds: opened while the reader holds the
/// build's lock, so that it came with the records the reader opened then, and read
/// after, unlocked, from the file opened (a build replaces the list by renaming).
class HeldChangeList {
 public:
  HeldChangeList() = default;
  ~HeldChangeList();
  HeldChangeList(const HeldChangeList&) = delete;
  HeldChangeList& operator=(const HeldChangeList&) = delete;

  /// Opens the list at `path`; called while the build's lock is held.
  void Open(const std::string& path);
  /// Reads the list opened, as ReadChangeList, and closes it: kMissing when there was
  /// no file at the name, kDamaged (see `error`) when it could not be opened either.
  ChangeListLoad Read(ChangeList* list, std::string* error);

 private:
  std::string path_;
  int fd_ = -1;
  int open_error_ = 0;
};

/// True when `list` was written with the records the reader holds, given by their
/// count and SiteDigest: a list left beside a database some other program wrote is
/// none of its, and `error` says so ("NAME: a list of 17 sites, of other records than
/// the 18 in place").
bool ChangeListMatches(const ChangeList& list, const std::string& name, long record_count, std::uint32_t digest,
                       std::string* error);

}  // namespace sitedb
