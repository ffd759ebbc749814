// Where an outgoing connection may go: the one set of rules the door's gateway and the
// prober both hold every address to before they connect.
//
// A destination comes from outside (a nodelist), so a hostile or mistaken entry must not
// reach the sysop's own machine or network, nor a service other than a BBS. Every address
// is refused when it falls in one of the ranges below, unless the sysop's allow list holds
// it; a port is refused unless the port list holds it. The first row that matches decides.
//
//   IPv4 range          reason given                         why refused
//   0.0.0.0/8           "unspecified (0.0.0.0/8)"             "this network": never a host to reach
//   10.0.0.0/8          "private (RFC 1918)"                  the sysop's own network
//   100.64.0.0/10       "carrier-grade NAT"                   a provider's inside network
//   127.0.0.0/8         "loopback"                            the sysop's own machine
//   169.254.0.0/16      "link-local"                          includes 169.254.169.254, a cloud
//                                                             machine's credentials service
//   172.16.0.0/12       "private (RFC 1918)"
//   192.0.0.0/24        "IETF protocol assignments"           not reachable across the Internet
//   192.0.2.0/24        "documentation"                       TEST-NET-1
//   192.88.99.0/24      "6to4 relay anycast (deprecated)"     a relay, never a BBS
//   192.168.0.0/16      "private (RFC 1918)"
//   198.18.0.0/15       "benchmarking"                        lab networks
//   198.51.100.0/24     "documentation"                       TEST-NET-2
//   203.0.113.0/24      "documentation"                       TEST-NET-3
//   224.0.0.0/4         "multicast"
//   255.255.255.255/32  "broadcast"                           before the reserved row it lies in
//   240.0.0.0/4         "reserved"
//
//   IPv6 range          reason given                         why refused
//   ::/128              "unspecified"
//   ::1/128             "loopback"
//   ::ffff:0:0/96       the embedded IPv4 address's rule      IPv4-mapped: a v6 socket reaches
//                                                             the IPv4 address itself
//   64:ff9b::/96        the embedded IPv4 address's rule      NAT64 (RFC 6052): the translator
//                                                             connects to the IPv4 address
//   64:ff9b:1::/48      "local-use NAT64"                     a site's own translator
//   100::/64            "discard-only"
//   2001::/32           the embedded IPv4 client's rule       Teredo: the client address is
//                                                             the last 32 bits inverted
//   2001:2::/48         "benchmarking"
//   2001:10::/28        "ORCHID (deprecated)"
//   2001:db8::/32       "documentation"
//   2002::/16           the embedded IPv4 address's rule      6to4: bits 16-47 are an IPv4 address
//   3fff::/20           "documentation"
//   ::/96               the embedded IPv4 address's rule      IPv4-compatible (deprecated)
//   ::/3                "reserved"                            the rest outside 2000::/3, where
//   4000::/2            "reserved"                            IANA has given out no unicast
//   fc00::/7            "unique-local"                        (rows before "reserved" below
//   fe80::/10           "link-local"                          come first: first match decides)
//   fec0::/10           "site-local (deprecated)"
//   ff00::/8            "multicast"
//   8000::/1            "reserved"
//
// An address with an embedded IPv4 address is refused with that address's reason and the
// form it came in ("loopback, in an IPv4-mapped address"); the allow list is asked about
// the embedded address too, so allowing 127.0.0.1 allows ::ffff:127.0.0.1.
//
// Ports: 23 and 1024-65535 unless the sysop sets a list; a port below 1024 (mail, the
// web, SSH) would let a caller talk to another service from the sysop's address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;
struct sockaddr_storage;

namespace outbound {

/// An IPv4 or IPv6 address, as it goes on the wire (network byte order).
class IpAddress {
 public:
  enum class Family { kV4, kV6 };

  /// The address `text` spells: an IPv4 dotted quad ("192.0.2.1", four decimal parts) or
  /// an IPv6 address ("2001:db8::1", "::ffff:192.0.2.1"), with nothing around it (no
  /// brackets, no zone, no blanks). None for anything else.
  static std::optional<IpAddress> Parse(std::string_view text);
  static IpAddress V4(std::uint32_t host_order);
  static IpAddress V6(const std::array<std::uint8_t, 16>& bytes);
  /// The address of an AF_INET or AF_INET6 socket address; none for any other family.
  static std::optional<IpAddress> FromSockaddr(const sockaddr* address);

  Family family() const { return family_; }
  /// The bytes in network order: the first 4 of them for IPv4.
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  int bits() const { return family_ == Family::kV4 ? 32 : 128; }
  /// "192.0.2.1", "2001:db8::1": the form a log line and a results file carry.
  std::string Text() const;
  /// The socket address to connect to at `port`; its length is returned. An IPv4-mapped
  /// IPv6 address gives the IPv4 address itself, so the connection needs no dual-stack
  /// socket.
  unsigned ToSockaddr(int port, sockaddr_storage* out) const;

  bool operator==(const IpAddress&) const = default;

 private:
  Family family_ = Family::kV4;
  std::array<std::uint8_t, 16> bytes_ = {};
};

/// A range of addresses: those whose first `prefix` bits are the base's.
struct Cidr {
  IpAddress base;  // its bits past the prefix are zero
  int prefix = 0;  // 0-32 for IPv4, 0-128 for IPv6

  /// "192.0.2.0/24", "2001:db8::/32", or a plain address as its /32 or /128. Bits set
  /// past the prefix are cleared ("10.1.2.3/8" is 10.0.0.0/8), as routers read it.
  static std::optional<Cidr> Parse(std::string_view text);
  bool Contains(const IpAddress& address) const;
  /// "192.0.2.0/24".
  std::string Text() const;
  bool operator==(const Cidr&) const = default;
};

/// The ports a connection may go to.
class PortSet {
 public:
  /// 23 and 1024-65535.
  PortSet();
  /// A comma-separated list of ports and ranges, "23,1024-65535" or "2323": each port
  /// 1-65535, a range's first no greater than its last. False, with `error` naming the
  /// bad item, for anything else (an empty list or item, a blank, a sign, 0, 65536).
  static bool Parse(std::string_view list, PortSet* ports, std::string* error);
  bool Contains(int port) const;

 private:
  std::vector<std::pair<int, int>> ranges_;
};

/// The rules one program holds every connection to: its allow list and its ports.
class AddressRules {
 public:
  /// The defaults: nothing allowed beyond what the table lets through, ports 23 and
  /// 1024-65535.
  AddressRules() = default;

  /// Takes `--allow`'s value: a comma-separated list of CIDR ranges and plain addresses,
  /// IPv4 or IPv6 ("192.168.1.0/24,127.0.0.1,fd00::/8"). An address the list holds is
  /// allowed whatever the table says. False, with `error` naming the bad item and
  /// leaving the rules as they were, for an empty list or item or one that is no range.
  bool SetAllowed(std::string_view list, std::string* error);
  /// Takes `--ports`' value, as PortSet::Parse reads it; false and `error` as there.
  bool SetPorts(std::string_view list, std::string* error);

  /// Why a connection to `address` may not be made, for a log line: "loopback",
  /// "private (RFC 1918)", "link-local, in a 6to4 address"; none when it may.
  std::optional<std::string> AddressRefusal(const IpAddress& address) const;
  /// "port 25 not allowed" when `port` is not one of the ports; none when it is.
  std::optional<std::string> PortRefusal(int port) const;
  /// The address's refusal, else the port's; none when the connection may be made.
  std::optional<std::string> Refusal(const IpAddress& address, int port) const;

  const std::vector<Cidr>& allowed() const { return allowed_; }

 private:
  std::optional<std::string> RefusalOf(const IpAddress& address, int depth) const;

  std::vector<Cidr> allowed_;
  PortSet ports_;
};

}  // namespace outbound
