// Tests of the telnet addresses: which hosts and ports are taken, the bytes of the file,
// the round trip, and the reader against damaged, foreign and stale files.
#include "sitedb/site_addresses.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

// Exercises the address rules, the exact file text and the loading of a held file. Sample and
// kSampleBytes are the same three sites as a struct and as bytes, and the encoding, decoding and
// file tests all compare against that pair. A change of format therefore has to be made in both.
// Refusals are checked by a fragment of the error text as well as by the result, which shows that
// the intended check fired.
TEST(TelnetAddressTest, HostsAndPortsTakenOnlyWhenValid) {
  struct Case {
    std::string host;
    long port;
    bool taken;
  };
  const Case cases[] = {
      {"bbs.example.org", 23, true},
      {"BBS-1.Example.ORG", 2323, true},
      {"localhost", 1, true},
      {"a", 65535, true},
      {"192.0.2.7", 23, true},
      {"2001:db8::1", 23, true},
      {"xn--bcher-kva.example", 23, true},
      {std::string(63, 'a') + ".example", 23, true},
      {std::string(64, 'a') + ".example", 23, false},  // a label of 64
      {std::string(250, 'a') + ".org", 23, false},     // past 253 in all
      {"", 23, false},
      {"bbs.example.org", 0, false},
      {"bbs.example.org", 65536, false},
      {"bbs.example.org", -23, false},
      {"-bbs.example.org", 23, false},
      {"bbs-.example.org", 23, false},
      {"bbs..example.org", 23, false},
      {".example.org", 23, false},
      {"example.org.", 23, false},
      {"bbs example.org", 23, false},
      {"bbs.example.org/x", 23, false},
      {"user@bbs.example.org", 23, false},
      {"bbs.example.org:23", 23, false},
      {"\"><script>", 23, false},
      {"300.1.1.1", 23, false},  // digits and dots are an address or nothing
      {"10.0.0", 23, false},
      {"bbs.\x82xample.org", 23, false},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the expectations below are shared by the whole table.
    SCOPED_TRACE(c.host + " port " + std::to_string(c.port));
    std::optional<TelnetAddress> address = TelnetAddress::Make(c.host, c.port);
    EXPECT_EQ(address.has_value(), c.taken);
    // Refused rows hold no address to look into.
    if (address) {
      EXPECT_EQ(address->host(), c.host);
      EXPECT_EQ(address->port(), c.port);
    }
  }
}

// One case for each kind of host; only the IPv6 one gains brackets, which keep its last group
// apart from the port.
TEST(TelnetAddressTest, TextAsACallerTypesIt) {
  EXPECT_EQ(TelnetAddress::Make("bbs.example.org", 2323)->Text(), "bbs.example.org:2323");
  EXPECT_EQ(TelnetAddress::Make("192.0.2.7", 23)->Text(), "192.0.2.7:23");
  EXPECT_EQ(TelnetAddress::Make("2001:db8::1", 23)->Text(), "[2001:db8::1]:23");
}

// The middle site has no address, so the empty line is covered between two filled ones, where
// losing it would shift site 3 to site 2.
SiteAddresses Sample() {
  SiteAddresses a;
  a.site_count = 3;
  a.site_digest = 0x9F3A00C1;
  a.addresses = {TelnetAddress::Make("bbs.example.org", 2323), std::nullopt, TelnetAddress::Make("192.0.2.7", 23)};
  return a;
}

// Spelled out by hand instead of taken from the encoder, so a mistake made alike in writer and
// reader still shows.
constexpr char kSampleBytes[] =
    "VESKLIST.TEL 1\r\n"
    "3 9F3A00C1\r\n"
    "2323 bbs.example.org\r\n"
    "\r\n"
    "23 192.0.2.7\r\n";

TEST(SiteAddressesTest, BytesAndRoundTrip) {
  EXPECT_EQ(EncodeSiteAddresses(Sample()), kSampleBytes);
  SiteAddresses read;
  std::string error;
  ASSERT_TRUE(DecodeSiteAddresses(kSampleBytes, &read, &error)) << error;
  // Compares count, digest and each address, through the defaulted operator==.
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(read.Of(1)->Text(), "bbs.example.org:2323");
  // Site 2 exists but has no address; the two lookups after it fall just outside the records,
  // below 1 and above 3. All three give an empty optional.
  EXPECT_FALSE(read.Of(2));
  EXPECT_FALSE(read.Of(0));
  EXPECT_FALSE(read.Of(4));
  EXPECT_TRUE(read.any());
  // One record without an address: any() must look at the entries, not at whether the list is
  // empty.
  SiteAddresses none;
  none.site_count = 1;
  none.addresses = {std::nullopt};
  EXPECT_FALSE(none.any());
}

TEST(SiteAddressesTest, RefusesWhatNoBuilderWrites) {
  const std::string good = kSampleBytes;
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "not an address file"},
      {"foreign", "hello\r\n", "not an address file"},
      {"later version", "VESKLIST.TEL 2\r\n3 9F3A00C1\r\n", "another format"},
      {"LF only", "VESKLIST.TEL 1\n3 9F3A00C1\n", "not an address file"},
      {"no header", "VESKLIST.TEL 1\r\n", "cut off in its header"},
      {"count no number", "VESKLIST.TEL 1\r\nx 9F3A00C1\r\n", "no site count"},
      {"count with zero in front", "VESKLIST.TEL 1\r\n03 9F3A00C1\r\n", "no site count"},
      {"count past the most", "VESKLIST.TEL 1\r\n1601 9F3A00C1\r\n", "no site count"},
      {"digest short", "VESKLIST.TEL 1\r\n3 9F3A00C\r\n", "no site count"},
      {"digest lower case", "VESKLIST.TEL 1\r\n3 9f3a00c1\r\n", "no site count"},
      {"a line missing", good.substr(0, good.size() - 14), "cut off after 2 of 3"},
      {"a line too many", good + "\r\n", "left over"},
      {"bad host", "VESKLIST.TEL 1\r\n1 00000000\r\n23 <b>\r\n", "site 1's line"},
      {"port 0", "VESKLIST.TEL 1\r\n1 00000000\r\n0 bbs.example.org\r\n", "site 1's line"},
      {"no port", "VESKLIST.TEL 1\r\n1 00000000\r\nbbs.example.org\r\n", "site 1's line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiteAddresses read;
    std::string error;
    EXPECT_FALSE(DecodeSiteAddresses(c.bytes, &read, &error));
    // Searches for a part of the message, so the counts and wording around it may vary.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Each step uses a HeldSiteAddresses of its own, because Read consumes the file that Open took.
TEST(SiteAddressesTest, HeldFileTakenOnlyForItsRecords) {
  test_support::ScratchDir dir;
  const std::string path = dir.path() + "/VESKLIST.TEL";
  SiteAddresses read;
  std::string error;
  {
    HeldSiteAddresses held;
    held.Open(path);
    // Nothing has been written yet, so Open meets ENOENT and Read reports the same state as
    // kMissing instead of an error.
    EXPECT_TRUE(held.missing());
    EXPECT_EQ(held.Read(3, 0x9F3A00C1, &read, &error), SiteAddressesLoad::kMissing);
  }
  dir.WriteFile("VESKLIST.TEL", kSampleBytes);
  {
    HeldSiteAddresses held;
    held.Open(path);
    EXPECT_FALSE(held.missing());
    ASSERT_EQ(held.Read(3, 0x9F3A00C1, &read, &error), SiteAddressesLoad::kLoaded) << error;
    EXPECT_EQ(read, Sample());
  }
  // Each pair differs from the file in one value, first the digest by 1, then the count by 1, so
  // either mismatch alone must be enough to refuse.
  for (auto [count, digest] : {std::pair{3L, 0x9F3A00C2u}, {4L, 0x9F3A00C1u}}) {
    HeldSiteAddresses held;
    held.Open(path);
    EXPECT_EQ(held.Read(count, digest, &read, &error), SiteAddressesLoad::kDamaged);
    // The 3 is the file's own count, and stays 3 when the caller asks for 4.
    EXPECT_NE(error.find("VESKLIST.TEL: the addresses of 3 sites, of other records"), std::string::npos) << error;
  }
  // A good signature with nothing after it: the decoder's own reason must come through Read's
  // error.
  dir.WriteFile("VESKLIST.TEL", "VESKLIST.TEL 1\r\n");
  HeldSiteAddresses held;
  held.Open(path);
  EXPECT_EQ(held.Read(3, 0x9F3A00C1, &read, &error), SiteAddressesLoad::kDamaged);
  EXPECT_NE(error.find("cut off in its header"), std::string::npos) << error;
}

}  // namespace
}  // namespace sitedb
