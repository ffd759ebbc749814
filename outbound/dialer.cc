// The dials' steps: started, looked up, each allowed address tried in turn on a
// non-blocking socket, ended. A connecting socket is told connected by SO_ERROR and a
// peer address both, since a descriptor number reused between poll() and Process can
// report ready for a socket whose handshake has not finished.
#include "outbound/dialer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace outbound {

std::string_view OutcomeName(DialOutcome outcome) {
  switch (outcome) {
    case DialOutcome::kConnected: return "connected";
    case DialOutcome::kRefused: return "refused";
    case DialOutcome::kNoAnswer: return "no answer";
    case DialOutcome::kNoSuchName: return "no such name";
    case DialOutcome::kUnreachable: return "unreachable";
    case DialOutcome::kNotAllowed: return "not allowed";
  }
  return "unreachable";
}

namespace {

// What a failed connect says about the destination.
DialOutcome OutcomeOfError(int error) {
  switch (error) {
    case ECONNREFUSED: return DialOutcome::kRefused;
    case ETIMEDOUT: return DialOutcome::kNoAnswer;
    default: return DialOutcome::kUnreachable;  // ENETUNREACH, EHOSTUNREACH, ECONNRESET, ...
  }
}

}  // namespace

struct Dialer::Dial {
  Id id = 0;
  std::string host;                  // empty for StartAddresses
  int port = 0;
  Clock::time_point deadline;
  Resolver::Id lookup = 0;           // while looking the name up
  std::vector<IpAddress> allowed;    // the addresses the rules let through, in order
  std::size_t next = 0;              // the next of `allowed` to try
  std::optional<IpAddress> refused;  // the first address the rules refused, and why
  std::string refusal;
  int fd = -1;                       // the connection being made
  std::optional<IpAddress> trying;
  Clock::time_point attempt_deadline;
  DialOutcome last = DialOutcome::kNoAnswer;  // how the last address tried failed
  std::string last_reason;
};

Dialer::Dialer(const AddressRules& rules, const ResolverOptions& resolver) : rules_(rules), resolver_(resolver) {}

Dialer::~Dialer() {
  for (auto& [id, dial] : dials_) {
    if (dial->fd >= 0) close(dial->fd);
  }
  for (const DialResult& result : results_) {
    if (result.fd >= 0) close(result.fd);
  }
}

Dialer::Id Dialer::Start(std::string_view host, int port, Clock::time_point deadline) {
  auto dial = std::make_unique<Dial>();
  dial->id = next_id_++;
  dial->host = host;
  dial->port = port;
  dial->deadline = deadline;
  Id id = dial->id;
  dials_.emplace(id, std::move(dial));
  starting_.push_back(id);
  return id;
}

Dialer::Id Dialer::StartAddresses(std::span<const IpAddress> addresses, int port, Clock::time_point deadline) {
  Id id = Start("", port, deadline);
  Dial& dial = *dials_.at(id);
  // Bounded like a lookup's: a caller's list of a thousand costs no more than one of 16.
  dial.allowed.assign(addresses.begin(), addresses.begin() + std::min(addresses.size(), kMaxAddresses));
  return id;
}

void Dialer::Cancel(Id id) {
  auto it = dials_.find(id);
  if (it == dials_.end()) return;
  Dial& dial = *it->second;
  if (dial.lookup != 0) resolver_.Cancel(dial.lookup);
  if (dial.fd >= 0) {
    sockets_.erase(dial.fd);
    close(dial.fd);
  }
  std::erase(starting_, id);
  dials_.erase(it);
}

void Dialer::AddPollFds(std::vector<pollfd>* fds) const {
  resolver_.AddPollFds(fds);
  for (const auto& [fd, id] : sockets_) fds->push_back({fd, POLLOUT, 0});
}

std::optional<Clock::time_point> Dialer::NextWake() const {
  if (!starting_.empty()) return Clock::time_point::min();
  std::optional<Clock::time_point> wake = resolver_.NextWake();
  for (const auto& [fd, id] : sockets_) {
    Clock::time_point due = dials_.at(id)->attempt_deadline;
    if (!wake || due < *wake) wake = due;
  }
  return wake;
}

void Dialer::Process(std::span<const pollfd> fds, Clock::time_point now) {
  std::vector<Id> starting;
  starting.swap(starting_);
  for (Id id : starting) {
    if (auto it = dials_.find(id); it != dials_.end()) Begin(*it->second, now);
  }
  resolver_.Process(fds, now);
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    auto it = sockets_.find(p.fd);
    if (it == sockets_.end()) continue;
    Settle(*dials_.at(it->second), now);
  }
  // Attempts past their share of the time; collected first, as ending one changes the map.
  std::vector<Id> late;
  for (const auto& [fd, id] : sockets_) {
    if (dials_.at(id)->attempt_deadline <= now) late.push_back(id);
  }
  for (Id id : late) {
    Dial& dial = *dials_.at(id);
    sockets_.erase(dial.fd);
    close(dial.fd);
    dial.fd = -1;
    dial.last = DialOutcome::kNoAnswer;
    dial.last_reason = "no answer by the deadline";
    TryNext(dial, now);
  }
}

std::vector<DialResult> Dialer::TakeResults() {
  std::vector<DialResult> results;
  results.swap(results_);
  return results;
}

void Dialer::Begin(Dial& dial, Clock::time_point now) {
  if (std::optional<std::string> refusal = rules_.PortRefusal(dial.port)) {
    return End(dial.id, DialOutcome::kNotAllowed, *refusal);
  }
  if (dial.host.empty()) {
    std::vector<IpAddress> addresses;
    addresses.swap(dial.allowed);
    return Checked(dial, addresses, now);
  }
  Id id = dial.id;
  dial.lookup = resolver_.Start(dial.host, dial.deadline, [this, id](const Lookup& lookup) {
    Resolved(id, lookup, Clock::now());
  });
}

void Dialer::Resolved(Id id, const Lookup& lookup, Clock::time_point now) {
  auto it = dials_.find(id);
  if (it == dials_.end()) return;
  Dial& dial = *it->second;
  dial.lookup = 0;
  switch (lookup.status) {
    case LookupStatus::kFound:
      return Checked(dial, lookup.addresses, now);
    case LookupStatus::kNoSuchName:
      return End(id, DialOutcome::kNoSuchName, lookup.error);
    case LookupStatus::kTimedOut:
      return End(id, DialOutcome::kNoAnswer, lookup.error);
    case LookupStatus::kFailed:
      return End(id, DialOutcome::kUnreachable, lookup.error);
  }
}

void Dialer::Checked(Dial& dial, std::span<const IpAddress> addresses, Clock::time_point now) {
  for (const IpAddress& address : addresses) {
    if (std::optional<std::string> refusal = rules_.AddressRefusal(address)) {
      if (!dial.refused) {
        dial.refused = address;
        dial.refusal = *refusal;
      }
    } else {
      dial.allowed.push_back(address);
    }
  }
  TryNext(dial, now);
}

void Dialer::TryNext(Dial& dial, Clock::time_point now) {
  while (dial.next < dial.allowed.size()) {
    if (now >= dial.deadline) return End(dial.id, DialOutcome::kNoAnswer, "no answer by the deadline");
    const IpAddress& address = dial.allowed[dial.next++];
    dial.trying = address;
    sockaddr_storage target;
    socklen_t length = address.ToSockaddr(dial.port, &target);
    int fd = socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      dial.last = DialOutcome::kUnreachable;
      dial.last_reason = std::strerror(errno);
      continue;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), length) == 0) {
      dial.fd = fd;
      return End(dial.id, DialOutcome::kConnected, "");
    }
    if (errno != EINPROGRESS) {
      int error = errno;
      close(fd);
      dial.last = OutcomeOfError(error);
      dial.last_reason = std::strerror(error);
      continue;
    }
    // An equal share of what is left for each address not yet tried, so one that never
    // answers leaves the others their turn.
    auto left = static_cast<long>(dial.allowed.size() - dial.next + 1);
    dial.attempt_deadline = now + (dial.deadline - now) / left;
    dial.fd = fd;
    sockets_.emplace(fd, dial.id);
    return;
  }
  if (dial.allowed.empty()) {
    if (!dial.refused) return End(dial.id, DialOutcome::kNoSuchName, "no address to dial");
    dial.trying = dial.refused;
    return End(dial.id, DialOutcome::kNotAllowed, dial.refusal);
  }
  End(dial.id, dial.last, dial.last_reason);
}

void Dialer::Settle(Dial& dial, Clock::time_point now) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(dial.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) {
    sockaddr_storage peer;
    length = sizeof peer;
    if (getpeername(dial.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
      sockets_.erase(dial.fd);
      return End(dial.id, DialOutcome::kConnected, "");
    }
    if (errno == ENOTCONN) return;  // not yet: the handshake goes on
    error = errno;
  }
  sockets_.erase(dial.fd);
  close(dial.fd);
  dial.fd = -1;
  dial.last = OutcomeOfError(error);
  dial.last_reason = std::strerror(error);
  TryNext(dial, now);
}

void Dialer::End(Id id, DialOutcome outcome, std::string reason) {
  auto it = dials_.find(id);
  if (it == dials_.end()) return;
  Dial& dial = *it->second;
  DialResult result;
  result.id = id;
  result.outcome = outcome;
  result.port = dial.port;
  result.address = dial.trying;
  result.reason = std::move(reason);
  if (outcome == DialOutcome::kConnected) {
    result.fd = dial.fd;
  } else if (dial.fd >= 0) {
    sockets_.erase(dial.fd);
    close(dial.fd);
  }
  results_.push_back(std::move(result));
  dials_.erase(it);
}

}  // namespace outbound
