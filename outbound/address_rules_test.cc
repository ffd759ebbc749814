/*
 * Holds AddressRules and IpAddress to exact answers: which addresses and ports are refused, in
 * which words, and how lists of them are read. The range tests send tables of address text through
 * RefusalText, which parses the text, asks the rules and returns a string, "" standing for
 * allowed. The later tests first change a rules object through SetAllowed or SetPorts and then
 * question it, so the order of calls matters. Refusal and error texts are compared whole, so
 * rewording one in the rules means changing it here as well.
 */
#include "outbound/address_rules.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>

#include <string>

namespace outbound {
namespace {

struct Case {
  const char* address;
  const char* refusal;  // "" when allowed
};

// Flattens two optionals into one string, so that a table row needs a single comparison.
std::string RefusalText(const AddressRules& rules, const char* text) {
  std::optional<IpAddress> address = IpAddress::Parse(text);
  // A text of its own keeps a mistyped address from passing as allowed: "(no address)" equals
  // neither "" nor a refusal the tables expect.
  if (!address) return "(no address)";
  return rules.AddressRefusal(*address).value_or("");
}

// Each refused range at its first and last address, and the addresses just outside it.
constexpr Case kV4Cases[] = {
    {"0.0.0.0", "unspecified (0.0.0.0/8)"},
    {"0.255.255.255", "unspecified (0.0.0.0/8)"},
    {"1.0.0.0", ""},
    {"9.255.255.255", ""},
    {"10.0.0.0", "private (RFC 1918)"},
    {"10.255.255.255", "private (RFC 1918)"},
    {"11.0.0.0", ""},
    {"100.63.255.255", ""},
    {"100.64.0.0", "carrier-grade NAT"},
    {"100.127.255.255", "carrier-grade NAT"},
    {"100.128.0.0", ""},
    {"126.255.255.255", ""},
    {"127.0.0.0", "loopback"},
    {"127.0.0.1", "loopback"},
    {"127.255.255.255", "loopback"},
    {"128.0.0.0", ""},
    {"169.253.255.255", ""},
    {"169.254.0.0", "link-local"},
    {"169.254.169.254", "link-local"},
    {"169.254.255.255", "link-local"},
    {"169.255.0.0", ""},
    {"172.15.255.255", ""},
    {"172.16.0.0", "private (RFC 1918)"},
    {"172.31.255.255", "private (RFC 1918)"},
    {"172.32.0.0", ""},
    {"191.255.255.255", ""},
    {"192.0.0.0", "IETF protocol assignments"},
    {"192.0.0.255", "IETF protocol assignments"},
    {"192.0.1.0", ""},
    {"192.0.2.0", "documentation"},
    {"192.0.2.255", "documentation"},
    {"192.0.3.0", ""},
    {"192.88.98.255", ""},
    {"192.88.99.0", "6to4 relay anycast (deprecated)"},
    {"192.88.99.255", "6to4 relay anycast (deprecated)"},
    {"192.88.100.0", ""},
    {"192.167.255.255", ""},
    {"192.168.0.0", "private (RFC 1918)"},
    {"192.168.255.255", "private (RFC 1918)"},
    {"192.169.0.0", ""},
    {"198.17.255.255", ""},
    {"198.18.0.0", "benchmarking"},
    {"198.19.255.255", "benchmarking"},
    {"198.20.0.0", ""},
    {"198.51.99.255", ""},
    {"198.51.100.0", "documentation"},
    {"198.51.100.255", "documentation"},
    {"198.51.101.0", ""},
    {"203.0.112.255", ""},
    {"203.0.113.0", "documentation"},
    {"203.0.113.255", "documentation"},
    {"203.0.114.0", ""},
    {"223.255.255.255", ""},
    {"224.0.0.0", "multicast"},
    {"239.255.255.255", "multicast"},
    {"240.0.0.0", "reserved"},
    {"255.255.255.254", "reserved"},
    {"255.255.255.255", "broadcast"},
    {"8.8.8.8", ""},
};

TEST(AddressRulesTest, IPv4RangesAtTheirEdges) {
  AddressRules rules;
  for (const Case& c : kV4Cases) EXPECT_EQ(RefusalText(rules, c.address), c.refusal) << c.address;
}

constexpr Case kV6Cases[] = {
    {"::", "unspecified"},
    {"::1", "loopback"},
    {"::2", "unspecified (0.0.0.0/8), in an IPv4-compatible address"},
    {"::127.0.0.1", "loopback, in an IPv4-compatible address"},
    {"::8.8.8.8", ""},
    // IPv4-mapped: the IPv4 address's own rule.
    {"::ffff:127.0.0.1", "loopback, in an IPv4-mapped address"},
    {"::ffff:10.1.2.3", "private (RFC 1918), in an IPv4-mapped address"},
    {"::ffff:169.254.169.254", "link-local, in an IPv4-mapped address"},
    {"::ffff:255.255.255.255", "broadcast, in an IPv4-mapped address"},
    {"::ffff:8.8.8.8", ""},
    {"::fffe:8.8.8.8", "reserved"},
    {"::1:0:0:0", "reserved"},
    // NAT64, well-known and local-use.
    {"64:ff9b::127.0.0.1", "loopback, in a NAT64 address"},
    {"64:ff9b::192.168.1.1", "private (RFC 1918), in a NAT64 address"},
    {"64:ff9b::8.8.8.8", ""},
    {"64:ff9b:0:0:0:1::", "reserved"},  // one past the /96
    {"64:ff9b:1::", "local-use NAT64"},
    {"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", "local-use NAT64"},
    {"64:ff9b:2::", "reserved"},
    {"100::", "discard-only"},
    {"100::ffff:ffff:ffff:ffff", "discard-only"},
    {"100:0:0:1::", "reserved"},
    // Teredo: the client's address is the last 32 bits inverted (127.0.0.1 is 80ff:fffe).
    {"2001:0:4136:e378:8000:63bf:80ff:fffe", "loopback, in a Teredo address"},
    {"2001:0:4136:e378:8000:63bf:f5fe:fdfc", "private (RFC 1918), in a Teredo address"},
    {"2001:0:4136:e378:8000:63bf:3fff:fdd2", "documentation, in a Teredo address"},
    {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", ""},
    {"2001:1::1", ""},
    {"2001:2::", "benchmarking"},
    {"2001:2:0:ffff:ffff:ffff:ffff:ffff", "benchmarking"},
    {"2001:2:1::", ""},
    {"2001:10::", "ORCHID (deprecated)"},
    {"2001:1f:ffff:ffff:ffff:ffff:ffff:ffff", "ORCHID (deprecated)"},
    {"2001:20::", ""},
    {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", ""},
    {"2001:db8::", "documentation"},
    {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "documentation"},
    {"2001:db9::", ""},
    // 6to4: bits 16-47.
    {"2002:7f00:1::1", "loopback, in a 6to4 address"},
    {"2002:a9fe:a9fe::", "link-local, in a 6to4 address"},
    {"2002:808:808::1", ""},
    {"2003::", ""},
    {"3ffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
    {"3fff::", "documentation"},
    {"3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", "documentation"},
    {"3fff:1000::", ""},
    {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"},
    {"2000::", ""},
    {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
    {"4000::", "reserved"},
    {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"},
    {"fc00::", "unique-local"},
    {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "unique-local"},
    {"fe00::", "reserved"},
    {"fe80::", "link-local"},
    {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "link-local"},
    {"fec0::", "site-local (deprecated)"},
    {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "site-local (deprecated)"},
    {"ff00::", "multicast"},
    {"ff02::1", "multicast"},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "multicast"},
    {"2a00:1450:4001:80b::200e", ""},
};

TEST(AddressRulesTest, IPv6RangesAndEmbeddedIPv4Forms) {
  AddressRules rules;
  for (const Case& c : kV6Cases) EXPECT_EQ(RefusalText(rules, c.address), c.refusal) << c.address;
}

TEST(AddressRulesTest, AllowListOverridesTheTableForPlainAndEmbeddedForms) {
  AddressRules rules;
  std::string error;
  ASSERT_TRUE(rules.SetAllowed("127.0.0.1,192.168.1.0/24,fd00::/8,10.1.2.3/8", &error)) << error;
  constexpr Case kCases[] = {
      {"127.0.0.1", ""},
      {"127.0.0.2", "loopback"},
      {"::ffff:127.0.0.1", ""},
      {"64:ff9b::127.0.0.1", ""},
      {"2002:7f00:1::", ""},
      {"192.168.1.0", ""},
      {"192.168.1.255", ""},
      {"192.168.2.0", "private (RFC 1918)"},
      {"192.168.0.255", "private (RFC 1918)"},
      {"fd00::1", ""},
      {"fc00::1", "unique-local"},
      {"10.200.0.1", ""},  // 10.1.2.3/8 is 10.0.0.0/8
      {"169.254.169.254", "link-local"},
      {"::1", "loopback"},
  };
  for (const Case& c : kCases) EXPECT_EQ(RefusalText(rules, c.address), c.refusal) << c.address;
  EXPECT_EQ(rules.allowed().back().Text(), "10.0.0.0/8");

  // A prefix of 0 fixes no bits and so matches each address of its family: ::1, refused a moment
  // ago, is now let through.
  ASSERT_TRUE(rules.SetAllowed("::/0,0.0.0.0/0", &error)) << error;
  EXPECT_EQ(RefusalText(rules, "::1"), "");
  EXPECT_EQ(RefusalText(rules, "255.255.255.255"), "");
}

TEST(AddressRulesTest, Ports) {
  AddressRules rules;
  struct PortCase {
    // An int, since the rows include 65536, which a 16-bit port type could not hold.
    int port;
    const char* refusal;
  };
  // The default ports are 23 and 1024 to 65535. The rows sit on both sides of each bound: 22 and
  // 24 around 23, 1023 below 1024, 65536 above 65535.
  constexpr PortCase kDefaults[] = {{23, ""}, {22, "port 22 not allowed"}, {24, "port 24 not allowed"},
                                    {25, "port 25 not allowed"}, {80, "port 80 not allowed"},
                                    {1023, "port 1023 not allowed"}, {1024, ""}, {2323, ""}, {65535, ""},
                                    {0, "port 0 not allowed"}, {65536, "port 65536 not allowed"}};
  for (const PortCase& c : kDefaults) EXPECT_EQ(rules.PortRefusal(c.port).value_or(""), c.refusal) << c.port;

  std::string error;
  // A list replaces the defaults instead of adding to them: 1024, allowed above, is refused
  // afterwards. Items need not be sorted, as 513 comes last, and a range includes both its ends,
  // so 6010 passes and 6011 does not.
  ASSERT_TRUE(rules.SetPorts("23,2323,6000-6010,513", &error)) << error;
  constexpr PortCase kSet[] = {{23, ""}, {513, ""}, {2323, ""}, {2324, "port 2324 not allowed"}, {6000, ""},
                               {6010, ""}, {6011, "port 6011 not allowed"}, {1024, "port 1024 not allowed"}};
  for (const PortCase& c : kSet) EXPECT_EQ(rules.PortRefusal(c.port).value_or(""), c.refusal) << c.port;

  // The address's refusal first, then the port's.
  EXPECT_EQ(rules.Refusal(*IpAddress::Parse("127.0.0.1"), 25).value_or(""), "loopback");
  EXPECT_EQ(rules.Refusal(*IpAddress::Parse("8.8.8.8"), 25).value_or(""), "port 25 not allowed");
  // Comparing with nullopt shows that there is no refusal at all, where value_or("") could not
  // tell that from an empty one.
  EXPECT_EQ(rules.Refusal(*IpAddress::Parse("8.8.8.8"), 23), std::nullopt);
}

TEST(AddressRulesTest, BadListsNameTheBadItemAndChangeNothing) {
  struct Bad {
    bool ports;
    const char* list;
    const char* error;
  };
  // Items are taken literally: spaces, signs, brackets and zone suffixes are errors, not skipped.
  // A malformed item is quoted alone, "telnet" from "23,telnet", but an empty one has no text to
  // quote, so the whole list is shown. "2000-1024" holds two valid ports and gets an error about
  // their order.
  constexpr Bad kBad[] = {
      {true, "", "an empty list of ports"},
      {true, "23,", "an empty item in the ports \"23,\""},
      {true, ",23", "an empty item in the ports \",23\""},
      {true, "0", "\"0\" is not a port or range of ports (1-65535)"},
      {true, "65536", "\"65536\" is not a port or range of ports (1-65535)"},
      {true, "23,telnet", "\"telnet\" is not a port or range of ports (1-65535)"},
      {true, " 23", "\" 23\" is not a port or range of ports (1-65535)"},
      {true, "+23", "\"+23\" is not a port or range of ports (1-65535)"},
      {true, "1024-", "\"1024-\" is not a port or range of ports (1-65535)"},
      {true, "-1024", "\"-1024\" is not a port or range of ports (1-65535)"},
      {true, "1-2-3", "\"1-2-3\" is not a port or range of ports (1-65535)"},
      {true, "0-10", "\"0-10\" is not a port or range of ports (1-65535)"},
      {true, "2000-1024", "\"2000-1024\" is a range that ends before it starts"},
      {false, "", "an empty list of addresses"},
      {false, "127.0.0.1,,::1", "an empty item in the addresses \"127.0.0.1,,::1\""},
      {false, "localhost", "\"localhost\" is not an IP address or CIDR range"},
      {false, "10.0.0.0/33", "\"10.0.0.0/33\" is not an IP address or CIDR range"},
      {false, "::/129", "\"::/129\" is not an IP address or CIDR range"},
      {false, "10.0.0.0/", "\"10.0.0.0/\" is not an IP address or CIDR range"},
      {false, "10.0.0.0/-1", "\"10.0.0.0/-1\" is not an IP address or CIDR range"},
      {false, "10.0.0/8", "\"10.0.0/8\" is not an IP address or CIDR range"},
      {false, "010.0.0.1", "\"010.0.0.1\" is not an IP address or CIDR range"},
      {false, "[::1]", "\"[::1]\" is not an IP address or CIDR range"},
      {false, "fe80::1%eth0", "\"fe80::1%eth0\" is not an IP address or CIDR range"},
      {false, "127.0.0.1 ", "\"127.0.0.1 \" is not an IP address or CIDR range"},
  };
  for (const Bad& bad : kBad) {
    AddressRules rules;
    std::string error;
    ASSERT_TRUE(rules.SetAllowed("127.0.0.1", &error));
    bool taken = bad.ports ? rules.SetPorts(bad.list, &error) : rules.SetAllowed(bad.list, &error);
    EXPECT_FALSE(taken) << bad.list;
    EXPECT_EQ(error, bad.error) << bad.list;
    EXPECT_EQ(RefusalText(rules, "127.0.0.1"), "") << bad.list;
    EXPECT_EQ(rules.PortRefusal(23), std::nullopt) << bad.list;
    EXPECT_EQ(rules.PortRefusal(2323), std::nullopt) << bad.list;
  }
}

TEST(AddressRulesTest, AddressesAndSocketAddresses) {
  // These texts are already in the form Text() writes, so parsing and printing must give them back
  // unchanged, the mapped one included.
  for (const char* text : {"192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1"}) {
    ASSERT_TRUE(IpAddress::Parse(text)) << text;
    EXPECT_EQ(IpAddress::Parse(text)->Text(), text);
  }
  sockaddr_storage storage;
  // A mapped address is connected to as the IPv4 address itself.
  EXPECT_EQ(IpAddress::Parse("::ffff:192.0.2.1")->ToSockaddr(23, &storage), sizeof(sockaddr_in));
  EXPECT_EQ(IpAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&storage))->Text(), "192.0.2.1");
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port), 23);
  EXPECT_EQ(IpAddress::Parse("2001:db8::1")->ToSockaddr(2323, &storage), sizeof(sockaddr_in6));
  EXPECT_EQ(IpAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&storage))->Text(), "2001:db8::1");
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port), 2323);
}

}  // namespace
}  // namespace outbound
