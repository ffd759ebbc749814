// VESKLIST.PRB, the probe results: what VLPROBE found when it last tried each site's
// telnet address. It belongs to no build: each site's results are keyed by its Node ID
// and its address, and a reader joins them to whatever database is in place by both.
// So a rebuild or a NODEDIFF keeps the results of every site whose Node ID and address
// stay the same, a site whose address changed has none (not tried yet), and the builder
// never reads or writes the file. A database built from a report has no addresses and
// so no results; the file stays beside it, untouched, for the next build from lists.
//
// Text lines, each ending in CR LF:
//
//   line          form                                    example
//   signature     "VESKLIST.PRB 1"                        this file and its format's version
//   header        the number of sites that follow         "169"
//   one per site  Node ID, port, host, outcome, tried,    "2:250/1 23 bbs.example.org
//                 answered, misses, turned, then a blank   answered 1798930800 1798930800 0 -
//                 and the banner when there is one         Example BBS Version 3.20"
//
//   Node ID    the record's Node ID field, trailing blanks left off: 1 to 12 characters
//              from "!" to "~"
//   port host  the site's telnet address as VESKLIST.TEL holds it
//   outcome    a word of kProbeOutcomes (file form: "no-answer")
//   tried      when the last probe was made, seconds since 1970 (UTC)
//   answered   when the site last answered, seconds since 1970, or "-" for never; the
//              same as tried when the last outcome is "answered", else earlier
//   misses     the probes in a row that were not answered: 0 after an answer, else 1
//              to kMaxMisses
//   turned     seconds since 1970, or "-": with kStoppedAnsweringMisses misses or more,
//              when the site stopped answering (the probe of that many misses); when
//              answering, when it answered again after it had stopped; "-" otherwise
//              (and always with fewer misses). Never later than tried
//   banner     the first line of printable text of the last answer (BannerLine): 1 to
//              79 characters from " " to "~", with no blank at either end
//
// The sites come in ascending order of Node ID, then host, then port (bytes compared),
// each at most once, at most kMaxRecords of them. The reader takes only what the writer
// gives: a line out of that form makes the whole file damaged, never a line on a
// caller's screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitedb/site_addresses.h"

namespace sitedb {

inline constexpr std::string_view kProbeResultsName = "VESKLIST.PRB";
inline constexpr std::string_view kProbeResultsSignature = "VESKLIST.PRB 1";
/// The name VLPROBE writes the next results under before it renames them into place.
inline constexpr std::string_view kProbeResultsTemporaryName = "VESKLIST.PRB.new";
inline constexpr std::size_t kMaxBanner = 79;
inline constexpr long kMaxMisses = 99999;
inline constexpr std::size_t kMaxNodeIdText = 12;
/// The misses in a row after which a site counts as no longer answering.
inline constexpr long kStoppedAnsweringMisses = 3;

/// What one probe found.
enum class ProbeOutcome {
  kAnswered,    // connected, and at least one byte came
  kSilent,      // connected, nothing came within the read's time
  kRefused,     // the connection was refused
  kNoAnswer,    // no connection within the deadline
  kNoSuchName,  // the host name has no address
  kUnreachable, // no route to the address, or the network refused to try
  kNotAllowed,  // the address rules refuse every address of the host
};

struct ProbeOutcomeName {
  ProbeOutcome outcome;
  std::string_view word;  // in the file: "no-answer"
  std::string_view text;  // as the door and the exports say it: "no answer"
};
inline constexpr std::array<ProbeOutcomeName, 7> kProbeOutcomes = {{
    {ProbeOutcome::kAnswered, "answered", "answered"},
    {ProbeOutcome::kSilent, "silent", "silent"},
    {ProbeOutcome::kRefused, "refused", "refused"},
    {ProbeOutcome::kNoAnswer, "no-answer", "no answer"},
    {ProbeOutcome::kNoSuchName, "no-such-name", "no such name"},
    {ProbeOutcome::kUnreachable, "unreachable", "unreachable"},
    {ProbeOutcome::kNotAllowed, "not-allowed", "not allowed"},
}};
/// "no answer" for kNoAnswer.
std::string_view ProbeOutcomeText(ProbeOutcome outcome);

/// One site's results.
struct ProbeResult {
  std::string node_id;
  TelnetAddress address;
  ProbeOutcome outcome = ProbeOutcome::kAnswered;
  std::int64_t tried = 0;
  std::optional<std::int64_t> answered;
  long misses = 0;
  std::optional<std::int64_t> turned;
  std::string banner;

  /// The last probe was answered.
  bool answering() const { return outcome == ProbeOutcome::kAnswered; }
  /// It has not answered kStoppedAnsweringMisses probes in a row.
  bool stopped() const { return misses >= kStoppedAnsweringMisses; }
  bool operator==(const ProbeResult&) const = default;
};

/// The results after one more probe of the site at `tried`: `previous` is the site's
/// results before (none when it was never tried), `banner` the BannerLine of what came.
/// An answer resets the misses and takes the banner; any other outcome counts a miss
/// and keeps the last answer's banner. The miss that makes kStoppedAnsweringMisses, and
/// the answer after them, set `turned`.
ProbeResult NextProbeResult(const ProbeResult* previous, std::string node_id, TelnetAddress address,
                            ProbeOutcome outcome, std::int64_t tried, std::string banner);

/// The first line of printable text in what a BBS sent first: telnet commands and
/// their options, escape sequences (CSI, OSC and two-byte ones), control bytes and
/// bytes past "~" are left out as they come; a CR or LF ends a line; the first line
/// with text, without its blanks at either end and cut to kMaxBanner characters. Empty
/// when there is none.
std::string BannerLine(std::string_view received);

/// The Node ID of a record as the file keys it: the field without its trailing blanks.
/// None when that is no Node ID the file can hold (empty, a blank or control inside).
std::optional<std::string> ProbeNodeId(std::string_view node_id_field);

/// Every site's results, in the file's order.
struct ProbeResults {
  std::vector<ProbeResult> sites;

  /// The results of the site with this Node ID and address; null when it has none.
  const ProbeResult* Find(std::string_view node_id, const TelnetAddress& address) const;
  /// Puts the sites in the file's order (a writer calls it before encoding).
  void Sort();
  bool operator==(const ProbeResults&) const = default;
};

/// The file's bytes. `results` must be in order (Sort) and hold only what the reader
/// takes.
std::string EncodeProbeResults(const ProbeResults& results);

/// Reads a whole file's bytes. False, with `error` saying what is wrong, for anything
/// EncodeProbeResults would not write.
bool DecodeProbeResults(std::string_view bytes, ProbeResults* results, std::string* error);

enum class ProbeResultsLoad {
  kLoaded,
  kMissing,  // no file at the name: never probed
  kDamaged,  // a file that cannot be read or is no results file; see the error
};
/// Opens and reads the results at `path`; `error` names the file.
ProbeResultsLoad LoadProbeResults(const std::string& path, ProbeResults* results, std::string* error);

}  // namespace sitedb
