// Record selection: the site record file's open step, List all, Search, and their
// two screen pieces (the working notice and the no-matches message).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/sort_option.h"
#include "door/visit.h"
#include "sitedb/site_addresses.h"

namespace door {

/// Closes the site record file if open, opens VESKLIST.DAT and takes N. Failures go
/// to the failure handler (code 70 armed around the open, so a busy file is retried).
/// The file is of a finished build, and v.build stays locked until released, so that
/// the files opened by name meanwhile are of the same build; a build that was killed
/// while moving its files gives the database-missing notice.
void OpenSiteRecordFile(Visit& v);
/// The open step again for the build of the last listing or search (whose record file
/// v.build holds), so that its records are the ones shown; N is taken anew.
void ReopenSiteRecordFile(Visit& v);

/// The digest (sitedb::SiteDigest) of the records of the open site record file, read
/// once per open step. Failures go to the failure handler.
std::uint32_t RecordsDigest(Visit& v);
/// Reads into v.addresses, once per open step, the telnet addresses that came with the
/// records of the build v.build holds (the site record file open). A database without
/// them costs nothing; a file that is damaged or of other records is none, with a
/// "bad-site-addresses" line in the sysop log. With the addresses, the probe results
/// (v.probes) are read when their file changed since; a damaged one is none, with a
/// "bad-probe-results" line in the sysop log.
void LoadSiteAddresses(Visit& v);
/// Record `number`'s telnet address when the build held has addresses; null when it
/// has none (the site then has no line for one).
const std::optional<sitedb::TelnetAddress>* TelnetAddressOf(const Visit& v, long number);
/// The probe results of `site` at `address` (a site of the build held, with its
/// telnet address); null when it has none. Only when v.probes.present do they mean
/// anything: without a results file a site shows none.
const sitedb::ProbeResult* ProbeResultOf(const Visit& v, const sitedb::SiteRecord& site,
                                         const sitedb::TelnetAddress& address);

/// Ends the lock of the build a listing or search opened, on every way out: a door
/// never holds the builder back beyond its opens.
struct ReleasedAtEnd {
  explicit ReleasedAtEnd(Visit& visit) : v(visit) {}
  ~ReleasedAtEnd() { v.build.Release(); }
  ReleasedAtEnd(const ReleasedAtEnd&) = delete;
  ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;
  Visit& v;
};

/// The highest index position or selection entry the door may touch: the tables hold
/// kListSize entries, and the files as many as N says.
long Ceiling(const Visit& v);

/// Reads the option's whole index, in its order, into numbers[1..]: the record numbers
/// (of SITE.RDX, their record-number parts). Called while v.build is locked (after
/// OpenSiteRecordFile): the index is opened under the lock, which is then released.
/// Returns the entries taken, Ceiling(v) of them; failures go to the failure handler.
long ReadWholeIndex(Visit& v, const SortOption& option, std::array<long, kListSize + 1>& numbers);

void ShowWorkingNotice(Visit& v);

/// Fills v.selection with every record of the current option, in index order.
void ListAll(Visit& v);

/// Fills v.selection with the sites whose field begins with `prepared`.
void Search(Visit& v, std::string_view prepared);

/// The typed text as the current option searches for it.
std::string PrepareSearchText(const SortOption& option, std::string_view typed);

/// "There are no matches for " the text, then waits for a key. `marks` go with the
/// text (kData for a text the caller typed that is shown as typed).
void ShowNoMatches(Visit& v, std::string_view prepared, unsigned marks = doorkit::kNoMark);

}  // namespace door
