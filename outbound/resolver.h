// Host names to addresses without blocking, through c-ares: many lookups at once on one
// channel, each with its own deadline, on descriptors the owner polls with its own.
//
// The names come from outside, so a result is bounded: at most kMaxAddresses addresses
// are kept of a name however many it has (a name with a thousand costs no more than one
// with sixteen). An IP literal needs no lookup; it is its own one address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outbound/address_rules.h"
#include "outbound/poll_set.h"

struct ares_channeldata;
struct ares_addrinfo;

namespace outbound {

/// The most addresses one lookup keeps, in the order the resolver gives them (c-ares
/// sorts them by RFC 6724, the order to try them in).
inline constexpr std::size_t kMaxAddresses = 16;

enum class LookupStatus {
  kFound,      // at least one address
  kNoSuchName, // the name has no address: it does not exist, or has neither A nor AAAA
  kTimedOut,   // no answer by the deadline
  kFailed,     // the resolver could not ask (no servers, a refused query, out of memory)
};

struct Lookup {
  LookupStatus status = LookupStatus::kFailed;
  std::vector<IpAddress> addresses;  // kFound: 1 to kMaxAddresses, IPv4 and IPv6 as given
  std::string error;                 // otherwise: what went wrong, for a log line
};

struct ResolverOptions {
  /// Where names are looked up, in c-ares's letters: "fb" the hosts file, then DNS (the
  /// default, as the C library does); "f" the hosts file alone, for tests without a
  /// network. A name the file alone does not hold ends as kFailed, not kNoSuchName
  /// (c-ares reports it as no server reached): "no such name" comes from a name server,
  /// such as testing's TestNameServer.
  std::string lookups = "fb";
  /// Read the hosts file named by the environment variable CARES_HOSTS instead of
  /// /etc/hosts when it is set (c-ares's own switch): tests give names of their own.
  bool hosts_from_environment = false;
  /// The name servers to ask instead of the system's, in c-ares's form
  /// ("127.0.0.1:5353,[::1]:53"): the tests' server that never answers. Empty: the
  /// system's /etc/resolv.conf.
  std::string servers;
};

class Resolver {
 public:
  using Done = std::function<void(const Lookup&)>;
  using Id = std::uint64_t;

  /// A channel reading the system's resolver configuration. `ok()` is false, with
  /// `error()` saying why, when c-ares could not start; every lookup then fails.
  explicit Resolver(const ResolverOptions& options = {});
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  bool ok() const { return channel_ != nullptr; }
  const std::string& error() const { return error_; }

  /// Looks up `name` (a host name, or an IP literal which needs no lookup) by `deadline`.
  /// `done` is called once, from Process, never from Start itself; not at all when the
  /// lookup is cancelled or the resolver destroyed first.
  Id Start(std::string_view name, Clock::time_point deadline, Done done);
  /// Forgets a lookup: its `done` is never called. Nothing for one already done.
  void Cancel(Id id);
  /// Lookups started and not yet done.
  std::size_t pending() const { return lookups_.size(); }

  /// Appends the descriptors the channel waits on.
  void AddPollFds(std::vector<pollfd>* fds) const;
  /// The earliest moment Process must run without a descriptor ready: a deadline, the
  /// channel's own retry, or now when results wait to be given. None when nothing waits.
  std::optional<Clock::time_point> NextWake() const;
  /// Reads what is ready among `fds` (any list: entries not the channel's are passed
  /// over), runs the channel's timers, ends the lookups whose deadline has passed, and
  /// calls `done` for every lookup that ended.
  void Process(std::span<const pollfd> fds, Clock::time_point now);

 private:
  struct Pending {
    Clock::time_point deadline;
    Done done;
  };
  static void OnSocketState(void* self, int fd, int readable, int writable);
  static void OnAddrinfo(void* arg, int status, int timeouts, ares_addrinfo* result);
  void Finish(Id id, Lookup lookup);

  ares_channeldata* channel_ = nullptr;
  std::string error_;
  bool env_hosts_ = false;
  Id next_id_ = 1;
  std::unordered_map<Id, Pending> lookups_;
  std::vector<std::pair<Id, Lookup>> finished_;   // ended, their `done` not yet called
  std::unordered_map<int, short> sockets_;         // the channel's descriptors and events
};

}  // namespace outbound
