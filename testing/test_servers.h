// Servers for the tests of what dials out (the gateway, the prober, the outbound room): a
// small telnet BBS and listeners that misbehave on purpose, each on a port of its own on
// every address of the machine, served by a thread of the test's process.
//
//   kind                 on a connection
//   kBbs                 negotiates (DO TTYPE, DO NAWS, WILL ECHO, WILL SGA, WILL BINARY,
//                        DO BINARY, DO NEW-ENVIRON; TTYPE SEND once the client WILL TTYPE),
//                        sends kTestBbsBanner at once, echoes the client's data, records
//                        what it was told, and closes after the word "bye"
//   kSilent              accepts, reads and drops, sends nothing
//   kNeverAccepts        listens with a backlog of 0 and a queue filled at the start, never
//                        accepts: a connect runs into its own deadline
//   kEndlessStream       sends data as fast as the client reads, never stops
//   kEndlessIac          sends negotiation and TTYPE SENDs without end, no data at all
//   kHugeSubnegotiation  one subnegotiation of a megabyte, then kAfterSubnegotiation
//   kSlowDrip            one byte ('.') at once, then one every drip_interval
//   kResetAfterAccept    accepts and resets the connection (RST)
//   kNeverReads          sends kTestBbsBanner and never reads (a small receive buffer, so
//                        a client's writes soon fill it); a client's close behind a full
//                        window never reaches it (its FIN waits behind the data), a reset does
//
// Bound to 0.0.0.0, a server answers on every address of 127.0.0.0/8: many distinct
// addresses, one server. It counts what it accepted, by the address it was reached at,
// so a test can show that nothing was connected to an address the rules refuse.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

enum class ServerKind {
  kBbs,
  kSilent,
  kNeverAccepts,
  kEndlessStream,
  kEndlessIac,
  kHugeSubnegotiation,
  kSlowDrip,
  kResetAfterAccept,
  kNeverReads,
};

/// The test BBS's banner as data (on the line its 0xFF goes doubled): text, a 0xFF data
/// byte and CP437 shading and box-drawing bytes.
inline constexpr std::string_view kTestBbsBanner =
    "\r\nWelcome to the Test BBS\r\n\xFF\xB0\xB1\xB2\xDB\xC9\xCD\xBB\r\nType bye to leave.\r\n";
/// What the BBS sends after "bye", before it closes.
inline constexpr std::string_view kTestBbsGoodbye = "\r\nGoodbye.\r\n";
/// The data kHugeSubnegotiation sends after its subnegotiation.
inline constexpr std::string_view kAfterSubnegotiation = "after the subnegotiation\r\n";

/// What one client did on the test BBS (and, for the other kinds, what they can see).
struct ServerSession {
  std::string local_address;   // the address the client reached, "127.0.0.7"
  std::string terminal_type;   // from TTYPE IS; empty when none came
  int columns = 0, rows = 0;   // from the last NAWS; 0 when none came
  int window_sizes = 0;        // how many NAWS subnegotiations came
  /// The client's negotiation, in order, as "DO ECHO", "WILL TTYPE", "WONT 39".
  std::vector<std::string> negotiation;
  std::string data;            // the client's data bytes (a doubled 0xFF as one)
  bool peer_closed = false;    // the client closed or reset its end
};

struct ServerOptions {
  std::chrono::milliseconds drip_interval{60'000};  // kSlowDrip
};

class TestServer {
 public:
  /// Listens on 0.0.0.0 at a free port and serves `kind` until destroyed.
  explicit TestServer(ServerKind kind, const ServerOptions& options = {});
  /// Stops the thread and closes every connection.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  /// Connections accepted so far (none ever for kNeverAccepts).
  int accepted() const;
  /// Connections accepted that were made to `local_address` ("127.0.0.9").
  int accepted_at(std::string_view local_address) const;
  /// A copy of every connection's record so far, in the order accepted.
  std::vector<ServerSession> sessions() const;
  /// Waits up to `timeout` until at least `count` connections were accepted.
  bool WaitForAccepted(int count, std::chrono::milliseconds timeout) const;
  /// Waits up to `timeout` until at least `count` clients closed their end.
  bool WaitForPeerClosed(int count, std::chrono::milliseconds timeout) const;
  /// Waits up to `timeout` until some session's data holds `text`.
  bool WaitForData(std::string_view text, std::chrono::milliseconds timeout) const;

 private:
  struct Connection;
  void Run();
  void Accept();
  void Serve(Connection& connection, short revents);
  void Feed(Connection& connection, std::string_view bytes);
  template <typename Predicate>
  bool WaitFor(std::chrono::milliseconds timeout, Predicate done) const;

  ServerKind kind_;
  ServerOptions options_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};       // a pipe: written to stop the thread
  std::vector<int> queue_fill_;  // kNeverAccepts: the connections that fill its queue
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ServerSession> sessions_;  // under mutex_
  std::vector<std::unique_ptr<Connection>> connections_;  // the thread's own
  std::thread thread_;
};

/// A DNS server on 127.0.0.1 (UDP) for lookups without a network: it answers A and AAAA
/// queries for the names it was given and NXDOMAIN ("no such name") for every other; a
/// silent one takes each query and never answers. c-ares is pointed at it by
/// outbound::ResolverOptions::servers.
class TestNameServer {
 public:
  /// `names`: each name's addresses as text, IPv4 and IPv6 ("192.0.2.7", "2001:db8::7").
  explicit TestNameServer(std::map<std::string, std::vector<std::string>> names, bool silent = false);
  ~TestNameServer();
  TestNameServer(const TestNameServer&) = delete;
  TestNameServer& operator=(const TestNameServer&) = delete;

  /// "127.0.0.1:PORT", the form ResolverOptions::servers takes.
  std::string servers() const;
  /// Queries received so far.
  int queries() const { return queries_; }

 private:
  void Run();

  std::map<std::string, std::vector<std::string>> names_;
  bool silent_;
  int fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<int> queries_ = 0;
  std::thread thread_;
};

/// A port on 127.0.0.1 where nothing listens, so a connection to it is refused at once:
/// bound and closed again (nothing else takes it within a test, as the kernel hands out
/// ephemeral ports in turn).
int RefusingPort();

}  // namespace test_support
