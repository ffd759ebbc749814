// Record selection: the site record file's open step, List all, Search, and their
// two screen pieces (the working notice and the no-matches message).
#pragma once

#include <string>
#include <string_view>

#include "door/sort_option.h"
#include "door/visit.h"

namespace door {

/// Closes the site record file if open, opens VESKLIST.DAT and takes N. Failures go
/// to the failure handler (code 70 armed around the open, so a busy file is retried).
/// The file is of a finished build, and v.build stays locked until released, so that
/// the files opened by name meanwhile are of the same build; a build that was killed
/// while moving its files gives the database-missing notice.
void OpenSiteRecordFile(Visit& v);
/// The open step again for the build of the last listing or search (whose record file
/// v.build holds), so that its records are the ones shown; N is taken anew.
void ReopenSiteRecordFile(Visit& v);

void ShowWorkingNotice(Visit& v);

/// Fills v.selection with every record of the current option, in index order.
void ListAll(Visit& v);

/// Fills v.selection with the sites whose field begins with `prepared`.
void Search(Visit& v, std::string_view prepared);

/// The typed text as the current option searches for it.
std::string PrepareSearchText(const SortOption& option, std::string_view typed);

/// "There are no matches for " the text, then waits for a key.
void ShowNoMatches(Visit& v, std::string_view prepared);

}  // namespace door
