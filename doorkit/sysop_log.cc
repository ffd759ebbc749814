// Writing the sysop log's lines.
#include "doorkit/sysop_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace doorkit {
namespace {

// Descriptors 0 to 2 are the host's to give; a log opened while one of them is closed
// would otherwise take its number and receive what is meant for it.
constexpr int kFirstOwnDescriptor = 3;

std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string_view ReasonWord(DoorEnd::Reason reason) {
  switch (reason) {
    case DoorEnd::Reason::kOrderly: return "orderly";
    case DoorEnd::Reason::kFailure: return "failure";
    case DoorEnd::Reason::kHangUp: return "hangup";
    case DoorEnd::Reason::kTimeUp: return "timeup";
  }
  return "unknown";
}

// Local time with its offset from UTC: 2026-12-20T10:00:00+0100.
std::string TimeStamp() {
  time_t now = time(nullptr);
  tm local{};
  char text[40];
  if (localtime_r(&now, &local) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) {
    return "0000-00-00T00:00:00+0000";
  }
  return text;
}

}  // namespace

SysopLog::Field::Field(std::string_view key, long number) {
  text_ = " " + std::string(key) + "=" + std::to_string(number);
}

SysopLog::Field::Field(std::string_view key, std::string_view text) {
  text_ = " " + std::string(key) + "=" + Quoted(text);
}

SysopLog::Field SysopLog::Field::Word(std::string_view key, std::string_view word) {
  Field field;
  field.text_ = " " + std::string(key) + "=" + std::string(word);
  return field;
}

SysopLog::~SysopLog() {
  if (owned_ && fd_ >= 0) close(fd_);
}

SysopLog::SysopLog(SysopLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      notices_only_(other.notices_only_),
      visit_(std::move(other.visit_)) {}

SysopLog& SysopLog::operator=(SysopLog&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    notices_only_ = other.notices_only_;
    visit_ = std::move(other.visit_);
  }
  return *this;
}

bool SysopLog::Open(const std::string& path, SysopLog* log, std::string* err) {
  *log = SysopLog();
  // O_NONBLOCK: a FIFO nobody reads fails here instead of holding the caller's node,
  // and a full one loses a line instead of stopping the visit. Files ignore it.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (fd < kFirstOwnDescriptor) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstOwnDescriptor);
    int error = errno;
    close(fd);
    if (moved < 0) {
      *err = path + ": " + std::strerror(error);
      return false;
    }
    fd = moved;
  }
  *log = SysopLog(fd, true, false);
  return true;
}

SysopLog SysopLog::NoticesTo(int fd) { return SysopLog(fd, false, true); }

void SysopLog::SetVisit(int node, std::string_view caller) {
  visit_ = Field("node", node).text() + Field("caller", caller).text();
}

void SysopLog::Write(std::string_view event, std::initializer_list<Field> fields) const {
  if (!notices_only_) Put(event, "", fields);
}

void SysopLog::Notice(std::string_view event, std::initializer_list<Field> fields) const {
  Put(event, "", fields);
}

void SysopLog::End(const DoorEnd& end, std::initializer_list<Field> fields) const {
  if (notices_only_) return;
  Put("end", Field::Word("reason", ReasonWord(end.reason)).text() + Field("status", end.status).text(), fields);
}

void SysopLog::Put(std::string_view event, const std::string& first,
                   std::initializer_list<Field> fields) const {
  if (fd_ < 0) return;
  std::string line = TimeStamp() + visit_ + Field::Word("event", event).text() + first;
  for (const Field& field : fields) line += field.text();
  line += '\n';
  // One write, never retried: a log that fails loses its line and never holds up the visit.
  ssize_t written = write(fd_, line.data(), line.size());
  (void)written;
}

}  // namespace doorkit
