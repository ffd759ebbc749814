// The probes against real listeners on this machine's loopback addresses: each outcome
// from the server that gives it, the hostile ones held to their bounds, nothing the
// rules refuse ever connected to, and one connection to one address at a time.
#include "vlprobe/probe_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/test_servers.h"

namespace probe {
namespace {

using namespace std::chrono_literals;
using sitedb::ProbeOutcome;
using test_support::ServerKind;
using test_support::TestServer;

sitedb::TelnetAddress At(std::string_view host, int port) { return *sitedb::TelnetAddress::Make(host, port); }

/// The rules the tests run under: loopback allowed, except 127.0.0.66 and up.
outbound::AddressRules LoopbackAllowed() {
  outbound::AddressRules rules;
  std::string error;
  EXPECT_TRUE(rules.SetAllowed("127.0.0.0/26", &error)) << error;
  EXPECT_TRUE(rules.SetPorts("23,1024-65535", &error)) << error;
  return rules;
}

/// Names of the tests' own, from a name server of the test's, so that no lookup needs
/// a network; every other name has none.
class ProbeEngineTest : public ::testing::Test {
 protected:
  ProbeEngineTest()
      : names_({{"answering.test", {"127.0.0.21"}}, {"refused-range.test", {"127.0.0.70"}},
                {"mixed.test", {"127.0.0.71", "127.0.0.24"}}}) {
    options_.timeout = 700ms;
    options_.read_time = 400ms;
    options_.resolver.lookups = "b";
    options_.resolver.servers = names_.servers();
  }

  test_support::TestNameServer names_;
  EngineOptions options_;
};

TEST_F(ProbeEngineTest, EachOutcomeFromTheListenerThatGivesIt) {
  TestServer bbs(ServerKind::kBbs);
  TestServer silent(ServerKind::kSilent);
  TestServer never(ServerKind::kNeverAccepts);
  TestServer endless(ServerKind::kEndlessStream);
  TestServer iac(ServerKind::kEndlessIac);
  TestServer drip(ServerKind::kSlowDrip);
  TestServer reset(ServerKind::kResetAfterAccept);
  TestServer huge(ServerKind::kHugeSubnegotiation);
  const int refusing = test_support::RefusingPort();
  struct Case {
    const char* what;
    sitedb::TelnetAddress address;
    ProbeOutcome outcome;
    std::string banner;
    // The reset may come before the connection is seen made: then it ends the dial.
    std::optional<ProbeOutcome> or_else = std::nullopt;
  };
  const Case cases[] = {
      {"a BBS: negotiation, then its banner", At("127.0.0.1", bbs.port()), ProbeOutcome::kAnswered,
       "Welcome to the Test BBS"},
      {"the same BBS by a name", At("answering.test", bbs.port()), ProbeOutcome::kAnswered,
       "Welcome to the Test BBS"},
      {"accepts and sends nothing", At("127.0.0.2", silent.port()), ProbeOutcome::kSilent, ""},
      {"never accepts", At("127.0.0.3", never.port()), ProbeOutcome::kNoAnswer, ""},
      {"nothing listens", At("127.0.0.4", refusing), ProbeOutcome::kRefused, ""},
      {"an endless stream, stopped at 4 KB", At("127.0.0.5", endless.port()), ProbeOutcome::kAnswered,
       std::string(sitedb::kMaxBanner, 'A')},
      {"negotiation without end and no text", At("127.0.0.6", iac.port()), ProbeOutcome::kAnswered, ""},
      {"one byte now, one a minute", At("127.0.0.7", drip.port()), ProbeOutcome::kAnswered, "."},
      {"a reset at once", At("127.0.0.8", reset.port()), ProbeOutcome::kSilent, "", ProbeOutcome::kUnreachable},
      {"a subnegotiation of a megabyte", At("127.0.0.9", huge.port()), ProbeOutcome::kAnswered, ""},
      {"a name nobody has", At("nobody.test", bbs.port()), ProbeOutcome::kNoSuchName, ""},
      // A refused address of the name is passed over for the allowed one.
      {"a name of a refused and an allowed address", At("mixed.test", bbs.port()), ProbeOutcome::kAnswered,
       "Welcome to the Test BBS"},
      {"a refused range", At("127.0.0.66", bbs.port()), ProbeOutcome::kNotAllowed, ""},
      {"a name of a refused range", At("refused-range.test", bbs.port()), ProbeOutcome::kNotAllowed, ""},
      {"a port not allowed", At("127.0.0.10", 25), ProbeOutcome::kNotAllowed, ""},
      {"an address of the link-local range", At("169.254.169.254", bbs.port()), ProbeOutcome::kNotAllowed, ""},
  };
  std::vector<sitedb::TelnetAddress> addresses;
  for (const Case& c : cases) addresses.push_back(c.address);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<Finding> findings = ProbeAll(addresses, LoopbackAllowed(), options_);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(findings.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const ProbeOutcome expected = findings[i].outcome == cases[i].or_else ? *cases[i].or_else : cases[i].outcome;
    EXPECT_EQ(sitedb::ProbeOutcomeText(findings[i].outcome), sitedb::ProbeOutcomeText(expected));
    EXPECT_EQ(findings[i].banner, cases[i].banner);
  }
  // All at once: none of the slow ones held the others past the deadlines.
  EXPECT_LT(took, options_.timeout + options_.read_time + 2s);
  // Nothing refused was connected to, by address or by name.
  EXPECT_EQ(bbs.accepted_at("127.0.0.66"), 0);
  EXPECT_EQ(bbs.accepted_at("127.0.0.70"), 0);
  EXPECT_EQ(bbs.accepted_at("127.0.0.71"), 0);
  EXPECT_EQ(bbs.accepted_at("127.0.0.24"), 1);
  EXPECT_EQ(bbs.accepted(), 3);
  // Every connection was closed, the silent one's too, and nothing was sent.
  EXPECT_TRUE(bbs.WaitForPeerClosed(3, 2s));
  EXPECT_TRUE(silent.WaitForPeerClosed(1, 2s));
  for (const test_support::ServerSession& session : bbs.sessions()) {
    EXPECT_TRUE(session.negotiation.empty());
    EXPECT_EQ(session.data, "");
  }
}

TEST_F(ProbeEngineTest, OneConnectionToOneAddressAtATime) {
  TestServer silent(ServerKind::kSilent);
  // Three sites on one address (one by name), two on others.
  const std::vector<sitedb::TelnetAddress> addresses = {
      At("127.0.0.21", silent.port()), At("answering.test", silent.port()), At("127.0.0.21", silent.port() + 0),
      At("127.0.0.22", silent.port()), At("127.0.0.23", silent.port())};
  std::vector<Finding> findings;
  std::thread run([&] { findings = ProbeAll(addresses, LoopbackAllowed(), options_); });
  // The two other addresses and one of the three at once; the rest of the three only
  // after that one's read ended.
  ASSERT_TRUE(silent.WaitForAccepted(3, 2s));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(silent.accepted_at("127.0.0.21"), 1);
  EXPECT_EQ(silent.accepted(), 3);
  run.join();
  EXPECT_EQ(silent.accepted_at("127.0.0.21"), 3);
  for (const Finding& f : findings) EXPECT_EQ(f.outcome, ProbeOutcome::kSilent);
}

TEST_F(ProbeEngineTest, NoMoreInFlightThanAsked) {
  TestServer silent(ServerKind::kSilent);
  std::vector<sitedb::TelnetAddress> addresses;
  for (int i = 1; i <= 6; ++i) addresses.push_back(At("127.0.1." + std::to_string(i), silent.port()));
  options_.parallel = 2;
  options_.read_time = 300ms;
  std::vector<Finding> findings;
  std::thread run([&] { findings = ProbeAll(addresses, [] {
    outbound::AddressRules rules;
    std::string error;
    EXPECT_TRUE(rules.SetAllowed("127.0.0.0/8", &error));
    return rules;
  }(), options_); });
  ASSERT_TRUE(silent.WaitForAccepted(2, 2s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(silent.accepted(), 2);
  run.join();
  EXPECT_EQ(silent.accepted(), 6);
}

TEST(HasBannerLineTest, OnlyAWholeLineOfText) {
  EXPECT_FALSE(HasBannerLine(""));
  EXPECT_FALSE(HasBannerLine("\xff\xfd\x18\xff\xfb\x01"));
  EXPECT_FALSE(HasBannerLine("\r\n\x1b[2J\r\nWelcome"));
  EXPECT_TRUE(HasBannerLine("\r\n\x1b[2J\r\nWelcome\r"));
  EXPECT_TRUE(HasBannerLine("Welcome\nmore"));
}

}  // namespace
}  // namespace probe
