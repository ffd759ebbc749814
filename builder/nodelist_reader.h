// Reading the nodelists of today's networks (the St. Louis format): the file as a network
// distributes it, its CRC-16, and each entry turned into the fields of a site record and
// its telnet address. The report's column rules never apply here; the quirks of a list
// stay in this reader.
//
// What is read, from an entry to each field of its record, the telnet flags and every
// warning, is written once, for the sysop, in vlcreate(1)'s NODELISTS section
// (man/vlcreate.1); builder/nodelist_reader_test.cc holds its table as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/nodelist_crc.h"
#include "builder/report_reader.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace builder {

/// A list or a diff as read from its file, unpacked.
struct DistributedFile {
  enum class Result {
    kRead,        // `text` holds the list's bytes
    kSystem,      // the file could not be opened or read: `system_error` (ENOENT: it does not exist)
    kRefused,     // an archive that cannot be unpacked, holds no file or no one list, or
                  // more than kMaxDistributedBytes: `error` says why
  };
  Result result = Result::kSystem;
  int system_error = 0;
  std::string error;  // "NODELIST.Z98: a damaged archive (...)"
  std::string text;
  /// The last part of the name the list had inside its archive ("NODEDIFF.205" from
  /// NODEDIFF.Z05); empty for a plain file. Printable bytes only.
  std::string member;
};
/// Reads `path`: plain text as it is, or the one file inside a zip (as networks pack their
/// lists), told apart by its bytes, never its name; an archive of another kind is refused
/// by name. `name` names the file in messages.
DistributedFile ReadDistributedFile(const std::string& path, const std::string& name);
/// ReadDistributedFile on bytes already read (a test's, a fuzzer's).
DistributedFile UnpackDistributedFile(std::string bytes, const std::string& name);
/// No file larger than this is read, nor an archive that unpacks to more: many times the
/// largest list a network ever hatched (under 4 MB), and a bound on what a zip bomb costs.
inline constexpr std::size_t kMaxDistributedBytes = std::size_t{64} << 20;

/// The part of the lists to build from (--only): whole zones and single nets. Empty:
/// everything.
struct NodelistSelection {
  std::vector<int> zones;  // every entry of these zones
  struct Net {
    int zone;
    int net;
    bool operator==(const Net&) const = default;
  };
  std::vector<Net> nets;  // every entry of these nets (and the coordinator line of each)

  bool empty() const { return zones.empty() && nets.empty(); }
  /// True when the entry with this address is taken.
  bool Takes(int zone, int net) const;
  bool operator==(const NodelistSelection&) const = default;
};
/// "1,2:250,3:10" (zones, and zone:net for a net) as --only takes it; false, with
/// `error`, for anything else. The text Parse accepts is what Text gives back.
bool ParseNodelistSelection(std::string_view text, NodelistSelection* selection, std::string* error);
std::string NodelistSelectionText(const NodelistSelection& selection);

/// One site of a list: its record's fields and how a caller reaches it by telnet.
struct NodelistSite {
  SiteFields fields;
  std::optional<sitedb::TelnetAddress> telnet;
};

/// What reading the lists found besides the sites, for the summary.
struct NodelistTally {
  long entries = 0;      // entry lines read as entries, of every kind (the selection's part)
  long down = 0;         // Down entries, left out
  long unreadable = 0;   // entry lines that could not be read (warned)
  long duplicates = 0;   // addresses listed again, the first entry kept (warned)
  long cut = 0;          // fields that did not fit and were cut (warned): addresses, phones
  long no_address = 0;   // ITN flags whose host or port was not taken (warned)
  long not_selected = 0; // entries outside --only
  long past_cap = 0;     // sites past the first max_sites (the database's 1600): counted, not kept
  std::vector<std::string> unchecked;  // lists whose first line carries no CRC, by name
};

/// Reads lists one after another, in the order given, into one directory: an address
/// that stands again, in the same list or a later one, is a duplicate.
///
/// Only the first `max_sites` sites are kept. An entry past them is read only as far as
/// the counts and the warnings of its address need (its keyword, its number, its place,
/// its phone's length): its location and its telnet flags are not read, so the telnet
/// warnings and their count speak of the sites kept only.
class NodelistReader {
 public:
  explicit NodelistReader(NodelistSelection selection = {}, long max_sites = sitedb::kMaxRecords);

  /// Whether Read checks the CRC a list's first line names, or takes the word of one who
  /// just did (ApplyNodediff, on the list it made).
  enum class Crc { kCheck, kCheckedAlready };

  enum class Result {
    kRead,
    kRefused,  // nothing of this list was taken: its CRC fails, or no entry could be read
  };
  /// Reads one list's whole text (after unpacking); `name` names it in messages:
  /// warnings ("NODELIST.198:12: ...") and the refusal in `error` ("NODELIST.198: CRC
  /// 07825 on its first line, but the list's is 12345").
  Result Read(const std::string& name, std::string_view text, std::string* error, Crc crc = Crc::kCheck);
  /// At most this many warnings are kept for one list; one more line then says how many
  /// were left unsaid (the tally still counts every one).
  static constexpr long kMaxWarningsPerList = 1000;

  /// The sites of every list read, in list order, no more than max_sites.
  const std::vector<NodelistSite>& sites() const { return sites_; }
  /// The same to change: for a test that hands a build sites no list gives.
  std::vector<NodelistSite>& sites() { return sites_; }
  /// The warnings so far, one line each, ending in LF, in the order of the lines.
  const std::vector<std::string>& warnings() const { return warnings_; }
  const NodelistTally& tally() const { return tally_; }

 private:
  NodelistSelection selection_;
  long max_sites_;
  std::vector<NodelistSite> sites_;
  std::vector<std::string> warnings_;
  NodelistTally tally_;
  /// Every address taken so far, zone, net and node packed in 16 bits each: one flat
  /// table probed in order, since a list's every entry looks an address up and a node
  /// set would allocate for each.
  class AddressSet {
   public:
    /// Room for `more` addresses beyond those held, without growing.
    void Reserve(std::size_t more);
    /// True when `key` was not held (and now is).
    bool Insert(std::uint64_t key);
    bool Contains(std::uint64_t key) const;

   private:
    std::size_t SlotOf(std::uint64_t key) const;
    std::vector<std::uint64_t> slots_;  // key + 1, 0 for an empty slot; a power of two long
    std::size_t size_ = 0;
  };
  AddressSet taken_;
};

}  // namespace builder
