// The telnet gateway: from a site's block to that BBS and back. On only when the sysop
// switches it on; the browser then offers kConnectKey on the telnet line of a site with
// an address, and calls ConnectToSite for it.
#pragma once

#include <string>
#include <string_view>

#include "door/visit.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace door {

/// The key on a site's telnet line, as the door shows keys.
inline constexpr std::string_view kConnectKey = "(C)onnect";

/// The screen naming the BBS and its address and the key that brings the caller back,
/// the connection made under the sysop's rules while the caller is still read (the
/// escape key cancels), then the relay until the BBS closes, the escape key, or the idle
/// limit (IdleTimeout, after the connection is closed). The caller's time and a hang-up
/// end the door as anywhere else, the connection closed first. Every connection and
/// every refusal goes to the sysop log. Returns the one line saying why the caller is
/// back, for the site's block.
std::string ConnectToSite(Visit& v, const sitedb::SiteRecord& site, const sitedb::TelnetAddress& address);

}  // namespace door
