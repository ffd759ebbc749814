// c-ares on the owner's poll(): the channel's sockets are tracked through its socket-state
// callback (ares_fds' fd_set cannot hold a descriptor past 1023, which a prober with a
// thousand sockets reaches), and each lookup's result is queued as it comes and handed out
// from Process, never from inside c-ares or Start.
#include "outbound/resolver.h"

#include <ares.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace outbound {
namespace {

// c-ares's own timer per query and try; a lookup's deadline cuts it short anyway, and a
// query left behind by a deadline ends on its own within these.
constexpr int kQueryTimeoutMs = 2000;
constexpr int kQueryTries = 2;

// The argument c-ares hands back to OnAddrinfo: a lookup may be cancelled, or timed out
// here, long before c-ares is done with its query, so the callback finds its lookup by id.
struct Query {
  Resolver* resolver;
  Resolver::Id id;
};

}  // namespace

Resolver::Resolver(const ResolverOptions& options) : env_hosts_(options.hosts_from_environment) {
  int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status != ARES_SUCCESS) {
    error_ = std::string("c-ares: ") + ares_strerror(status);
    return;
  }
  ares_options o = {};
  o.sock_state_cb = &Resolver::OnSocketState;
  o.sock_state_cb_data = this;
  o.timeout = kQueryTimeoutMs;
  o.tries = kQueryTries;
  std::string lookups = options.lookups;
  o.lookups = lookups.data();
  ares_channel channel = nullptr;
  status = ares_init_options(&channel, &o,
                             ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS);
  if (status != ARES_SUCCESS) {
    error_ = std::string("c-ares: ") + ares_strerror(status);
    ares_library_cleanup();
    return;
  }
  if (!options.servers.empty()) {
    status = ares_set_servers_ports_csv(channel, options.servers.c_str());
    if (status != ARES_SUCCESS) {
      error_ = "c-ares: name servers \"" + options.servers + "\": " + ares_strerror(status);
      ares_destroy(channel);
      ares_library_cleanup();
      return;
    }
  }
  channel_ = channel;
}

Resolver::~Resolver() {
  if (channel_ == nullptr) return;
  lookups_.clear();        // so the destruction's callbacks find no lookup to finish
  ares_destroy(channel_);  // calls each query's callback with ARES_EDESTRUCTION
  ares_library_cleanup();
}

void Resolver::OnSocketState(void* self, int fd, int readable, int writable) {
  auto& sockets = static_cast<Resolver*>(self)->sockets_;
  if (!readable && !writable) {
    sockets.erase(fd);
    return;
  }
  sockets[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
}

Resolver::Id Resolver::Start(std::string_view name, Clock::time_point deadline, Done done) {
  Id id = next_id_++;
  lookups_.emplace(id, Pending{deadline, std::move(done)});
  if (std::optional<IpAddress> literal = IpAddress::Parse(name)) {
    Finish(id, {LookupStatus::kFound, {*literal}, {}});
    return id;
  }
  if (name.empty() || name.size() > 253 || name.find('\0') != std::string_view::npos) {
    Finish(id, {LookupStatus::kNoSuchName, {}, "not a host name"});
    return id;
  }
  if (channel_ == nullptr) {
    Finish(id, {LookupStatus::kFailed, {}, error_});
    return id;
  }
  ares_addrinfo_hints hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = env_hosts_ ? ARES_AI_ENVHOSTS : 0;
  // Freed by OnAddrinfo, which c-ares calls exactly once for every query, at the latest
  // from ares_destroy.
  ares_getaddrinfo(channel_, std::string(name).c_str(), nullptr, &hints, &Resolver::OnAddrinfo, new Query{this, id});
  return id;
}

void Resolver::OnAddrinfo(void* arg, int status, int, ares_addrinfo* result) {
  std::unique_ptr<Query> query(static_cast<Query*>(arg));
  std::unique_ptr<ares_addrinfo, void (*)(ares_addrinfo*)> held(result, ares_freeaddrinfo);
  if (status == ARES_EDESTRUCTION) return;
  Resolver& self = *query->resolver;
  if (!self.lookups_.contains(query->id)) return;  // cancelled, or past its deadline
  Lookup lookup;
  if (status == ARES_SUCCESS && result != nullptr) {
    for (ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
      if (lookup.addresses.size() == kMaxAddresses) break;
      std::optional<IpAddress> address = IpAddress::FromSockaddr(node->ai_addr);
      if (address && std::find(lookup.addresses.begin(), lookup.addresses.end(), *address) == lookup.addresses.end()) {
        lookup.addresses.push_back(*address);
      }
    }
  }
  if (!lookup.addresses.empty()) {
    lookup.status = LookupStatus::kFound;
  } else if (status == ARES_SUCCESS || status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_ENONAME) {
    lookup.status = LookupStatus::kNoSuchName;
    lookup.error = "no address for the name";
  } else if (status == ARES_ETIMEOUT) {
    lookup.status = LookupStatus::kTimedOut;
    lookup.error = "no answer from the name servers";
  } else {
    lookup.status = LookupStatus::kFailed;
    lookup.error = std::string("resolver: ") + ares_strerror(status);
  }
  self.Finish(query->id, std::move(lookup));
}

void Resolver::Finish(Id id, Lookup lookup) {
  auto it = lookups_.find(id);
  if (it == lookups_.end()) return;
  finished_.emplace_back(id, std::move(lookup));
}

void Resolver::Cancel(Id id) {
  lookups_.erase(id);
  std::erase_if(finished_, [&](const auto& entry) { return entry.first == id; });
}

void Resolver::AddPollFds(std::vector<pollfd>* fds) const {
  for (const auto& [fd, events] : sockets_) fds->push_back({fd, events, 0});
}

std::optional<Clock::time_point> Resolver::NextWake() const {
  if (!finished_.empty()) return Clock::time_point::min();
  std::optional<Clock::time_point> wake;
  for (const auto& [id, pending] : lookups_) {
    if (!wake || pending.deadline < *wake) wake = pending.deadline;
  }
  timeval tv;
  if (channel_ != nullptr && ares_timeout(channel_, nullptr, &tv) != nullptr) {
    Clock::time_point retry = Clock::now() + std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    if (!wake || retry < *wake) wake = retry;
  }
  return wake;
}

void Resolver::Process(std::span<const pollfd> fds, Clock::time_point now) {
  if (channel_ != nullptr) {
    for (const pollfd& p : fds) {
      if (p.revents == 0 || !sockets_.contains(p.fd)) continue;
      ares_socket_t read = (p.revents & (POLLIN | POLLHUP | POLLERR)) ? p.fd : ARES_SOCKET_BAD;
      ares_socket_t write = (p.revents & (POLLOUT | POLLHUP | POLLERR)) ? p.fd : ARES_SOCKET_BAD;
      ares_process_fd(channel_, read, write);
    }
    ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // the channel's timers
  }
  for (const auto& entry : lookups_) {
    const Id id = entry.first;
    if (entry.second.deadline > now) continue;
    if (std::any_of(finished_.begin(), finished_.end(), [id](const auto& f) { return f.first == id; })) continue;
    finished_.emplace_back(id, Lookup{LookupStatus::kTimedOut, {}, "no answer by the deadline"});
  }
  // Handed out from a copy: a `done` may start or cancel lookups.
  std::vector<std::pair<Id, Lookup>> finished;
  finished.swap(finished_);
  for (auto& [id, lookup] : finished) {
    auto it = lookups_.find(id);
    if (it == lookups_.end()) continue;
    Done done = std::move(it->second.done);
    lookups_.erase(it);
    done(lookup);
  }
}

}  // namespace outbound
