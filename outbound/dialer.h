// One outgoing TCP connection made with a deadline, many at once on one loop: resolve the
// name, hold every address to the rules, connect without blocking to exactly an address
// checked (never a second lookup), and say how it ended.
//
// The allowed addresses are tried in the resolver's order, each given an equal share of
// the time left, so one that never answers leaves time for the next; a refusal moves on
// at once. An address the rules refuse is never connected to, not even tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outbound/address_rules.h"
#include "outbound/poll_set.h"
#include "outbound/resolver.h"

namespace outbound {

enum class DialOutcome {
  kConnected,    // `fd` is the connected socket, now the owner's
  kRefused,      // the remote refused (nothing listens at the port)
  kNoAnswer,     // no connection by the deadline (or no answer from the resolver)
  kNoSuchName,   // the name has no address
  kUnreachable,  // no route to the address or its network, or the resolver failed
  kNotAllowed,   // every address the name has is one the rules refuse; `reason` says why
};

/// "connected", "refused", "no answer", "no such name", "unreachable", "not allowed": the
/// words a log line and a results file use.
std::string_view OutcomeName(DialOutcome outcome);

struct DialResult {
  std::uint64_t id = 0;
  DialOutcome outcome = DialOutcome::kUnreachable;
  int fd = -1;  // kConnected only: a non-blocking, close-on-exec socket the owner closes
  /// The address connected to (kConnected), else the last one tried or refused by the
  /// rules; none when no address came to be checked (a refused port, no address).
  std::optional<IpAddress> address;
  int port = 0;
  /// What went wrong, for a log line: the rule's reason for kNotAllowed ("loopback"),
  /// the system's error text or the resolver's otherwise; empty for kConnected.
  std::string reason;
};

class Dialer {
 public:
  using Id = std::uint64_t;

  /// Dials under `rules` (copied: the rules cannot change under a dial in flight).
  explicit Dialer(const AddressRules& rules, const ResolverOptions& resolver = {});
  ~Dialer();  // closes every socket of the dials in flight
  Dialer(const Dialer&) = delete;
  Dialer& operator=(const Dialer&) = delete;

  /// Dials `host` (a name or an IP literal) at `port`, done by `deadline`. Nothing happens
  /// before the next Process (NextWake is then now): a port the rules refuse ends the dial
  /// there as kNotAllowed, never looked up; an IP literal is connected to, a name looked up.
  Id Start(std::string_view host, int port, Clock::time_point deadline);
  /// Dials addresses already looked up (through resolver(), say), in their order: the
  /// prober resolves first to keep to one connection per address at a time.
  Id StartAddresses(std::span<const IpAddress> addresses, int port, Clock::time_point deadline);
  /// Stops a dial and closes its socket; its result never comes.
  void Cancel(Id id);
  /// Dials started and not yet ended.
  std::size_t in_flight() const { return dials_.size(); }

  /// Appends the descriptors the dials and their lookups wait on.
  void AddPollFds(std::vector<pollfd>* fds) const;
  /// The earliest moment Process must run without a descriptor ready; none when no dial
  /// waits on time.
  std::optional<Clock::time_point> NextWake() const;
  /// Moves every dial on by what is ready in `fds` (entries not the dialer's are passed
  /// over) and by the time `now`.
  void Process(std::span<const pollfd> fds, Clock::time_point now);
  /// The dials that ended since the last call, in the order they ended. A connected
  /// socket not taken is closed with the dialer.
  std::vector<DialResult> TakeResults();

  const AddressRules& rules() const { return rules_; }
  /// The dialer's resolver, for an owner that looks names up itself; its descriptors are
  /// among AddPollFds' and Process serves them.
  Resolver& resolver() { return resolver_; }

 private:
  struct Dial;
  void Begin(Dial& dial, Clock::time_point now);
  void Resolved(Id id, const Lookup& lookup, Clock::time_point now);
  void Checked(Dial& dial, std::span<const IpAddress> addresses, Clock::time_point now);
  void TryNext(Dial& dial, Clock::time_point now);
  void Settle(Dial& dial, Clock::time_point now);
  void End(Id id, DialOutcome outcome, std::string reason);

  AddressRules rules_;
  Resolver resolver_;
  Id next_id_ = 1;
  std::unordered_map<Id, std::unique_ptr<Dial>> dials_;
  std::unordered_map<int, Id> sockets_;  // a connecting socket's dial
  std::vector<DialResult> results_;
  std::vector<Id> starting_;              // started, waiting for the next Process
};

}  // namespace outbound
