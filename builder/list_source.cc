// Reading the lists of a build, and applying the week's diffs to the kept ones.
#include "builder/list_source.h"

#include <cerrno>
#include <cstring>

#include "builder/nodediff.h"
#include "common/runtime_error.h"

namespace builder {

using sitedb::Status;

namespace {

// Turns a build request into parsed node lists. ReadLists has two ways in: a diff request loads
// the kept lists and patches them in memory, a list request reads each named file; both then feed
// the resulting texts through one NodelistReader. The helpers return false once they have put the
// failure in a ListsRead, which ReadLists returns at once. Nothing is written to disk here: the
// texts and the selection go back to the caller in the result's `kept`.
std::string InDir(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

/// A first line as a message quotes it: control bytes would drive the sysop's terminal,
/// so each stands as '?'.
std::string Quoted(std::string_view line) {
  std::string text = "\"";
  for (char c : line) {
    // Unsigned, since where char is signed a byte such as 0x82 would be negative, compare below
    // 0x20 and turn into '?'.
    const unsigned char byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return text + "\"";
}

ListsRead Failed(ListsRead::Result result, std::string error, int system_error = 0) {
  ListsRead read;
  read.result = result;
  read.error = std::move(error);
  read.system_error = system_error;
  return read;
}

/// A list or diff from its file, unpacked, and the name it had in its archive (empty for a
/// plain file); false with the failure in `failed`.
bool ReadFile(const std::string& path, const std::string& name, std::string* text, ListsRead* failed,
              std::string* member = nullptr) {
  DistributedFile file = ReadDistributedFile(path, name);
  switch (file.result) {
    case DistributedFile::Result::kRead:
      *text = std::move(file.text);
      if (member != nullptr) *member = std::move(file.member);
      return true;
    case DistributedFile::Result::kRefused:
      *failed = Failed(ListsRead::Result::kRefused, file.error);
      return false;
    case DistributedFile::Result::kSystem:
      break;
  }
  if (file.system_error == ENOENT) {
    *failed = Failed(ListsRead::Result::kMissing, name + " does not exist");
  } else {
    const int error = file.system_error != 0 ? file.system_error : EIO;
    *failed = Failed(ListsRead::Result::kSystem, common::RuntimeErrorLine(error, "reading " + name), error);
  }
  return false;
}

/// The kept lists of the database in `dir`; false with the failure in `failed`.
bool ReadKept(FileSystem* fs, const std::string& dir, sitedb::KeptLists* kept, ListsRead* failed) {
  const std::string name(sitedb::kKeptListsName);
  const std::string none = "no list is kept with the database here; build it with --nodelist first";
  InputFile file(fs);
  Status status = file.Open(InDir(dir, name), name);
  if (!status.ok() && status.system_error == ENOENT) {
    *failed = Failed(ListsRead::Result::kRefused, none);
    return false;
  }
  std::string bytes;
  if (status.ok()) status = file.ReadRest(&bytes);
  if (status.ok()) status = file.Close();
  if (!status.ok()) {
    *failed = Failed(ListsRead::Result::kSystem, common::RuntimeErrorLine(status.error_number(), status.where),
                     status.error_number());
    return false;
  }
  std::string error;
  if (!sitedb::DecodeKeptLists(bytes, kept, &error)) {
    *failed = Failed(ListsRead::Result::kRefused, name + " is damaged (" + error + "): " + none);
    return false;
  }
  return true;
}

/// Applies the diff at `path` to the kept list it was made against, and says in
/// `crc_checked` (one flag per kept list) whether that list's CRC is now checked; false
/// with the refusal in `failed`, the kept lists then as they were.
bool ApplyDiff(const std::string& path, sitedb::KeptLists* kept, std::vector<bool>* crc_checked, ListsRead* failed) {
  const std::string name = ListFileName(path);
  std::string diff;
  std::string member;
  if (!ReadFile(path, name, &diff, failed, &member)) return false;
  const std::string_view wanted = FirstLine(diff);
  for (std::size_t k = 0; k < kept->lists.size(); ++k) {
    sitedb::KeptList& list = kept->lists[k];
    if (FirstLine(list.text) != wanted) continue;
    DiffOutcome outcome = ApplyNodediff(list.text, diff, name);
    if (outcome.result != DiffOutcome::Result::kApplied) {
      *failed = Failed(ListsRead::Result::kRefused, outcome.error);
      return false;
    }
    // A zipped diff's list is named after the diff it was zipped as (NODEDIFF.Z05 holds
    // NODEDIFF.205, which gives NODELIST.205): the kept list is plain text, and the day
    // in the name is what a sysop looks for.
    const bool named_inside = !member.empty() && sitedb::IsKeptListName(member) &&
                              ListNameAfterDiff(member, "") != "";
    list.name = ListNameAfterDiff(named_inside ? member : name, list.name);
    list.text = std::move(outcome.list);
    (*crc_checked)[k] = outcome.crc_checked;
    return true;
  }
  std::string error = name + " is for the list that begins " + Quoted(wanted) + ", which is not kept; kept:";
  for (const sitedb::KeptList& list : kept->lists) error += " " + list.name + " " + Quoted(FirstLine(list.text));
  error += ". A week may have been missed: build from the network's latest list with --nodelist";
  *failed = Failed(ListsRead::Result::kRefused, error);
  return false;
}

}  // namespace

std::string ListFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ListNameAfterDiff(std::string_view diff_name, std::string_view kept_name) {
  std::string name(diff_name);
  // Only the leftmost "DIFF" is replaced: "nodeDiff.198" becomes "nodeList.198". Names shorter
  // than four characters never enter the loop.
  for (std::size_t at = 0; at + 4 <= name.size(); ++at) {
    if (strncasecmp(name.c_str() + at, "DIFF", 4) != 0) continue;
    // Each letter of "LIST" in the case of the letter it replaces.
    const char* list = "LIST";
    for (std::size_t k = 0; k < 4; ++k) {
      const bool lower = name[at + k] >= 'a' && name[at + k] <= 'z';
      name[at + k] = static_cast<char>(lower ? list[k] - 'A' + 'a' : list[k]);
    }
    return name;
  }
  // Without "DIFF" in its name the diff says nothing of the new list's name, so the old one stays.
  return std::string(kept_name);
}

ListsRead ReadLists(FileSystem* fs, const std::string& dir, const ListRequest& request,
                    const std::function<void(const std::string& name)>& reading) {
  ListsRead read;
  // The lists whose CRC ApplyNodediff has just checked, which the reader need not check again.
  std::vector<bool> crc_checked;
  if (request.kind == ListRequest::Kind::kDiffs) {
    if (!ReadKept(fs, dir, &read.kept, &read)) return read;
    std::string error;
    NodelistSelection selection;
    if (!read.kept.selection.empty() && !ParseNodelistSelection(read.kept.selection, &selection, &error)) {
      return Failed(ListsRead::Result::kRefused, std::string(sitedb::kKeptListsName) + " is damaged (" + error + ")");
    }
    crc_checked.assign(read.kept.lists.size(), false);
    for (const std::string& path : request.paths) {
      reading(ListFileName(path));
      if (!ApplyDiff(path, &read.kept, &crc_checked, &read)) return read;
    }
    read.reader = NodelistReader(selection);
  } else {
    read.kept.selection = NodelistSelectionText(request.selection);
    for (const std::string& path : request.paths) {
      const std::string name = ListFileName(path);
      std::string text;
      reading(name);
      if (!ReadFile(path, name, &text, &read)) return read;
      read.kept.lists.push_back({name, std::move(text)});
    }
    read.reader = NodelistReader(request.selection);
  }
  for (std::size_t k = 0; k < read.kept.lists.size(); ++k) {
    const sitedb::KeptList& list = read.kept.lists[k];
    if (request.kind == ListRequest::Kind::kDiffs) reading(list.name);
    std::string error;
    const NodelistReader::Crc crc =
        k < crc_checked.size() && crc_checked[k] ? NodelistReader::Crc::kCheckedAlready : NodelistReader::Crc::kCheck;
    if (read.reader.Read(list.name, list.text, &error, crc) == NodelistReader::Result::kRefused) {
      return Failed(ListsRead::Result::kRefused, error);
    }
    read.names.push_back(list.name);
  }
  return read;
}

}  // namespace builder
