// The telnet addresses' rules, writer and strict reader.
#include "sitedb/site_addresses.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sitedb/posix_read.h"
#include "sitedb/site_record.h"
#include "sitedb/text_lines.h"

namespace sitedb {
namespace {

constexpr std::size_t kMaxLabel = 63;
constexpr long kMaxPort = 65535;
// No file is longer: the signature, a header, and the longest line for every site.
constexpr std::size_t kLargestFile = 64 + kMaxRecords * (5 + 1 + 64 + 2 + kMaxHostSize);

// Serves both ways: the writer indexes it by a digit's value, the reader takes a character's
// position in it as the value. Lower-case hex is refused because it is not in here.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Plain ASCII ranges, not the <cctype> calls, so the locale has no say in what a host may hold.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One pass over the characters, with `label` as the length of the label being read. A dot needs a
// non-empty label before it, so "a..b" and ".a" fail in the loop; "a." fails at the end, where
// `label` is back at 0.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostSize) return false;
  bool only_digits_and_dots = true;
  std::size_t label = 0;  // characters of the label so far
  char previous = '.';
  for (char c : host) {
    if (c == '.') {
      if (label == 0 || previous == '-') return false;
      label = 0;
    } else {
      if (!IsAlnum(c) && c != '-') return false;
      if (c == '-' && label == 0) return false;
      if (++label > kMaxLabel) return false;
      if (!IsDigit(c)) only_digits_and_dots = false;
    }
    previous = c;
  }
  // "10.0.0" or "300.1.1.1" is a mistyped address, never a name.
  return label > 0 && previous != '-' && !only_digits_and_dots;
}

// inet_pton needs a terminated string, hence the copy; the size test keeps that copy small. The
// parsed bytes are dropped, and the buffer has the 16 that an IPv6 address fills.
bool IsIpAddress(std::string_view host) {
  if (host.size() > INET6_ADDRSTRLEN) return false;
  const std::string text(host);
  unsigned char bytes[16];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

/// A number in the one form the writer gives it, at most `most`.
bool ReadNumber(std::string_view text, long most, long* value) {
  std::uint64_t n = 0;
  if (!ReadPlainNumber(text, static_cast<std::uint64_t>(most), &n)) return false;
  *value = static_cast<long>(n);
  return true;
}

}  // namespace

bool IsTelnetHost(std::string_view host) { return IsHostName(host) || IsIpAddress(host); }

std::optional<TelnetAddress> TelnetAddress::Make(std::string_view host, long port) {
  // The port is still a long here, so a value too big for an int is refused before the cast could
  // change it.
  if (!IsTelnetHost(host) || port < 1 || port > kMaxPort) return std::nullopt;
  return TelnetAddress(std::string(host), static_cast<int>(port));
}

std::string TelnetAddress::Text() const {
  // Of the hosts Make lets through, only IPv6 addresses hold a colon. The brackets keep the port
  // apart: "::1" with port 23 gives "[::1]:23".
  const bool ipv6 = host_.find(':') != std::string::npos;
  return (ipv6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

const std::optional<TelnetAddress>& SiteAddresses::Of(long number) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::optional<TelnetAddress> kNone;
  if (number < 1 || number > static_cast<long>(addresses.size())) return kNone;
  return addresses[static_cast<std::size_t>(number - 1)];
}

bool SiteAddresses::any() const {
  for (const std::optional<TelnetAddress>& address : addresses) {
    if (address) return true;
  }
  return false;
}

std::string EncodeSiteAddresses(const SiteAddresses& addresses) {
  std::string bytes(kSiteAddressesSignature);
  bytes += "\r\n" + std::to_string(addresses.site_count) + " ";
  // Highest four bits first and always eight digits, as the reader demands: 0x1A is written
  // "0000001A".
  for (int shift = 28; shift >= 0; shift -= 4) bytes += kHexDigits[(addresses.site_digest >> shift) & 0xF];
  bytes += "\r\n";
  for (const std::optional<TelnetAddress>& address : addresses.addresses) {
    // A site without an address still gets its line end, since a line's position is what ties it
    // to its record.
    if (address) bytes += std::to_string(address->port()) + " " + address->host();
    bytes += "\r\n";
  }
  return bytes;
}

// Works through `bytes` from the front, each step cutting off what it has read. `addresses` is
// filled along the way, so its contents count only when this returns true.
bool DecodeSiteAddresses(std::string_view bytes, SiteAddresses* addresses, std::string* error) {
  if (!ReadSignatureLine(&bytes, kSiteAddressesSignature, "an address file", error)) return false;
  std::string_view line;
  if (!NextCrLfLine(&bytes, &line)) return Fail(error, "cut off in its header");
  const std::size_t blank = line.find(' ');
  // Without the npos test, npos + 1 would wrap to 0 and the whole line would pass for the digest.
  const std::string_view digest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  long count = 0;
  if (blank == std::string_view::npos || !ReadNumber(line.substr(0, blank), kMaxRecords, &count) ||
      digest.size() != 8) {
    return Fail(error, "the header is no site count and digest");
  }
  std::uint32_t value = 0;
  for (char c : digest) {
    const char* at = std::strchr(kHexDigits, c);
    // strchr also finds the string's own terminator, so a zero byte would otherwise count as a
    // digit of value 16.
    if (c == '\0' || at == nullptr) return Fail(error, "the header is no site count and digest");
    value = value << 4 | static_cast<std::uint32_t>(at - kHexDigits);
  }
  addresses->site_count = count;
  addresses->site_digest = value;
  addresses->addresses.clear();
  for (long k = 1; k <= count; ++k) {
    if (!NextCrLfLine(&bytes, &line)) {
      return Fail(error, "cut off after " + std::to_string(k - 1) + " of " + std::to_string(count) + " sites");
    }
    if (line.empty()) {
      // The empty entry keeps later sites at index k - 1, where Of looks for them.
      addresses->addresses.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    long port = 0;
    std::optional<TelnetAddress> address;
    // ReadNumber sets only the upper limit; Make refuses port 0 and any host that breaks the
    // rules, one with a second blank included.
    if (space != std::string_view::npos && ReadNumber(line.substr(0, space), kMaxPort, &port)) {
      address = TelnetAddress::Make(line.substr(space + 1), port);
    }
    if (!address) return Fail(error, "site " + std::to_string(k) + "'s line is no port and host");
    addresses->addresses.push_back(std::move(address));
  }
  if (!bytes.empty()) return Fail(error, "bytes left over after the " + std::to_string(count) + " sites");
  return true;
}

HeldSiteAddresses::~HeldSiteAddresses() {
  if (fd_ >= 0) close(fd_);
}

void HeldSiteAddresses::Open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  path_ = path;
  fd_ = OpenForReading(path.c_str());
  // Kept now: releasing the lock after may well set errno anew.
  open_error_ = fd_ < 0 ? errno : 0;
}

bool HeldSiteAddresses::missing() const { return fd_ < 0 && open_error_ == ENOENT; }

SiteAddressesLoad HeldSiteAddresses::Read(long record_count, std::uint32_t digest, SiteAddresses* addresses,
                                          std::string* error) {
  if (fd_ < 0) {
    if (open_error_ == ENOENT) return SiteAddressesLoad::kMissing;
    *error = path_ + ": " + std::strerror(open_error_);
    return SiteAddressesLoad::kDamaged;
  }
  const int fd = fd_;
  // Given up before the read, so that neither the destructor nor a later Open closes this
  // descriptor number a second time.
  fd_ = -1;
  std::string bytes;
  std::string why;
  const bool read = ReadWholeFile(fd, kLargestFile, "an address file", &bytes, &why);
  close(fd);
  if (read && DecodeSiteAddresses(bytes, addresses, &why)) {
    // The count alone is not enough: two builds may both have 169 sites yet differ in their
    // records, which the digest shows. The message below then names the same number twice.
    if (addresses->site_count == record_count && addresses->site_digest == digest) {
      return SiteAddressesLoad::kLoaded;
    }
    why = "the addresses of " + std::to_string(addresses->site_count) + " sites, of other records than the " +
          std::to_string(record_count) + " in place";
  }
  *error = path_ + ": " + why;
  return SiteAddressesLoad::kDamaged;
}

}  // namespace sitedb
