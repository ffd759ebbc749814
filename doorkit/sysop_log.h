// The sysop log: one line per event of a visit, so that what the caller saw (a missing
// database, a failure report, a hang-up) and how the visit began and ended reach the
// sysop too. The door writes it and never reads it back.
//
// A line, written with one write(2) on a descriptor opened O_APPEND (so the lines of
// nodes sharing one log never mix):
//   2026-12-20T10:00:00+0000 node=1 caller="Ada Quill" event=start drop="/bbs/node1/DOOR.SYS" line=socket bbs="Vesk BBS" minutes=48
// First the local time in ISO 8601 with its offset from UTC, the node (0 when neither
// the command line nor the drop file says) and the caller, then `event=` and the event's
// fields, always in the order below. Numbers and the kit's own words stand bare; every
// text from outside is in double quotes, with `"` and `\` escaped by a backslash and any
// byte outside printable ASCII written \xNN, so no name or path can break or forge a line.
//
//   start        drop="PATH" (or "local") line=stdio|socket bbs="..." minutes=N
//   no-database  dir="..."
//   failure      code=N message="..." place=N where="..." error="..." (the system's text)
//   idle         an idle caller's time-out; the good-bye and the end follow
//   end          reason=orderly|failure|hangup|timeup status=N seconds=N searches=N listings=N
//   refused      error="..." (bad command line or drop file: no visit, exit status 4)
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "doorkit/console.h"

namespace doorkit {

class SysopLog {
 public:
  /// One field of a line: a number, a text from outside (quoted and escaped), or one of
  /// the program's own words (bare).
  class Field {
   public:
    Field(std::string_view key, long number);
    Field(std::string_view key, int number) : Field(key, static_cast<long>(number)) {}
    Field(std::string_view key, std::string_view text);
    Field(std::string_view key, const char* text) : Field(key, std::string_view(text)) {}
    Field(std::string_view key, const std::string& text) : Field(key, std::string_view(text)) {}
    static Field Word(std::string_view key, std::string_view word);

    const std::string& text() const { return text_; }  // " key=value"

   private:
    Field() = default;
    std::string text_;
  };

  /// The null log: writes nothing.
  SysopLog() = default;
  ~SysopLog();
  SysopLog(SysopLog&& other) noexcept;
  SysopLog& operator=(SysopLog&& other) noexcept;
  SysopLog(const SysopLog&) = delete;
  SysopLog& operator=(const SysopLog&) = delete;

  /// A log appending every event to the file `path`, created when missing. False with a
  /// message naming the file when it cannot be opened; `*log` is then the null log.
  static bool Open(const std::string& path, SysopLog* log, std::string* err);
  /// A log of the notices alone (see Notice) on descriptor `fd`, which stays the
  /// caller's to close: standard error, where a host may keep what a door says.
  static SysopLog NoticesTo(int fd);

  /// The node and caller every line names.
  void SetVisit(int node, std::string_view caller);

  /// Writes one line for `event`.
  void Write(std::string_view event, std::initializer_list<Field> fields = {}) const;
  /// Like Write, for what the sysop must learn even without a log: the missing database
  /// and failure reports. A notices-only log writes these and nothing else.
  void Notice(std::string_view event, std::initializer_list<Field> fields = {}) const;
  /// The visit's end: its reason and exit status, then `fields`.
  void End(const DoorEnd& end, std::initializer_list<Field> fields = {}) const;

  bool is_null() const { return fd_ < 0; }

 private:
  SysopLog(int fd, bool owned, bool notices_only) : fd_(fd), owned_(owned), notices_only_(notices_only) {}
  void Put(std::string_view event, const std::string& first, std::initializer_list<Field> fields) const;

  int fd_ = -1;
  bool owned_ = false;
  bool notices_only_ = false;
  std::string visit_;  // " node=N caller=\"...\""
};

}  // namespace doorkit
