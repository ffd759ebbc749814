// Status values built from the operating system's error number.
#include "sitedb/status.h"

#include <cerrno>
#include <utility>

namespace sitedb {

Status Status::System(int error, std::string where) {
  // A seam or a call that fails without setting errno must still report a failure:
  // EIO keeps the number meaningful rather than reporting error 0.
  return {Code::kSystem, error != 0 ? error : EIO, std::move(where)};
}

Status Status::FromErrno(std::string where) { return System(errno, std::move(where)); }

int Status::error_number() const {
  if (code == Code::kOk) return 0;
  return code == Code::kSystem ? system_error : EIO;
}

}  // namespace sitedb
