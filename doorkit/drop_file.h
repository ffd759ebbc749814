// The drop files a BBS host writes for a door: DORINFOn.DEF, DOOR.SYS and DOOR32.SYS.
//
// What the kit takes from each (line numbers from 1; every line past the last one listed
// is ignored, so longer files are fine):
//
//   DORINFOn.DEF (13 lines; 12 needed)      DOOR.SYS (52 lines, or 31; 19 needed)
//     1  BBS name                             1  comm port ("COM0:" = local)
//     2  sysop's first name                   4  node number
//     3  sysop's last name                   10  caller's full name
//     4  comm port ("COM0" = local)          19  minutes left
//     7  caller's first name                 20  graphics ("GR" = ANSI, "NG", "7E")
//     8  caller's last name                  35  sysop's name, one string (52-line form)
//    10  graphics (0 = none, 1 = ANSI, ...)
//    12  minutes left
//
//   DOOR32.SYS (11 lines; 9 needed)
//     1  comm type (0 = local/stdio, 1 = serial, 2 = telnet socket)
//     2  comm or socket handle
//     6  caller's real name              7  caller's alias (the name the kit uses)
//     9  minutes left                   10  emulation (0 = ASCII, 1 = ANSI, ...)
//    11  node number
//
// Hosts differ, so the reader is lenient where it can be and strict where a wrong value
// would do harm: LF or CR LF line ends, blanks around values, a leading UTF-8 byte-order
// mark and a DOS end-of-file byte are ignored; the minutes are clamped to 1..1440 (hosts write 32699 for "unlimited");
// texts are cut to 60 characters; a missing graphics or emulation line means ANSI. A file
// that ends before the last needed line, a caller name that is empty, or a number that is
// not a number (minutes, comm type, handle) makes the file malformed: better no visit than
// a visit with garbage values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorkit/console.h"

namespace doorkit {

enum class DropFormat { kDorinfo, kDoorSys, kDoor32Sys };

/// Bounds the reader keeps values within.
inline constexpr int kMinMinutes = 1;
inline constexpr int kMaxMinutes = 1440;
inline constexpr size_t kMaxDropText = 60;

/// What a drop file says about the visit. Values a format lacks stay empty (the BBS
/// name outside DORINFOn.DEF, the sysop's names in DOOR32.SYS and the 31-line DOOR.SYS).
struct DropFile {
  DropFormat format = DropFormat::kDorinfo;
  Supplied supplied;
  bool has_bbs_name = false;
  bool has_sysop = false;
  int comm_type = 0;   // 0 local or stdio, 1 serial, 2 telnet socket (DOOR32.SYS's own codes)
  int handle = -1;     // DOOR32.SYS: the comm or socket handle
  int node = 0;        // 0 when the file does not say (LoadDropFile: DORINFOn.DEF's n)
};

/// A sysop's whole name as the first and the last name: split at its last blank, so
/// that "Mary Ann Quill" reads "Mary Ann" and "Quill" and "Ada Quill" "Ada" and "Quill";
/// a name without a blank is all first name. Blanks around either part are dropped and
/// each is cut to kMaxDropText. Every whole name the kit is given (DORINFOn.DEF's line 2
/// alone, DOOR.SYS's line 35, --sysop) is split by this one rule.
void SplitSysopName(std::string_view whole, Supplied* supplied);

/// Parses the text of a drop file of `format`. False, with a message naming the line,
/// when the file is malformed.
bool ParseDropFile(DropFormat format, std::string_view text, DropFile* drop, std::string* err);

/// The format a file name stands for, in any case ("door32.sys", "DORINFO1.DEF",
/// "Dorinfo.def"); nullopt for any other name.
std::optional<DropFormat> FormatForName(std::string_view file_name);

/// Finds a drop file in directory `dir` by case-insensitive name, preferring DORINFOn.DEF
/// (which carries the BBS and sysop names), then DOOR.SYS, then DOOR32.SYS. With `node`
/// only DORINFO<node>.DEF counts (nodes 10 to 35 as the letters A to Z); without it
/// DORINFO1.DEF, then DORINFO.DEF, then the lowest other DORINFOn.DEF. The path, or
/// nullopt when there is none.
std::optional<std::string> FindDropFile(const std::string& dir, std::optional<int> node);

/// `path` itself when it exists, else the entry of its directory whose name matches its
/// last component in any case; nullopt when neither exists.
std::optional<std::string> FindPathAnyCase(const std::string& path);

/// Reads and parses the drop file at `path` (the format from its name). False with a
/// message (missing, unreadable, not a drop file name, malformed) otherwise.
bool LoadDropFile(const std::string& path, DropFile* drop, std::string* err);

}  // namespace doorkit
