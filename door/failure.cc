// The door's single failure handler and the operating system's errors as failure codes.
#include "door/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace door {

namespace {

// Quiet handlings allowed before a failure is reported; the count is shared by every
// code that retries, so one kind uses up the allowance of the others.
constexpr int kLineRetryLimit = 10;
constexpr int kFileRetryLimit = 50;
constexpr double kRetryWait = 3.0;

// The armed code after a quiet handling: no code, so the next failure of that kind is
// reported unless it is armed again.
constexpr int kHandledQuietly = 1;

constexpr FailureCodeRow kFailureCodes[] = {
    {kFileNotFound, "File not found.", {ENOENT}},
    {kBadFileMode, "Bad file mode or file not open.", {EBADF}},
    {kLineError, "Comm Port I/O Error.", {EIO}},
    {kDiskFull, "Disk is full!", {ENOSPC, EDQUOT}},
    {kPastEndOfFile, "Input past end of file.", {}},
    {kBadRecordNumber, "Bad record number.", {}},
    {kBadFileName, "Bad file name specified.", {ENAMETOOLONG, EINVAL}},
    // Denied, or locked or busy: a file another process holds is retried like one the
    // door may not open yet.
    {kPermissionDenied, "Permission denied.", {EACCES, EPERM, EAGAIN, EWOULDBLOCK, EBUSY, ETXTBSY}},
    {kPathFileAccess, "Path/File access error.", {EISDIR}},
    {kPathNotFound, "Path not found.", {ENOTDIR}},
};

std::string_view MessageFor(int code) {
  for (const FailureCodeRow& row : kFailureCodes) {
    if (row.code == code) return row.message;
  }
  return "Unknown error.";
}

int CodeForErrno(int error) {
  for (const FailureCodeRow& row : kFailureCodes) {
    for (int e : row.errors) {
      if (e == 0) break;
      if (e == error) return row.code;
    }
  }
  return kUnmappedError;
}

// A number as the report writes it: a blank where a minus sign would stand.
std::string Signed(int value) { return (value < 0 ? "" : " ") + std::to_string(value); }

}  // namespace

std::span<const FailureCodeRow> FailureCodes() { return kFailureCodes; }

int FailureCodeFor(const sitedb::Status& status) {
  switch (status.code) {
    case sitedb::Status::Code::kOk: return 0;
    case sitedb::Status::Code::kSystem: return CodeForErrno(status.system_error);
    case sitedb::Status::Code::kPastEnd: return kPastEndOfFile;
    case sitedb::Status::Code::kBadRecordNumber: return kBadRecordNumber;
    // The door shows the database-missing notice for it before any handler sees it;
    // should one ever get here, the database is as good as not found.
    case sitedb::Status::Code::kUnfinished: return kFileNotFound;
    // Only a writer meets it, and the door writes no data of the sites.
    case sitedb::Status::Code::kUnfit: return kUnmappedError;
  }
  return kUnmappedError;
}

FailureHandler::Action FailureHandler::Handle(int code, int place, const sitedb::Status& status) {
  switch (code) {
    case kFileNotFound:
      if (armed_code_ == kFileNotFound) {
        FailureLine("");  // the pending output text, which is empty at a file operation
        armed_code_ = kHandledQuietly;
        return Action::kPassOver;
      }
      break;
    case kLineError:
      if (armed_code_ == kLineError && retry_count_ < kLineRetryLimit) {
        ++retry_count_;
        armed_code_ = kHandledQuietly;
        return Action::kPassOver;
      }
      break;
    case kBadRecordNumber:  // retried while 70 is armed, as a busy file would be
    case kPermissionDenied:
      if (armed_code_ == kPermissionDenied && retry_count_ < kFileRetryLimit) {
        ++retry_count_;
        console_.Wait(kRetryWait);
        return Action::kRetry;  // the armed code stays 70
      }
      break;
    default:
      break;
  }

  FailureLine(MessageFor(code));
  FailureLine("Please notify SysOp: Program failure in Main Module of " + console_.identity().title + ".");
  FailureLine("Error #" + Signed(code) + " in line" + Signed(place) + ".");
  const bool system = status.code == sitedb::Status::Code::kSystem;
  log_.Notice("failure", {{"code", code},
                          {"message", std::string(MessageFor(code))},
                          {"place", place},
                          {"where", status.where},
                          {"error", system ? std::strerror(status.system_error) : ""}});
  armed_code_ = code;
  retry_count_ = -1;
  console_.EndDoorAfterFailure();
}

void FailureHandler::FailureLine(std::string_view text) {
  if (console_.is_open()) {
    console_.Line(text);
  } else {
    console_.WriteLocal(text);
  }
}

}  // namespace door
