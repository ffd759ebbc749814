// A whole VLCREATE build of a 1600-record report, without the fixed waits.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "builder/build_run.h"
#include "builder/file_system.h"
#include "builder/text_screen.h"

namespace {

/// A console that draws nothing and never waits: only the build's own work is timed.
class NullConsole : public builder::TextConsole {
 public:
  void Clear() override {}
  void MoveTo(int, int) override {}
  void SetAttribute(int) override {}
  void Write(std::string_view) override {}
  void HideCursor() override {}
  void RestoreCursor() override {}
  void Wait(int) override {}
};

/// The real file calls, without forcing data to disk: the cost of the build itself
/// apart from the storage device's flush latency.
class NoSyncFileSystem : public builder::PosixFileSystem {
 public:
  int Fsync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
};

std::string ReportLine(int i) {
  static const char* const kStates[] = {"TX", "WA", "CA", "NY", "FL", "OR", "NZ", "DE"};
  std::string line(131, ' ');
  auto put = [&line](int column, const std::string& text) { line.replace(column - 1, text.size(), text); };
  std::string n = std::to_string(i);
  put(1, kStates[(i * 7) % 8]);
  put(8, "Town" + std::to_string((i * 37) % 211));
  put(25, "H" + std::to_string(i % 17));
  put(36, "node-" + std::to_string((i * 13) % 997));
  put(55 - static_cast<int>(n.size()), n);
  put(57, "Board number " + std::to_string((i * 101) % 1601));
  put(89, "(555) 555-" + std::to_string(1000 + i % 9000));
  std::string sysop = "Sy Op" + std::to_string((i * 53) % 1499);
  put(132 - static_cast<int>(sysop.size()), sysop);
  return line;
}

std::string MakeReportDir(int sites) {
  char name[] = "/tmp/vlcreate_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  std::ofstream out(std::string(name) + "/LOCATE.RPT", std::ios::binary);
  out << "Bench report\r\n--\r\n";
  for (int i = 1; i <= sites; ++i) out << ReportLine(i) << "\r\n";
  return name;
}

void RemoveDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string file = e->d_name;
    if (file != "." && file != "..") unlink((dir + "/" + file).c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
}

template <typename Fs>
void RunBuilds(benchmark::State& state) {
  std::string dir = MakeReportDir(static_cast<int>(state.range(0)));
  NullConsole console;
  Fs fs;
  for (auto _ : state) {
    builder::ConsoleScreen screen(&console);
    int status = builder::RunBuild(dir, &screen, &fs);
    if (status != 0) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(status);
  }
  RemoveDir(dir);
}

/// As vlcreate runs it: every final file forced to disk before the renames.
void BM_Build(benchmark::State& state) { RunBuilds<builder::PosixFileSystem>(state); }
/// The same build with fsync left out.
void BM_BuildWithoutFsync(benchmark::State& state) { RunBuilds<NoSyncFileSystem>(state); }

BENCHMARK(BM_Build)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildWithoutFsync)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
