// Tests of the failure handler: its rules, its table of codes, the errno mapping.
#include "door/failure.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using Action = FailureHandler::Action;

// kSystem is the one status code that sends FailureCodeFor() through the errno table.
sitedb::Status SystemError(int error) { return {sitedb::Status::Code::kSystem, error, "test"}; }

// Brings the handler's shared retry count to `count` the way a visit does: quiet retries
// of a busy file; -1 by a report, after which the console is opened again. Leaves nothing
// armed and the transcript empty.
void SpendRetries(ScriptedVisit& sv, int count) {
  if (count < 0) {
    // Code 51 has no quiet rule, so it is reported whatever is armed. The report sets the count to
    // -1 and ends the door; RunScreen takes in that end, so the test can go on.
    sv.RunScreen([](Visit& v) { v.failures.Handle(kUnmappedError, kPlaceBrowser); });
    sv.OpenConsole();
    return;
  }
  // Disarms on return from this function, before the caller arms the code of its own case.
  FailureHandler::Armed armed(sv.visit.failures, kPermissionDenied);
  // Each call raises the count by one from a new handler's 0. `count` may be 50 at most: a call
  // that finds 50 already spent would report and end the door.
  for (int i = 0; i < count; ++i) sv.visit.failures.Handle(kPermissionDenied, kPlaceBrowser);
  // Also drops the waits of these retries, so a case that starts from 49 sees one wait, not 50.
  sv.con.ClearTranscript();
}

// The three lines of a report as the transcript shows them. `error_line` has a blank after "#",
// where a negative number would have its minus sign.
std::vector<std::string> ReportLines(const std::string& message, const std::string& error_line) {
  return {"line c0 |" + message + "|",
          "line c0 |Please notify SysOp: Program failure in Main Module of The Vesk List Door.|",
          "line c0 |" + error_line + "|"};
}

TEST(FailureHandlerTest, QuietRulesAndReports) {
  // `armed` and `retry` are the state before the call, the `_after` fields the state it must
  // leave. With 70 armed, a count of 49 is below 50: it becomes 50 and the step is retried after
  // one wait. A count of 50 is not below 50, so the same failure is reported and the count goes to
  // -1.
  struct Case {
    const char* name;
    int code, armed, retry;
    std::optional<Action> action;  // nullopt: reported
    int armed_after, retry_after;
    int waits;
    std::vector<std::string> outputs;
  } cases[] = {
      {"70 armed: quiet retry", 70, 70, 0, Action::kRetry, 70, 1, 1, {}},
      {"70 armed, last allowed retry", 70, 70, 49, Action::kRetry, 70, 50, 1, {}},
      {"70 armed, allowance used up", 70, 70, 50, std::nullopt, 70, -1, 0,
       ReportLines("Permission denied.", "Error # 70 in line 610.")},
      {"70 armed after a report: -1 is less than 50", 70, 70, -1, Action::kRetry, 70, 0, 1, {}},
      {"70 not armed", 70, 1, 0, std::nullopt, 70, -1, 0,
       ReportLines("Permission denied.", "Error # 70 in line 610.")},
      {"63 with 70 armed: retried like 70", 63, 70, 5, Action::kRetry, 70, 6, 1, {}},
      {"63 with 63 armed: reported at once", 63, 63, 0, std::nullopt, 63, -1, 0,
       ReportLines("Bad record number.", "Error # 63 in line 610.")},
      {"53 armed: an empty line, passed over", 53, 53, 7, Action::kPassOver, 1, 7, 0, {"line c0 ||"}},
      {"53 after its quiet handling", 53, 1, 7, std::nullopt, 53, -1, 0,
       ReportLines("File not found.", "Error # 53 in line 610.")},
      {"57 armed: passed over", 57, 57, 9, Action::kPassOver, 1, 10, 0, {}},
      {"57 armed, -1 is less than 10", 57, 57, -1, Action::kPassOver, 1, 0, 0, {}},
      {"57 armed, allowance used up", 57, 57, 10, std::nullopt, 57, -1, 0,
       ReportLines("Comm Port I/O Error.", "Error # 57 in line 610.")},
      {"57 with 70 armed", 57, 70, 0, std::nullopt, 57, -1, 0,
       ReportLines("Comm Port I/O Error.", "Error # 57 in line 610.")},
      {"54", 54, 54, 0, std::nullopt, 54, -1, 0,
       ReportLines("Bad file mode or file not open.", "Error # 54 in line 610.")},
      {"61", 61, 70, 0, std::nullopt, 61, -1, 0, ReportLines("Disk is full!", "Error # 61 in line 610.")},
      {"62", 62, 70, 0, std::nullopt, 62, -1, 0,
       ReportLines("Input past end of file.", "Error # 62 in line 610.")},
      {"64", 64, 0, 0, std::nullopt, 64, -1, 0,
       ReportLines("Bad file name specified.", "Error # 64 in line 610.")},
      {"75", 75, 0, 0, std::nullopt, 75, -1, 0,
       ReportLines("Path/File access error.", "Error # 75 in line 610.")},
      {"76", 76, 0, 0, std::nullopt, 76, -1, 0, ReportLines("Path not found.", "Error # 76 in line 610.")},
      {"an unmapped error", kUnmappedError, 0, 0, std::nullopt, 51, -1, 0,
       ReportLines("Unknown error.", "Error # 51 in line 610.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new visit for each case, so the shared count starts at 0 and nothing carries over from the
    // case before.
    ScriptedVisit sv;
    sv.OpenConsole();
    // Must come before the case's own arming: the Armed inside SpendRetries sets the armed code to
    // 0 when it goes, which would undo an earlier one.
    SpendRetries(sv, c.retry);
    ASSERT_EQ(sv.visit.failures.retry_count(), c.retry);
    FailureHandler::Armed armed(sv.visit.failures, c.armed);
    std::optional<Action> action;
    // A report leaves Handle by an exception, so the assignment never happens and `action` stays
    // empty. That is how an empty action in the table stands for a report.
    std::optional<doorkit::DoorEnd> end = sv.RunScreen([&](Visit& v) { action = v.failures.Handle(c.code, kPlaceBrowser); });
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(end.has_value(), !c.action.has_value());
    if (end) {
      EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
      EXPECT_EQ(end->status, doorkit::kExitFailure);
    }
    // Read while `armed` is still alive; its destructor would put 0 in place of the code the
    // handler left.
    EXPECT_EQ(sv.visit.failures.armed_code(), c.armed_after);
    EXPECT_EQ(sv.visit.failures.retry_count(), c.retry_after);
    // Round brackets make this a count and a value: `c.waits` entries of 3.0, none when it is 0.
    EXPECT_EQ(sv.Waits(), std::vector<double>(c.waits, 3.0));
    EXPECT_EQ(sv.Described(), c.outputs);
  }
}

TEST(FailureHandlerTest, ReportBeforeTheConsoleIsOpenGoesToTheLocalScreen) {
  ScriptedVisit sv;
  // The console is not opened here, so the title that the report's second line names is set
  // directly.
  sv.con.SetIdentity(DoorIdentity());
  std::optional<doorkit::DoorEnd> end =
      sv.RunScreen([](Visit& v) { v.failures.Handle(kFileNotFound, kPlaceStartup); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kFailure);
  EXPECT_EQ(sv.con.local_lines(),
            (std::vector<std::string>{"File not found.",
                                      "Please notify SysOp: Program failure in Main Module of The Vesk List Door.",
                                      "Error # 53 in line 100."}));
  // The closed console sends all three lines to the local screen and nothing to the caller.
  EXPECT_EQ(sv.OutputCount(), 0u);
}

TEST(FailureHandlerTest, RetriesOfOneKindUseUpTheAllowanceOfTheOthers) {
  ScriptedVisit sv;
  sv.OpenConsole();
  {
    FailureHandler::Armed armed(sv.visit.failures, kPermissionDenied);
    // Ten quiet retries bring the count to 10, which is well within the 50 allowed for code 70 but
    // is the whole limit for code 57.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sv.visit.failures.Handle(kPermissionDenied, kPlaceOpenSiteFile), Action::kRetry);
  }
  // The line error is armed; ten retries have already been spent.
  FailureHandler::Armed armed(sv.visit.failures, kLineError);
  // 10 is not below 10, so the first line error is reported although its code is armed.
  std::optional<doorkit::DoorEnd> end =
      sv.RunScreen([](Visit& v) { v.failures.Handle(kLineError, kPlaceBrowser); });
  EXPECT_TRUE(end.has_value());
  EXPECT_EQ(sv.CountOutputs("Comm Port I/O Error."), 1);
}

TEST(FailureHandlerTest, AHangUpDuringAnArmedRetryLeavesNothingArmed) {
  ScriptedVisit sv;
  sv.OpenConsole();
  // One second falls inside the three-second wait, so the hang-up is thrown from within Handle,
  // after the count was raised and before kRetry is returned.
  sv.con.HangUpAt(1.0);  // during the retry's wait
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](Visit& v) {
    // Armed inside the screen function, so that the exception passing through destroys it.
    // Declared outside, it would still be alive at the last check and the code would read 70.
    FailureHandler::Armed armed(v.failures, kPermissionDenied);
    v.failures.Handle(kPermissionDenied, kPlaceOpenSiteFile);
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kHangUp);
  EXPECT_EQ(sv.visit.failures.armed_code(), 0);
}

TEST(FailureHandlerTest, RunRepeatsABusyStepQuietlyUntilItSucceeds) {
  ScriptedVisit sv;
  sv.OpenConsole();
  FailureHandler::Armed armed(sv.visit.failures, kPermissionDenied);
  int calls = 0;
  bool ok = sv.visit.failures.Run(kPlaceOpenSiteFile, [&] {
    // Calls 1 to 3 fail with EBUSY, which the table maps to 70; the fourth succeeds and ends the
    // loop in Run.
    return ++calls <= 3 ? SystemError(EBUSY) : sitedb::Status::Ok();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(sv.Waits(), (std::vector<double>{3.0, 3.0, 3.0}));
  EXPECT_EQ(sv.OutputCount(), 0u);
  EXPECT_EQ(sv.visit.failures.armed_code(), kPermissionDenied);
  EXPECT_EQ(sv.visit.failures.retry_count(), 3);  // never reset by the handler
}

TEST(FailureHandlerTest, RunReportsTheFiftyFirstFailureFromACountOfZero) {
  ScriptedVisit sv;
  sv.OpenConsole();
  FailureHandler::Armed armed(sv.visit.failures, kPermissionDenied);
  int calls = 0;
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([&](Visit& v) {
    v.failures.Run(kPlaceOpenSiteFile, [&] {
      ++calls;
      return SystemError(EACCES);
    });
  });
  ASSERT_TRUE(end.has_value());
  // Failures 1 to 50 each find a count below 50 and are retried; the 51st finds 50 and is
  // reported, so Run never returns.
  EXPECT_EQ(calls, 51);
  EXPECT_EQ(sv.Waits().size(), 50u);  // 150 seconds of quiet retries
  EXPECT_EQ(sv.Described(), ReportLines("Permission denied.", "Error # 70 in line 210."));
}

TEST(FailureHandlerTest, RunPassesOverAnArmedFileNotFound) {
  ScriptedVisit sv;
  sv.OpenConsole();
  FailureHandler::Armed armed(sv.visit.failures, kFileNotFound);
  int calls = 0;
  // ENOENT maps to the armed 53, whose quiet answer is to pass over, so Run gives false without
  // trying the step again.
  bool ok = sv.visit.failures.Run(kPlaceLetterTable, [&] {
    ++calls;
    return SystemError(ENOENT);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 1);
  // The 1 left by the quiet handling matches no failure code, so a second missing file in this
  // scope would be reported.
  EXPECT_EQ(sv.visit.failures.armed_code(), 1);
}

// The codes and first lines of the reports, as callers and sysops know them.
TEST(FailureCodeForTest, TheTableHoldsTheDocumentedCodesAndMessages) {
  const std::vector<std::pair<int, std::string_view>> documented = {
      {53, "File not found."},          {54, "Bad file mode or file not open."},
      {57, "Comm Port I/O Error."},     {61, "Disk is full!"},
      {62, "Input past end of file."},  {63, "Bad record number."},
      {64, "Bad file name specified."}, {70, "Permission denied."},
      {75, "Path/File access error."},  {76, "Path not found."},
  };
  std::vector<std::pair<int, std::string_view>> table;
  for (const FailureCodeRow& row : FailureCodes()) table.emplace_back(row.code, row.message);
  // Compares order as well as content: the table must stay sorted by code.
  EXPECT_EQ(table, documented);
}

TEST(FailureCodeForTest, EachErrorHasOneCodeAndTheRestAreUnknown) {
  std::map<int, int> code_of;
  for (const FailureCodeRow& row : FailureCodes()) {
    for (int error : row.errors) {
      // The first 0 ends a row's errors; the rest of the six places are filler.
      if (error == 0) break;
      SCOPED_TRACE(std::strerror(error));
      // emplace keeps an entry already there, so `at->second` is the code of the first row that
      // listed this error, and a second row claiming it fails the next check.
      auto [at, inserted] = code_of.emplace(error, row.code);
      // EWOULDBLOCK is EAGAIN on Linux: the same error may stand twice in one row.
      EXPECT_TRUE(inserted || at->second == row.code);
      EXPECT_EQ(FailureCodeFor(SystemError(error)), row.code);
    }
  }
  // What the door meets most, by the operating system's own names.
  EXPECT_EQ(code_of.at(ENOENT), kFileNotFound);
  EXPECT_EQ(code_of.at(EWOULDBLOCK), kPermissionDenied);
  EXPECT_EQ(code_of.at(ENOSPC), kDiskFull);
  for (int other : {ELOOP, EMFILE, ENOMEM, EROFS}) {
    SCOPED_TRACE(std::strerror(other));
    // Shows that the table really lacks these errors, so the 51 below comes from falling through
    // it and not from a row.
    EXPECT_EQ(code_of.count(other), 0u);
    EXPECT_EQ(FailureCodeFor(SystemError(other)), kUnmappedError);
  }
  // These outcomes carry no errno; FailureCodeFor() picks their codes from the status code alone.
  EXPECT_EQ(FailureCodeFor(sitedb::Status::PastEnd("x")), kPastEndOfFile);
  EXPECT_EQ(FailureCodeFor(sitedb::Status::BadRecord("x")), kBadRecordNumber);
  EXPECT_EQ(FailureCodeFor(sitedb::Status::Ok()), 0);
}

}  // namespace
}  // namespace door
