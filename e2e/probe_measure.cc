// Measures a whole vlprobe run: 1,600 sites, each at an address of its own in
// 127.0.0.0/8 on one of two listeners of this process, 1,200 on a BBS that answers at
// once (its negotiation and a banner, then it closes; a listen queue as deep as the
// system allows, so that no connection waits on the listener) and 400 on a port that
// never accepts. Prints the run's time, its most
// descriptors open at once and its peak resident memory, for --parallel 500 and 100
// with --timeout 3; with "sequential", also the same sites checked one at a time
// (connect with the same deadline, read the first line), the way the hosts' lists do,
// and the ratio of the two times. The one-at-a-time run takes about 20 minutes.
//
// Run: build-dir/e2e/probe_measure [sequential]
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sitedb/probe_results.h"
#include "testing/scratch_dir.h"
#include "testing/test_database.h"
#include "testing/test_servers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSites = 1600;
constexpr int kSilentSites = 400;  // on the port that never accepts
constexpr int kTimeoutSeconds = 3;

struct Site {
  std::string host;
  int port;
};

/// A BBS that sends its negotiation and banner on every connection and closes, on
/// every address of 127.0.0.0/8, served by a thread until the process ends.
int AnsweringPort() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 4096) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("probe_measure: listener");
    std::exit(1);
  }
  std::thread([listener] {
    static constexpr char kGreeting[] = "\xff\xfd\x18\xff\xfd\x1f\xff\xfb\x01\xff\xfb\x03\r\nBench BBS  Version 1.0\r\n";
    for (;;) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ssize_t ignored = write(fd, kGreeting, sizeof kGreeting - 1);
      (void)ignored;
      close(fd);
    }
  }).detach();
  return ntohs(address.sin_port);
}

/// Site k's address: 127.0.(k / 200 + 1).(k % 200 + 1), every fourth one never accepting.
std::vector<Site> Sites(int answering_port, int never_port) {
  std::vector<Site> sites;
  for (int k = 0; k < kSites; ++k) {
    const std::string host = "127.0." + std::to_string(k / 200 + 1) + "." + std::to_string(k % 200 + 1);
    sites.push_back({host, k % 4 == 3 ? never_port : answering_port});
  }
  return sites;
}

int DescriptorsOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

struct RunFigures {
  double seconds = 0;
  int most_descriptors = 0;
  long peak_kb = 0;
  int status = -1;
  std::string summary;
};

/// The real vlprobe on `dir`, its descriptors sampled every few milliseconds.
RunFigures RunProbe(const std::string& dir, int parallel) {
  const std::string out_path = dir + "/probe.out";
  std::vector<std::string> args = {VLPROBE_PATH, "-C", dir, "--allow", "127.0.0.0/8", "--timeout",
                                   std::to_string(kTimeoutSeconds), "--parallel", std::to_string(parallel)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunFigures figures;
  const auto started = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, VLPROBE_PATH, &actions, nullptr, argv.data(), environ) != 0) return figures;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    figures.most_descriptors = std::max(figures.most_descriptors, DescriptorsOf(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  figures.peak_kb = usage.ru_maxrss;
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  figures.summary = test_support::ReadFileAt(out_path);
  return figures;
}

/// The same sites one at a time: connect within the deadline, read until the first
/// line or 2 seconds, close.
double OneAtATime(const std::vector<Site>& sites) {
  const auto started = Clock::now();
  for (const Site& site : sites) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(site.port));
    inet_pton(AF_INET, site.host.c_str(), &address.sin_addr);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (poll(&p, 1, kTimeoutSeconds * 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        error == 0) {
      std::string received;
      const auto read_until = Clock::now() + std::chrono::seconds(2);
      while (Clock::now() < read_until && received.size() < 4096 &&
             received.find_first_of("\r\n", 2) == std::string::npos) {
        p = {fd, POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(read_until - Clock::now()).count());
        if (poll(&p, 1, std::max(left, 0)) != 1) break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(fd);
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool sequential = argc > 1 && std::string(argv[1]) == "sequential";
  // The listeners of this process hold up to --parallel connections at once.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  test_support::TestServer never(test_support::ServerKind::kNeverAccepts);
  const std::vector<Site> sites = Sites(AnsweringPort(), never.port());

  test_support::ScratchDir dir;
  test_support::TestDatabase db(dir.path());
  std::vector<test_support::TestSite> records;
  std::vector<std::string> addresses;
  for (int k = 0; k < kSites; ++k) {
    char node[16];
    std::snprintf(node, sizeof node, "1:%d/%d", k / 200 + 1, k % 200 + 1);
    records.push_back({"TX", "City " + std::to_string(k % 97), "HUB" + std::to_string(k % 13), node,
                       std::to_string(k + 1), "Board " + std::to_string(k), "-Unpublished-", "Sysop " + std::to_string(k),
                       "Sysop"});
    addresses.push_back(sites[static_cast<std::size_t>(k)].host + ":" + std::to_string(sites[static_cast<std::size_t>(k)].port));
  }
  db.Write(records);
  db.WriteAddresses(addresses);

  std::printf("%d sites, %d of them on a port that never accepts; --timeout %d\n", kSites, kSilentSites,
              kTimeoutSeconds);
  double parallel_seconds = 0;
  for (int parallel : {500, 100}) {
    const RunFigures run = RunProbe(dir.path(), parallel);
    const double goal = parallel == 500 ? 4.0
                                        : kTimeoutSeconds * std::ceil(static_cast<double>(kSilentSites) / parallel) + 1;
    std::printf("--parallel %d: %.2f s (goal %.0f s), at most %d descriptors (goal %d), peak %.1f MB resident "
                "(goal 16), status %d\n  %s",
                parallel, run.seconds, goal, run.most_descriptors, parallel + 16, run.peak_kb / 1024.0, run.status,
                run.summary.c_str());
    if (parallel == 500) parallel_seconds = run.seconds;
  }
  if (sequential) {
    const double seconds = OneAtATime(sites);
    std::printf("one at a time: %.1f s, %.0f times the --parallel 500 run\n", seconds, seconds / parallel_seconds);
  }
  return 0;
}
