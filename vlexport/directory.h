// The database as VLEXPORT reads it: every site of one build, the order of each of the
// eight indexes, and the build's date; and a field's text as every export shows it.
#pragma once

#include <time.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/probe_results.h"
#include "sitedb/replacement.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"
#include "sitedb/status.h"

namespace exporter {

/// One build of the database, read whole.
struct Directory {
  /// The records in record-number order: record n is sites[n - 1].
  std::vector<sitedb::SiteRecord> sites;
  /// Per index, in sitedb::IndexId order: the record numbers in the order that index's
  /// .RDX file gives them, which is the order the door lists them in.
  std::array<std::vector<int>, sitedb::kIndexCount> orders;
  /// The modification time of VESKLIST.DAT: the database records no date of its own.
  time_t built = 0;
  /// What the build changed, from the change list it wrote with the records; none when
  /// the build wrote none, or the list beside them is damaged or of other records.
  std::optional<sitedb::ChangeList> changes;
  /// Why a change list that stands beside the records was not taken; empty otherwise.
  std::string changes_unread;
  /// Each site's telnet address, from the address file written with the records (a
  /// database built from nodelists): telnet[n - 1] is record n's, one per site. All
  /// empty when the build wrote none, or the file beside the records is damaged or of
  /// other records.
  std::vector<std::optional<sitedb::TelnetAddress>> telnet;
  /// True when the address file was taken: the database is one that carries addresses,
  /// even if no site has one.
  bool telnet_listed = false;
  /// Why an address file that stands beside the records was not taken; empty otherwise.
  std::string telnet_unread;
  /// Each site's probe results (sitedb/probe_results.h): probes[n - 1] is record n's,
  /// joined by its Node ID and telnet address, none for a site never tried (or with
  /// no address). All none when no results file stands beside the records.
  std::vector<std::optional<sitedb::ProbeResult>> probes;
  /// True when a results file was taken: its database's sites have been probed.
  bool probes_listed = false;
  /// Why a results file that stands beside the records was not taken; empty otherwise.
  std::string probes_unread;

  const std::vector<int>& OrderOf(sitedb::IndexId id) const { return orders[static_cast<std::size_t>(id)]; }
};

/// Why a database could not be read.
struct LoadError {
  enum class Kind {
    kMissing,     // no VESKLIST.DAT
    kBusy,        // vlcreate kept VESKLIST.DAT locked longer than the wait
    kUnfinished,  // an install by vlcreate was cut off and not yet undone
    kDamaged,     // an index does not hold each record number once
    kSystem,      // a file operation failed
  };
  Kind kind = Kind::kSystem;
  sitedb::Status status;  // the failed operation (kSystem, kMissing, kBusy)
  std::string detail;     // kDamaged: "CITY.RDX holds 168 entries for 169 records"
};

/// Reads the database in `dir` as the door opens it: VESKLIST.DAT with its shared lock,
/// no install journal standing, the file at the name; the indexes opened while the lock
/// is held. So whatever vlcreate does meanwhile, `directory` is wholly of one build.
/// Reads nothing but VESKLIST.DAT, the eight .RDX files, VESKLIST.CHG, VESKLIST.TEL and
/// VESKLIST.PRB, and writes nothing; a change list, address file or results file it
/// cannot use is no error (see Directory::changes_unread, telnet_unread, probes_unread).
bool LoadDirectory(const std::string& dir, Directory* directory, LoadError* error,
                   const sitedb::ReaderWaits& waits = {});

/// A field as every output gives it: its bytes converted from CP437 to UTF-8, a control
/// byte shown as its CP437 picture (as the door shows it), trailing blanks left off.
std::string FieldText(const sitedb::SiteRecord& site, sitedb::Field field);

/// The Site Number's value when the field, blanks aside, is a decimal number ("  500":
/// 500); none for the placeholder "    ?" or any other text.
std::optional<long> SiteNumberValue(const sitedb::SiteRecord& site);

/// The nine fields as the exports name them, in record order.
struct FieldName {
  sitedb::Field field;
  std::string_view label;   // the field's label: the CSV header ("Sysop's Name")
  std::string_view member;  // the JSON member ("sysop_name")
};
inline constexpr std::array<FieldName, sitedb::kFieldCount> kFieldNames = {{
    {sitedb::Field::kStateCountry, "State/Country", "state_country"},
    {sitedb::Field::kCity, "City", "city"},
    {sitedb::Field::kHubId, "Hub ID", "hub_id"},
    {sitedb::Field::kNodeId, "Node ID", "node_id"},
    {sitedb::Field::kSiteNumber, "Site Number", "site_number"},
    {sitedb::Field::kBbsName, "BBS Name", "bbs_name"},
    {sitedb::Field::kPhoneNumber, "Phone Number", "phone_number"},
    {sitedb::Field::kSysopName, "Sysop's Name", "sysop_name"},
    {sitedb::Field::kSysopLastName, "SysOp Last Name", "sysop_last_name"},
}};

/// The telnet address as the exports name it, after the nine fields: the CSV's column
/// (its text TelnetAddress::Text, empty for none) and the JSON member (an object of
/// host and port, or null).
inline constexpr std::string_view kTelnetLabel = "Telnet";
inline constexpr std::string_view kTelnetMember = "telnet";

/// The probe results as the exports name them, after the telnet address: the JSON
/// member (an object, or null), and the CSV's columns, which follow the Telnet column.
inline constexpr std::string_view kProbeMember = "probe";
inline constexpr std::array<std::string_view, 5> kProbeLabels = {"Probe", "Probe Tried", "Last Answered",
                                                                 "Probe Misses", "Banner"};

/// A time as ISO 8601 in UTC: "2027-01-03T12:00:00Z".
std::string UtcIsoTime(std::int64_t time);

/// The build's date as ISO 8601 in local time with its offset: "2026-12-20T04:30:00+01:00".
std::string IsoTime(time_t time);

}  // namespace exporter
