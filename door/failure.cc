// The door's single failure handler, the operating system's errors as failure codes,
// and the return to the BBS.
#include "door/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "door/routines.h"
#include "door/visit.h"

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

const char* MessageFor(int code) {
  switch (code) {
    case kFileNotFound: return "File not found.";
    case kBadFileMode: return "Bad file mode or file not open.";
    case kLineError: return "Comm Port I/O Error.";
    case kDiskFull: return "Disk is full!";
    case kPastEndOfFile: return "Input past end of file.";
    case kBadRecordNumber: return "Bad record number.";
    case kBadFileName: return "Bad file name specified.";
    case kPermissionDenied: return "Permission denied.";
    case kPathFileAccess: return "Path/File access error.";
    case kPathNotFound: return "Path not found.";
    default: return "Unknown error.";
  }
}

// A number as the report writes it: a blank where a minus sign would stand.
std::string Signed(int value) { return (value < 0 ? "" : " ") + std::to_string(value); }

int CodeForErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case EACCES:
    case EPERM:
    case EAGAIN:  // also EWOULDBLOCK: a lock held by someone else
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EIO: return kLineError;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG:
    case EINVAL: return kBadFileName;
    case EBADF: return kBadFileMode;
    case EISDIR: return kPathFileAccess;
    default: return kUnmappedError;
  }
}

}  // namespace

int FailureCodeFor(const sitedb::Status& status) {
  switch (status.code) {
    case sitedb::Status::Code::kOk: return 0;
    case sitedb::Status::Code::kSystem: return CodeForErrno(status.system_error);
    case sitedb::Status::Code::kPastEnd: return kPastEndOfFile;
    case sitedb::Status::Code::kBadRecordNumber: return kBadRecordNumber;
    // The door shows the database-missing notice for it before any handler sees it;
    // should one ever get here, the database is as good as not found.
    case sitedb::Status::Code::kUnfinished: return kFileNotFound;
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
                          {"message", MessageFor(code)},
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

void ReturnToBbs(Visit& v) {
  v.con.Text("Returning to ");
  // The attribute reset goes out as text, so it reaches the caller even with the
  // colour switch off; a terminal without ANSI would show it as junk and gets none.
  v.con.Text(v.con.ansi() ? v.con.bbs_name() + "\x1b[;0;m" : v.con.bbs_name(), 7);
  v.con.Wait(3);
  v.con.EndDoor();
}

}  // namespace door
