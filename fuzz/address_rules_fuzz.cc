// The address rules on any lists and addresses: a list taken reads back as it was given
// and a refused one changes nothing; an address the allow list holds is never refused;
// an IPv4 address is judged the same in each IPv6 form that carries it; and the table
// agrees with a second, plainer statement of its IPv4 ranges.
//
// Input: lines. The first is an allow list, the second a port list, each taken only
// when it reads; every further line is an address (its text, or 4 or 16 raw bytes after
// a '#') and a port, checked against the rules.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "outbound/address_rules.h"

namespace {

using outbound::AddressRules;
using outbound::Cidr;
using outbound::IpAddress;

std::vector<std::string_view> Items(std::string_view list) {
  std::vector<std::string_view> items;
  while (true) {
    std::size_t comma = list.find(',');
    items.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

// IPv4 ranges every careful rule refuses, as (first, last) numbers: a second statement
// of the table's, kept plain so that a wrong row there shows.
constexpr std::pair<std::uint32_t, std::uint32_t> kMustRefuse[] = {
    {0x00000000, 0x00FFFFFF}, {0x0A000000, 0x0AFFFFFF}, {0x64400000, 0x647FFFFF}, {0x7F000000, 0x7FFFFFFF},
    {0xA9FE0000, 0xA9FEFFFF}, {0xAC100000, 0xAC1FFFFF}, {0xC0A80000, 0xC0A8FFFF}, {0xE0000000, 0xFFFFFFFF},
};

std::uint32_t V4Number(const IpAddress& address) {
  const auto& b = address.bytes();
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

IpAddress V6With(std::array<std::uint8_t, 16> bytes, const IpAddress& v4, int at, bool inverted) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = inverted ? ~v4.bytes()[i] : v4.bytes()[i];
  return IpAddress::V6(bytes);
}

void CheckAddress(const AddressRules& rules, const IpAddress& address, int port) {
  FUZZ_CHECK(IpAddress::Parse(address.Text()) == address);
  const std::optional<std::string> refusal = rules.AddressRefusal(address);
  for (const Cidr& cidr : rules.allowed()) {
    if (cidr.Contains(address)) FUZZ_CHECK(!refusal);
  }
  if (refusal) FUZZ_CHECK(!refusal->empty());
  const std::optional<std::string> whole = rules.Refusal(address, port);
  FUZZ_CHECK(whole == (refusal ? refusal : rules.PortRefusal(port)));
  if (address.family() != IpAddress::Family::kV4) return;

  bool listed = false;
  for (const Cidr& cidr : rules.allowed()) listed = listed || cidr.Contains(address);
  for (auto [first, last] : kMustRefuse) {
    if (!listed && V4Number(address) >= first && V4Number(address) <= last) FUZZ_CHECK(refusal);
  }
  // Each form that carries it: mapped, NAT64, 6to4, Teredo. None is allowed where the
  // address is refused, and none refused where it is allowed (unless the form's own row
  // or the allow list says otherwise, which the forms below never meet: they are global).
  std::array<std::uint8_t, 16> mapped = {};
  mapped[10] = mapped[11] = 0xFF;
  std::array<std::uint8_t, 16> nat64 = {0x00, 0x64, 0xFF, 0x9B};
  std::array<std::uint8_t, 16> six_to_four = {0x20, 0x02};
  std::array<std::uint8_t, 16> teredo = {0x20, 0x01, 0x00, 0x00, 0x41, 0x36, 0xE3, 0x78};
  const IpAddress forms[] = {V6With(mapped, address, 12, false), V6With(nat64, address, 12, false),
                             V6With(six_to_four, address, 2, false), V6With(teredo, address, 12, true)};
  for (const IpAddress& form : forms) {
    bool form_listed = false;
    for (const Cidr& cidr : rules.allowed()) form_listed = form_listed || cidr.Contains(form);
    if (form_listed) continue;
    FUZZ_CHECK(rules.AddressRefusal(form).has_value() == refusal.has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const std::string_view allow = input.Until('\n');
  const std::string_view ports = input.Until('\n');

  AddressRules rules;
  std::string error;
  const bool allow_taken = rules.SetAllowed(allow, &error);
  if (allow_taken) {
    // Taken: one range per item, each reading back as itself.
    std::vector<std::string_view> items = Items(allow);
    FUZZ_CHECK(rules.allowed().size() == items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Cidr& cidr = rules.allowed()[i];
      FUZZ_CHECK(Cidr::Parse(cidr.Text()) == cidr);
      FUZZ_CHECK(cidr.Contains(cidr.base));
      FUZZ_CHECK(Cidr::Parse(items[i]) == cidr);
    }
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(rules.allowed().empty());
  }
  error.clear();
  const std::vector<Cidr> before = rules.allowed();
  if (rules.SetPorts(ports, &error)) {
    for (std::string_view item : Items(ports)) {
      std::size_t dash = item.find('-');
      FUZZ_CHECK(!rules.PortRefusal(std::stoi(std::string(item.substr(0, dash)))));
      if (dash != std::string_view::npos) FUZZ_CHECK(!rules.PortRefusal(std::stoi(std::string(item.substr(dash + 1)))));
    }
  } else {
    // A refused list names what it refused and leaves the defaults.
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(!rules.PortRefusal(23) && !rules.PortRefusal(1024) && rules.PortRefusal(22));
  }
  FUZZ_CHECK(rules.allowed() == before);
  if (!rules.SetAllowed("not,a,list", &error)) FUZZ_CHECK(rules.allowed() == before);

  while (!input.empty()) {
    std::string_view line = input.Until('\n');
    const int port = line.empty() ? 23 : static_cast<unsigned char>(line.back()) * 257 % 65536;
    std::optional<IpAddress> address;
    if (line.size() >= 17 && line[0] == '#') {
      std::array<std::uint8_t, 16> bytes;
      std::memcpy(bytes.data(), line.data() + 1, 16);
      address = IpAddress::V6(bytes);
    } else if (line.size() >= 5 && line[0] == '#') {
      std::uint32_t number = 0;
      for (int i = 1; i <= 4; ++i) number = number << 8 | static_cast<unsigned char>(line[i]);
      address = IpAddress::V4(number);
    } else {
      address = IpAddress::Parse(line);
      if (!address) FUZZ_CHECK(!Cidr::Parse(line) || line.find('/') != std::string_view::npos);
    }
    if (address) CheckAddress(rules, *address, port);
  }
  return 0;
}
