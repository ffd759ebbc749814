// The kept lists' writer and strict reader.
#include "sitedb/kept_lists.h"

#include "sitedb/text_lines.h"

namespace sitedb {
namespace {

// Writes kept lists as text and reads them back strictly. After a signature line comes "only",
// with the selection if there is one, then for each list a line with its size and name, its text
// and a line end. The size goes before the text, so a text may hold line ends or even a line that
// looks like the start of a list. EncodeKeptLists checks nothing, so callers need names and a
// selection that pass IsKeptListName and IsKeptSelection, or DecodeKeptLists refuses the bytes.
constexpr std::string_view kOnly = "only";
constexpr std::string_view kList = "list ";

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

}  // namespace

bool IsKeptListName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeptListName || name == "." || name == "..") return false;
  for (char c : name) {
    // Unsigned, so bytes from 0x80 up, as in UTF-8 names, are allowed and do not compare as
    // negative.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F || c == '/') return false;
  }
  return true;
}

bool IsKeptSelection(std::string_view selection) {
  for (char c : selection) {
    // Bytes from 0x80 up are refused whether char is signed (they are negative) or not (they are
    // above 0x7F). An empty selection passes.
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return true;
}

std::string EncodeKeptLists(const KeptLists& kept) {
  std::size_t size = 64 + kept.selection.size();
  // 32 covers what surrounds a list: "list ", up to 20 digits, a blank and two line ends come to
  // 30.
  for (const KeptList& list : kept.lists) size += 32 + list.name.size() + list.text.size();
  std::string bytes;
  bytes.reserve(size);
  bytes += kKeptListsSignature;
  bytes += "\r\n";
  bytes += kOnly;
  if (!kept.selection.empty()) bytes += " " + kept.selection;
  bytes += "\r\n";
  for (const KeptList& list : kept.lists) {
    bytes += kList;
    // A text of "a", CR LF and "b" has size 4; the line end written after it is not counted.
    bytes += std::to_string(list.text.size()) + " " + list.name + "\r\n";
    bytes += list.text;
    bytes += "\r\n";
  }
  return bytes;
}

bool DecodeKeptLists(std::string_view bytes, KeptLists* kept, std::string* error) {
  std::string_view line;
  if (!ReadSignatureLine(&bytes, kKeptListsSignature, "a kept-lists file", error)) return false;
  if (!NextCrLfLine(&bytes, &line) || !line.starts_with(kOnly)) return Fail(error, "no selection line after the signature");
  std::string_view selection = line.substr(kOnly.size());
  if (!selection.empty()) {
    // "only " with nothing after it is never written: no selection is "only" alone.
    if (selection[0] != ' ' || selection.size() == 1 || !IsKeptSelection(selection.substr(1))) {
      return Fail(error, "the selection line is no --only text");
    }
    selection.remove_prefix(1);
  }
  // Filled apart from *kept, which is assigned only once everything has been read, so a failure
  // leaves the caller's lists as they were.
  KeptLists read;
  read.selection = std::string(selection);
  while (!bytes.empty()) {
    const std::string number = std::to_string(read.lists.size() + 1);
    std::uint64_t size = 0;
    if (!NextCrLfLine(&bytes, &line) || !line.starts_with(kList)) {
      return Fail(error, "bytes left over after " + std::to_string(read.lists.size()) + " lists");
    }
    line.remove_prefix(kList.size());
    const std::size_t blank = line.find(' ');
    // The limit on the size also keeps `size + 2` below from overflowing.
    if (blank == std::string_view::npos || !ReadPlainNumber(line.substr(0, blank), kMaxKeptListBytes, &size) ||
        !IsKeptListName(line.substr(blank + 1))) {
      return Fail(error, "list " + number + "'s line is no size and name");
    }
    const std::string_view name = line.substr(blank + 1);
    // The length is compared first, because substr throws when it starts past the end.
    if (bytes.size() < size + 2 || bytes.substr(size, 2) != "\r\n") {
      return Fail(error, "list " + number + " (" + std::string(name) + ") is cut off or not of the " +
                             std::to_string(size) + " bytes its line names");
    }
    read.lists.push_back(KeptList{std::string(name), std::string(bytes.substr(0, size))});
    bytes.remove_prefix(size + 2);
  }
  *kept = std::move(read);
  return true;
}

}  // namespace sitedb
