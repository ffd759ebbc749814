// Find text anywhere: every site one of whose fields holds a text the caller types.
#pragma once

#include <optional>
#include <string_view>

#include "door/visit.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace door {

/// The longest text the caller can type at the find prompt.
inline constexpr int kFindWidth = 30;

/// True when one of the fields the browser shows, or the site's telnet address as it
/// shows it ("bbs.example.org:2323"), holds `upper_text` (upper-cased a to z) anywhere,
/// upper and lower case alike; a field's trailing blanks never match, and a text never
/// runs on from one field into the next.
bool RecordHolds(const sitedb::SiteRecord& record, const std::optional<sitedb::TelnetAddress>& address,
                 std::string_view upper_text);

/// Fills v.selection with the sites that hold `text` (as the caller typed it), in BBS
/// Name order. The files are of one build, as for every listing and search.
void FindText(Visit& v, std::string_view text);

}  // namespace door
