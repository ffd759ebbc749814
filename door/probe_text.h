// What the browser says of a site's probe results, after its telnet address.
#pragma once

#include <string>

#include "sitedb/probe_results.h"

namespace door {

/// The words and their colour.
struct ProbeText {
  std::string text;
  int colour = 0;
};

/// A site's results in words, dated in local time: "answered 3 Jan 2027"; "no answer
/// since 12 Dec 2026 (4 tries)" when it answered before (the date of that answer);
/// "refused 3 Jan 2027 (1 try)" when it never answered (the date of the last try);
/// "not tried yet" for null. At most 46 characters.
ProbeText ProbeTextOf(const sitedb::ProbeResult* result);

}  // namespace door
