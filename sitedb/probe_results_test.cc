// Tests of the probe results: a site's results from probe to probe, the banner as it
// enters, the file's bytes and round trip, the join by Node ID and address, and the
// reader against damaged and foreign files.
#include "sitedb/probe_results.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"

using namespace std::string_literals;

namespace sitedb {
namespace {

TelnetAddress Address(std::string_view host, int port = 23) { return *TelnetAddress::Make(host, port); }

TEST(ProbeResultTest, AnAnswerResetsTheMissesAndEveryOtherOutcomeCountsOne) {
  const TelnetAddress at = Address("bbs.example.org");
  ProbeResult r = NextProbeResult(nullptr, "2:250/1", at, ProbeOutcome::kNoAnswer, 100, "");
  EXPECT_EQ(r.misses, 1);
  EXPECT_FALSE(r.answered);
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kAnswered, 200, "Example BBS");
  EXPECT_EQ(r.misses, 0);
  EXPECT_EQ(r.answered, 200);
  EXPECT_EQ(r.banner, "Example BBS");
  // Silent, refused and the rest are misses; the last answer's date and banner stay.
  for (ProbeOutcome miss : {ProbeOutcome::kSilent, ProbeOutcome::kRefused, ProbeOutcome::kNotAllowed}) {
    r = NextProbeResult(&r, "2:250/1", at, miss, r.tried + 100, "ignored");
    EXPECT_EQ(r.outcome, miss);
  }
  EXPECT_EQ(r.misses, 3);
  EXPECT_EQ(r.tried, 500);
  EXPECT_EQ(r.answered, 200);
  EXPECT_EQ(r.banner, "Example BBS");
  // A clock set back behind the last answer forgets it rather than write a lie.
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kRefused, 150, "");
  EXPECT_FALSE(r.answered);
  EXPECT_EQ(r.banner, "");
  ProbeResults one{{r}};
  std::string error;
  ProbeResults back;
  EXPECT_TRUE(DecodeProbeResults(EncodeProbeResults(one), &back, &error)) << error;
  // The count stops at its field's largest.
  ProbeResult many = r;
  many.misses = kMaxMisses;
  EXPECT_EQ(NextProbeResult(&many, "2:250/1", at, ProbeOutcome::kRefused, 900, "").misses, kMaxMisses);
}

TEST(ProbeResultTest, TheThirdMissInARowAndTheAnswerAfterAreTurns) {
  const TelnetAddress at = Address("bbs.example.org");
  ProbeResult r = NextProbeResult(nullptr, "2:250/1", at, ProbeOutcome::kAnswered, 100, "");
  std::vector<std::optional<std::int64_t>> turns;
  for (std::int64_t tried : {200, 300, 400, 500}) {
    r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kNoAnswer, tried, "");
    turns.push_back(r.turned);
  }
  // Stopped at the third miss, at 400, and so it stays.
  EXPECT_EQ(turns, (std::vector<std::optional<std::int64_t>>{std::nullopt, std::nullopt, 400, 400}));
  EXPECT_TRUE(r.stopped());
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kAnswered, 600, "");
  EXPECT_EQ(r.turned, 600);  // answering again
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kAnswered, 700, "");
  EXPECT_EQ(r.turned, 600);
  // A miss or two is no turn: the mark of coming back goes.
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kRefused, 800, "");
  EXPECT_EQ(r.turned, std::nullopt);
  r = NextProbeResult(&r, "2:250/1", at, ProbeOutcome::kAnswered, 900, "");
  EXPECT_EQ(r.turned, std::nullopt);
  ProbeResults back;
  std::string error;
  EXPECT_TRUE(DecodeProbeResults(EncodeProbeResults({{r}}), &back, &error)) << error;
}

TEST(BannerLineTest, OnlyPrintableTextOfTheFirstLineWithAny) {
  struct Case {
    std::string received;
    std::string banner;
  };
  const std::string iac = "\xff";
  const Case cases[] = {
      {"Example BBS\r\nlogin: ", "Example BBS"},
      // Negotiation first, as most servers send it.
      {iac + "\xfd\x18" + iac + "\xfd\x1f" + iac + "\xfb\x01" + iac + "\xfb\x03" + "Synchronet BBS  Version 3.20\r\n",
       "Synchronet BBS  Version 3.20"},
      // A subnegotiation, whatever it holds, and a doubled IAC.
      {iac + "\xfa\x18\x01Hidden" + iac + "\xf0" + "Shown" + iac + iac + "\r\n", "Shown"},
      // Clear screen, colours, a cursor move, a title, a two-byte escape.
      {"\x1b[2J\x1b[1;33;44mWelcome\x1b[0m to\x1b[10;5H Board\x1b]0;title\x07!\x1b" "c\r\n", "Welcome to Board!"},
      {"\x1b]2;title\x1b\\Text\n", "Text"},
      // Lines of nothing printable are passed over; NUL and other controls dropped.
      {"\r\n\x1b[2J\r\n   \r\n\0\x01Na\0me\x7f\x80\xb0\r\n"s, "Name"},
      {"\tTabbed\tline  \r", "Tabbed line"},
      {std::string(100, 'x') + "\r\n", std::string(kMaxBanner, 'x')},
      {std::string(78, 'x') + "  y", std::string(78, 'x')},  // cut at 79, then trimmed
      {"No line end", "No line end"},
      {iac + "\xfb\x01" + iac + "\xfb\x03", ""},
      {"\x1b[", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    const std::string banner = BannerLine(c.received);
    EXPECT_EQ(banner, c.banner);
    // Whatever enters is what the file holds.
    if (!banner.empty()) {
      ProbeResults results{{NextProbeResult(nullptr, "1:1/1", Address("a.example"), ProbeOutcome::kAnswered, 5,
                                            banner)}};
      ProbeResults back;
      std::string error;
      EXPECT_TRUE(DecodeProbeResults(EncodeProbeResults(results), &back, &error)) << error;
    }
  }
}

ProbeResults Sample() {
  ProbeResults results;
  ProbeResult answered =
      NextProbeResult(nullptr, "2:250/1", Address("bbs.example.org"), ProbeOutcome::kAnswered, 1798930800,
                      "Example BBS Version 3.20");
  ProbeResult missed = NextProbeResult(&answered, "2:250/2", Address("2001:db8::1", 2323), ProbeOutcome::kNoAnswer,
                                       1798934400, "");
  ProbeResult never = NextProbeResult(nullptr, "1:1/1", Address("192.0.2.7"), ProbeOutcome::kNoSuchName, 7, "");
  // The same Node ID with two addresses: a site whose address changed, before a reader
  // drops the old one.
  ProbeResult other = NextProbeResult(nullptr, "2:250/1", Address("bbs.example.org", 2323), ProbeOutcome::kSilent,
                                      1798930800, "");
  results.sites = {answered, missed, never, other};
  results.Sort();
  return results;
}

TEST(ProbeResultsFileTest, BytesOfAFileAndItsRoundTrip) {
  const ProbeResults results = Sample();
  const std::string bytes = EncodeProbeResults(results);
  EXPECT_EQ(bytes,
            "VESKLIST.PRB 1\r\n"
            "4\r\n"
            "1:1/1 23 192.0.2.7 no-such-name 7 - 1 -\r\n"
            "2:250/1 23 bbs.example.org answered 1798930800 1798930800 0 - Example BBS Version 3.20\r\n"
            "2:250/1 2323 bbs.example.org silent 1798930800 - 1 -\r\n"
            "2:250/2 2323 2001:db8::1 no-answer 1798934400 1798930800 1 - Example BBS Version 3.20\r\n");
  ProbeResults back;
  std::string error;
  ASSERT_TRUE(DecodeProbeResults(bytes, &back, &error)) << error;
  EXPECT_EQ(back, results);
  ProbeResults empty;
  ASSERT_TRUE(DecodeProbeResults(EncodeProbeResults(empty), &back, &error)) << error;
  EXPECT_TRUE(back.sites.empty());
}

TEST(ProbeResultsFileTest, FoundOnlyByNodeIdAndAddressBoth) {
  const ProbeResults results = Sample();
  const ProbeResult* found = results.Find("2:250/1", Address("bbs.example.org"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->outcome, ProbeOutcome::kAnswered);
  EXPECT_EQ(results.Find("2:250/1", Address("bbs.example.org", 2323))->outcome, ProbeOutcome::kSilent);
  EXPECT_EQ(results.Find("2:250/1", Address("bbs.example.net")), nullptr);  // the address changed
  EXPECT_EQ(results.Find("2:250/3", Address("bbs.example.org")), nullptr);  // another site
  EXPECT_EQ(results.Find("2:250/", Address("bbs.example.org")), nullptr);
}

TEST(ProbeResultsFileTest, NodeIdsAsTheRecordsHoldThem) {
  EXPECT_EQ(ProbeNodeId("2:250/1     "), "2:250/1");
  EXPECT_EQ(ProbeNodeId("99:9999/9999"), "99:9999/9999");
  EXPECT_EQ(ProbeNodeId("            "), std::nullopt);
  EXPECT_EQ(ProbeNodeId("2:250 /1    "), std::nullopt);
  EXPECT_EQ(ProbeNodeId("2:250/\x01"), std::nullopt);
  EXPECT_EQ(ProbeNodeId("1234567890123"), std::nullopt);
}

TEST(ProbeResultsFileTest, AnyLineNoWriterWritesMakesTheFileDamaged) {
  const std::string head = "VESKLIST.PRB 1\r\n1\r\n";
  const std::string good = "2:250/1 23 bbs.example.org answered 100 100 0 - Example BBS";
  const std::string cases[] = {
      "VESKLIST.PRB 2\r\n0\r\n",
      "VESKLIST.TEL 1\r\n0\r\n",
      "VESKLIST.PRB 1\n0\n",
      "VESKLIST.PRB 1\r\n01\r\n" + good + "\r\n",
      "VESKLIST.PRB 1\r\n2\r\n" + good + "\r\n",  // cut off
      "VESKLIST.PRB 1\r\n1601\r\n",
      head + good + "\r\nextra",
      head + good,  // no line end
      head + "2:250/1 23 bbs.example.org answered 100 100 0 - Example BBS \r\n",  // a blank at the end
      head + "2:250/1 23 bbs.example.org answered 100 100 0 - \r\n",
      head + "2:250/1 23 bbs.example.org answered 100 100 0 - Ex\x1b[2Jample\r\n",
      head + "2:250/1 23 bbs.example.org answered 100 100 0 - " + std::string(80, 'x') + "\r\n",
      head + "2:250/1 23 bbs.example.org answered 100 100 1 -\r\n",   // an answer with a miss
      head + "2:250/1 23 bbs.example.org answered 100 90 0 -\r\n",    // answered is not tried
      head + "2:250/1 23 bbs.example.org answered 100 - 0 -\r\n",
      head + "2:250/1 23 bbs.example.org refused 100 100 1 -\r\n",    // answered at the miss
      head + "2:250/1 23 bbs.example.org refused 100 - 0 -\r\n",      // a miss not counted
      head + "2:250/1 23 bbs.example.org refused 100 - 1 - Banner\r\n",  // a banner never answered
      head + "2:250/1 23 bbs.example.org refused 100 - 100000 -\r\n",
      head + "2:250/1 23 bbs.example.org no answer 100 - 1 -\r\n",
      head + "2:250/1 23 bbs.example.org lost 100 - 1 -\r\n",
      head + "2:250/1 0 bbs.example.org refused 100 - 1 -\r\n",
      head + "2:250/1 023 bbs.example.org refused 100 - 1 -\r\n",
      head + "2:250/1 23 bbs..example.org refused 100 - 1 -\r\n",
      head + "2:250/1  23 bbs.example.org refused 100 - 1 -\r\n",
      head + "1234567890123 23 bbs.example.org refused 100 - 1 -\r\n",
      head + "2:250/1 23 bbs.example.org refused 253402300800 - 1 -\r\n",  // past 9999
      head + "2:250/1 23 bbs.example.org refused -5 - 1 -\r\n",
      head + "2:250/1 23 bbs.example.org refused 100 - 3 -\r\n",    // stopped, with no turn
      head + "2:250/1 23 bbs.example.org refused 100 - 2 50\r\n",   // a turn before it stopped
      head + "2:250/1 23 bbs.example.org answered 100 100 0 200\r\n",  // a turn after the try
      head + "2:250/1 23 bbs.example.org refused 100 - 1\r\n",      // no turn field
      "VESKLIST.PRB 1\r\n2\r\n2:250/2 23 a.example refused 1 - 1 -\r\n2:250/1 23 a.example refused 1 - 1 -\r\n",
      "VESKLIST.PRB 1\r\n2\r\n2:250/1 23 a.example refused 1 - 1 -\r\n2:250/1 23 a.example refused 1 - 1 -\r\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    ProbeResults results;
    std::string error;
    EXPECT_FALSE(DecodeProbeResults(bytes, &results, &error));
    EXPECT_FALSE(error.empty());
  }
  ProbeResults results;
  std::string error;
  EXPECT_TRUE(DecodeProbeResults(head + good + "\r\n", &results, &error)) << error;
}

TEST(ProbeResultsFileTest, LoadedMissingOrDamagedWithTheFileNamed) {
  test_support::ScratchDir dir;
  ProbeResults results;
  std::string error;
  EXPECT_EQ(LoadProbeResults(dir.PathOf("VESKLIST.PRB"), &results, &error), ProbeResultsLoad::kMissing);
  dir.WriteFile("VESKLIST.PRB", EncodeProbeResults(Sample()));
  ASSERT_EQ(LoadProbeResults(dir.PathOf("VESKLIST.PRB"), &results, &error), ProbeResultsLoad::kLoaded) << error;
  EXPECT_EQ(results, Sample());
  dir.WriteFile("VESKLIST.PRB", "VESKLIST.PRB 1\r\n1\r\n");
  EXPECT_EQ(LoadProbeResults(dir.PathOf("VESKLIST.PRB"), &results, &error), ProbeResultsLoad::kDamaged);
  EXPECT_NE(error.find("VESKLIST.PRB: cut off"), std::string::npos) << error;
  EXPECT_TRUE(results.sites.empty());
}

}  // namespace
}  // namespace sitedb
