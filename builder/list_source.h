// The nodelists a build takes its sites from: the files the sysop names, or this week's
// NODEDIFFs applied to the lists kept with the database in place (sitedb/kept_lists.h).
// Each list is read as a network distributes it (ReadDistributedFile) and its entries
// by the one NodelistReader; what comes out is what the build installs beside the
// database: the sites, and the lists to keep for next week.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/file_system.h"
#include "builder/nodelist_reader.h"
#include "sitedb/kept_lists.h"

namespace builder {

/// What the command line asks a list build for.
struct ListRequest {
  enum class Kind {
    kLists,  // --nodelist: `paths` are lists, read in order
    kDiffs,  // --nodediff: `paths` are diffs, applied in order to the kept lists
  };
  Kind kind = Kind::kLists;
  std::vector<std::string> paths;
  /// --only, for lists; a diff build takes the selection the kept lists were built with.
  NodelistSelection selection;
};

/// The lists read for a build, or why there are none.
struct ListsRead {
  enum class Result {
    kRead,
    kMissing,  // a file named does not exist (ENOENT): `error` names it
    kSystem,   // a file could not be read: `system_error`, and `error` says where
    kRefused,  // a list or diff refused, or no list kept: `error` says why
  };
  Result result = Result::kRead;
  int system_error = 0;
  std::string error;
  /// The names of the lists the sites came from, in order.
  std::vector<std::string> names;
  /// The lists as read, unpacked, with the selection: what the build keeps.
  sitedb::KeptLists kept;
  /// Every list's entries; the build takes the first kMaxRecords of its sites.
  NodelistReader reader;
};

/// The name a file carries in messages and among the kept lists: its path's last part.
std::string ListFileName(std::string_view path);

/// The name of the list a diff gives, by the networks' naming: NODEDIFF.205 gives
/// NODELIST.205 ("DIFF" becomes "LIST", in the case it has); a name without "DIFF"
/// leaves the list the name `kept_name` it had.
std::string ListNameAfterDiff(std::string_view diff_name, std::string_view kept_name);

/// Reads what `request` names. For diffs, first the kept lists of the database in
/// `dir`, through `fs`. `reading` is told each list's name as it is read, for the
/// progress screen. Nothing is written.
ListsRead ReadLists(FileSystem* fs, const std::string& dir, const ListRequest& request,
                    const std::function<void(const std::string& name)>& reading);

}  // namespace builder
