// The directory as one self-contained HTML5 page: the table of every site, sortable by
// each of the door's eight orderings and filtered as the reader types.
//
// The HTML alone is the whole directory, in BBS Name order; the page's one inline script
// only sorts and filters, and without it nothing is hidden. Each column heading but BBS
// Name carries its ordering as data-order: the rows' positions (from 0, in the page's BBS
// Name order) in the order of that column's index file, so a sort is the door's own
// order, byte order of its keys, and never the browser's idea of alphabetical order. The
// script and the style are inline and named by hash in a Content-Security-Policy that
// allows nothing else, and every field goes through one escape: the page asks nothing of
// anywhere and obeys nothing the database says. The rows come in groups, a <tbody> each,
// which the script has the browser lay out only when near the screen; a screen reader
// still finds every row.
//
// With a change list the page also says what the last build did: a first column,
// Update, marks each new and changed row in words (a changed one opens to the fields as
// they were), sorting new, then changed, then the rest; and the removed sites follow
// the directory in a table of their own. Without one, nothing of it is on the page.
//
// A site with a telnet address has it under its BBS name as a telnet:// link. With probe
// results beside the database, a site that answered at the last probe is marked there in
// words, with the date and the banner of its answer, and the filter gains a box that
// keeps only those sites ("answering"). Without results, nothing of it is on the page.
#pragma once

#include <string>
#include <string_view>

#include "vlexport/directory.h"

namespace exporter {

/// The page for `directory`. `title` (UTF-8) heads it and names it.
std::string HtmlPage(const Directory& directory, std::string_view title);

/// Appends `text` (UTF-8) as HTML text, & < > " and ' as character references: the
/// one escape for every field and the title.
void AppendHtmlText(std::string_view text, std::string* out);

/// The Content-Security-Policy source that allows an inline script or style whose
/// text is exactly `text`: "'sha256-" the base64 of its SHA-256 "'".
std::string InlineHash(std::string_view text);

/// The page's inline script and style, exactly as the page carries them; with a change
/// list, ChangesStyle() follows PageStyle() in the one style, and with probe results
/// ProbesStyle() after them.
std::string_view PageScript();
std::string_view PageStyle();
std::string_view ChangesStyle();
std::string_view ProbesStyle();

}  // namespace exporter
