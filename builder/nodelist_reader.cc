// The nodelist as a network distributes it, its CRC, its entries and their flags.
#include "builder/nodelist_reader.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "builder/nodelist_location.h"

namespace builder {

using sitedb::Field;

namespace {

constexpr char kEndOfText = 0x1A;
constexpr std::size_t kEntryFields = 7;  // keyword, number, name, location, sysop, phone, speed
constexpr int kMaxNumber = 65535;         // zones, nets and nodes are 16-bit numbers

std::string MegabytesOf(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// ---------------------------------------------------------------------------------------
// The file and its archive.

/// Reads the whole file, no further than one byte past the cap.
DistributedFile ReadWhole(const std::string& path, const std::string& name, std::string* bytes) {
  DistributedFile file;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.system_error = errno;
    return file;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes->reserve(std::min<std::size_t>(status.st_size, kMaxDistributedBytes + 1));
  }
  char buffer[1 << 16];
  while (bytes->size() <= kMaxDistributedBytes) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.system_error = errno;
      ::close(fd);
      return file;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (bytes->size() > kMaxDistributedBytes) {
    file.result = DistributedFile::Result::kRefused;
    file.error = name + ": larger than " + MegabytesOf(kMaxDistributedBytes) + ", more than any nodelist";
    return file;
  }
  file.result = DistributedFile::Result::kRead;
  return file;
}

struct ZipCloser {
  void operator()(unzFile zip) const { unzClose(zip); }
};

DistributedFile Refused(const std::string& name, const std::string& why) {
  DistributedFile file;
  file.result = DistributedFile::Result::kRefused;
  file.error = name + ": " + why;
  return file;
}

DistributedFile Damaged(const std::string& name, const std::string& why) {
  return Refused(name, "a damaged archive (" + why + ")");
}

/// The bytes in memory as minizip's file: its reads and seeks never leave them.
struct MemoryFile {
  std::string_view bytes;
  std::size_t at = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const std::size_t n = std::min<std::size_t>(size, file->bytes.size() - file->at);
  std::memcpy(buffer, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->at; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->at;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->bytes.size();
  if (offset > file->bytes.size() - base) return -1;
  file->at = static_cast<std::size_t>(base + offset);
  return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }

int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

/// The first bytes of a zip as every writer starts one: a file's local header, or the
/// end record of a zip holding nothing.
bool StartsAsZip(std::string_view bytes) {
  return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

/// The other kinds of archive a network has packed its lists in, by their first bytes.
/// Only zips are unpacked: networks hatch their lists zipped, and a second library for the
/// rare rest would load at every start of the builder.
const char* OtherArchiveOf(std::string_view bytes) {
  auto at = [&](std::size_t offset, std::string_view magic) {
    return bytes.substr(std::min(offset, bytes.size())).starts_with(magic);
  };
  if (at(0, "7z\xBC\xAF\x27\x1C")) return "a 7z archive";
  if (at(0, "Rar!\x1A\x07")) return "a RAR archive";
  if (at(0, "\x60\xEA")) return "an ARJ archive";
  if (at(2, "-lh") && at(6, "-")) return "an LHA archive";
  if (at(257, "ustar")) return "a tar archive";
  if (at(0, "\x1F\x8B")) return "a gzip file";
  if (at(0, "BZh")) return "a bzip2 file";
  if (at(0, "\xFD" "7zXZ")) return "an xz file";
  // ARC: its marker, the end-of-file byte of a text, followed by a packing method. A
  // plain list holds nothing after that byte.
  if (bytes.size() > 1 && bytes[0] == 0x1A && bytes[1] >= 0x01 && bytes[1] <= 0x1F) return "an ARC archive";
  return nullptr;
}

bool IsRegularFile(const unz_file_info64& info, std::string_view path) {
  if (path.ends_with('/')) return false;  // a directory, as zips write them
  constexpr uLong kMadeOnUnix = 3;
  const uLong mode = info.external_fa >> 16;
  return (info.version >> 8) != kMadeOnUnix || (mode & S_IFMT) == 0 || (mode & S_IFMT) == S_IFREG;
}

/// A file's name in an archive as a message may show it: a byte outside printable ASCII as '?'.
std::string PrintableOf(std::string_view path) {
  std::string printable(path);
  for (char& c : printable) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return printable;
}

std::string ZipError(int error) {
  return error == UNZ_CRCERROR ? "its CRC-32 does not match" : "its packed data cannot be unpacked";
}

constexpr std::size_t kEndRecordSize = 22;
constexpr uLong kStored = 0;
constexpr uLong kEncrypted = 1;  // the first bit of a file's flags

}  // namespace

DistributedFile UnpackDistributedFile(std::string bytes, const std::string& name) {
  DistributedFile plain;
  plain.result = DistributedFile::Result::kRead;
  if (bytes.empty()) return plain;

  // A zip is told by its bytes: minizip finds its end record, which says where the
  // directory of its files stands; bytes that start as a zip does but hold no end record
  // are a zip cut off.
  MemoryFile memory{bytes};
  zlib_filefunc64_def io{MemoryOpen, MemoryRead, MemoryWrite, MemoryTell,
                         MemorySeek, MemoryClose, MemoryError, &memory};
  std::unique_ptr<void, ZipCloser> zip(unzOpen2_64("", &io));
  if (zip == nullptr) {
    // minizip opens no zip that holds nothing: an end record alone, its counts zero.
    if (bytes.size() == kEndRecordSize && bytes.starts_with("PK\x05\x06") &&
        bytes.find_first_not_of('\0', 4) == std::string::npos) {
      return Refused(name, "an archive holding no file");
    }
    if (StartsAsZip(bytes)) return Damaged(name, "no central directory of its files: cut off, or not a whole zip");
    if (const char* other = OtherArchiveOf(bytes)) {
      return Refused(name,
                     std::string(other) + ", which vlcreate does not unpack (it unpacks zip archives): unpack it first");
    }
    plain.text = std::move(bytes);
    return plain;
  }

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return Damaged(name, "its end record cannot be read");
  struct Member {
    std::string path;
    std::string text;
  };
  std::vector<Member> members;
  std::size_t unpacked = 0;
  const std::string too_large =
      "an archive that unpacks to more than " + MegabytesOf(kMaxDistributedBytes) + ", more than any nodelist";
  for (ZPOS64_T k = 0; k < global.number_entry; ++k) {
    if ((k == 0 ? unzGoToFirstFile(zip.get()) : unzGoToNextFile(zip.get())) != UNZ_OK) {
      return Damaged(name, "its central directory is cut short or broken");
    }
    unz_file_info64 info{};
    char stored_path[1024] = {};
    if (unzGetCurrentFileInfo64(zip.get(), &info, stored_path, sizeof stored_path - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return Damaged(name, "a file's entry in its central directory cannot be read");
    }
    if (!IsRegularFile(info, stored_path)) continue;
    const std::string path = PrintableOf(stored_path);
    if ((info.flag & kEncrypted) != 0) return Refused(name, "an archive whose file " + path + " is encrypted");
    if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
      return Refused(name, "an archive whose file " + path +
                               " is packed by a method vlcreate does not unpack (zip method " +
                               std::to_string(info.compression_method) + "; it unpacks stored and deflated files)");
    }
    // The size a file's entry gives bounds what is unpacked of it, so a bomb is refused
    // before any of it is unpacked.
    if (info.uncompressed_size > kMaxDistributedBytes - unpacked) return Refused(name, too_large);
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
      return Damaged(name, path + ": its local header does not match its entry");
    }
    Member member{path, {}};
    char buffer[1 << 16];
    for (;;) {
      const int got = unzReadCurrentFile(zip.get(), buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        unzCloseCurrentFile(zip.get());
        return Damaged(name, path + ": " + ZipError(got));
      }
      member.text.append(buffer, static_cast<std::size_t>(got));
    }
    // What minizip unpacks stops at the size the entry gives; the close compares the
    // CRC-32 of it with the entry's when all of it was there.
    const int closed = unzCloseCurrentFile(zip.get());
    if (member.text.size() != info.uncompressed_size) return Damaged(name, path + ": shorter than its entry gives");
    if (closed != UNZ_OK) return Damaged(name, path + ": " + ZipError(closed));
    unpacked += member.text.size();
    members.push_back(std::move(member));
  }
  if (members.empty()) return Refused(name, "an archive holding no file");
  const auto unpacked_from = [&plain](Member& member) {
    const std::size_t slash = member.path.rfind('/');
    plain.member = slash == std::string::npos ? member.path : member.path.substr(slash + 1);
    plain.text = std::move(member.text);
    return plain;
  };
  if (members.size() == 1) return unpacked_from(members.front());
  // Several files: the list is the one that opens with a comment line, as every list does.
  std::vector<Member*> lists;
  for (Member& member : members) {
    if (!member.text.empty() && member.text.front() == ';') lists.push_back(&member);
  }
  if (lists.size() == 1) return unpacked_from(*lists.front());
  std::string count = std::to_string(members.size());
  if (lists.empty()) {
    return Refused(name, "an archive holding " + count + " files, none of them a nodelist (a text whose first line begins with ';')");
  }
  std::string names;
  for (const Member* list : lists) names += (names.empty() ? "" : ", ") + list->path;
  return Refused(name, "an archive holding " + count + " files, and " + std::to_string(lists.size()) +
                           " of them look like nodelists (" + names + "): it cannot be told which is meant");
}

DistributedFile ReadDistributedFile(const std::string& path, const std::string& name) {
  std::string bytes;
  DistributedFile file = ReadWhole(path, name, &bytes);
  if (file.result != DistributedFile::Result::kRead) return file;
  return UnpackDistributedFile(std::move(bytes), name);
}

// ---------------------------------------------------------------------------------------
// The selection.

bool NodelistSelection::Takes(int zone, int net) const {
  if (empty()) return true;
  if (std::find(zones.begin(), zones.end(), zone) != zones.end()) return true;
  return std::find(nets.begin(), nets.end(), Net{zone, net}) != nets.end();
}

namespace {

/// A number of 1 to 5 digits, no more than kMaxNumber; -1 for anything else.
int NumberOf(std::string_view text) {
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxNumber ? value : -1;
}

}  // namespace

bool ParseNodelistSelection(std::string_view text, NodelistSelection* selection, std::string* error) {
  NodelistSelection parsed;
  if (text.empty()) {
    *error = "names no zone or net (give zones and zone:net, separated by commas: 1,2:250)";
    return false;
  }
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::size_t colon = item.find(':');
    int zone = NumberOf(item.substr(0, colon));
    int net = colon == std::string_view::npos ? 0 : NumberOf(item.substr(colon + 1));
    if (zone < 1 || net < 0) {
      *error = "\"" + std::string(item) + "\" is no zone (1 to 65535) nor zone:net (as 2:250)";
      return false;
    }
    if (colon == std::string_view::npos) {
      if (std::find(parsed.zones.begin(), parsed.zones.end(), zone) == parsed.zones.end()) parsed.zones.push_back(zone);
    } else {
      NodelistSelection::Net wanted{zone, net};
      if (std::find(parsed.nets.begin(), parsed.nets.end(), wanted) == parsed.nets.end()) parsed.nets.push_back(wanted);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  *selection = std::move(parsed);
  return true;
}

std::string NodelistSelectionText(const NodelistSelection& selection) {
  std::string text;
  for (int zone : selection.zones) text += (text.empty() ? "" : ",") + std::to_string(zone);
  for (const NodelistSelection::Net& net : selection.nets) {
    text += (text.empty() ? "" : ",") + std::to_string(net.zone) + ":" + std::to_string(net.net);
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// The list.

namespace {

enum class Keyword { kZone, kRegion, kHost, kHub, kPvt, kHold, kDown, kNode, kUnknown };

bool EqualsFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[k]) return false;
  }
  return true;
}

/// Keywords are matched in any case: lists are typed by hand, and "HOST" or "pvt" mean
/// what they say.
Keyword KeywordOf(std::string_view text) {
  if (text.empty()) return Keyword::kNode;
  static constexpr std::pair<std::string_view, Keyword> kKeywords[] = {
      {"zone", Keyword::kZone}, {"region", Keyword::kRegion}, {"host", Keyword::kHost}, {"hub", Keyword::kHub},
      {"pvt", Keyword::kPvt},   {"hold", Keyword::kHold},     {"down", Keyword::kDown},
  };
  for (const auto& [word, keyword] : kKeywords) {
    if (EqualsFolded(text, word)) return keyword;
  }
  return Keyword::kUnknown;
}

bool IsCoordinator(Keyword keyword) {
  return keyword == Keyword::kZone || keyword == Keyword::kRegion || keyword == Keyword::kHost;
}

/// Outside text in a warning: printable ASCII as it is, anything else as '?', and no
/// more than 40 characters, so a warning is one short line on any terminal.
std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > 40) shown += "...";
  return shown;
}

/// A control byte (0x00 to 0x1F, 0x7F) shown as a warning names it: "0x0D (^M)".
std::string ControlByteText(char c) {
  char text[16];
  const unsigned byte = static_cast<unsigned char>(c);
  std::snprintf(text, sizeof text, "0x%02X (^%c)", byte, static_cast<char>(byte ^ 0x40));
  return text;
}

/// Why an entry line holding a control byte is not read, or "" for one that holds none.
/// No field takes one: they are text, and a CR, an end-of-text byte or a NUL carried
/// into a record would end a line or a text in the files made from it.
std::string ControlByteIn(std::string_view line) {
  const auto found = std::find_if(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (found == line.end()) return {};
  static constexpr std::string_view kFieldNames[kEntryFields] = {"keyword", "number", "name", "location",
                                                                 "sysop",   "phone",  "speed"};
  const std::size_t commas = static_cast<std::size_t>(std::count(line.begin(), found, ','));
  const std::string_view field = commas < kEntryFields ? kFieldNames[commas] : "flags";
  return "its " + std::string(field) + (commas < kEntryFields ? " holds" : " hold") + " the control byte " +
         ControlByteText(*found) + " at column " +
         std::to_string(found - line.begin() + 1);
}

bool IsBlank(char c) { return c == '_' || c == ' '; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// A text field into the record: `_` as a blank, blanks trimmed, cut to its width.
void SetText(SiteFields* fields, Field field, std::string_view text) {
  char buffer[64];
  text = TrimBlanks(text);
  std::size_t size = std::min({text.size(), sitedb::LayoutOf(field).width, sizeof buffer});
  std::transform(text.begin(), text.begin() + size, buffer, [](char c) { return c == '_' ? ' ' : c; });
  while (size > 0 && buffer[size - 1] == ' ') --size;
  fields->Set(field, {buffer, size});
}

std::uint64_t KeyOf(int zone, int net, int node) {
  return (static_cast<std::uint64_t>(zone) << 32) | (static_cast<std::uint64_t>(net) << 16) |
         static_cast<std::uint64_t>(node);
}

/// The length of a number's text.
std::size_t DigitsOf(int value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

/// "1:2/3" into `buffer`, returning its length.
std::size_t AddressText(char* buffer, std::size_t size, int zone, int net, int node) {
  char* end = buffer + size;
  char* at = std::to_chars(buffer, end, zone).ptr;
  *at++ = ':';
  at = std::to_chars(at, end, net).ptr;
  *at++ = '/';
  at = std::to_chars(at, end, node).ptr;
  return static_cast<std::size_t>(at - buffer);
}

std::string FiveDigits(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%05ld", value);
  return text;
}

/// The bytes with every LF that has no CR before it given one.
std::string WithCrLf(std::string_view bytes) {
  std::string converted;
  converted.reserve(bytes.size() + bytes.size() / 32);
  char previous = 0;
  for (char c : bytes) {
    if (c == '\n' && previous != '\r') converted += '\r';
    converted += c;
    previous = c;
  }
  return converted;
}

/// Where an entry's telnet address comes from: the first INA flag with a value and the
/// first ITN flag. Flags are matched in any case, as keywords are.
struct InternetFlags {
  std::string_view ina;
  std::string_view itn;
  bool has_itn = false;
};

InternetFlags InternetFlagsOf(std::string_view flags) {
  InternetFlags found;
  while (!flags.empty()) {
    std::size_t comma = flags.find(',');
    std::string_view flag = flags.substr(0, comma);
    flags.remove_prefix(comma == std::string_view::npos ? flags.size() : comma + 1);
    if (flag.size() < 3 || (flag.size() > 3 && flag[3] != ':')) continue;
    std::string_view value = flag.size() > 4 ? flag.substr(4) : std::string_view();
    if (EqualsFolded(flag.substr(0, 3), "ina")) {
      if (found.ina.empty()) found.ina = value;
    } else if (EqualsFolded(flag.substr(0, 3), "itn")) {
      if (!found.has_itn) {
        found.has_itn = true;
        found.itn = value;
      }
    }
  }
  return found;
}

/// The port of an ITN flag's text, -1 when it is no number (TelnetAddress then refuses it).
long PortOf(std::string_view text) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  long port = 0;
  for (char c : text) port = port * 10 + (c - '0');
  return port;
}

struct TelnetSource {
  std::string_view host;
  std::string_view port_text;  // empty: the telnet port
  bool port_given = false;
};

/// The host and port an ITN flag's value names: "" (INA's host, port 23), "2323"
/// (INA's host), "bbs.example.org", "bbs.example.org:2323", "[2001:db8::1]:2323". A value
/// of several colons without brackets is an IPv6 address whole.
TelnetSource TelnetSourceOf(const InternetFlags& flags) {
  std::string_view value = flags.itn;
  if (value.empty()) return {flags.ina, {}, false};
  if (PortOf(value) >= 0) return {flags.ina, value, true};
  if (value.front() == '[') {
    std::size_t close = value.find(']');
    if (close == std::string_view::npos) return {value, {}, false};
    std::string_view rest = value.substr(close + 1);
    if (rest.empty()) return {value.substr(1, close - 1), {}, false};
    if (rest.front() != ':') return {value, {}, false};
    return {value.substr(1, close - 1), rest.substr(1), true};
  }
  std::size_t colon = value.find(':');
  if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos) {
    return {value, {}, false};
  }
  return {value.substr(0, colon), value.substr(colon + 1), true};
}

}  // namespace

void NodelistReader::AddressSet::Reserve(std::size_t more) {
  const std::size_t wanted = (size_ + more) * 2;  // at most half full
  if (wanted <= slots_.size()) return;
  std::size_t capacity = 64;
  while (capacity < wanted) capacity *= 2;
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  for (std::uint64_t slot : old) {
    if (slot != 0) slots_[SlotOf(slot - 1)] = slot;
  }
}

std::size_t NodelistReader::AddressSet::SlotOf(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  // Fibonacci hashing spreads the packed numbers, which differ mostly in their low bits.
  std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
  while (slots_[at] != 0 && slots_[at] != key + 1) at = (at + 1) & mask;
  return at;
}

bool NodelistReader::AddressSet::Contains(std::uint64_t key) const {
  return !slots_.empty() && slots_[SlotOf(key)] != 0;
}

bool NodelistReader::AddressSet::Insert(std::uint64_t key) {
  Reserve(1);
  std::uint64_t& slot = slots_[SlotOf(key)];
  if (slot != 0) return false;
  slot = key + 1;
  ++size_;
  return true;
}

NodelistReader::NodelistReader(NodelistSelection selection, long max_sites)
    : selection_(std::move(selection)), max_sites_(max_sites) {}

namespace {

/// Where the lines read so far stand: their zone and net, the hub above, and the
/// State/Country of the Zone and Region lines. An entry can be placed only when its
/// zone and net are known; `unplaced` says why not otherwise.
struct Place {
  bool zone_known = false;
  bool net_known = false;
  int zone = 0;
  int net = 0;
  int hub = -1;  // the node number of the Hub line above in this net, -1 for none
  std::string unplaced = "it stands before any Zone line";
  std::string zone_state;
  std::string region_state;
};

/// One entry line split at its commas: the seven fields every entry has, then the flags.
struct EntryLine {
  std::array<std::string_view, kEntryFields> fields;
  std::size_t count = 0;  // fields found, up to kEntryFields
  std::string_view flags;
};

EntryLine SplitEntry(std::string_view line) {
  EntryLine entry;
  while (entry.count < kEntryFields) {
    std::size_t comma = line.find(',');
    entry.fields[entry.count++] = line.substr(0, comma);
    if (comma == std::string_view::npos) return entry;
    line.remove_prefix(comma + 1);
  }
  entry.flags = line;
  return entry;
}

}  // namespace

NodelistReader::Result NodelistReader::Read(const std::string& name, std::string_view text, std::string* error,
                                            Crc crc_check) {
  text = text.substr(0, text.find(kEndOfText));
  std::size_t first_end = text.find('\n');
  std::string_view first_line = text.substr(0, first_end);
  std::string_view body = first_end == std::string_view::npos ? std::string_view() : text.substr(first_end + 1);

  if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
  const std::optional<long> listed_crc = FirstLineCrc(first_line);
  if (listed_crc && crc_check == Crc::kCheck) {
    const long crc = NodelistCrc(body);
    if (crc != *listed_crc) {
      *error = name + ": CRC " + FiveDigits(*listed_crc) + " on its first line, but the list's is " + FiveDigits(crc);
      if (body.find('\n') != std::string_view::npos && NodelistCrc(WithCrLf(body)) == *listed_crc) {
        *error += ": its line ends were changed from CR LF to LF on the way (with CR LF put back it matches)";
      }
      return Result::kRefused;
    }
  }

  // Taken back whole when the list turns out to hold no entry.
  const std::size_t sites_before = sites_.size();
  const std::size_t warnings_before = warnings_.size();
  const NodelistTally tally_before = tally_;
  if (!listed_crc) tally_.unchecked.push_back(name);

  long warned = 0;
  long unsaid = 0;
  long line_number = 0;
  auto warn = [&](const std::string& what) {
    if (warned++ >= kMaxWarningsPerList) {
      ++unsaid;
      return;
    }
    warnings_.push_back(name + ":" + std::to_string(line_number) + ": " + what + "\n");
  };

  // Room for every line as an address, and as a site up to the cap, so that neither is
  // copied as it grows; no more than a list ever holds, whatever the bytes.
  const std::size_t lines = std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, 1 << 17);
  const std::size_t room = static_cast<std::size_t>(std::max(max_sites_ - static_cast<long>(sites_.size()), 0L));
  sites_.reserve(sites_.size() + std::min(lines, room));
  taken_.Reserve(lines);

  Place place;
  long read_here = 0;  // entry lines of this list read as entries, taken or not
  for (std::size_t at = 0; at < text.size();) {
    ++line_number;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;

    EntryLine entry = SplitEntry(line);
    Keyword keyword = KeywordOf(entry.fields[0]);
    int number = entry.count >= 2 ? NumberOf(entry.fields[1]) : -1;
    std::string unreadable = ControlByteIn(line);
    if (!unreadable.empty()) {
      // Named before anything the byte may have spoiled (the keyword, the number).
    } else if (keyword == Keyword::kUnknown) {
      unreadable = "its keyword \"" + Shown(entry.fields[0]) + "\" is none of Zone, Region, Host, Hub, Pvt, Hold, Down";
    } else if (entry.count < kEntryFields) {
      unreadable = "it has " + std::to_string(entry.count) + " fields, and an entry has at least 7";
    } else if (number < 0) {
      unreadable = "its number \"" + Shown(entry.fields[1]) + "\" is no number from 0 to 65535";
    } else if (keyword != Keyword::kZone && !(IsCoordinator(keyword) ? place.zone_known : place.net_known)) {
      unreadable = place.unplaced;
    }
    if (!unreadable.empty()) {
      ++tally_.unreadable;
      warn("not read as an entry: " + unreadable);
      // The entries after an unreadable coordinator line cannot be placed: they are not
      // put in the net above it.
      std::string under = "it stands under the unreadable line " + std::to_string(line_number);
      if (keyword == Keyword::kZone && place.zone_known) {
        place.zone_known = place.net_known = false;
        place.unplaced = under;
      } else if ((keyword == Keyword::kRegion || keyword == Keyword::kHost) && place.net_known) {
        place.net_known = false;
        place.unplaced = under;
      }
      continue;
    }
    ++read_here;

    // Past the cap no site is kept, so no State/Country is wanted from any location.
    const bool keeping = static_cast<long>(sites_.size()) < max_sites_;
    const SplitLocationResult split = keeping ? SplitLocation(entry.fields[3]) : SplitLocationResult{};
    bool zone_repeat = false;
    int node = number;
    switch (keyword) {
      case Keyword::kZone:
        place.zone_known = place.net_known = true;
        place.zone = place.net = number;
        place.hub = -1;
        place.zone_state = split.state_country;
        place.region_state.clear();
        node = 0;
        break;
      case Keyword::kRegion:
      case Keyword::kHost:
        // A network of one region numbers it as its zone: the Zone line's coordinator
        // again, at the same n:n/0.
        zone_repeat = keyword == Keyword::kRegion && number == place.zone;
        place.net_known = true;
        place.net = number;
        place.hub = -1;
        if (keyword == Keyword::kRegion) place.region_state = split.state_country;
        node = 0;
        break;
      case Keyword::kHub:
        place.hub = number;
        break;
      default:
        break;
    }

    if (!selection_.Takes(place.zone, place.net)) {
      ++tally_.not_selected;
      continue;
    }
    ++tally_.entries;
    if (keyword == Keyword::kDown) {
      ++tally_.down;
      continue;
    }
    if (zone_repeat) continue;

    const std::uint64_t key = KeyOf(place.zone, place.net, node);
    // The address and the hub as text only where they are shown or kept: past the cap
    // nearly every entry needs no more than their lengths.
    char address[32];
    const auto node_id = [&] {
      return std::string_view(address, AddressText(address, sizeof address, place.zone, place.net, node));
    };
    if (taken_.Contains(key)) {
      ++tally_.duplicates;
      warn(std::string(node_id()) + " is listed again; the first entry is kept and this one left out");
      continue;
    }
    // The Hub ID: the hub's net/node, or net/0; a coordinator's or hub's own.
    const int hub_node = IsCoordinator(keyword) ? 0 : keyword == Keyword::kHub ? node : std::max(place.hub, 0);
    char hub[16];
    const auto hub_id = [&] {
      char* hub_end = std::to_chars(hub, hub + sizeof hub, place.net).ptr;
      *hub_end++ = '/';
      hub_end = std::to_chars(hub_end, hub + sizeof hub, hub_node).ptr;
      return std::string_view(hub, static_cast<std::size_t>(hub_end - hub));
    };
    const std::size_t node_id_size = DigitsOf(place.zone) + DigitsOf(place.net) + DigitsOf(node) + 2;
    const std::size_t hub_id_size = DigitsOf(place.net) + DigitsOf(hub_node) + 1;
    if (node_id_size > sitedb::LayoutOf(Field::kNodeId).width) {
      ++tally_.cut;
      warn("the address " + std::string(node_id()) + " does not fit the Node ID's " +
           std::to_string(sitedb::LayoutOf(Field::kNodeId).width) + " columns; the entry is left out");
      continue;
    }
    if (hub_id_size > sitedb::LayoutOf(Field::kHubId).width) {
      ++tally_.cut;
      warn("the hub " + std::string(hub_id()) + " of " + std::string(node_id()) + " does not fit the Hub ID's " +
           std::to_string(sitedb::LayoutOf(Field::kHubId).width) + " columns; the entry is left out");
      continue;
    }

    taken_.Insert(key);
    const std::string_view phone = entry.fields[5];
    const std::size_t phone_width = sitedb::LayoutOf(Field::kPhoneNumber).width;
    // A phone too long for its columns loses its dashes before it loses a digit. Past
    // the cap too, so that the cut phones are counted the same whatever the cap.
    std::string digits;
    const auto without_dashes = [&phone] {
      return phone.size() - static_cast<std::size_t>(std::count(phone.begin(), phone.end(), '-'));
    };
    if (phone.size() > phone_width && (keeping || without_dashes() > phone_width)) {
      std::copy_if(phone.begin(), phone.end(), std::back_inserter(digits), [](char c) { return c != '-'; });
      if (digits.size() > phone_width) {
        ++tally_.cut;
        warn("the phone " + Shown(phone) + " is longer than the Phone Number's " + std::to_string(phone_width) +
             " columns even without its dashes; cut to " + Shown(std::string_view(digits).substr(0, phone_width)));
      }
    }
    if (!keeping) {
      ++tally_.past_cap;
      continue;
    }

    NodelistSite& site = sites_.emplace_back();
    SiteFields& fields = site.fields;
    fields.Set(Field::kNodeId, node_id());
    fields.Set(Field::kHubId, hub_id());
    // Right-aligned in its five columns, as the report's are.
    char site_number[5] = {' ', ' ', ' ', ' ', ' '};
    for (int rest = node, at = 4; at >= 0 && (rest > 0 || at == 4); rest /= 10, --at) {
      site_number[at] = static_cast<char>('0' + rest % 10);
    }
    fields.Set(Field::kSiteNumber, {site_number, sizeof site_number});
    SetText(&fields, Field::kBbsName, entry.fields[2]);
    SetText(&fields, Field::kCity, split.city);
    std::string_view state = split.state_country;
    if (state.empty()) state = !place.region_state.empty() ? place.region_state : place.zone_state;
    fields.Set(Field::kStateCountry, state);

    const std::string_view sysop = TrimBlanks(entry.fields[4]);
    SetText(&fields, Field::kSysopName, sysop);
    const std::size_t last_break = sysop.find_last_of("_ ");
    SetText(&fields, Field::kSysopLastName, last_break == std::string_view::npos ? sysop : sysop.substr(last_break + 1));

    fields.Set(Field::kPhoneNumber, phone.size() <= phone_width ? phone : std::string_view(digits));

    const InternetFlags flags = InternetFlagsOf(entry.flags);
    if (flags.has_itn) {
      const TelnetSource source = TelnetSourceOf(flags);
      // No host at all (an ITN with neither its own host nor an INA flag) is no address,
      // as a list means it: the site takes telnet calls somewhere it does not say.
      if (!source.host.empty()) {
        const long port = source.port_given ? PortOf(source.port_text) : sitedb::kTelnetPort;
        site.telnet = sitedb::TelnetAddress::Make(source.host, port);
        if (!site.telnet) {
          ++tally_.no_address;
          warn(!sitedb::IsTelnetHost(source.host)
                   ? "no telnet address: \"" + Shown(source.host) + "\" is no host name or IP address"
                   : "no telnet address: the port \"" + Shown(source.port_text) + "\" is no number from 1 to 65535");
        }
      }
    }
  }
  if (read_here == 0) {
    sites_.resize(sites_before);
    warnings_.resize(warnings_before);
    tally_ = tally_before;
    *error = name + ": no nodelist entry could be read in it (a list's entries start under a Zone line)";
    return Result::kRefused;
  }
  if (unsaid > 0) {
    warnings_.push_back(name + ": " + std::to_string(unsaid) + " more warnings like these, not shown\n");
  }
  return Result::kRead;
}

}  // namespace builder
