// Measures what the door costs on a pseudo-terminal: idle CPU and wake-ups at the main
// menu, the delay from a key to its echo, the bytes of the main menu, peak memory, and how
// soon a hang-up ends it.
//
// Run: build-dir/e2e/door_measure [idle seconds, default 30] [socket]
// ("socket": the door on a telnet socket, -H 3, instead of a pseudo-terminal)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/door_terminal.h"

namespace {

using test_support::DoorRun;
using test_support::MonotonicSeconds;
using test_support::ScratchDir;
using test_support::VtermScreen;

// CPU seconds (user + system) the process has used, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Nanoseconds the process has run on a CPU, from /proc/PID/schedstat (finer than ticks).
double RunSeconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  schedstat >> ns;
  return ns < 0 ? -1 : ns * 1e-9;
}

long StatusValue(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

struct MenuBytes {
  size_t total = 0;
  size_t text = 0;        // bytes outside escape sequences: characters, blanks, CR LF
  int colour_sequences = 0;
  int needless = 0;       // colour sequences that set the colour already in effect
  int other_sequences = 0;
};

MenuBytes CountMenuBytes(const std::string& bytes) {
  MenuBytes count;
  count.total = bytes.size();
  std::string current;  // the last colour sequence in effect
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ++count.text;
      continue;
    }
    size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    std::string sequence = bytes.substr(i, end - i + 1);
    if (end < bytes.size() && bytes[end] == 'm') {
      ++count.colour_sequences;
      if (sequence == current) ++count.needless;
      current = sequence;
    } else {
      ++count.other_sequences;
    }
    i = end;
  }
  return count;
}

bool Quiet(DoorRun& run, double seconds) {
  double until = MonotonicSeconds() + seconds;
  while (MonotonicSeconds() < until) {
    if (!run.Pump(0.01)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double idle_seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  bool on_socket = argc > 2 && std::string(argv[2]) == "socket";
  ScratchDir dir;
  std::string setup = "cp '" EXAMPLES_DIR "/LOCATE.RPT' '" + dir.path() + "/'";
  if (std::system(setup.c_str()) != 0 ||
      test_support::RunQuietly(VLCREATE_PATH, {}, dir.path()) != 0) {
    std::fprintf(stderr, "door_measure: could not build the database\n");
    return 1;
  }

  DoorRun run;
  bool started = on_socket ? run.StartOnSocket(VESKLIST_PATH, {"-H", "3"}, dir.path())
                           : run.StartOnPty(VESKLIST_PATH, {"-l"}, dir.path());
  if (!started ||
      !run.WaitForText("minutes remaining)", 20)) {
    std::fprintf(stderr, "door_measure: no main menu\n");
    return 1;
  }
  Quiet(run, 0.3);
  size_t menu_start = run.bytes().rfind("\x1b[2J");
  MenuBytes menu = CountMenuBytes(run.bytes().substr(menu_start));

  // Idle at the main menu.
  double cpu_before = CpuSeconds(run.pid());
  double run_before = RunSeconds(run.pid());
  // Every sleep the door wakes from is one voluntary context switch.
  long switches_before = StatusValue(run.pid(), "voluntary_ctxt_switches");
  double wall_before = MonotonicSeconds();
  Quiet(run, idle_seconds);
  double wall = MonotonicSeconds() - wall_before;
  double cpu = CpuSeconds(run.pid()) - cpu_before;
  double on_cpu = RunSeconds(run.pid()) - run_before;
  long wake_ups = StatusValue(run.pid(), "voluntary_ctxt_switches") - switches_before;

  // Key to echo at the City search prompt: type a letter, then erase it.
  run.Type("b");
  run.WaitForText("(4)=Return To Menu", 5);
  run.Type("2");
  run.WaitForText("Partial entries are acceptable!", 5);
  Quiet(run, 0.3);
  std::vector<double> delays;
  for (int i = 0; i < 40; ++i) {
    bool letter = i % 2 == 0;
    size_t seen = run.bytes().size();
    double sent = MonotonicSeconds();
    run.Type(letter ? "d" : "\b");
    std::string echo = letter ? "d" : "\b \b";
    while (run.bytes().find(echo, seen) == std::string::npos && MonotonicSeconds() < sent + 2) {
      run.Pump(0.001);
    }
    delays.push_back(MonotonicSeconds() - sent);
    Quiet(run, 0.02);
  }
  std::sort(delays.begin(), delays.end());

  long hwm_kb = StatusValue(run.pid(), "VmHWM");
  long rss_kb = StatusValue(run.pid(), "VmRSS");
  double hung_up_at = MonotonicSeconds();
  run.HangUp();
  std::optional<int> status = run.WaitForExit(5);
  double to_exit = MonotonicSeconds() - hung_up_at;

  std::printf("Line: %s\n", on_socket ? "telnet socket" : "pseudo-terminal");
  std::printf("Idle at the main menu: %.1f s wall, %.3f s CPU (ticks), %.4f s on CPU "
              "(schedstat) = %.3f %% of one core\n",
              wall, cpu, on_cpu, 100.0 * on_cpu / wall);
  std::printf("Wake-ups idle at the main menu: %ld in %.1f s = %.2f a second\n", wake_ups, wall,
              static_cast<double>(wake_ups) / wall);
  std::printf("Key to echo (%zu keys, letter and backspace): median %.2f ms, max %.2f ms\n",
              delays.size(), 1000 * delays[delays.size() / 2], 1000 * delays.back());
  std::printf("Main menu: %zu bytes sent, %zu of them text (characters, blanks, CR LF), "
              "%d colour sequences (%d that change nothing), %d other sequences\n",
              menu.total, menu.text, menu.colour_sequences, menu.needless,
              menu.other_sequences);
  std::printf("Memory: VmHWM %ld kB, VmRSS %ld kB\n", hwm_kb, rss_kb);
  std::printf("Exit after hang-up: status %d, %.1f ms after the line closed\n",
              status ? *status : -1, 1000 * to_exit);
  return 0;
}
