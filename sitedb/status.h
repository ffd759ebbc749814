// Outcome of a database file operation, with the operating system's error number.
#pragma once

#include <string>

namespace sitedb {

/// The result of a file operation: ok, or what failed and where.
/// `system_error` is the errno of the failed call when `code` is kSystem.
struct Status {
  enum class Code {
    kOk,
    kSystem,           // an operating-system call failed; see system_error
    kPastEnd,          // a read ran past the end of the file
    kBadRecordNumber,  // a record or entry number outside the file
  };

  Code code = Code::kOk;
  int system_error = 0;
  std::string where;  // the file and operation, for messages

  bool ok() const { return code == Code::kOk; }

  static Status Ok() { return {}; }
  /// Takes errno as it stands now; EIO when errno is 0 (a failure that set none).
  static Status FromErrno(std::string where);
  static Status PastEnd(std::string where) { return {Code::kPastEnd, 0, std::move(where)}; }
  static Status BadRecord(std::string where) { return {Code::kBadRecordNumber, 0, std::move(where)}; }
};

}  // namespace sitedb
