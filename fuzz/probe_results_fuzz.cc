// The probe results' reader on any bytes, as a door or an export meets a damaged or
// foreign VESKLIST.PRB: it never crashes, what it takes is what the writer gives in
// exactly those bytes, and no banner it takes holds a byte a caller's terminal would
// act on. The banner's stripping runs on the same bytes, as a BBS might send them.
//
// Input: the file's bytes.
#include <string>

#include "fuzz/fuzz_check.h"
#include "sitedb/probe_results.h"
#include "sitedb/site_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string banner = sitedb::BannerLine(bytes);
  FUZZ_CHECK(banner.size() <= sitedb::kMaxBanner);
  for (char c : banner) FUZZ_CHECK(c >= ' ' && c <= '~');
  FUZZ_CHECK(banner.empty() || (banner.front() != ' ' && banner.back() != ' '));

  sitedb::ProbeResults results;
  std::string error;
  if (!sitedb::DecodeProbeResults(bytes, &results, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(sitedb::EncodeProbeResults(results) == bytes);
  FUZZ_CHECK(results.sites.size() <= static_cast<size_t>(sitedb::kMaxRecords));
  for (size_t i = 0; i < results.sites.size(); ++i) {
    const sitedb::ProbeResult& site = results.sites[i];
    FUZZ_CHECK(results.Find(site.node_id, site.address) == &site);
    FUZZ_CHECK(site.banner.size() <= sitedb::kMaxBanner);
    for (char c : site.banner) FUZZ_CHECK(c >= ' ' && c <= '~');
    FUZZ_CHECK(site.answering() ? site.misses == 0 && site.answered == site.tried
                                : site.misses >= 1 && (!site.answered || *site.answered < site.tried));
    FUZZ_CHECK(!site.turned || *site.turned <= site.tried);
    FUZZ_CHECK(site.answering() || site.stopped() == site.turned.has_value());
    // The next probe's results are ones the reader takes again.
    sitedb::ProbeResults next{{sitedb::NextProbeResult(&site, site.node_id, site.address,
                                                       sitedb::ProbeOutcome::kRefused, site.tried + 1, "")}};
    sitedb::ProbeResults back;
    FUZZ_CHECK(sitedb::DecodeProbeResults(sitedb::EncodeProbeResults(next), &back, &error));
  }
  return 0;
}
