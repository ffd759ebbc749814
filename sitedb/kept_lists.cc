// The kept lists' writer and strict reader.
#include "sitedb/kept_lists.h"

namespace sitedb {
namespace {

constexpr std::string_view kOnly = "only";
constexpr std::string_view kList = "list ";

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

/// Splits off the text up to the next CR LF; false when there is none.
bool NextLine(std::string_view* bytes, std::string_view* line) {
  const std::size_t end = bytes->find("\r\n");
  if (end == std::string_view::npos) return false;
  *line = bytes->substr(0, end);
  bytes->remove_prefix(end + 2);
  return true;
}

/// A decimal number with no zero in front (but 0 itself), at most `most`.
bool ReadSize(std::string_view text, std::size_t most, std::size_t* value) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > most) return false;
  *value = n;
  return true;
}

}  // namespace

bool IsKeptListName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeptListName || name == "." || name == "..") return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F || c == '/') return false;
  }
  return true;
}

bool IsKeptSelection(std::string_view selection) {
  for (char c : selection) {
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return true;
}

std::string EncodeKeptLists(const KeptLists& kept) {
  std::size_t size = 64 + kept.selection.size();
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
    bytes += std::to_string(list.text.size()) + " " + list.name + "\r\n";
    bytes += list.text;
    bytes += "\r\n";
  }
  return bytes;
}

bool DecodeKeptLists(std::string_view bytes, KeptLists* kept, std::string* error) {
  std::string_view line;
  if (!NextLine(&bytes, &line) || line != kKeptListsSignature) {
    const std::string_view name = kKeptListsSignature.substr(0, kKeptListsSignature.rfind(' ') + 1);
    if (line.starts_with(name) && line.size() > name.size()) {
      return Fail(error, "a kept-lists file of another format (" + std::string(line.substr(0, 20)) + ")");
    }
    return Fail(error, "not a kept-lists file: it does not begin with " + std::string(kKeptListsSignature));
  }
  if (!NextLine(&bytes, &line) || !line.starts_with(kOnly)) return Fail(error, "no selection line after the signature");
  std::string_view selection = line.substr(kOnly.size());
  if (!selection.empty()) {
    // "only " with nothing after it is never written: no selection is "only" alone.
    if (selection[0] != ' ' || selection.size() == 1 || !IsKeptSelection(selection.substr(1))) {
      return Fail(error, "the selection line is no --only text");
    }
    selection.remove_prefix(1);
  }
  KeptLists read;
  read.selection = std::string(selection);
  while (!bytes.empty()) {
    const std::string number = std::to_string(read.lists.size() + 1);
    std::size_t size = 0;
    if (!NextLine(&bytes, &line) || !line.starts_with(kList)) {
      return Fail(error, "bytes left over after " + std::to_string(read.lists.size()) + " lists");
    }
    line.remove_prefix(kList.size());
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || !ReadSize(line.substr(0, blank), kMaxKeptListBytes, &size) ||
        !IsKeptListName(line.substr(blank + 1))) {
      return Fail(error, "list " + number + "'s line is no size and name");
    }
    const std::string_view name = line.substr(blank + 1);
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
