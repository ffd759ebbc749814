// The record browser: the selected sites, one block per site, with N, P, R, A and M.
#pragma once

#include <functional>
#include <string>

#include "door/visit.h"
#include "sitedb/site_record.h"

namespace door {

enum class BrowseOutcome { kAnother, kMainMenu };

/// What one browse shows around the fixed lines of its site blocks. The browser of the
/// orderings is SelectionPage's; Find and What's new fill in their own.
struct BrowserPage {
  int count = 0;  // the sites, at positions 1..count
  /// The heading's lines between its two separators.
  std::function<void(Visit&)> heading;
  /// The prompt's word for where (A)nother goes: "(A)nother City". Empty: a browse
  /// with nowhere else to go, whose prompt offers no (A)nother and whose A does nothing.
  std::string another;
  /// The record at `position`. Failures go to the failure handler.
  std::function<sitedb::SiteRecord(Visit&, int position)> read;
  /// The number in the build held of the record at `position`, for what the build keeps
  /// beside its records (the telnet addresses); 0, or none given, for a site that is not
  /// among them.
  std::function<long(const Visit&, int position)> number;
  /// Lines ahead of a site's column headings; none when empty.
  std::function<void(Visit&, int position)> mark;
  /// Lines after a site's last data line, ahead of the empty line and the prompt.
  std::function<void(Visit&, int position, const sitedb::SiteRecord&)> notes;
};

/// "    Records Selected:" and the count, the heading's first line.
void WriteRecordsSelected(Visit& v, int count);
/// Record number `number` of the build v.build holds, from the open site record file.
sitedb::SiteRecord ReadShownRecord(Visit& v, long number);

/// v.selection (count at least 1) for the current option: "Sorted by:" its display
/// name, and (A)nother back to its menu or prompt.
BrowserPage SelectionPage(const Visit& v);

BrowseOutcome Browse(Visit& v, const BrowserPage& page);
/// Browse(v, SelectionPage(v)).
BrowseOutcome Browse(Visit& v);

}  // namespace door
