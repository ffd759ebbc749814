/*
 * Drives a real Resolver through a small poll loop and checks what each lookup hands back. A
 * helper starts one lookup, turns the loop until its callback has run, and returns the copied
 * result; the test of many lookups starts them itself and shares the loop. Names come from a
 * temporary hosts file, the system's own hosts file or a local test name server, so each way a
 * lookup can end is reached on purpose. The hosts file is written, and the environment pointed at
 * it, before a fixture test starts its lookups.
 */
#include "outbound/resolver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "testing/scratch_dir.h"
#include "testing/test_servers.h"

namespace outbound {
namespace {

using namespace std::chrono_literals;

// Runs the resolver's loop as an owner would until `done` or five seconds.
void RunUntil(Resolver& resolver, const std::function<bool()>& done) {
  Clock::time_point give_up = Clock::now() + 5s;
  while (!done() && Clock::now() < give_up) {
    // poll() ignores a negative descriptor, so this entry only holds the owner's place and makes
    // the subspan below start past index 0.
    std::vector<pollfd> fds = {{-1, 0, 0}};  // the owner's own, first
    resolver.AddPollFds(&fds);
    // A deadline 3 s off gives 3000, cut to 100 so the give-up time is looked at again soon. A
    // result already queued gives 0, and Process hands it out at once.
    poll(fds.data(), fds.size(), std::min(PollTimeout(resolver.NextWake(), Clock::now()), 100));
    resolver.Process(std::span(fds).subspan(1), Clock::now());
  }
}

// The callback writes to locals by reference, so it must have run before this returns: keep
// `timeout` under RunUntil's five seconds, so that the deadline ends a stuck lookup first.
Lookup Resolve(Resolver& resolver, const std::string& name, Clock::duration timeout = 3s) {
  Lookup result;
  bool done = false;
  resolver.Start(name, Clock::now() + timeout, [&](const Lookup& lookup) {
    EXPECT_FALSE(done) << name << ": done called twice";
    result = lookup;
    done = true;
  });
  // Matters most for literals and refused names, whose result Start has already queued by now.
  EXPECT_FALSE(done) << name << ": done called from Start";
  RunUntil(resolver, [&] { return done; });
  EXPECT_TRUE(done) << name;
  return result;
}

ResolverOptions Options(std::string lookups, bool hosts_from_environment, std::string servers = "") {
  ResolverOptions options;
  options.lookups = std::move(lookups);
  options.hosts_from_environment = hosts_from_environment;
  options.servers = std::move(servers);
  return options;
}

std::vector<std::string> Texts(const Lookup& lookup) {
  std::vector<std::string> texts;
  for (const IpAddress& address : lookup.addresses) texts.push_back(address.Text());
  return texts;
}

// Names of the tests' own, read from a hosts file through CARES_HOSTS, looked up in the
// file alone: no network, and a name not in it fails at once.
class TestHostsResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream hosts(dir_.path() + "/hosts");
    hosts << "192.0.2.7 two.test\n2001:db8::7 two.test\n127.0.0.5 loop.test\n";
    for (int i = 0; i < 1000; ++i) hosts << "198.51." << i / 250 << "." << i % 250 + 1 << " thousand.test\n";
    hosts.close();
    // Set for the whole process, hence the unset in TearDown: a later test must not inherit the
    // path.
    setenv("CARES_HOSTS", (dir_.path() + "/hosts").c_str(), 1);
  }
  void TearDown() override { unsetenv("CARES_HOSTS"); }

  test_support::ScratchDir dir_;
};

TEST_F(TestHostsResolver, NamesResolveToAllTheirAddressesBoundedInNumber) {
  Resolver resolver(Options("f", true));
  ASSERT_TRUE(resolver.ok()) << resolver.error();

  Lookup two = Resolve(resolver, "two.test");
  EXPECT_EQ(two.status, LookupStatus::kFound);
  std::vector<std::string> texts = Texts(two);
  // The resolver's order depends on the machine's routes, so only the set is compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"192.0.2.7", "2001:db8::7"}));

  Lookup thousand = Resolve(resolver, "thousand.test");
  EXPECT_EQ(thousand.status, LookupStatus::kFound);
  EXPECT_EQ(thousand.addresses.size(), kMaxAddresses);

  EXPECT_EQ(resolver.pending(), 0u);
}

TEST_F(TestHostsResolver, ManyLookupsAtOnceEachDoneOnceAndCancelledOnesNever) {
  Resolver resolver(Options("f", true));
  std::map<std::string, int> done;
  // The repeated name gets two ids and must count 2; the failing name counts as well, since `done`
  // runs for every outcome.
  std::vector<std::string> names = {"two.test", "loop.test", "nonexistent.invalid", "192.0.2.1", "::1", "two.test"};
  for (const std::string& name : names) {
    resolver.Start(name, Clock::now() + 3s, [&, name](const Lookup&) { ++done[name]; });
  }
  Resolver::Id cancelled = resolver.Start("loop.test", Clock::now() + 3s, [&](const Lookup&) { ++done["cancelled"]; });
  // Cancel clears both the pending entry and any queued result, so it holds even if the lookup has
  // already ended. A stray call would add a "cancelled" key and break the comparison.
  resolver.Cancel(cancelled);
  RunUntil(resolver, [&] { return resolver.pending() == 0; });
  EXPECT_EQ(done, (std::map<std::string, int>{
                      {"two.test", 2}, {"loop.test", 1}, {"nonexistent.invalid", 1}, {"192.0.2.1", 1}, {"::1", 1}}));
}

TEST(ResolverTest, LiteralsAndTheSystemsHostsFile) {
  Resolver resolver(Options("f", false));
  ASSERT_TRUE(resolver.ok()) << resolver.error();
  EXPECT_EQ(Texts(Resolve(resolver, "192.0.2.1")), std::vector<std::string>{"192.0.2.1"});
  EXPECT_EQ(Texts(Resolve(resolver, "2001:db8::1")), std::vector<std::string>{"2001:db8::1"});
  // localhost resolves, and to an address the rules refuse.
  Lookup localhost = Resolve(resolver, "localhost");
  // Stops here on failure, as the loop below would pass over an empty list.
  ASSERT_EQ(localhost.status, LookupStatus::kFound);
  AddressRules rules;
  for (const IpAddress& address : localhost.addresses) {
    EXPECT_EQ(rules.AddressRefusal(address).value_or(""), "loopback") << address.Text();
  }
  EXPECT_EQ(Resolve(resolver, "").status, LookupStatus::kNoSuchName);
  // The length keeps the NUL in the string; without it the name would be just "a".
  EXPECT_EQ(Resolve(resolver, std::string("a\0b", 3)).status, LookupStatus::kNoSuchName);
}

TEST(ResolverTest, NameServersAnswersAndNoSuchName) {
  test_support::TestNameServer server({{"bbs.example.org", {"192.0.2.9", "2001:db8::9"}}, {"v6.example.org", {"2001:db8::6"}}});
  Resolver resolver(Options("fb", false, server.servers()));
  ASSERT_TRUE(resolver.ok()) << resolver.error();
  std::vector<std::string> texts = Texts(Resolve(resolver, "bbs.example.org"));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"192.0.2.9", "2001:db8::9"}));
  EXPECT_EQ(Texts(Resolve(resolver, "v6.example.org")), std::vector<std::string>{"2001:db8::6"});
  Lookup missing = Resolve(resolver, "nonexistent.invalid");
  EXPECT_EQ(missing.status, LookupStatus::kNoSuchName);
  EXPECT_EQ(missing.error, "no address for the name");
}

TEST(ResolverTest, ALookupNoServerAnswersEndsAtItsDeadline) {
  test_support::TestNameServer silent({}, /*silent=*/true);
  Resolver resolver(Options("b", false, silent.servers()));
  ASSERT_TRUE(resolver.ok()) << resolver.error();
  Clock::time_point start = Clock::now();
  Lookup lookup = Resolve(resolver, "bbs.example.org", 300ms);
  EXPECT_EQ(lookup.status, LookupStatus::kTimedOut);
  EXPECT_GE(Clock::now() - start, 300ms);
  // c-ares's own timer is 2000 ms a try and also ends in kTimedOut, so the elapsed time is what
  // shows that the 300 ms deadline ended the lookup.
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_GT(silent.queries(), 0);  // it was asked
}

TEST(ResolverTest, BadServersAreTheResolversError) {
  Resolver resolver(Options("fb", false, "not a server"));
  EXPECT_FALSE(resolver.ok());
  EXPECT_NE(resolver.error(), "");
  EXPECT_EQ(Resolve(resolver, "bbs.example.org").status, LookupStatus::kFailed);
  // Start recognises a literal before it looks at the channel, so this works without one.
  EXPECT_EQ(Resolve(resolver, "192.0.2.1").status, LookupStatus::kFound);
}

}  // namespace
}  // namespace outbound
