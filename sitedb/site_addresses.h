// VESKLIST.TEL, the sites' telnet addresses: where a caller reaches each site of a
// database built from nodelists, one line per record of the VESKLIST.DAT it came with.
// A build from a report writes none, and its install removes one left by an earlier
// build, so a database never stands beside another build's addresses.
//
// Text lines, each ending in CR LF:
//
//   line           form                          example
//   signature      "VESKLIST.TEL 1"              this file and its format's version
//   header         site count, blank, digest     "169 9F3A00C1": the count and SiteDigest
//                                                 (change_list.h) of the records, the
//                                                 digest in 8 upper-case hex digits
//   one per site   port, blank, host             "2323 bbs.example.org"; an empty line
//                                                 for a site with no address
//
// The sites' lines come in record order: line k after the header is record k's. The
// reader holds each host and port to the same rules as the builder (TelnetAddress), so
// a line no builder would write makes the whole file damaged, never a link or a line
// on a caller's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sitedb {

inline constexpr std::string_view kSiteAddressesName = "VESKLIST.TEL";
inline constexpr std::string_view kSiteAddressesSignature = "VESKLIST.TEL 1";
/// The port a telnet address has when its flag names none.
inline constexpr int kTelnetPort = 23;
/// The longest host name a telnet address has.
inline constexpr std::size_t kMaxHostSize = 253;

/// A host and port a caller can be sent to: only a host name (letters, digits and
/// hyphens in dot-separated labels of 1 to 63, none starting or ending in a hyphen, at
/// most 253 in all, not all digits) or an IP address (IPv4 dotted quad, or IPv6), and
/// a port from 1 to 65535. Made only through Make, so one held is always valid.
class TelnetAddress {
 public:
  /// The address, or none when `host` or `port` breaks the rules above.
  static std::optional<TelnetAddress> Make(std::string_view host, long port);

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  /// "bbs.example.org:2323", "[2001:db8::1]:23": as a caller types it, and the part of
  /// a telnet:// link after the scheme.
  std::string Text() const;
  bool operator==(const TelnetAddress&) const = default;

 private:
  TelnetAddress(std::string host, int port) : host_(std::move(host)), port_(port) {}
  std::string host_;
  int port_ = kTelnetPort;
};

/// True for a host name or IP address as TelnetAddress takes it.
bool IsTelnetHost(std::string_view host);

/// The addresses of one database's sites.
struct SiteAddresses {
  long site_count = 0;  // the records of the VESKLIST.DAT they came with
  std::uint32_t site_digest = 0;
  /// Record n's address is addresses[n - 1]; exactly site_count of them.
  std::vector<std::optional<TelnetAddress>> addresses;

  /// Record `number`'s address (from 1); none outside the records or for a site without.
  const std::optional<TelnetAddress>& Of(long number) const;
  /// True when some site has an address.
  bool any() const;
  bool operator==(const SiteAddresses&) const = default;
};

/// The file's bytes. `addresses.addresses` must hold site_count entries.
std::string EncodeSiteAddresses(const SiteAddresses& addresses);

/// Reads a whole file's bytes. False, with `error` saying what is wrong, for anything
/// EncodeSiteAddresses would not write: another signature or version, a header out of
/// form, a line that is no valid address, more or fewer lines than the sites.
bool DecodeSiteAddresses(std::string_view bytes, SiteAddresses* addresses, std::string* error);

enum class SiteAddressesLoad {
  kLoaded,
  kMissing,  // no file at the name: a database built from a report, or by a builder that writes none
  kDamaged,  // a file that cannot be read, is no address file, or is of other records; see the error
};

/// The addresses of the build a reader holds: opened while the reader holds the build's
/// lock (sitedb/replacement.h), read after, from the file opened.
class HeldSiteAddresses {
 public:
  HeldSiteAddresses() = default;
  ~HeldSiteAddresses();
  HeldSiteAddresses(const HeldSiteAddresses&) = delete;
  HeldSiteAddresses& operator=(const HeldSiteAddresses&) = delete;

  /// Opens the file at `path`; called while the build's lock is held.
  void Open(const std::string& path);
  /// True when Open found no file at the name: Read would give kMissing, so a reader
  /// need not take the records' digest for it.
  bool missing() const;
  /// Reads the file opened and closes it. The addresses are taken only when they are of
  /// the records held, given by their count and SiteDigest; otherwise kDamaged, and
  /// `error` names the file and says why.
  SiteAddressesLoad Read(long record_count, std::uint32_t digest, SiteAddresses* addresses, std::string* error);

 private:
  std::string path_;
  int fd_ = -1;
  int open_error_ = 0;
};

}  // namespace sitedb
