// Status values built from the operating system's error number.
#include "sitedb/status.h"

#include <cerrno>
#include <utility>

namespace sitedb {

Status Status::FromErrno(std::string where) {
  // Some calls (a short read, for one) fail without setting errno; EIO keeps the
  // number meaningful rather than reporting error 0.
  int error = errno != 0 ? errno : EIO;
  return {Code::kSystem, error, std::move(where)};
}

}  // namespace sitedb
