// The probes on one poll(): lookups, dials through the outbound room, and the reads.
#include "vlprobe/probe_engine.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "outbound/dialer.h"
#include "outbound/poll_set.h"

namespace probe {
namespace {

using outbound::Clock;
using sitedb::ProbeOutcome;

/// One site's probe as it moves on.
struct Probe {
  // A probe moves forward through these, and may go to kDone from any of them. kReady means
  // resolved but waiting in ready_; kDialing and kReading are the two that count in in_flight_.
  enum class State { kLookingUp, kReady, kDialing, kReading, kDone };
  State state = State::kLookingUp;
  std::vector<outbound::IpAddress> addresses;  // from the lookup
  std::vector<std::string> held;               // the addresses this probe keeps others from
  // Owned by the probe from Dialed until Read closes it; -1 at other times.
  int fd = -1;
  Clock::time_point read_until;
  std::string received;
};

ProbeOutcome OutcomeOf(outbound::DialOutcome outcome) {
  switch (outcome) {
    case outbound::DialOutcome::kConnected:
      return ProbeOutcome::kAnswered;  // not used: a connection is read first
    case outbound::DialOutcome::kRefused:
      return ProbeOutcome::kRefused;
    case outbound::DialOutcome::kNoAnswer:
      return ProbeOutcome::kNoAnswer;
    case outbound::DialOutcome::kNoSuchName:
      return ProbeOutcome::kNoSuchName;
    case outbound::DialOutcome::kUnreachable:
      return ProbeOutcome::kUnreachable;
    case outbound::DialOutcome::kNotAllowed:
      return ProbeOutcome::kNotAllowed;
  }
  return ProbeOutcome::kUnreachable;
}

// Also called for kFound when the lookup brought no addresses, which then counts as unreachable. A
// lookup out of time is reported as no answer, like a dial out of time.
ProbeOutcome OutcomeOf(outbound::LookupStatus status) {
  switch (status) {
    case outbound::LookupStatus::kNoSuchName:
      return ProbeOutcome::kNoSuchName;
    case outbound::LookupStatus::kTimedOut:
      return ProbeOutcome::kNoAnswer;
    case outbound::LookupStatus::kFound:
    case outbound::LookupStatus::kFailed:
      break;
  }
  return ProbeOutcome::kUnreachable;
}

// Moves each site by its index from waiting_ to ready_, dials_ and connected_ until Finish.
// Everything runs on the caller's thread, so nothing is locked. The addresses and options are kept
// by reference and must outlive the engine, and the lookup callbacks hold `this`, so it must stay
// where it is.
class Engine {
 public:
  Engine(const std::vector<sitedb::TelnetAddress>& addresses, const outbound::AddressRules& rules,
         const EngineOptions& options)
      : addresses_(addresses),
        options_(options),
        parallel_(static_cast<std::size_t>(std::max(1, options.parallel))),
        dialer_(rules, options.resolver),
        probes_(addresses.size()),
        findings_(addresses.size()) {
    // One lookup per name, however many sites share it; a port the rules refuse is
    // never looked up.
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      if (rules.PortRefusal(addresses_[i].port())) {
        Finish(i, ProbeOutcome::kNotAllowed);
        continue;
      }
      // Hosts a, b, a give names_ {a, b} and waiting_[a] = {0, 2}: the name is queued only when
      // first seen, the index each time.
      auto [at, added] = waiting_.try_emplace(addresses_[i].host());
      if (added) names_.push_back(addresses_[i].host());
      at->second.push_back(i);
    }
  }

  ~Engine() {
    // Sockets are still open here only when Run stopped early on a failed poll.
    for (Probe& probe : probes_) {
      if (probe.fd >= 0) close(probe.fd);
    }
  }

  std::vector<Finding> Run() {
    std::vector<pollfd> fds;
    std::vector<std::size_t> reading;  // the probes whose sockets lead `fds`
    // Each pass starts what there is room for, waits, then handles reads before dials. Finish
    // frees room and addresses, which the next pass's StartDials picks up.
    while (done_ < probes_.size()) {
      const Clock::time_point now = Clock::now();
      StartLookups(now);
      StartDials(now);
      fds.clear();
      reading.clear();
      std::optional<Clock::time_point> wake = dialer_.NextWake();
      for (std::size_t i : connected_) {
        fds.push_back({probes_[i].fd, POLLIN, 0});
        reading.push_back(i);
        // The wait ends at the earliest of the dialer's own wake time and the read deadlines, so
        // that a silent remote is closed on time.
        if (!wake || probes_[i].read_until < *wake) wake = probes_[i].read_until;
      }
      // The entries before this index match `reading` one for one; those after it are the
      // dialer's, handed back to it below as a subspan.
      const std::size_t mine = fds.size();
      dialer_.AddPollFds(&fds);
      const int ready = poll(fds.data(), fds.size(), outbound::PollTimeout(wake, Clock::now()));
      if (ready < 0 && errno != EINTR) break;
      const Clock::time_point after = Clock::now();
      // Called for every connected probe, with or without events, because Read also checks the
      // deadline. `reading` is walked rather than connected_, since Read erases from the latter.
      for (std::size_t k = 0; k < mine; ++k) Read(reading[k], fds[k].revents, after);
      dialer_.Process(std::span<const pollfd>(fds).subspan(mine), after);
      for (outbound::DialResult& result : dialer_.TakeResults()) Dialed(result, after);
    }
    return std::move(findings_);
  }

 private:
  void StartLookups(Clock::time_point now) {
    // Lookups have a limit of their own, as large as that for connections but counted apart from
    // in_flight_.
    while (next_name_ < names_.size() && dialer_.resolver().pending() < parallel_) {
      const std::string name = names_[next_name_++];
      // The time allowed runs from this lookup's start, so names waiting in the queue lose none of
      // it. The name is captured by value because the callback outlives this loop's local.
      dialer_.resolver().Start(name, now + options_.timeout,
                               [this, name](const outbound::Lookup& lookup) { Resolved(name, lookup); });
    }
  }

  void Resolved(const std::string& name, const outbound::Lookup& lookup) {
    // Moved out before the entry is erased; each site of the name then gets its own copy of the
    // addresses, or finishes at once.
    const std::vector<std::size_t> sites = std::move(waiting_[name]);
    waiting_.erase(name);
    for (std::size_t i : sites) {
      if (lookup.status != outbound::LookupStatus::kFound || lookup.addresses.empty()) {
        Finish(i, OutcomeOf(lookup.status));
        continue;
      }
      probes_[i].addresses = lookup.addresses;
      probes_[i].state = Probe::State::kReady;
      ready_.push_back(i);
    }
  }

  /// Starts the ready probes none of whose addresses another probe holds, in their
  /// order, while there is room.
  void StartDials(Clock::time_point now) {
    // A probe that must wait is stepped over, not waited for. With sites on addresses X, X and Y
    // and parallel 2, the first and third start now and the second stays in ready_ until the first
    // finishes.
    for (auto it = ready_.begin(); it != ready_.end() && in_flight_ < parallel_;) {
      Probe& probe = probes_[*it];
      std::vector<std::string> texts;
      for (const outbound::IpAddress& address : probe.addresses) texts.push_back(address.Text());
      if (std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return held_.count(t) != 0; })) {
        ++it;
        continue;
      }
      // All of the name's addresses are held, not just one, since the dial may connect to any of
      // them.
      for (const std::string& t : texts) held_.insert(t);
      probe.held = std::move(texts);
      probe.state = Probe::State::kDialing;
      ++in_flight_;
      // Connecting gets a whole timeout of its own, apart from what the lookup took. The index is
      // read through `it` before the erase below makes it invalid.
      dials_[dialer_.StartAddresses(probe.addresses, addresses_[*it].port(), now + options_.timeout)] = *it;
      it = ready_.erase(it);
    }
  }

  void Dialed(outbound::DialResult& result, Clock::time_point now) {
    const auto at = dials_.find(result.id);
    if (at == dials_.end()) {
      // No probe is waiting for this id, so nobody else would close the socket.
      if (result.fd >= 0) close(result.fd);
      return;
    }
    const std::size_t i = at->second;
    dials_.erase(at);
    if (result.outcome != outbound::DialOutcome::kConnected) {
      Finish(i, OutcomeOf(result.outcome));
      return;
    }
    Probe& probe = probes_[i];
    probe.fd = result.fd;
    probe.state = Probe::State::kReading;
    probe.read_until = now + options_.read_time;
    connected_.insert(i);
  }

  /// Reads what came, and ends the read at its limits.
  void Read(std::size_t i, short revents, Clock::time_point now) {
    Probe& probe = probes_[i];
    bool closed = false;
    if (revents != 0) {
      char buffer[4096];
      // Never reads past the limit in total: with 4096 allowed and 1000 received, at most 3096
      // more.
      const std::size_t room = std::min(sizeof buffer, options_.read_bytes - probe.received.size());
      const ssize_t n = recv(probe.fd, buffer, room, 0);
      if (n > 0) {
        probe.received.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closed = true;  // the remote closed or reset its end
      }
    }
    // Goes on only while no limit is reached. "Welcome\r" ends the read at once; bare negotiation
    // bytes go on to the byte limit, the deadline or the remote's close.
    if (!closed && probe.received.size() < options_.read_bytes && now < probe.read_until &&
        !HasBannerLine(probe.received)) {
      return;
    }
    // Closed before Finish lets go of the address, so that another site's dial to it cannot
    // overlap this connection.
    close(probe.fd);
    probe.fd = -1;
    connected_.erase(i);
    if (probe.received.empty()) {
      Finish(i, ProbeOutcome::kSilent);
    } else {
      // Taken before Finish, which clears `received`. The banner may be empty for an answered site
      // that sent only negotiation.
      findings_[i].banner = sitedb::BannerLine(probe.received);
      Finish(i, ProbeOutcome::kAnswered);
    }
  }

  // The one way a probe ends, to be called once for each: Run stops when done_ reaches the number
  // of probes.
  void Finish(std::size_t i, ProbeOutcome outcome) {
    Probe& probe = probes_[i];
    // Looks at the state before it becomes kDone. A probe ended by its port or its lookup never
    // took room, and taking one off for it would wrap the unsigned count.
    if (probe.state == Probe::State::kDialing || probe.state == Probe::State::kReading) --in_flight_;
    for (const std::string& t : probe.held) held_.erase(t);
    probe.held.clear();
    probe.received.clear();
    probe.received.shrink_to_fit();
    probe.state = Probe::State::kDone;
    findings_[i].outcome = outcome;
    ++done_;
  }

  const std::vector<sitedb::TelnetAddress>& addresses_;
  const EngineOptions& options_;
  const std::size_t parallel_;
  outbound::Dialer dialer_;
  std::vector<Probe> probes_;
  std::vector<Finding> findings_;
  std::size_t done_ = 0;
  std::size_t in_flight_ = 0;
  std::vector<std::string> names_;  // each name once, in the sites' order
  std::size_t next_name_ = 0;
  std::unordered_map<std::string, std::vector<std::size_t>> waiting_;  // a name's sites
  std::deque<std::size_t> ready_;                                      // resolved, waiting for room
  std::set<std::string> held_;                                         // addresses being probed
  std::unordered_map<outbound::Dialer::Id, std::size_t> dials_;
  std::set<std::size_t> connected_;
};

}  // namespace

bool HasBannerLine(std::string_view received) {
  // Cut after the last CR or LF, so an unfinished line does not count: "\r\nWelcome" leaves only
  // "\r\n" and is false, "\r\nWelcome\r" is true.
  const std::size_t end = received.find_last_of("\r\n");
  return end != std::string_view::npos && !sitedb::BannerLine(received.substr(0, end + 1)).empty();
}

std::vector<Finding> ProbeAll(const std::vector<sitedb::TelnetAddress>& addresses, const outbound::AddressRules& rules,
                              const EngineOptions& options) {
  return Engine(addresses, rules, options).Run();
}

}  // namespace probe
