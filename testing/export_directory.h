// Directories for the tests of VLEXPORT's writers: test sites written as a database and
// read back whole, as the program reads it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "testing/scratch_dir.h"
#include "testing/test_database.h"
#include "vlexport/directory.h"

namespace test_support {

/// `sites` as the exporter reads them, built at `built` (seconds since 1970); with
/// `telnet`, as a database built from nodelists, those the sites' addresses.
inline exporter::Directory ExportDirectory(
    const std::vector<TestSite>& sites, time_t built = 1797739200,
    const std::optional<std::vector<std::optional<sitedb::TelnetAddress>>>& telnet = std::nullopt) {
  ScratchDir scratch;
  TestDatabase db(scratch.path());
  db.Write(sites);
  if (telnet) db.WriteAddresses(sites, *telnet);
  exporter::Directory directory;
  exporter::LoadError error;
  EXPECT_TRUE(exporter::LoadDirectory(scratch.path(), &directory, &error)) << error.detail << error.status.where;
  EXPECT_EQ(directory.telnet_unread, "");
  directory.built = built;
  return directory;
}

/// Sites whose fields try to break out of the page, the CSV and the JSON: markup,
/// quotes, commas, line-end and other control bytes, and high CP437 bytes.
inline std::vector<TestSite> HostileSites() {
  return {
      {"TX", "<script>alert(1)", "HUB1", "N-1", "    1", "<script>alert(1)</script>", "& 555 &amp;",
       "\"onmouseover=alert(1)", "Co"},
      {"WA", "Dal, las", "H\"2", "N-2", "    2", "\"Quoted\" Board, Inc.", "'single'", "Line\rEnd\nHere", "Here"},
      {"\x81\x9A", "Z\x81rich", "\xC9\xCD\xBB", "N-3", "    3", "Caf\x82 \xE1" "ar \x1B[2J\x07", "+44 20 555",
       "\x8E\x99\x9A \xA5", "\xA5"},
      {"OR", "Salem", "HUB4", "N-4", "    ?", "plain board", "555-0104", "Di Moss", "Moss"},
  };
}

/// A telnet address the tests know to be valid.
inline sitedb::TelnetAddress Telnet(std::string_view host, long port = sitedb::kTelnetPort) {
  std::optional<sitedb::TelnetAddress> address = sitedb::TelnetAddress::Make(host, port);
  EXPECT_TRUE(address.has_value()) << host << ":" << port;
  return address.value_or(*sitedb::TelnetAddress::Make("invalid.example", 23));
}

/// SampleSites' addresses as a nodelist build gives them: some with, some without.
inline std::vector<std::optional<sitedb::TelnetAddress>> SampleTelnet() {
  return {Telnet("bigd.example.org"), std::nullopt, Telnet("10.1.2.3", 2323), std::nullopt,
          Telnet("2001:db8::7", 23), std::nullopt, Telnet("daylight.example.net", 65535), std::nullopt};
}

/// A scoped TZ for tests that read local times; the zone before it comes back after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* before = getenv("TZ");
    had_ = before != nullptr;
    if (had_) saved_ = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace test_support
