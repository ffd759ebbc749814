// Whole visits of the door on a scripted console, with Find and What's new switched on:
// a sound database, change list and telnet address file damaged by the input, or files
// that are the input
// outright, and keys from the input. Every visit
// ends with one of the door's ends and its exit status, and what the caller's terminal
// receives, in CP437 and in UTF-8, holds no control byte but the door's own line ends,
// bell, backspace and form feed (whatever bytes the database holds), no escape sequence
// at all for a caller without ANSI, and nothing but whole UTF-8 characters in UTF-8.
//
// Input: a flags byte (bit 0: the caller has no ANSI; the rest: minutes left, from 1),
// then changes to the sound database, each a tag byte:
//   0x00-0x0F  file n replaced by the next (two-byte length) bytes
//   0x10-0x1F  file n removed
//   0x20-0x2F  file n overwritten at an offset (two bytes) by the next (one-byte
//              length) bytes, extended when the offset is past its end
//   0x30-0x3F  file n cut to a length (two bytes)
//   0x40       the change list replaced by the next (two-byte length) bytes
//   0x41       the change list removed (a database of a builder that writes none)
//   0x42       the telnet address file replaced by the next (two-byte length) bytes
//   0x43       the telnet address file removed (a database built from a report)
//   0x44       the change list replaced by a sound one of an update, after a mask byte:
//              site n changed when bit (n - 1) % 8 of it is set, its old record
//              another name (with an escape sequence) for odd n, its old telnet
//              address, for n not a multiple of 3, none or a host too long for a line
//   0x45       the probe results replaced by the next (two-byte length) bytes
//   0x46       the probe results removed (vlprobe never ran)
//   any other  the end of the changes
// where the files n are the sixteen of the database, the change list is at first a
// sound one of the sound database (its first build: every site new), and the address
// file a sound one of its records, some with an address and some without, and the
// probe results sound ones of two of those sites.
// and after them the keys, each byte one key, except 0xFE c (the extended key c) and
// 0xFD n (the caller waits n times four seconds). Keys come a quarter second apart; a
// second after the last one the line hangs up.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/console.h"
#include "door/visit.h"
#include "fuzz/fuzz_check.h"
#include "sitedb/change_list.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"
#include "testing/scripted_console.h"
#include "testing/test_database.h"

namespace {

const char* const kNames[] = {"VESKLIST.DAT", "LOCATE.RDX", "CITY.RDX",    "HUB.RDX",    "NODE.RDX",  "SITE.RDX",
                              "BBSNAME.RDX",  "PHONE.RDX",  "SYSNAME.RDX", "LOCATE.ALF", "CITY.ALF",  "HUB.ALF",
                              "NODE.ALF",     "BBSNAME.ALF", "PHONE.ALF",  "SYSNAME.ALF"};
constexpr const char* kChangeList = "VESKLIST.CHG";
constexpr const char* kSiteAddresses = "VESKLIST.TEL";
constexpr const char* kProbeResults = "VESKLIST.PRB";
constexpr size_t kMostKeys = 4000;

/// One scratch directory for the whole run, removed at exit: in memory where the system
/// has a memory file system, since a disk's file system may flush every file replaced.
class ScratchDatabase {
 public:
  ScratchDatabase() {
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vesk-fuzz-visit-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    for (auto& [name, bytes] : test_support::BuildFiles(test_support::SampleSites()).files) sound_[name] = bytes;
    sitedb::ChangeList list;
    list.built = {2026, 12, 20, 4, 30, 0};
    const std::string& records = sound_[std::string(sitedb::kSiteFileName)];
    list.site_count = static_cast<long>(records.size() / sitedb::kRecordSize);
    list.site_digest = sitedb::SiteDigestOf(records);
    for (long n = 1; n <= list.site_count; ++n) list.added.push_back(n);
    sound_[kChangeList] = sitedb::EncodeChangeList(list);
    sound_[kSiteAddresses] = test_support::TestDatabase::AddressFileFor(
        records, {"bbs.example.org:2323", "", "192.0.2.7:23", "[2001:db8::7]:6400"});
    sound_[kProbeResults] =
        "VESKLIST.PRB 1\r\n2\r\n"
        "DH-3 23 192.0.2.7 no-answer 1799000000 1797076800 4 1798900000 Old Board\r\n"
        "NODE-7 2323 bbs.example.org answered 1798977600 1798977600 0 - Example BBS\r\n";
  }
  ~ScratchDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  const std::map<std::string, std::string>& sound() const { return sound_; }

  /// Makes the directory hold exactly `files`, writing only those that changed.
  void Write(const std::map<std::string, std::string>& files) {
    std::vector<const char*> names(std::begin(kNames), std::end(kNames));
    names.push_back(kChangeList);
    names.push_back(kSiteAddresses);
    names.push_back(kProbeResults);
    for (const char* name : names) {
      auto file = files.find(name);
      auto written = written_.find(name);
      std::string path = path_ + "/" + name;
      if (file == files.end()) {
        if (written != written_.end()) std::filesystem::remove(path);
        written_.erase(name);
        continue;
      }
      if (written != written_.end() && written->second == file->second) continue;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(file->second.data(), static_cast<std::streamsize>(file->second.size()));
      FUZZ_CHECK(out.good());
      written_[name] = file->second;
    }
  }

 private:
  std::string path_;
  std::map<std::string, std::string> sound_;
  std::map<std::string, std::string> written_;  // what the directory holds
};

/// The change list of an update of `records` (a VESKLIST.DAT's bytes) that changed the
/// sites `mask` picks, as 0x44 above says.
std::string UpdateList(const std::string& records, unsigned mask) {
  sitedb::ChangeList list;
  list.built = {2026, 12, 27, 4, 30, 0};
  list.earlier_database = true;
  list.site_count = list.previous_site_count = static_cast<long>(records.size() / sitedb::kRecordSize);
  list.site_digest = sitedb::SiteDigestOf(records);
  for (long n = 1; n <= list.site_count; ++n) {
    if (((mask >> ((n - 1) % 8)) & 1) == 0) continue;
    sitedb::ChangedSite site;
    site.record_number = n;
    site.old_record = sitedb::SiteRecord::FromBytes(std::string_view(records).substr((n - 1) * sitedb::kRecordSize));
    if (n % 2 == 1) site.old_record.Set(sitedb::Field::kBbsName, "Old \x1b[2J name");
    site.address_changed = n % 3 != 0;
    if (site.address_changed && n % 2 == 0) {
      site.old_address = sitedb::TelnetAddress::Make(
          "a-very-long-host-name-for-wrapping.sub1.sub2.sub3.example-network-of-bbses.org", 65535);
    }
    // A site whose record and address both stayed is no change.
    if (site.address_changed || n % 2 == 1) list.changed.push_back(site);
  }
  return sitedb::EncodeChangeList(list);
}

void ApplyChanges(fuzz::InputReader* input, std::map<std::string, std::string>* files,
                  const std::string& sound_records) {
  while (!input->empty()) {
    unsigned tag = input->Byte();
    const char* name = kNames[tag & 0x0F];
    switch (tag >> 4) {
      case 0: (*files)[name] = std::string(input->Take(input->Short())); break;
      case 1: files->erase(name); break;
      case 2: {
        std::string& bytes = (*files)[name];
        size_t offset = input->Short();
        std::string_view patch = input->Take(input->Byte());
        if (bytes.size() < offset + patch.size()) bytes.resize(offset + patch.size(), ' ');
        bytes.replace(offset, patch.size(), patch);
        break;
      }
      case 3: {
        auto file = files->find(name);
        size_t length = input->Short();
        if (file != files->end() && length < file->second.size()) file->second.resize(length);
        break;
      }
      case 4:
        if (tag == 0x40) {
          (*files)[kChangeList] = std::string(input->Take(input->Short()));
          break;
        }
        if (tag == 0x41) {
          files->erase(kChangeList);
          break;
        }
        if (tag == 0x42) {
          (*files)[kSiteAddresses] = std::string(input->Take(input->Short()));
          break;
        }
        if (tag == 0x43) {
          files->erase(kSiteAddresses);
          break;
        }
        if (tag == 0x44) {
          (*files)[kChangeList] = UpdateList(sound_records, input->Byte());
          break;
        }
        if (tag == 0x45) {
          (*files)[kProbeResults] = std::string(input->Take(input->Short()));
          break;
        }
        if (tag == 0x46) {
          files->erase(kProbeResults);
          break;
        }
        return;
      default: return;
    }
  }
}

/// True when `bytes` is a run of whole UTF-8 characters (lead bytes C2 to F4).
bool IsUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    unsigned char lead = static_cast<unsigned char>(bytes[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

/// The caller's terminal gets no control byte of anyone's but the door's.
void CheckTerminalBytes(std::string_view bytes, bool ansi) {
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) continue;
    FUZZ_CHECK(byte == '\r' || byte == '\n' || byte == '\a' || byte == '\b' || byte == '\f' ||
               (byte == 0x1B && ansi));
  }
}

/// Scripts the keys; returns the time of the last one.
double ScriptKeys(fuzz::InputReader* input, test_support::ScriptedConsole* con) {
  double at = 1;
  for (size_t keys = 0; keys < kMostKeys && !input->empty(); ++keys) {
    unsigned byte = input->Byte();
    if (byte == 0xFE) {
      con->AddKey(at, doorkit::Key{'\0', static_cast<char>(input->Byte())});
    } else if (byte == 0xFD) {
      at += 4.0 * input->Byte();
      continue;
    } else {
      con->AddKey(at, doorkit::Key(1, static_cast<char>(byte)));
    }
    at += 0.25;
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDatabase db;
  fuzz::InputReader input(data, size);
  unsigned flags = input.Byte();
  std::map<std::string, std::string> files = db.sound();
  ApplyChanges(&input, &files, db.sound().at(std::string(sitedb::kSiteFileName)));
  db.Write(files);

  doorkit::Supplied supplied;
  supplied.caller_name = "Ada Tester";
  supplied.bbs_name = "Test Board";
  supplied.sysop_first_name = "Sam";
  supplied.sysop_last_name = "Sysop";
  supplied.minutes_left = 1 + static_cast<int>(flags >> 1);
  supplied.ansi = (flags & 1) == 0;
  test_support::ScriptedConsole con(supplied);
  con.HangUpAt(ScriptKeys(&input, &con) + 1);

  // The visit's tables are large; they live on the heap, as in the real door.
  auto visit = std::make_unique<door::Visit>(con);
  visit->db_dir = db.path();
  visit->find_enabled = true;
  visit->whats_new_enabled = true;
  doorkit::DoorEnd end{};
  bool ended = false;
  try {
    door::RunVisit(*visit);
  } catch (const doorkit::DoorEnd& e) {
    end = e;
    ended = true;
  }
  FUZZ_CHECK(ended);
  static constexpr int kStatus[] = {doorkit::kExitOrderly, doorkit::kExitFailure, doorkit::kExitHangUp,
                                    doorkit::kExitTimeUp};
  FUZZ_CHECK(end.status == kStatus[static_cast<int>(end.reason)]);
  CheckTerminalBytes(con.AnsiBytes(false), supplied.ansi);
  std::string utf8 = con.AnsiBytes(true);
  CheckTerminalBytes(utf8, supplied.ansi);
  FUZZ_CHECK(IsUtf8(utf8));
  con.PlainText();  // for the sanitizers: the plain rendering of whatever was shown
  return 0;
}
