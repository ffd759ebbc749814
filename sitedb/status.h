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
    kUnfinished,       // a build was cut off while moving its files into place
    kUnfit,            // bytes the file's form cannot hold, so nothing of them was written
  };

  Code code = Code::kOk;
  int system_error = 0;
  std::string where;  // the file and operation, for messages

  bool ok() const { return code == Code::kOk; }

  /// The operating system's number for this failure: system_error, or EIO for one
  /// that carries none (past the end, a bad record number); 0 when ok.
  int error_number() const;

  static Status Ok() { return {}; }
  /// A failed call's `error`; EIO when it is 0 (a failure that set none), so that a
  /// failure never carries the number of success. The one guard against a zero errno.
  static Status System(int error, std::string where);
  /// Takes errno as it stands now, through the same guard.
  static Status FromErrno(std::string where);
  static Status PastEnd(std::string where) { return {Code::kPastEnd, 0, std::move(where)}; }
  static Status BadRecord(std::string where) { return {Code::kBadRecordNumber, 0, std::move(where)}; }
  static Status Unfinished(std::string where) { return {Code::kUnfinished, 0, std::move(where)}; }
  /// `where` says what could not be written and why.
  static Status Unfit(std::string where) { return {Code::kUnfit, 0, std::move(where)}; }
};

}  // namespace sitedb
