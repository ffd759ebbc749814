// The door's single failure handler, its codes and places.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "doorkit/console.h"
#include "doorkit/sysop_log.h"
#include "sitedb/status.h"

namespace door {

/// Failure codes. What each one's report says, and which operating-system errors it
/// stands for, is the table FailureCodes() gives.
enum FailureCode : int {
  kFileNotFound = 53,
  kBadFileMode = 54,
  kLineError = 57,
  kDiskFull = 61,
  kPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
  /// An operating-system error none of the codes stands for; being outside the table,
  /// its report says "Unknown error."
  kUnmappedError = 51,
};

/// One failure code of the table: the report's first line, and the errno values it
/// stands for (none for the database's own outcomes, past the end and a bad record
/// number; EWOULDBLOCK with EAGAIN, a lock held by someone else, is permission denied).
struct FailureCodeRow {
  int code;
  std::string_view message;
  std::array<int, 6> errors;  // ended by the first 0
};

/// The table, in code order.
std::span<const FailureCodeRow> FailureCodes();

/// Failure places: the number a report shows as "in line". One per step family.
///   100  start-up (the database check answers its own failures: a missing database)
///   210  opening the site record file (VESKLIST.DAT), 70 armed
///   300  reading a letter table (.ALF)
///   400  reading an .RDX index for a listing or search
///   450  reading SITE.RDX
///   500  reading site records during a search or listing
///   610  the record browser (reading and reopening the site record file)
///   700  the good-bye (closing a file that is not open is no failure)
///   800  the return to the BBS
///   A broken line is no failure code: the console ends the door itself (a hang-up).
enum FailurePlace : int {
  kPlaceStartup = 100,
  kPlaceOpenSiteFile = 210,
  kPlaceLetterTable = 300,
  kPlaceIndexRead = 400,
  kPlaceSiteIndexRead = 450,
  kPlaceSearchRecords = 500,
  kPlaceBrowser = 610,
  kPlaceGoodbye = 700,
  kPlaceReturnToBbs = 800,
};

/// The failure code for a failed file operation (0 for an ok status): by the table for
/// an operating-system error, kUnmappedError for one outside it.
int FailureCodeFor(const sitedb::Status& status);

class FailureHandler {
 public:
  /// Reports go to the caller on `console` and, as a notice, to `log`.
  FailureHandler(doorkit::Console& console, const doorkit::SysopLog& log) : console_(console), log_(log) {}

  enum class Action { kRetry, kPassOver };

  /// While it lives, `code` is armed: the handler answers that code's failure quietly
  /// (see Handle). When it goes, nothing is armed, however the scope is left.
  class Armed {
   public:
    Armed(FailureHandler& handler, int code) : handler_(handler) { handler_.armed_code_ = code; }
    ~Armed() { handler_.armed_code_ = 0; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    FailureHandler& handler_;
  };

  /// Applies the handler's rule for `code`: a quiet retry (after its wait), passing
  /// over the failed step, or a three-line report that ends the door (never returns).
  /// Quiet only when the code is armed: 53 once (an empty line, then passed over), 57
  /// passed over while the retry count is below 10, 63 and 70 retried after 3 seconds
  /// while 70 is armed and the count is below 50. A quiet 53 or 57 leaves the armed code
  /// 1 (nothing: the next one is reported); a report leaves it the reported code. The
  /// count is shared, only ever raised here, and set to -1 by a report. A report also
  /// goes to the sysop log with what failed (`status`: where, the system's error).
  Action Handle(int code, int place, const sitedb::Status& status = sitedb::Status());

  /// Runs `step` (returning sitedb::Status) until it succeeds or is passed over.
  /// True when it succeeded, false when passed over; a report does not return.
  template <class Step>
  bool Run(int place, Step&& step) {
    for (;;) {
      sitedb::Status status = step();
      if (status.ok()) return true;
      if (Handle(FailureCodeFor(status), place, status) == Action::kPassOver) return false;
    }
  }

  int armed_code() const { return armed_code_; }
  int retry_count() const { return retry_count_; }

 private:
  void FailureLine(std::string_view text);

  doorkit::Console& console_;
  const doorkit::SysopLog& log_;
  int armed_code_ = 0;
  int retry_count_ = 0;
};

}  // namespace door
