// VESKLIST.NLS, the kept lists: the nodelists a database was built from, as they were
// read (unpacked), so that next week's NODEDIFF can be applied to them. Installed with
// the database under the one journal; a build from a report writes none, and its install
// removes one an earlier build left, so the lists kept are always those of the database
// in place.
//
// Text lines ending in CR LF, then the lists' bytes:
//
//   line            form                          example
//   signature       "VESKLIST.NLS 1"
//   selection       "only " and the --only text    "only 1:229,2", or "only" for all
//   per list:       "list " size, blank, name      "list 3901 NODELIST.198"
//                   then exactly `size` bytes, the list as it was read, and CR LF
//
// The lists come in the order the build read them. Names are the file names the sysop
// gave, without their directories; they carry no blank, no control byte and no '/'.
// The selection is printable ASCII without blanks, as --only takes it. A list's size is
// at most kMaxKeptListBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sitedb {

inline constexpr std::string_view kKeptListsName = "VESKLIST.NLS";
inline constexpr std::string_view kKeptListsSignature = "VESKLIST.NLS 1";
/// No network's list comes near: the largest were about 4 MB.
inline constexpr std::size_t kMaxKeptListBytes = 256u << 20;
/// The longest name a file system gives a file.
inline constexpr std::size_t kMaxKeptListName = 255;

struct KeptList {
  std::string name;  // "NODELIST.198"
  std::string text;  // the list's bytes
  bool operator==(const KeptList&) const = default;
};

struct KeptLists {
  std::string selection;  // the --only text the build took ("" for all)
  std::vector<KeptList> lists;
  bool operator==(const KeptLists&) const = default;
};

/// True for a name a kept list can carry: 1 to kMaxKeptListName bytes, no blank, no
/// control byte, no '/', and not "." or "..".
bool IsKeptListName(std::string_view name);

/// The file's bytes. Every name must be one IsKeptListName takes and the selection one
/// IsKeptSelection takes.
std::string EncodeKeptLists(const KeptLists& kept);
/// False, with `error`, for anything EncodeKeptLists would not write: another signature,
/// a line out of form, a name or selection it would not take, a list cut off or of
/// another size than its line names, bytes left over.
bool DecodeKeptLists(std::string_view bytes, KeptLists* kept, std::string* error);
/// True for a selection the file can carry: empty, or printable ASCII without blanks.
bool IsKeptSelection(std::string_view selection);

}  // namespace sitedb
