// Measures the door's telnet gateway beside the relays a sysop would otherwise run as a
// "telnet out" door, in one run on this machine: socat between the caller's socket and the
// BBS, and the telnet client. Each relay gets the caller's end of a socket pair (the door
// as its telnet socket, -H 3; socat as FD:3; telnet as its standard input and output) and
// reaches a BBS of this tool's own on loopback:
//   round trip   a key to its echo, one byte at a time (the echo BBS), median of N
//   throughput   20 MB from the BBS after the caller's "go", the median of 9 such
// The relays are all started at once and take turns (ten rounds of a tenth of the keys,
// nine rounds of one transfer each, one idle stretch for all), so that what the machine
// does meanwhile falls on all three alike.
//   idle         neither side sends for S seconds: the relay's wake-ups (voluntary
//                context switches) and CPU time
//   memory       the door's peak resident memory before the first connection and after
//                both (the gateway's addition)
//
// Run: build-dir/e2e/gateway_measure [keys, default 1000] [idle seconds, default 20]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/door_terminal.h"
#include "testing/scratch_dir.h"
#include "testing/test_database.h"

namespace {

using test_support::MonotonicSeconds;

constexpr std::size_t kBulkBytes = 20 * 1024 * 1024;

long StatusValue(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// Seconds the process has run on a CPU, from /proc/PID/schedstat.
double RunSeconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  schedstat >> ns;
  return ns < 0 ? -1 : ns * 1e-9;
}

/// A BBS of this tool: a listener on 127.0.0.1 whose every connection is served by a
/// thread of its own, as `serve(fd)` says.
class Bbs {
 public:
  template <typename Serve>
  explicit Bbs(Serve serve) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve] {
      for (;;) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::thread([serve, fd] {
          serve(fd);
          close(fd);
        }).detach();
      }
    });
  }
  ~Bbs() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

void Echo(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    if (write(fd, buffer, static_cast<std::size_t>(n)) != n) return;
  }
}

// After each "g" of the caller: kBulkBytes of letters (no 0xFF, so no relay's telnet
// doubles any).
void Bulk(int fd) {
  std::string block(64 * 1024, 'A');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('A' + i % 26);
  for (;;) {
    char go = 0;
    while (go != 'g') {
      if (read(fd, &go, 1) != 1) return;
    }
    for (std::size_t sent = 0; sent < kBulkBytes;) {
      ssize_t n = write(fd, block.data(), std::min(block.size(), kBulkBytes - sent));
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
}

/// A relay started with the caller's end of a socket pair; this side is the caller.
struct Relay {
  pid_t pid = -1;
  int fd = -1;
  std::string seen;  // what came to the caller so far (read by ReadUntil)

  bool Start(const std::vector<std::string>& argv, const std::string& dir, bool on_stdio) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      int end = dup(pair[1]);
      close(pair[0]);
      close(pair[1]);
      int null = open("/dev/null", O_RDWR);
      if (on_stdio) {
        dup2(end, 0);
        dup2(end, 1);
      } else {
        dup2(end, 3);
        dup2(null, 0);
        dup2(null, 1);
      }
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(pair[1]);
    fd = pair[0];
    return true;
  }

  void Send(std::string_view bytes) const {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
  }

  /// Reads until `text` came after `from` or `seconds` passed.
  bool ReadUntil(std::string_view text, double seconds, std::size_t from = 0) {
    const double until = MonotonicSeconds() + seconds;
    while (seen.find(text, from) == std::string::npos) {
      const double left = until - MonotonicSeconds();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buffer[65536];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  /// Nothing to read for `seconds`.
  void Quiet(double seconds) {
    const double until = MonotonicSeconds() + seconds;
    for (double left = seconds; left > 0; left = until - MonotonicSeconds()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Stop() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

struct Figures {
  std::vector<double> delays;  // seconds, every key's
  std::vector<double> rates;   // MB/s, every transfer's
  long idle_wake_ups = 0;
  double idle_cpu_ms = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Percentile99(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() * 99 / 100];
}

/// `keys` round trips on an echo connection already made.
void RoundTrips(Relay& relay, int keys, Figures* figures) {
  for (int i = 0; i < keys; ++i) {
    const std::size_t from = relay.seen.size();
    const double sent = MonotonicSeconds();
    relay.Send("k");
    if (!relay.ReadUntil("k", 5, from)) return;
    figures->delays.push_back(MonotonicSeconds() - sent);
  }
}

/// One bulk transfer on a connection already made: from "g" until kBulkBytes came. With
/// `check`, every byte is looked at too (the gateway's: nothing lost, added or doubled);
/// the peers are not slowed by it (the telnet client loses bytes behind a slow reader).
void Transfer(Relay& relay, Figures* figures, bool check) {
  std::size_t got = 0;
  char buffer[65536];
  const double start = MonotonicSeconds();
  relay.Send("g");
  std::size_t letters = 0;  // bytes of the BBS's pattern, so that nothing is lost or doubled
  while (got < kBulkBytes) {
    ssize_t n = read(relay.fd, buffer, sizeof buffer);
    if (n <= 0) return;
    if (check) {
      for (ssize_t i = 0; i < n; ++i) letters += buffer[i] >= 'A' && buffer[i] <= 'Z';
    }
    got += static_cast<std::size_t>(n);
  }
  const double seconds = MonotonicSeconds() - start;
  if (got != kBulkBytes || (check && letters != kBulkBytes)) {
    std::fprintf(stderr, "gateway_measure: a transfer gave %zu bytes, %zu of them letters\n", got, letters);
    return;
  }
  figures->rates.push_back(static_cast<double>(kBulkBytes) / (1024 * 1024) / seconds);
}

void Print(const char* name, const Figures& f) {
  std::printf("%-8s round trip median %.3f ms (99th %.3f ms), 20 MB at %.1f MB/s (median of %zu), idle: %ld "
              "wake-ups, %.2f ms CPU\n",
              name, 1000 * Median(f.delays), 1000 * Percentile99(f.delays), Median(f.rates), f.rates.size(),
              f.idle_wake_ups, f.idle_cpu_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  signal(SIGPIPE, SIG_IGN);
  Bbs echo(Echo);
  Bbs bulk(Bulk);
  const std::string echo_at = "127.0.0.1:" + std::to_string(echo.port());
  const std::string bulk_at = "127.0.0.1:" + std::to_string(bulk.port());

  // The door: a database whose first two "dal" sites are the two BBSes.
  test_support::ScratchDir dir;
  std::string setup = "cp '" EXAMPLES_DIR "/LOCATE.RPT' '" + dir.path() + "/'";
  if (std::system(setup.c_str()) != 0 || test_support::RunQuietly(VLCREATE_PATH, {}, dir.path()) != 0) {
    std::fprintf(stderr, "gateway_measure: could not build the database\n");
    return 1;
  }
  const std::string records = dir.ReadFile("VESKLIST.DAT");
  std::vector<std::string> addresses(records.size() / 132);
  addresses[records.find("VN-TX-3660") / 132] = echo_at;
  addresses[records.find("VN-TX-3776") / 132] = bulk_at;
  dir.WriteFile("VESKLIST.TEL", test_support::TestDatabase::AddressFileFor(records, addresses));

  // The three relays run side by side and take turns, so that what the machine does
  // meanwhile falls on all three alike: each its echo connection, then its bulk one.
  struct Peer {
    const char* name;
    Relay echo, bulk;
    Figures figures;
  };
  Peer door{"gateway", {}, {}, {}};
  Peer socat{"socat", {}, {}, {}};
  Peer telnet{"telnet", {}, {}, {}};
  Peer* peers[] = {&door, &socat, &telnet};

  if (!door.echo.Start({VESKLIST_PATH, "-H", "3", "--gateway", "--gateway-allow", "127.0.0.0/8"}, dir.path(),
                       false) ||
      !door.echo.ReadUntil("minutes remaining)", 20)) {
    std::fprintf(stderr, "gateway_measure: the door showed no main menu\n");
    return 1;
  }
  Relay& gate = door.echo;
  gate.Send("b");
  gate.ReadUntil("Press Choice (1 to 4)", 5);
  gate.Send("2");
  gate.ReadUntil("---", 5);
  gate.Send("dal\r");
  if (!gate.ReadUntil("onnect", 10)) {
    std::fprintf(stderr, "gateway_measure: no site block with the connect key\n");
    return 1;
  }
  gate.Quiet(0.3);
  const long peak_before_kb = StatusValue(gate.pid, "VmHWM");
  std::size_t from = gate.seen.size();
  gate.Send("c");
  gate.ReadUntil("Connected.\r\n", 5, from);
  gate.Quiet(0.2);
  const std::string telnet_client = "telnet";
  socat.echo.Start({"socat", "FD:3", "TCP:" + echo_at}, "", false);
  telnet.echo.Start({telnet_client, "127.0.0.1", std::to_string(echo.port())}, "", true);
  telnet.echo.ReadUntil("Escape character is", 5);
  for (Peer* peer : peers) peer->echo.Quiet(0.2);

  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    for (Peer* peer : peers) RoundTrips(peer->echo, keys / kRounds, &peer->figures);
  }

  // All three idle at once, each on its connection to the echo BBS.
  long switches[3];
  double cpu[3];
  for (int i = 0; i < 3; ++i) {
    switches[i] = StatusValue(peers[i]->echo.pid, "voluntary_ctxt_switches");
    cpu[i] = RunSeconds(peers[i]->echo.pid);
  }
  const double idle_until = MonotonicSeconds() + idle_seconds;
  while (MonotonicSeconds() < idle_until) usleep(100 * 1000);
  for (int i = 0; i < 3; ++i) {
    peers[i]->figures.idle_wake_ups = StatusValue(peers[i]->echo.pid, "voluntary_ctxt_switches") - switches[i];
    peers[i]->figures.idle_cpu_ms = 1000 * (RunSeconds(peers[i]->echo.pid) - cpu[i]);
  }

  // The door's second site is the bulk BBS; the others start a relay of their own to it.
  from = gate.seen.size();
  gate.Send("\x1d");
  gate.ReadUntil("ain Menu ", 5, from);
  gate.Send("n");
  gate.ReadUntil(bulk_at, 5, from);
  gate.Quiet(0.3);
  from = gate.seen.size();
  gate.Send("c");
  gate.ReadUntil("Connected.\r\n", 5, from);
  gate.Quiet(0.2);
  socat.echo.Stop();
  telnet.echo.Stop();
  door.bulk = gate;  // the same process and line, now on the bulk BBS
  socat.bulk.Start({"socat", "FD:3", "TCP:" + bulk_at}, "", false);
  telnet.bulk.Start({telnet_client, "127.0.0.1", std::to_string(bulk.port())}, "", true);
  telnet.bulk.ReadUntil("Escape character is", 5);
  socat.bulk.Quiet(0.2);
  telnet.bulk.Quiet(0.2);
  constexpr int kTransfers = 9;
  for (int i = 0; i < kTransfers; ++i) {
    for (Peer* peer : peers) Transfer(peer->bulk, &peer->figures, peer == &door);
  }
  door.bulk.Quiet(0.5);
  const long peak_after_kb = StatusValue(door.bulk.pid, "VmHWM");
  door.bulk.Stop();
  socat.bulk.Stop();
  telnet.bulk.Stop();

  std::printf("%d keys, %.0f s idle, 20 MB x %d, on this machine in one run, the relays taking turns:\n", keys,
              idle_seconds, kTransfers);
  for (Peer* peer : peers) Print(peer->name, peer->figures);
  std::printf("gateway / socat: round trip %.2f x, throughput %.2f x\n",
              Median(door.figures.delays) / Median(socat.figures.delays),
              Median(door.figures.rates) / Median(socat.figures.rates));
  std::printf("door's peak memory: %ld kB before its first connection, %ld kB after both: +%ld kB\n",
              peak_before_kb, peak_after_kb, peak_after_kb - peak_before_kb);
  return 0;
}
