// The nodelist's speed side by side with ifcico's, on a list of 35,000 entries (about
// 3.8 MB, FidoNet's size in its largest years) and a week's diff of a few hundred changes
// against it, both made from a fixed seed: ifindex indexing the list beside a fresh
// `vlcreate --nodelist` build of it, and nlpatch applying the diff beside `vlcreate
// --nodediff` (the diff applied, the result checked and the database built); and the
// diff applied in this process alone. Whole programs are timed from posix_spawn to their
// end on the wall clock, the files they need made fresh before each run and not timed.
// The list, the diff, ifcico's configuration and every program's output stand in one
// scratch directory, removed at the end. VESK_VLCREATE names another vlcreate to run
// (another build or branch) than the one built beside this benchmark.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/whole_program.h"
#include "builder/nodediff.h"
#include "testing/nodelist_maker.h"
#include "testing/scratch_dir.h"

namespace {

constexpr int kEntries = 35000;
constexpr int kChanges = 300;
constexpr std::uint32_t kSeed = 1987;
constexpr char kIfindex[] = "/usr/lib/ifmail/ifindex";
constexpr char kNlpatch[] = "/usr/lib/ifmail/nlpatch";
constexpr int kRuns = 9;

struct Week {
  std::string list;  // day 198
  std::string diff;  // to day 205
};

const Week& TheWeek() {
  static const Week week = [] {
    Week w;
    w.list = test_support::MakeNodelist(kSeed, kEntries, 198);
    w.diff = test_support::MakeNodediff(w.list, kSeed + 1, kChanges, 205).diff;
    return w;
  }();
  return week;
}

/// Where the runs' files stand: the made list and diff, ifcico's configuration, and a
/// directory for each program's output.
class Bench {
 public:
  Bench() {
    const Week& week = TheWeek();
    list_ = scratch_.WriteFile("NODELIST.198", week.list);
    diff_ = scratch_.WriteFile("NODEDIFF.205", week.diff);
    mkdir(scratch_.PathOf("ifindex").c_str(), 0755);
    mkdir(scratch_.PathOf("nlpatch").c_str(), 0755);
    // ifcico reads its configuration before anything: its log, an address, an
    // outbound and the nodelist (whose ".NNN" it finds), all inside this directory.
    const std::string config = "logfile " + scratch_.PathOf("iflog") + "\ndebugfile " + scratch_.PathOf("ifdebug") +
                               "\naddress 2:999/999\noutbound " + scratch_.PathOf("outb") + "\nnodelist " +
                               scratch_.PathOf("ifindex/nodelist") + "\n";
    config_ = scratch_.WriteFile("config", config);
    scratch_.WriteFile("ifindex/nodelist.198", week.list);
    scratch_.WriteFile("nlpatch/NODELIST.198", week.list);
    scratch_.WriteFile("nlpatch/NODEDIFF.205", week.diff);
  }
  const test_support::ScratchDir& dir() const { return scratch_; }
  const std::string& list() const { return list_; }
  const std::string& diff() const { return diff_; }
  const std::string& config() const { return config_; }

 private:
  test_support::ScratchDir scratch_;
  std::string list_, diff_, config_;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

/// Runs `args` in `dir` with standard output and error to `log`; the exit status (-1
/// when it could not start or did not exit), and its wall-clock time in `*seconds`.
int Run(const std::vector<std::string>& args, const std::string& dir, const std::string& log, double* seconds) {
  const bench::WholeRun run = bench::RunWhole(args, dir, log);
  *seconds = run.seconds;
  return run.status;
}

bool Installed(const char* path, benchmark::State& state) {
  if (access(path, X_OK) == 0) return true;
  state.SkipWithError((std::string(path) + " is not installed (Debian package ifcico)").c_str());
  return false;
}

/// One timed run of a program per iteration; a failed one stops the benchmark with
/// its status and log.
void TimeRuns(benchmark::State& state, const std::vector<std::string>& args, const std::string& dir,
              const auto& before_each) {
  Bench& bench = TheBench();
  const std::string log = bench.dir().PathOf("run.log");
  for (auto _ : state) {
    before_each();
    double seconds = 0;
    const int status = Run(args, dir, log, &seconds);
    if (status != 0) {
      state.SkipWithError((args[0] + " ended with status " + std::to_string(status) + ": " +
                           test_support::ReadFileAt(log).substr(0, 300))
                              .c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["list_bytes"] = static_cast<double>(TheWeek().list.size());
}

void BM_IfindexList(benchmark::State& state) {
  if (!Installed(kIfindex, state)) return;
  Bench& bench = TheBench();
  TimeRuns(state, {kIfindex, "-I", bench.config()}, bench.dir().PathOf("ifindex"), [&bench] {
    // Its index made anew each time: with one in place and newer than the list it
    // says "up to date" and does nothing.
    unlink(bench.dir().PathOf("ifindex/index.dir").c_str());
    unlink(bench.dir().PathOf("ifindex/index.pag").c_str());
  });
}

void BM_NlpatchDiff(benchmark::State& state) {
  if (!Installed(kNlpatch, state)) return;
  Bench& bench = TheBench();
  TimeRuns(state, {kNlpatch, "-I", bench.config(), "NODELIST.198", "NODEDIFF.205"}, bench.dir().PathOf("nlpatch"),
           [&bench] { unlink(bench.dir().PathOf("nlpatch/NODELIST.205").c_str()); });
}

std::string Vlcreate() {
  const char* other = std::getenv("VESK_VLCREATE");
  return other != nullptr && *other != '\0' ? other : VLCREATE_PATH;
}

/// An empty install directory for vlcreate: a build writes only files there.
std::string FreshInstall(const Bench& bench) {
  const std::string dir = bench.dir().PathOf("vesk");
  for (const std::string& name : test_support::NamesIn(dir)) unlink((dir + "/" + name).c_str());
  mkdir(dir.c_str(), 0755);
  return dir;
}

void BM_VlcreateNodelist(benchmark::State& state) {
  Bench& bench = TheBench();
  const std::string dir = bench.dir().PathOf("vesk");
  TimeRuns(state, {Vlcreate(), "-C", dir, "--nodelist", bench.list()}, bench.dir().path(),
           [&bench] { FreshInstall(bench); });
}

void BM_VlcreateNodediff(benchmark::State& state) {
  Bench& bench = TheBench();
  const std::string dir = bench.dir().PathOf("vesk");
  const std::string log = bench.dir().PathOf("setup.log");
  bool ready = true;
  TimeRuns(state, {Vlcreate(), "-C", dir, "--nodediff", bench.diff()}, bench.dir().path(), [&] {
    // Last week's build in place, its list kept: what the diff is applied to.
    FreshInstall(bench);
    double seconds = 0;
    ready = Run({Vlcreate(), "-C", dir, "--nodelist", bench.list()}, bench.dir().path(), log, &seconds) == 0;
  });
  if (!ready) state.SkipWithError(("the --nodelist build before: " + test_support::ReadFileAt(log).substr(0, 300)).c_str());
}

void BM_ApplyNodediff(benchmark::State& state) {
  const Week& week = TheWeek();
  for (auto _ : state) {
    builder::DiffOutcome outcome = builder::ApplyNodediff(week.list, week.diff, "NODEDIFF.205");
    if (outcome.result != builder::DiffOutcome::Result::kApplied) {
      state.SkipWithError(outcome.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(outcome.list.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (week.list.size() + week.diff.size())));
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define WHOLE_PROGRAM(name)                                                                        \
  BENCHMARK(name)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true) \
      ->ComputeStatistics("min", Least)->Unit(benchmark::kMillisecond)

WHOLE_PROGRAM(BM_IfindexList);
WHOLE_PROGRAM(BM_VlcreateNodelist);
WHOLE_PROGRAM(BM_NlpatchDiff);
WHOLE_PROGRAM(BM_VlcreateNodediff);
BENCHMARK(BM_ApplyNodediff)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
