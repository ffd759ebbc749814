// The test servers: one thread per server, one poll() over its listener, its connections
// and a pipe that stops it. The BBS's telnet is parsed here by hand, a second reading of
// the protocol beside the libtelnet the programs use, so the two cannot share a mistake.
#include "testing/test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace test_support {
namespace {

// The four option verbs fill 251 to 254 and kSb sits just below them. Feed relies on this: once
// 255 is ruled out, a test for kWill or above picks out exactly the verbs.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240,
                        kNop = 241;
constexpr unsigned char kEcho = 1, kSga = 3, kBinary = 0, kTtype = 24, kNaws = 31, kNewEnviron = 39;

// perror reads errno, so call this straight after the failing call. The abort ends the whole test
// program, so no test runs on with a half-built server.
void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

// An option without a case is written as its number, so a client's WILL for kNewEnviron is
// recorded as "WILL 39".
std::string OptionName(unsigned char option) {
  switch (option) {
    case kBinary: return "BINARY";
    case kEcho: return "ECHO";
    case kSga: return "SGA";
    case kTtype: return "TTYPE";
    case kNaws: return "NAWS";
    default: return std::to_string(option);
  }
}

// The default stands for kDont alone, because Feed stores no verb outside 251 to 254.
std::string VerbName(unsigned char verb) {
  switch (verb) {
    case kWill: return "WILL";
    case kWont: return "WONT";
    case kDo: return "DO";
    default: return "DONT";
  }
}

// Doubles each 255 byte, which would otherwise start a telnet command: 65 255 66 becomes 65 255
// 255 66. It is for data only; passing a negotiation through it would turn the commands into text.
std::string Escaped(std::string_view data) {
  std::string out;
  for (char c : data) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  return out;
}

// Three bytes for each pair: {kDo, kTtype} gives 255 253 24.
std::string Negotiation(std::initializer_list<std::pair<unsigned char, unsigned char>> pairs) {
  std::string out;
  for (auto [verb, option] : pairs) out += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
  return out;
}

// The 1 asks the client to send its terminal type. The reply carries 0 in the same place, which
// Feed checks for.
const std::string kTtypeSend = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kTtype), 1,
                                static_cast<char>(kIac), static_cast<char>(kSe)};

}  // namespace

// What the server thread keeps for one client. Tests read the matching ServerSession under mutex_
// instead, so these fields need no lock.
struct TestServer::Connection {
  // Set to -1 as soon as it is closed, so the destructor cannot close a number the system has
  // since given to something else.
  int fd = -1;
  std::size_t session = 0;  // its record in sessions_
  std::string out;          // still to send
  bool ended = false;       // closed by this side or by the peer: polled no more
  // kSlowDrip
  std::chrono::steady_clock::time_point next_drip;
  // The BBS's reading of the client's telnet.
  enum class State { kData, kIac, kOption, kSb, kSbIac } state = State::kData;
  unsigned char verb = 0;
  // The body of the subnegotiation being read, without its framing and with doubled 255s made
  // single.
  std::string sb;
  std::string line;  // the client's data since the last "bye" check
  bool asked_ttype = false;
};

// Everything the thread uses is set up before it starts. A kNeverAccepts server returns early,
// with neither pipe nor thread.
TestServer::TestServer(ServerKind kind, const ServerOptions& options) : kind_(kind), options_(options) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) Fail("test server: socket");
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (kind_ == ServerKind::kNeverReads) {
    // Inherited by the accepted sockets: a client's writes fill it after a few KB.
    int small = 4096;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  // The port stays 0, so the system picks a free one and getsockname reads it back. Binding to
  // every local address lets a test connect through different ones and tell them apart with
  // accepted_at.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("test server: bind");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (kind_ == ServerKind::kNeverAccepts) {
    // A backlog of 0 holds one finished connection; the ones made here fill it, so the
    // kernel drops every later SYN and a client waits for an answer that never comes.
    if (listen(listener_, 0) != 0) Fail("test server: listen");
    // Copied after getsockname, so it already holds the chosen port; only the address has to
    // become one that can be connected to.
    sockaddr_in loopback = address;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 3; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      // The socket is non-blocking, so this returns before the handshake ends. Connections the
      // queue has no room for simply stay in progress.
      connect(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback);
      queue_fill_.push_back(fd);
    }
    // Each fill waits a moment for its handshake, so the queue is full when this returns.
    for (int fd : queue_fill_) {
      // A fill that connects ends its wait at once, and one that cannot costs the full 200 ms, so
      // the three take at most about 600 ms.
      pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 200);
    }
    return;
  }
  if (listen(listener_, 128) != 0) Fail("test server: listen");
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) Fail("test server: pipe");
  thread_ = std::thread(&TestServer::Run, this);
}

// The thread is stopped and joined before any descriptor is closed, so it never polls a closed
// one. After the join connections_ has a single user and needs no lock.
TestServer::~TestServer() {
  if (thread_.joinable()) {
    char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (auto& connection : connections_) {
    if (connection->fd >= 0) close(connection->fd);
  }
  for (int fd : queue_fill_) close(fd);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
  close(listener_);
}

int TestServer::accepted() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(sessions_.size());
}

int TestServer::accepted_at(std::string_view local_address) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const ServerSession& session : sessions_) count += session.local_address == local_address;
  return count;
}

// Returns a copy, so a test can look through it while the server thread goes on adding to the
// sessions.
std::vector<ServerSession> TestServer::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

// The predicate runs with mutex_ held, so it reads sessions_ directly and must not call accepted()
// or sessions(), which take the same lock. It is tested before the first wait, so a change that
// came earlier is not missed. The result is false if the timeout passes first.
template <typename Predicate>
bool TestServer::WaitFor(std::chrono::milliseconds timeout, Predicate done) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(); });
}

bool TestServer::WaitForAccepted(int count, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] { return static_cast<int>(sessions_.size()) >= count; });
}

// Counts the sessions that Serve ended. Those the server closed itself, after a "bye" or by a
// reset, are not among them.
bool TestServer::WaitForPeerClosed(int count, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] {
    int closed = 0;
    for (const ServerSession& session : sessions_) closed += session.peer_closed;
    return closed >= count;
  });
}

// Each session's data is searched as a whole, so text that arrived over several reads is found,
// but not text spread over two sessions. Data is recorded by the kBbs server only.
bool TestServer::WaitForData(std::string_view text, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] {
    for (const ServerSession& session : sessions_) {
      if (session.data.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

// The poll list is rebuilt each round: the stop pipe, the listener, then the live connections, so
// polled[i] belongs to fds[i + 2].
void TestServer::Run() {
  std::vector<pollfd> fds;
  while (true) {
    fds.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
    std::vector<Connection*> polled;
    int timeout = -1;
    auto now = std::chrono::steady_clock::now();
    for (auto& connection : connections_) {
      if (connection->ended) continue;
      // POLLRDHUP reports that the peer has closed without a read, which is how a kNeverReads
      // server learns of it.
      short events = POLLRDHUP;
      if (kind_ != ServerKind::kNeverReads) events |= POLLIN;
      // POLLOUT is asked for only when there is something to send. An idle socket is nearly always
      // writable, so asking every time would make poll return at once and the loop spin.
      if (!connection->out.empty() || kind_ == ServerKind::kEndlessStream || kind_ == ServerKind::kEndlessIac) {
        events |= POLLOUT;
      }
      if (kind_ == ServerKind::kSlowDrip) {
        // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and a busy loop
        // until the drip is due.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(connection->next_drip - now).count();
        wait = wait < 0 ? 0 : wait;
        timeout = timeout < 0 || wait < timeout ? static_cast<int>(wait) : timeout;
      }
      fds.push_back({connection->fd, events, 0});
      polled.push_back(connection.get());
    }
    // After an interrupted poll the revents are still 0, so the round goes on harmlessly and the
    // next one polls again.
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) Fail("test server: poll");
    if (fds[0].revents != 0) return;
    // Accept may grow connections_, but polled points at the Connection objects themselves, which
    // do not move. New clients are served from the next round.
    if (fds[1].revents != 0) Accept();
    for (std::size_t i = 0; i < polled.size(); ++i) Serve(*polled[i], fds[i + 2].revents);
  }
}

void TestServer::Accept() {
  while (true) {
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    sockaddr_in local = {};
    length = sizeof local;
    // As the listener is bound to every address, the accepted socket's own address shows which one
    // the client connected to.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->next_drip = std::chrono::steady_clock::now();
    {
      // The session is added and its address filled in under one lock, so a waiting test never
      // sees it without the address. An index is kept, not a pointer, because sessions_ may move
      // as it grows.
      std::lock_guard lock(mutex_);
      connection->session = sessions_.size();
      sessions_.push_back({});
      sessions_.back().local_address = text;
    }
    switch (kind_) {
      case ServerKind::kBbs:
        connection->out = Negotiation({{kDo, kTtype}, {kDo, kNaws}, {kWill, kEcho}, {kWill, kSga}, {kWill, kBinary},
                                       {kDo, kBinary}, {kDo, kNewEnviron}}) +
                          Escaped(kTestBbsBanner);
        break;
      case ServerKind::kNeverReads:
        connection->out = Escaped(kTestBbsBanner);
        break;
      case ServerKind::kHugeSubnegotiation:
        // An unfinished subnegotiation of 1,048,576 bytes, then its end and a marker text that
        // shows whether the client got past it. Serve sends it in as many pieces as the socket
        // takes.
        connection->out = std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kTtype)} +
                          std::string(1 << 20, 'x') + std::string{static_cast<char>(kIac), static_cast<char>(kSe)} +
                          std::string(kAfterSubnegotiation);
        break;
      case ServerKind::kResetAfterAccept: {
        linger reset = {1, 0};  // a zero linger: close sends RST
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
        connection->fd = -1;
        connection->ended = true;
        break;
      }
      default:
        break;
    }
    connections_.push_back(std::move(connection));
    changed_.notify_all();
  }
}

// Called for each polled connection even when revents is 0, since a drip falls due by the clock
// and not by an event.
void TestServer::Serve(Connection& connection, short revents) {
  // Takes mutex_, so it must not be called with the lock already held.
  auto end = [&](bool by_peer) {
    close(connection.fd);
    connection.fd = -1;
    connection.ended = true;
    std::lock_guard lock(mutex_);
    sessions_[connection.session].peer_closed = by_peer;
    changed_.notify_all();
  };
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[16384];
    // Kinds other than kBbs read too and drop the bytes, so the client's writes do not stall and
    // its close is seen.
    ssize_t got = read(connection.fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return end(true);
    if (got > 0 && kind_ == ServerKind::kBbs) Feed(connection, std::string_view(buffer, got));
    // Feed closes the connection after a "bye", so nothing below may use its descriptor.
    if (connection.ended) return;
  } else if (revents & POLLRDHUP) {
    return end(true);  // kNeverReads: the peer went, with what it sent unread
  }
  if (kind_ == ServerKind::kSlowDrip && std::chrono::steady_clock::now() >= connection.next_drip) {
    connection.out += '.';
    // Counted from the time the drip was due, not from now, so delays do not add up. A late server
    // catches up one dot per round.
    connection.next_drip += options_.drip_interval;
  }
  if (connection.out.empty() && (revents & POLLOUT)) {
    if (kind_ == ServerKind::kEndlessStream) {
      connection.out.assign(16384, 'A');
    } else if (kind_ == ServerKind::kEndlessIac) {
      // Each round asks for options on and off, so an answering client answers every one.
      for (int option = 0; option < 64; ++option) {
        // One pass adds 12 bytes of verbs, 2 of NOP and 6 of terminal type request: 20 bytes for
        // each option, 1280 for all 64. It refills only once the last batch is gone, so the buffer
        // stays small.
        const auto o = static_cast<unsigned char>(option);
        connection.out += Negotiation({{kDo, o}, {kDont, o}, {kWill, o}, {kWont, o}});
        connection.out += {static_cast<char>(kIac), static_cast<char>(kNop)};
        connection.out += kTtypeSend;
      }
    }
  }
  if (!connection.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // kill the test program. Whatever is not taken stays in out for a later round.
    ssize_t sent = send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
    if (sent > 0) connection.out.erase(0, sent);
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return end(true);
  }
}

// Reads the client's telnet byte by byte. The state lives in the connection, so a command split
// between two reads carries on where it stopped.
void TestServer::Feed(Connection& connection, std::string_view bytes) {
  using State = Connection::State;
  std::string echo;
  std::lock_guard lock(mutex_);
  ServerSession& session = sessions_[connection.session];
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (connection.state) {
      case State::kData:
        if (byte == kIac) {
          connection.state = State::kIac;
        } else {
          session.data += c;
          connection.line += c;
          echo += c;
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          session.data += c;
          connection.line += c;
          echo += c;
          connection.state = State::kData;
        } else if (byte >= kWill) {
          connection.verb = byte;
          connection.state = State::kOption;
        } else if (byte == kSb) {
          connection.sb.clear();
          connection.state = State::kSb;
        } else {
          // Any other command, such as NOP, has no argument and is dropped.
          connection.state = State::kData;
        }
        break;
      case State::kOption:
        session.negotiation.push_back(VerbName(connection.verb) + " " + OptionName(byte));
        // The type is asked for once the client has offered it, and one time only, even if the
        // offer is repeated.
        if (connection.verb == kWill && byte == kTtype && !connection.asked_ttype) {
          connection.asked_ttype = true;
          connection.out += kTtypeSend;
        }
        connection.state = State::kData;
        break;
      case State::kSb:
        if (byte == kIac) {
          connection.state = State::kSbIac;
        } else if (connection.sb.size() < 4096) {
          connection.sb += c;
        }
        break;
      case State::kSbIac:
        // A doubled 255 is one byte of the body: a window 255 columns wide arrives as 0 255 255.
        if (byte == kIac) {
          connection.sb += c;
          connection.state = State::kSb;
          break;
        }
        connection.state = State::kData;
        if (byte != kSe) break;
        if (connection.sb.size() >= 2 && static_cast<unsigned char>(connection.sb[0]) == kTtype && connection.sb[1] == 0) {
          session.terminal_type = connection.sb.substr(2);
        } else if (connection.sb.size() == 5 && static_cast<unsigned char>(connection.sb[0]) == kNaws) {
          // Read as unsigned, or a byte above 127 would turn negative and spoil the sum. A body of
          // 31 0 80 0 24 gives 80 columns and 24 rows; 1 44 would give 1 * 256 + 44 = 300.
          auto at = [&](int i) { return static_cast<unsigned char>(connection.sb[i]); };
          session.columns = at(1) << 8 | at(2);
          session.rows = at(3) << 8 | at(4);
          ++session.window_sizes;
        }
        break;
    }
  }
  connection.out += Escaped(echo);
  changed_.notify_all();
  if (connection.line.find("bye") != std::string::npos) {
    connection.out += Escaped(kTestBbsGoodbye);
    // The goodbye goes out before the close; a test BBS's few bytes fit the socket's buffer.
    send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
    // Closed here and not through Serve's end(), because the lock is held and peer_closed has to
    // stay unset when the server is the one to leave.
    close(connection.fd);
    connection.fd = -1;
    connection.ended = true;
  } else if (connection.line.size() > 16) {
    connection.line.erase(0, connection.line.size() - 2);  // enough to find a "bye" split across reads
  }
}

TestNameServer::TestNameServer(std::map<std::string, std::vector<std::string>> names, bool silent)
    : names_(std::move(names)), silent_(silent) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("name server: bind");
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) Fail("name server: pipe");
  // Started last, as Run uses the socket, the pipe and the names without a lock.
  thread_ = std::thread(&TestNameServer::Run, this);
}

TestNameServer::~TestNameServer() {
  char stop = 0;
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  close(fd_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string TestNameServer::servers() const { return "127.0.0.1:" + std::to_string(port_); }

void TestNameServer::Run() {
  constexpr int kTypeA = 1, kTypeAaaa = 28;
  while (true) {
    pollfd fds[] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    poll(fds, 2, -1);
    if (fds[0].revents != 0) return;
    unsigned char query[512];
    sockaddr_storage peer;
    socklen_t peer_length = sizeof peer;
    ssize_t got = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&peer), &peer_length);
    // A DNS header is 12 bytes. This also catches the -1 of a read that found nothing.
    if (got < 12) continue;
    // Counted before the silent check, so a test can see that a silent server was asked.
    ++queries_;
    if (silent_) continue;
    // The question: its name as labels, then its type and class.
    std::string name;
    std::size_t at = 12;
    // Each label is a length and that many bytes. For "bbs.test", at goes from 12 to 16 to 21,
    // where the closing 0 stands; the type is then at 22 and the class at 24.
    while (at < static_cast<std::size_t>(got) && query[at] != 0) {
      std::size_t label = query[at];
      if (at + 1 + label > static_cast<std::size_t>(got)) break;
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(query + at + 1), label);
      at += 1 + label;
    }
    if (at + 5 > static_cast<std::size_t>(got)) continue;
    const int type = query[at + 1] << 8 | query[at + 2];
    // Copying the header keeps the query's ID, by which the client matches the reply. Anything
    // after the question is cut off, so the loop below zeroes the counts of the later sections.
    std::string answer(reinterpret_cast<const char*>(query), at + 5);  // header and question
    answer[2] = static_cast<char>(0x81);  // a response, recursion desired
    answer[3] = static_cast<char>(0x80);  // recursion available, no error
    for (int i = 6; i < 12; ++i) answer[i] = 0;
    auto found = names_.find(name);
    int count = 0;
    if (found == names_.end()) {
      // Only an unlisted name gets this. A listed name with no address of the wanted type gets a
      // reply without error and with no answers.
      answer[3] = static_cast<char>(0x83);  // NXDOMAIN
    } else {
      for (const std::string& text : found->second) {
        unsigned char bytes[16];
        const bool v4 = inet_pton(AF_INET, text.c_str(), bytes) == 1;
        if (!v4 && inet_pton(AF_INET6, text.c_str(), bytes) != 1) continue;
        if (type != (v4 ? kTypeA : kTypeAaaa)) continue;
        // An answer takes 12 fixed bytes plus the address: 16 for IPv4, 28 for IPv6. Its name
        // points to offset 12, where the question begins.
        const int size = v4 ? 4 : 16;
        // The name as a pointer to the question's, type, class IN, TTL 60, the address.
        answer += std::string{static_cast<char>(0xC0), 12, 0, static_cast<char>(type), 0, 1, 0, 0, 0, 60, 0,
                              static_cast<char>(size)};
        answer.append(reinterpret_cast<const char*>(bytes), size);
        ++count;
      }
    }
    answer[7] = static_cast<char>(count);
    sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peer_length);
  }
}

// Binds a port to learn a free number, then closes it without ever listening. Connecting there is
// refused as long as nothing else takes the port.
int RefusingPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("RefusingPort: bind");
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace test_support
