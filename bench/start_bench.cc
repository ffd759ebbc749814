// What a program's start costs, as cron or a BBS host starts it: each program's
// `--version` (the dynamic loader mapping and binding its libraries, and nothing else),
// and a whole `vlcreate` report build of the build benchmark's reports, timed from
// posix_spawn to its end on the wall clock. Each reports the shared libraries the loader
// maps for it (what `ldd` lists, the loader's own and the kernel's vDSO left out). The
// instructions and the peak memory of the same runs are taken with callgrind and
// /usr/bin/time (docs/PERFORMANCE.md): a child of posix_spawn starts on this process's
// memory, whose high-water mark the kernel then gives as the child's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/whole_program.h"
#include "testing/scratch_dir.h"

namespace {

constexpr int kRuns = 15;

/// VESK_VLCREATE names another vlcreate (another build or branch) to run than the one
/// built beside this benchmark, as for the nodelist's.
std::string Vlcreate() {
  const char* other = std::getenv("VESK_VLCREATE");
  return other != nullptr && *other != '\0' ? other : VLCREATE_PATH;
}

std::string ProgramOf(int k) {
  const char* const others[] = {VESKLIST_PATH, VLEXPORT_PATH};
  return k == 0 ? Vlcreate() : others[k - 1];
}

/// The shared libraries the loader maps for `program`: the lines of its list (the loader
/// run as ldd runs it) that name where a library was found.
int LibrariesOf(const std::string& program, const test_support::ScratchDir& dir) {
  const std::string log = dir.PathOf("libraries");
  if (bench::RunWhole({program}, dir.path(), log, {"LD_TRACE_LOADED_OBJECTS=1"}).status != 0) return -1;
  const std::string listed = test_support::ReadFileAt(log);
  int libraries = 0;
  for (std::size_t at = listed.find(" => "); at != std::string::npos; at = listed.find(" => ", at + 1)) ++libraries;
  return libraries;
}

/// One timed run per iteration (the repetitions give the median and least); a failed one
/// stops the benchmark with its status and log.
void TimeRuns(benchmark::State& state, const std::vector<std::string>& args, const test_support::ScratchDir& dir,
              const auto& before_each) {
  const std::string log = dir.PathOf("run.log");
  for (auto _ : state) {
    before_each();
    const bench::WholeRun run = bench::RunWhole(args, dir.path(), log);
    if (run.status != 0) {
      state.SkipWithError((args[0] + " ended with status " + std::to_string(run.status) + ": " +
                           test_support::ReadFileAt(log).substr(0, 300))
                              .c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.counters["libraries"] = LibrariesOf(args[0], dir);
}

void BM_Version(benchmark::State& state) {
  const std::string program = ProgramOf(static_cast<int>(state.range(0)));
  state.SetLabel(program.substr(program.rfind('/') + 1) + " --version");
  test_support::ScratchDir dir;
  TimeRuns(state, {program, "--version"}, dir, [] {});
}

/// A first build, as the instruction counts are taken: the report alone in the directory.
void BM_ReportBuild(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  state.SetLabel("vlcreate on a report of " + std::to_string(sites) + " site lines");
  test_support::ScratchDir dir;
  const std::string report = bench::BenchReport(sites);
  const std::string database = dir.PathOf("vesk");
  TimeRuns(state, {Vlcreate(), "-C", database}, dir, [&] {
    mkdir(database.c_str(), 0755);
    for (const std::string& name : test_support::NamesIn(database)) unlink((database + "/" + name).c_str());
    test_support::WriteFileAt(database + "/LOCATE.RPT", report);
  });
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define WHOLE_PROGRAM(name)                                                                        \
  BENCHMARK(name)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true) \
      ->ComputeStatistics("min", Least)->Unit(benchmark::kMillisecond)

WHOLE_PROGRAM(BM_Version)->DenseRange(0, 2);
WHOLE_PROGRAM(BM_ReportBuild)->Arg(1600)->Arg(16000);

}  // namespace

BENCHMARK_MAIN();
