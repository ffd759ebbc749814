// The refused ranges as one table, the embedded IPv4 forms, and the two lists' parsers.
#include "outbound/address_rules.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <span>

#include "common/decimal.h"

namespace outbound {
namespace {

// What a row does with an address it holds: refuse it with the row's reason, or take out
// the IPv4 address it carries and hold that to the rules instead.
enum class Row { kRefuse, kMapped, kNat64, kTeredo, k6to4, kCompatible };

// One row of the tables below. RefusalOf parses cidr and uses the result unchecked, so each row
// must be spelled in a form Cidr::Parse accepts.
struct Range {
  const char* cidr;
  Row row;
  const char* reason;  // kRefuse: the reason; otherwise the form, for "..., in <form>"
};

// The table of the header, in its order: the first row that holds an address decides.
constexpr Range kV4Ranges[] = {
    {"0.0.0.0/8", Row::kRefuse, "unspecified (0.0.0.0/8)"},
    {"10.0.0.0/8", Row::kRefuse, "private (RFC 1918)"},
    {"100.64.0.0/10", Row::kRefuse, "carrier-grade NAT"},
    {"127.0.0.0/8", Row::kRefuse, "loopback"},
    {"169.254.0.0/16", Row::kRefuse, "link-local"},
    {"172.16.0.0/12", Row::kRefuse, "private (RFC 1918)"},
    {"192.0.0.0/24", Row::kRefuse, "IETF protocol assignments"},
    {"192.0.2.0/24", Row::kRefuse, "documentation"},
    {"192.88.99.0/24", Row::kRefuse, "6to4 relay anycast (deprecated)"},
    {"192.168.0.0/16", Row::kRefuse, "private (RFC 1918)"},
    {"198.18.0.0/15", Row::kRefuse, "benchmarking"},
    {"198.51.100.0/24", Row::kRefuse, "documentation"},
    {"203.0.113.0/24", Row::kRefuse, "documentation"},
    {"224.0.0.0/4", Row::kRefuse, "multicast"},
    {"255.255.255.255/32", Row::kRefuse, "broadcast"},
    {"240.0.0.0/4", Row::kRefuse, "reserved"},
};

constexpr Range kV6Ranges[] = {
    {"::/128", Row::kRefuse, "unspecified"},
    {"::1/128", Row::kRefuse, "loopback"},
    {"::ffff:0:0/96", Row::kMapped, "an IPv4-mapped address"},
    {"64:ff9b::/96", Row::kNat64, "a NAT64 address"},
    {"64:ff9b:1::/48", Row::kRefuse, "local-use NAT64"},
    {"100::/64", Row::kRefuse, "discard-only"},
    {"2001::/32", Row::kTeredo, "a Teredo address"},
    {"2001:2::/48", Row::kRefuse, "benchmarking"},
    {"2001:10::/28", Row::kRefuse, "ORCHID (deprecated)"},
    {"2001:db8::/32", Row::kRefuse, "documentation"},
    {"2002::/16", Row::k6to4, "a 6to4 address"},
    {"3fff::/20", Row::kRefuse, "documentation"},
    {"::/96", Row::kCompatible, "an IPv4-compatible address"},
    {"::/3", Row::kRefuse, "reserved"},
    {"4000::/2", Row::kRefuse, "reserved"},
    {"fc00::/7", Row::kRefuse, "unique-local"},
    {"fe80::/10", Row::kRefuse, "link-local"},
    {"fec0::/10", Row::kRefuse, "site-local (deprecated)"},
    {"ff00::/8", Row::kRefuse, "multicast"},
    {"8000::/1", Row::kRefuse, "reserved"},
};

// Reads four bytes, highest first, into a host-order number, the form IpAddress::V4 takes back.
// `at` may be 12 at most. Each byte is widened before its shift so that one of 0x80 or more cannot
// overflow a signed int.
std::uint32_t V4At(const std::array<std::uint8_t, 16>& b, int at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// For the rows that carry an IPv4 address only. In 6to4 it follows the 16-bit prefix:
// 2002:7f00:1:: has 7f 00 00 01 in bytes 2 to 5, which is 127.0.0.1. The mapped, NAT64 and
// compatible forms share the default, the last four bytes.
IpAddress Embedded(Row row, const IpAddress& address) {
  const auto& b = address.bytes();
  switch (row) {
    case Row::kTeredo:
      // Last bytes 80 ff ff fe give 7f 00 00 01, so this client is held to the loopback rule.
      return IpAddress::V4(~V4At(b, 12));  // the client's address, its bits inverted
    case Row::k6to4:
      return IpAddress::V4(V4At(b, 2));
    default:
      return IpAddress::V4(V4At(b, 12));
  }
}

// Items of a comma-separated list; an empty list is one empty item.
std::vector<std::string_view> Items(std::string_view list) {
  // The items are views into the caller's text, which must outlive them. A trailing comma yields a
  // last empty item ("23," gives "23" and ""), which both list parsers refuse.
  std::vector<std::string_view> items;
  while (true) {
    std::size_t comma = list.find(',');
    items.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  // inet_pton takes exactly the forms wanted (dotted quads of four decimal parts, IPv6
  // without zone); its text must end in a NUL, and must hold no NUL of its own.
  if (text.empty() || text.size() > INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string z(text);
  IpAddress address;
  // Fills only the first four bytes. The other twelve stay zero, as the defaulted operator==
  // compares all sixteen.
  if (inet_pton(AF_INET, z.c_str(), address.bytes_.data()) == 1) return address;
  if (inet_pton(AF_INET6, z.c_str(), address.bytes_.data()) == 1) {
    address.family_ = Family::kV6;
    return address;
  }
  return std::nullopt;
}

// Shifts of 24, 16, 8 and 0 put the highest byte first: 0xC0000201 becomes 192.0.2.1.
IpAddress IpAddress::V4(std::uint32_t host_order) {
  IpAddress address;
  for (int i = 0; i < 4; ++i) address.bytes_[i] = static_cast<std::uint8_t>(host_order >> (24 - 8 * i));
  return address;
}

IpAddress IpAddress::V6(const std::array<std::uint8_t, 16>& bytes) {
  IpAddress address;
  address.family_ = Family::kV6;
  address.bytes_ = bytes;
  return address;
}

// The pointer must not be null and must point to a whole socket address of the family it states.
// The bytes are already in network order, so they are copied as they are; the port and any IPv6
// scope are dropped.
std::optional<IpAddress> IpAddress::FromSockaddr(const sockaddr* address) {
  IpAddress ip;
  if (address->sa_family == AF_INET) {
    std::memcpy(ip.bytes_.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    return ip;
  }
  if (address->sa_family == AF_INET6) {
    ip.family_ = Family::kV6;
    std::memcpy(ip.bytes_.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return ip;
  }
  return std::nullopt;
}

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family_ == Family::kV4 ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
  return text;
}

unsigned IpAddress::ToSockaddr(int port, sockaddr_storage* out) const {
  // Clears the fields not set below, among them the IPv6 flow label and scope id.
  std::memset(out, 0, sizeof *out);
  static const Cidr mapped = *Cidr::Parse("::ffff:0:0/96");
  if (family_ == Family::kV4 || mapped.Contains(*this)) {
    auto* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    // A mapped address keeps its IPv4 part in bytes 12 to 15, a plain IPv4 address in bytes 0 to
    // 3.
    std::memcpy(&in->sin_addr, bytes_.data() + (family_ == Family::kV4 ? 0 : 12), 4);
    return sizeof *in;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(static_cast<std::uint16_t>(port));
  std::memcpy(&in6->sin6_addr, bytes_.data(), 16);
  return sizeof *in6;
}

std::optional<Cidr> Cidr::Parse(std::string_view text) {
  std::size_t slash = text.find('/');
  std::optional<IpAddress> base = IpAddress::Parse(text.substr(0, slash));
  if (!base) return std::nullopt;
  // Without a slash the prefix is the full width, so the range holds that one address.
  Cidr cidr{*base, base->bits()};
  if (slash != std::string_view::npos) {
    std::optional<long> prefix = common::ParseDecimal(text.substr(slash + 1), base->bits());
    if (!prefix) return std::nullopt;
    cidr.prefix = static_cast<int>(*prefix);
  }
  std::array<std::uint8_t, 16> bytes = base->bytes();
  for (int bit = cidr.prefix; bit < base->bits(); ++bit) bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  cidr.base = base->family() == IpAddress::Family::kV4 ? IpAddress::V4(V4At(bytes, 0)) : IpAddress::V6(bytes);
  return cidr;
}

bool Cidr::Contains(const IpAddress& address) const {
  // An IPv4 range therefore does not hold an IPv4-mapped address directly; RefusalOf asks again
  // with the embedded one.
  if (address.family() != base.family()) return false;
  const auto& a = address.bytes();
  const auto& b = base.bytes();
  int whole = prefix / 8;
  if (std::memcmp(a.data(), b.data(), whole) != 0) return false;
  // Needed before the partial byte is read: a /128 has whole = 16, one past the end of the array.
  if (prefix % 8 == 0) return true;
  std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - prefix % 8));
  return (a[whole] & mask) == (b[whole] & mask);
}

std::string Cidr::Text() const { return base.Text() + "/" + std::to_string(prefix); }

PortSet::PortSet() : ranges_{{23, 23}, {1024, 65535}} {}

bool PortSet::Parse(std::string_view list, PortSet* ports, std::string* error) {
  std::vector<std::pair<int, int>> ranges;
  for (std::string_view item : Items(list)) {
    std::size_t dash = item.find('-');
    std::optional<long> first = common::ParseDecimal(item.substr(0, dash), 65535);
    // A single port becomes a range whose two ends are equal.
    std::optional<long> last = dash == std::string_view::npos ? first : common::ParseDecimal(item.substr(dash + 1), 65535);
    // Tested before the numbers so that an empty item gets its own message.
    if (item.empty()) {
      *error = list.empty() ? "an empty list of ports" : "an empty item in the ports " + Quoted(list);
      return false;
    }
    if (!first || !last || *first < 1 || *last < 1) {
      *error = Quoted(item) + " is not a port or range of ports (1-65535)";
      return false;
    }
    if (*first > *last) {
      *error = Quoted(item) + " is a range that ends before it starts";
      return false;
    }
    ranges.emplace_back(static_cast<int>(*first), static_cast<int>(*last));
  }
  // Reached only when every item has passed, so a bad list leaves the ports as they were.
  ports->ranges_ = std::move(ranges);
  return true;
}

bool PortSet::Contains(int port) const {
  for (const auto& [first, last] : ranges_) {
    if (port >= first && port <= last) return true;
  }
  return false;
}

bool AddressRules::SetAllowed(std::string_view list, std::string* error) {
  std::vector<Cidr> allowed;
  for (std::string_view item : Items(list)) {
    if (item.empty()) {
      *error = list.empty() ? "an empty list of addresses" : "an empty item in the addresses " + Quoted(list);
      return false;
    }
    std::optional<Cidr> cidr = Cidr::Parse(item);
    if (!cidr) {
      *error = Quoted(item) + " is not an IP address or CIDR range";
      return false;
    }
    allowed.push_back(*cidr);
  }
  // Replaces the earlier list rather than adding to it.
  allowed_ = std::move(allowed);
  return true;
}

bool AddressRules::SetPorts(std::string_view list, std::string* error) { return PortSet::Parse(list, &ports_, error); }

std::optional<std::string> AddressRules::RefusalOf(const IpAddress& address, int depth) const {
  for (const Cidr& cidr : allowed_) {
    if (cidr.Contains(address)) return std::nullopt;
  }
  const bool v4 = address.family() == IpAddress::Family::kV4;
  // The two tables differ in length, so both are made spans to give the conditional one type.
  for (const Range& range : v4 ? std::span<const Range>(kV4Ranges) : std::span<const Range>(kV6Ranges)) {
    // The table is small and read rarely (once per address dialled); parsing its rows
    // each time keeps it in the form the header shows.
    if (!Cidr::Parse(range.cidr)->Contains(address)) continue;
    if (range.row == Row::kRefuse) return std::string(range.reason);
    // An IPv4 address carried in an IPv6 one carries no further address (depth guards it).
    if (depth > 0) return std::string("reserved");
    // Embedded returns an IPv4 address, and the IPv4 table has only refusing rows, so the
    // recursion ends there.
    std::optional<std::string> inner = RefusalOf(Embedded(range.row, address), depth + 1);
    // Ends the search instead of going on to later rows: ::/3 also holds the mapped and NAT64
    // forms and would refuse them as reserved.
    if (!inner) return std::nullopt;
    return *inner + ", in " + range.reason;
  }
  // An address that no row holds is permitted.
  return std::nullopt;
}

std::optional<std::string> AddressRules::AddressRefusal(const IpAddress& address) const { return RefusalOf(address, 0); }

std::optional<std::string> AddressRules::PortRefusal(int port) const {
  if (ports_.Contains(port)) return std::nullopt;
  return "port " + std::to_string(port) + " not allowed";
}

// The address's reason hides the port's when both are refused. The allow list lifts only the
// address rule; an allowed address still needs an allowed port.
std::optional<std::string> AddressRules::Refusal(const IpAddress& address, int port) const {
  if (std::optional<std::string> refusal = AddressRefusal(address)) return refusal;
  return PortRefusal(port);
}

}  // namespace outbound
