// Reading the three drop-file formats, defensively, and finding them on disk.
#include "doorkit/drop_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/decimal.h"

namespace doorkit {
namespace {

// No drop file is anywhere near this; a bigger file is not one.
constexpr size_t kMaxDropFileBytes = 64 * 1024;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The file's lines, trimmed; a DOS end-of-file byte ends the text, and a last line
// without a line end still counts. A UTF-8 byte-order mark, which an editor may put in
// front of a drop file a sysop wrote by hand, is no part of line 1.
std::vector<std::string> SplitLines(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    lines.emplace_back(Trim(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string Cut(std::string_view text) { return std::string(text.substr(0, kMaxDropText)); }

// Numbers in a drop file: a sign allowed, nine digits at most (hosts write 32699 for
// "unlimited", never more).
constexpr long kMostDropNumber = 999'999'999;

std::optional<long> Number(std::string_view text) {
  return common::ParseDecimal(text, kMostDropNumber, common::Sign::kAllowed);
}

int ClampMinutes(long minutes) {
  return static_cast<int>(std::clamp<long>(minutes, kMinMinutes, kMaxMinutes));
}

// The number after "COM" in a comm port ("COM1:", "com0"); nullopt without one.
std::optional<long> PortNumber(std::string_view port) {
  if (port.size() >= 3) port.remove_prefix(3);
  return Number(port.substr(0, common::LeadingDigits(port)));
}

class Lines {
 public:
  Lines(std::string_view text, const char* format) : lines_(SplitLines(text)), format_(format) {}

  bool Has(size_t number) const { return number <= lines_.size(); }
  // Line `number`, counting from 1; empty when the file is shorter.
  const std::string& operator[](size_t number) const {
    static const std::string kNone;
    return Has(number) ? lines_[number - 1] : kNone;
  }
  bool Need(size_t count, std::string* err) const {
    if (lines_.size() >= count) return true;
    *err = std::string(format_) + ": " + std::to_string(lines_.size()) + " lines, at least " +
           std::to_string(count) + " needed";
    return false;
  }
  bool NumberAt(size_t number, const char* what, long* value, std::string* err) const {
    std::optional<long> parsed = Number((*this)[number]);
    if (!parsed) {
      *err = std::string(format_) + " line " + std::to_string(number) + ": " + what +
             " is not a number: \"" + (*this)[number] + "\"";
      return false;
    }
    *value = *parsed;
    return true;
  }
  bool Fail(size_t number, const char* what, std::string* err) const {
    *err = std::string(format_) + " line " + std::to_string(number) + ": " + what;
    return false;
  }

 private:
  std::vector<std::string> lines_;
  const char* format_;
};

std::string JoinName(std::string_view first, std::string_view last) {
  std::string name(first);
  if (!last.empty()) {
    if (!name.empty()) name += ' ';
    name += last;
  }
  return Cut(name);
}

}  // namespace

void SplitSysopName(std::string_view whole, Supplied* supplied) {
  whole = Trim(whole);
  const size_t blank = whole.find_last_of(" \t");
  if (blank == std::string_view::npos) {
    supplied->sysop_first_name = Cut(whole);
    supplied->sysop_last_name.clear();
    return;
  }
  supplied->sysop_first_name = Cut(Trim(whole.substr(0, blank)));
  supplied->sysop_last_name = Cut(whole.substr(blank + 1));
}

namespace {

bool ParseDorinfo(std::string_view text, DropFile* drop, std::string* err) {
  Lines lines(text, "DORINFO.DEF");
  if (!lines.Need(12, err)) return false;
  // Line 1: BBS name.
  drop->supplied.bbs_name = Cut(lines[1]);
  drop->has_bbs_name = !drop->supplied.bbs_name.empty();
  // Lines 2 and 3: the sysop's first and last name. A host that writes the whole name on
  // line 2 and leaves line 3 empty (WWIV does) has it split at its last blank, so that the
  // door's texts read as on every other host ("Ada Quill", not "Ada Quill ").
  if (lines[3].empty()) {
    SplitSysopName(lines[2], &drop->supplied);
  } else {
    drop->supplied.sysop_first_name = Cut(lines[2]);
    drop->supplied.sysop_last_name = Cut(lines[3]);
  }
  drop->has_sysop = !lines[2].empty() || !lines[3].empty();
  // Line 4: comm port, "COM0" for a local caller.
  std::optional<long> port = PortNumber(lines[4]);
  drop->comm_type = port && *port > 0 ? 1 : 0;
  // Lines 5 (baud rate) and 6 (networked) are of no use to the door.
  // Lines 7 and 8: the caller's first and last name (some hosts put the whole name in 7).
  drop->supplied.caller_name = JoinName(lines[7], lines[8]);
  if (drop->supplied.caller_name.empty()) return lines.Fail(7, "no caller name", err);
  // Line 9: the caller's city; not needed.
  // Line 10: graphics, 0 for none.
  std::optional<long> graphics = Number(lines[10]);
  drop->supplied.ansi = !graphics || *graphics != 0;
  // Line 11: security level; not needed.
  // Line 12: minutes left.
  long minutes = 0;
  if (!lines.NumberAt(12, "minutes left", &minutes, err)) return false;
  drop->supplied.minutes_left = ClampMinutes(minutes);
  // Line 13: FOSSIL flag; not needed.
  return true;
}

bool ParseDoorSys(std::string_view text, DropFile* drop, std::string* err) {
  Lines lines(text, "DOOR.SYS");
  if (!lines.Need(19, err)) return false;
  // Line 1: comm port, "COM0:" for a local caller.
  std::optional<long> port = PortNumber(lines[1]);
  drop->comm_type = port && *port > 0 ? 1 : 0;
  // Lines 2 and 3 (baud rate, parity): not needed.
  // Line 4: node number.
  std::optional<long> node = Number(lines[4]);
  drop->node = node && *node > 0 && *node < 10000 ? static_cast<int>(*node) : 0;
  // Lines 5 to 9 (locked rate, screen, printer, page bell, caller alarm): not needed.
  // Line 10: the caller's full name.
  drop->supplied.caller_name = Cut(lines[10]);
  if (drop->supplied.caller_name.empty()) return lines.Fail(10, "no caller name", err);
  // Lines 11 to 17 (city, phones, password, security, times on, last date): not needed.
  // Line 18: seconds left; line 19 says the same in minutes, which the kit uses.
  long minutes = 0;
  if (!lines.NumberAt(19, "minutes left", &minutes, err)) return false;
  drop->supplied.minutes_left = ClampMinutes(minutes);
  // Line 20: graphics, "GR" for ANSI ("NG" none, "7E" seven-bit); absent in no host's file
  // that the kit knows of, but taken as ANSI when it is.
  std::string graphics = Upper(lines[20]);
  drop->supplied.ansi = !lines.Has(20) || graphics != "NG";
  // Lines 21 to 34: not needed. Line 35: the sysop's name as one string.
  if (lines.Has(35) && !lines[35].empty()) {
    SplitSysopName(lines[35], &drop->supplied);
    drop->has_sysop = true;
  }
  // Lines 36 to 52: not needed.
  return true;
}

bool ParseDoor32Sys(std::string_view text, DropFile* drop, std::string* err) {
  Lines lines(text, "DOOR32.SYS");
  if (!lines.Need(9, err)) return false;
  // Line 1: comm type: 0 local (or stdio), 1 serial, 2 telnet.
  long comm_type = 0;
  if (!lines.NumberAt(1, "comm type", &comm_type, err)) return false;
  if (comm_type < 0 || comm_type > 2) return lines.Fail(1, "comm type is not 0, 1 or 2", err);
  drop->comm_type = static_cast<int>(comm_type);
  // Line 2: the comm or socket handle (-1 when there is none).
  long handle = 0;
  if (!lines.NumberAt(2, "handle", &handle, err)) return false;
  drop->handle = handle >= 0 && handle < 65536 ? static_cast<int>(handle) : -1;
  // Lines 3 to 5 (baud rate, host software, record number): not needed.
  // Line 6: the caller's real name; line 7: the alias the BBS knows the caller by, which
  // is the name the kit hands the door when there is one.
  drop->supplied.caller_name = Cut(lines[7].empty() ? lines[6] : lines[7]);
  if (drop->supplied.caller_name.empty()) return lines.Fail(7, "no caller name", err);
  // Line 8: security level; not needed.
  // Line 9: minutes left.
  long minutes = 0;
  if (!lines.NumberAt(9, "minutes left", &minutes, err)) return false;
  drop->supplied.minutes_left = ClampMinutes(minutes);
  // Line 10: emulation, 0 for plain ASCII.
  std::optional<long> emulation = Number(lines[10]);
  drop->supplied.ansi = !emulation || *emulation != 0;
  // Line 11: node number.
  std::optional<long> node = Number(lines[11]);
  drop->node = node && *node > 0 && *node < 10000 ? static_cast<int>(*node) : 0;
  return true;
}

// "DORINFO" + one node character (or none) + ".DEF"; the node character or '\0'.
std::optional<char> DorinfoNode(const std::string& upper_name) {
  constexpr std::string_view kPrefix = "DORINFO", kSuffix = ".DEF";
  if (upper_name.size() < kPrefix.size() + kSuffix.size() ||
      upper_name.size() > kPrefix.size() + kSuffix.size() + 1 ||
      upper_name.compare(0, kPrefix.size(), kPrefix) != 0 ||
      upper_name.compare(upper_name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return std::nullopt;
  }
  if (upper_name.size() == kPrefix.size() + kSuffix.size()) return '\0';
  char c = upper_name[kPrefix.size()];
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
  return std::nullopt;
}

// The node a DORINFOn.DEF's name stands for: 1 to 9, then A to Z for 10 to 35; 0 for
// DORINFO.DEF, which names none.
int NodeOfCharacter(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

char NodeCharacter(int node) {
  if (node >= 0 && node <= 9) return static_cast<char>('0' + node);
  if (node >= 10 && node <= 35) return static_cast<char>('A' + node - 10);
  return '?';
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) names.emplace_back(entry->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());  // the same choice on every run
  return names;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a file that is no regular file is, for the message that refuses it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

bool ParseDropFile(DropFormat format, std::string_view text, DropFile* drop, std::string* err) {
  *drop = DropFile();
  drop->format = format;
  switch (format) {
    case DropFormat::kDorinfo:
      return ParseDorinfo(text, drop, err);
    case DropFormat::kDoorSys:
      return ParseDoorSys(text, drop, err);
    case DropFormat::kDoor32Sys:
      return ParseDoor32Sys(text, drop, err);
  }
  return false;
}

std::optional<DropFormat> FormatForName(std::string_view file_name) {
  std::string upper = Upper(file_name);
  if (upper == "DOOR.SYS") return DropFormat::kDoorSys;
  if (upper == "DOOR32.SYS") return DropFormat::kDoor32Sys;
  if (DorinfoNode(upper)) return DropFormat::kDorinfo;
  return std::nullopt;
}

std::optional<std::string> FindDropFile(const std::string& dir, std::optional<int> node) {
  std::vector<std::string> names = DirectoryNames(dir);
  auto find = [&](auto&& matches) -> std::optional<std::string> {
    for (const std::string& name : names) {
      std::string path = JoinPath(dir, name);
      if (matches(Upper(name)) && IsRegularFile(path)) return path;
    }
    return std::nullopt;
  };
  std::optional<std::string> found;
  if (node) {
    char wanted = NodeCharacter(*node);
    found = find([&](const std::string& upper) { return DorinfoNode(upper) == wanted; });
  } else {
    found = find([](const std::string& upper) { return upper == "DORINFO1.DEF"; });
    if (!found) found = find([](const std::string& upper) { return upper == "DORINFO.DEF"; });
    if (!found) found = find([](const std::string& upper) { return DorinfoNode(upper).has_value(); });
  }
  if (!found) found = find([](const std::string& upper) { return upper == "DOOR.SYS"; });
  if (!found) found = find([](const std::string& upper) { return upper == "DOOR32.SYS"; });
  return found;
}

std::optional<std::string> FindPathAnyCase(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string wanted = Upper(slash == std::string::npos ? path : path.substr(slash + 1));
  for (const std::string& name : DirectoryNames(dir)) {
    if (Upper(name) == wanted) {
      return slash == std::string::npos ? name : JoinPath(dir, name);
    }
  }
  return std::nullopt;
}

bool LoadDropFile(const std::string& path, DropFile* drop, std::string* err) {
  // Only a regular file is read: a FIFO would hold the door at the open until someone
  // writes it, a device would feed it without end. The open does not wait either, and
  // what it opened is looked at again, in case the name changed hands in between.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = path + ": " + KindOf(st.st_mode) + ", not a drop file";
    return false;
  }
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::optional<DropFormat> format = FormatForName(name);
  if (!format) {
    *err = path + ": not a drop file name (DORINFOn.DEF, DOOR.SYS or DOOR32.SYS)";
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = path + ": " + KindOf(st.st_mode) + ", not a drop file";
    close(fd);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxDropFileBytes) {
      *err = path + ": too big for a drop file";
      close(fd);
      return false;
    }
  }
  close(fd);
  if (!ParseDropFile(*format, text, drop, err)) {
    *err = path + ": malformed: " + *err;
    return false;
  }
  // DORINFOn.DEF says its node in its name only.
  if (*format == DropFormat::kDorinfo) drop->node = NodeOfCharacter(DorinfoNode(Upper(name)).value_or('\0'));
  return true;
}

}  // namespace doorkit
