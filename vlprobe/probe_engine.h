// The probes themselves: every site's address tried at once within limits, on one thread
// and one poll(). Each probe resolves the name (c-ares, never blocking the others), holds
// every address to the rules, connects without blocking to an address checked, reads
// what the BBS sends first and closes. It sends nothing and answers no negotiation.
//
// Polite: at most `parallel` connections in flight, and at most one at a time to one
// address (a site waits while another site's probe holds any address of its name).
// Bounded: at most `parallel` sockets besides the resolver's few, 4 KB read per probe.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "outbound/address_rules.h"
#include "outbound/resolver.h"
#include "sitedb/site_addresses.h"
#include "vlprobe/probe_sites.h"

namespace probe {

struct EngineOptions {
  std::chrono::milliseconds timeout{10'000};  // to resolve, and then to connect
  int parallel = 100;                         // connections in flight
  /// The read after connecting ends after this long, this many bytes, the first line
  /// of text, or the remote's close, whichever comes first.
  std::chrono::milliseconds read_time{2'000};
  std::size_t read_bytes = 4096;
  outbound::ResolverOptions resolver;
};

/// Probes each of `addresses`; finding k is address k's.
std::vector<Finding> ProbeAll(const std::vector<sitedb::TelnetAddress>& addresses, const outbound::AddressRules& rules,
                              const EngineOptions& options);

/// True once `received` holds a whole first line of printable text (BannerLine's line,
/// ended by CR or LF): nothing later changes what the results keep.
bool HasBannerLine(std::string_view received);

}  // namespace probe
