/*
 * Runs Dialer against real listeners and a test name server, and checks both how dials end and
 * which connections the listeners saw. A test builds its rules and resolver options with Rules and
 * Servers, starts dials and lets RunUntil turn the poll loop, since dials advance only inside
 * Process. A connected result hands its socket to the test, which then has to close it. Elapsed
 * time is checked too, as deadlines are part of the behaviour.
 */
#include "outbound/dialer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>

#include "testing/test_servers.h"

namespace outbound {
namespace {

using namespace std::chrono_literals;
using test_support::ServerKind;
using test_support::TestNameServer;
using test_support::TestServer;

// The owner's loop: its own descriptor first, the dialer's after, until `done`.
std::vector<DialResult> RunUntil(Dialer& dialer, const std::function<bool(const std::vector<DialResult>&)>& done,
                                 Clock::duration give_up = 10s) {
  std::vector<DialResult> results;
  // Bounds the wait, so a dial that never ends fails the caller's checks instead of hanging the
  // run.
  Clock::time_point end = Clock::now() + give_up;
  while (!done(results) && Clock::now() < end) {
    // poll() passes over a negative descriptor, so this entry only holds the place of the owner's
    // own and shifts the dialer's by one; subspan(1) below leaves it out again. The vector is
    // rebuilt on each pass because sockets open and close in Process.
    std::vector<pollfd> fds = {{-1, 0, 0}};
    dialer.AddPollFds(&fds);
    // Capped at a second, so the loop gets to look at `end` even when the dialer names a later
    // wake or none.
    poll(fds.data(), fds.size(), std::min(PollTimeout(dialer.NextWake(), Clock::now()), 1000));
    dialer.Process(std::span(fds).subspan(1), Clock::now());
    for (DialResult& result : dialer.TakeResults()) results.push_back(std::move(result));
  }
  return results;
}

DialResult DialOne(Dialer& dialer, const std::string& host, int port, Clock::duration timeout = 3s) {
  Dialer::Id id = dialer.Start(host, port, Clock::now() + timeout);
  std::vector<DialResult> results = RunUntil(dialer, [](const auto& r) { return !r.empty(); });
  EXPECT_EQ(results.size(), 1u) << host;
  if (results.empty()) return {};
  EXPECT_EQ(results[0].id, id);
  EXPECT_EQ(dialer.in_flight(), 0u);
  return results[0];
}

AddressRules Rules(const std::string& allowed) {
  AddressRules rules;
  std::string error;
  // EXPECT, because ASSERT cannot be used in a function that returns a value. The port rules stay
  // at their defaults.
  EXPECT_TRUE(rules.SetAllowed(allowed, &error)) << error;
  return rules;
}

ResolverOptions Servers(const TestNameServer& names) {
  ResolverOptions options;
  options.servers = names.servers();
  return options;
}

TEST(DialerTest, OutcomesAgainstRealListeners) {
  TestServer bbs(ServerKind::kBbs);
  TestServer never(ServerKind::kNeverAccepts);
  const int refusing = test_support::RefusingPort();
  TestNameServer names({{"bbs.test", {"127.0.0.1"}},
                        {"local.test", {"127.0.0.9"}},
                        {"metadata.test", {"169.254.169.254"}},
                        {"lan.test", {"192.168.1.10", "10.0.0.1"}}});
  struct Case {
    const char* host;
    int port;
    DialOutcome outcome;
    // nullptr: not checked, as for a refused port, where the dial ends before it has an address.
    const char* address;
    const char* reason;  // nullptr: not checked
  };
  // metadata.test comes twice: at port 80 the port is refused before any lookup, at 2323 the name
  // is resolved and its address refused. Both addresses of lan.test are refused, and the first in
  // order is the one reported.
  const Case kCases[] = {
      {"127.0.0.1", bbs.port(), DialOutcome::kConnected, "127.0.0.1", ""},
      {"bbs.test", bbs.port(), DialOutcome::kConnected, "127.0.0.1", ""},
      {"127.0.0.1", refusing, DialOutcome::kRefused, "127.0.0.1", "Connection refused"},
      {"127.0.0.1", never.port(), DialOutcome::kNoAnswer, "127.0.0.1", "no answer by the deadline"},
      {"nonexistent.invalid", bbs.port(), DialOutcome::kNoSuchName, nullptr, "no address for the name"},
      {"local.test", bbs.port(), DialOutcome::kNotAllowed, "127.0.0.9", "loopback"},
      {"127.0.0.2", bbs.port(), DialOutcome::kNotAllowed, "127.0.0.2", "loopback"},
      {"::ffff:127.0.0.2", bbs.port(), DialOutcome::kNotAllowed, "::ffff:127.0.0.2", "loopback, in an IPv4-mapped address"},
      {"metadata.test", 80, DialOutcome::kNotAllowed, nullptr, "port 80 not allowed"},
      {"metadata.test", 2323, DialOutcome::kNotAllowed, "169.254.169.254", "link-local"},
      {"lan.test", 2323, DialOutcome::kNotAllowed, "192.168.1.10", "private (RFC 1918)"},
      {"127.0.0.1", 25, DialOutcome::kNotAllowed, nullptr, "port 25 not allowed"},
  };
  Dialer dialer(Rules("127.0.0.1"), Servers(names));
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
    Clock::time_point start = Clock::now();
    DialResult result = DialOne(dialer, c.host, c.port, 1s);
    EXPECT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome));
    if (c.address != nullptr) {
      ASSERT_TRUE(result.address);
      EXPECT_EQ(result.address->Text(), c.address);
    }
    if (c.reason != nullptr) {
      EXPECT_EQ(result.reason, c.reason);
    }
    EXPECT_EQ(result.fd >= 0, c.outcome == DialOutcome::kConnected);
    if (c.outcome == DialOutcome::kNoAnswer) {
      EXPECT_GE(Clock::now() - start, 1s);  // the listener really never accepted
    } else {
      // Half the deadline: an outcome known early must be reported then, not when the time runs
      // out.
      EXPECT_LT(Clock::now() - start, 500ms);
    }
    if (result.fd >= 0) close(result.fd);
  }
  EXPECT_TRUE(bbs.WaitForAccepted(2, 1s));
  EXPECT_EQ(bbs.accepted(), 2);  // nothing refused was connected to
  EXPECT_EQ(bbs.accepted_at("127.0.0.9") + bbs.accepted_at("127.0.0.2"), 0);
}

TEST(DialerTest, TheAllowedAddressesAreTriedInTurnAndTheRefusedNever) {
  TestServer bbs(ServerKind::kBbs);
  // ::1 first: the test servers listen on IPv4 only, so it refuses (or is unreachable).
  TestNameServer names({{"multi.test", {"::1", "127.0.0.3", "127.0.0.4"}}});
  Dialer dialer(Rules("::1,127.0.0.4"), Servers(names));
  DialResult result = DialOne(dialer, "multi.test", bbs.port());
  EXPECT_EQ(OutcomeName(result.outcome), "connected");
  ASSERT_TRUE(result.address);
  EXPECT_EQ(result.address->Text(), "127.0.0.4");
  close(result.fd);
  EXPECT_TRUE(bbs.WaitForAccepted(1, 1s));
  EXPECT_EQ(bbs.accepted_at("127.0.0.3"), 0);
  EXPECT_EQ(bbs.accepted_at("127.0.0.4"), 1);
}

TEST(DialerTest, ManyDialsOnOneLoop) {
  TestServer bbs(ServerKind::kBbs);
  TestServer never(ServerKind::kNeverAccepts);
  std::map<std::string, std::vector<std::string>> table;
  for (int i = 0; i < 100; ++i) table["refused" + std::to_string(i) + ".test"] = {"127.0.2." + std::to_string(i + 1)};
  TestNameServer names(table);
  Dialer dialer(Rules("127.0.1.0/24"), Servers(names));
  std::map<Dialer::Id, std::string> expected;
  Clock::time_point deadline = Clock::now() + 2s;
  for (int i = 0; i < 100; ++i) {
    // Results come in the order the dials end, not the order they start, so expectations are kept
    // by id.
    expected[dialer.Start("127.0.1." + std::to_string(i + 1), bbs.port(), deadline)] = "connected";
    expected[dialer.Start("refused" + std::to_string(i) + ".test", bbs.port(), deadline)] = "not allowed";
  }
  for (int i = 0; i < 20; ++i) expected[dialer.Start("127.0.1.200", never.port(), deadline)] = "no answer";
  Dialer::Id cancelled = dialer.Start("127.0.1.201", never.port(), deadline);
  // Cancelled before the first Process, so it leaves the starting list without a socket being
  // made. Its id is not in `expected`: a result for it would find an empty string in the loop
  // below and fail.
  dialer.Cancel(cancelled);
  std::vector<DialResult> results =
      RunUntil(dialer, [&](const auto& r) { return r.size() == expected.size(); });
  // The 20 unanswered dials wait side by side under one deadline; one after another, at 2s each,
  // they would take 40s.
  EXPECT_LT(Clock::now(), deadline + 500ms);
  ASSERT_EQ(results.size(), expected.size());
  std::map<std::string, int> outcomes;
  for (const DialResult& result : results) {
    EXPECT_EQ(OutcomeName(result.outcome), expected[result.id]) << result.reason;
    ++outcomes[std::string(OutcomeName(result.outcome))];
    if (result.fd >= 0) close(result.fd);
  }
  EXPECT_EQ(outcomes, (std::map<std::string, int>{{"connected", 100}, {"not allowed", 100}, {"no answer", 20}}));
  EXPECT_TRUE(bbs.WaitForAccepted(100, 2s));
  EXPECT_EQ(bbs.accepted(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bbs.accepted_at("127.0.2." + std::to_string(i + 1)), 0);
  EXPECT_EQ(dialer.in_flight(), 0u);
}

TEST(DialerTest, DeadlinesCoverTheLookupAndAddressesGivenAreBounded) {
  TestNameServer silent({}, /*silent=*/true);
  Dialer dialer(Rules("127.0.0.1"), Servers(silent));
  Clock::time_point start = Clock::now();
  // The name server stays silent, so the lookup uses up the whole 300ms and its timeout is passed
  // on as kNoAnswer.
  DialResult result = DialOne(dialer, "bbs.test", 2323, 300ms);
  EXPECT_EQ(OutcomeName(result.outcome), "no answer");
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_LT(Clock::now() - start, 1s);

  // A thousand addresses given: at most kMaxAddresses of them tried, every one refused.
  TestServer bbs(ServerKind::kBbs);
  std::vector<IpAddress> addresses(1000, *IpAddress::Parse("127.0.0.7"));
  dialer.StartAddresses(addresses, bbs.port(), Clock::now() + 1s);
  std::vector<DialResult> results = RunUntil(dialer, [](const auto& r) { return !r.empty(); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(OutcomeName(results[0].outcome), "not allowed");
  EXPECT_EQ(bbs.accepted(), 0);

  // Having no address is a different end from having a refused one: with nothing allowed and
  // nothing refused, TryNext reports kNoSuchName.
  dialer.StartAddresses({}, bbs.port(), Clock::now() + 1s);
  results = RunUntil(dialer, [](const auto& r) { return !r.empty(); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(OutcomeName(results[0].outcome), "no such name");
}

}  // namespace
}  // namespace outbound
