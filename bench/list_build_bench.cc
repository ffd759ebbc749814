// Whole list builds side by side with the programs sysops already run on their nodelists:
// `vlcreate --nodelist` on a list of 35,000 entries against ifcico's `ifindex` indexing
// it, and `vlcreate --nodediff` (the week's diff applied, its CRC checked, the database
// built and installed) against ifcico's `nlpatch` applying the same diff. Each program is
// run as a process, as cron runs it; a program that is not installed is skipped.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "testing/nodelist_maker.h"
#include "testing/program_run.h"
#include "testing/scratch_dir.h"

namespace {

constexpr char kIfindex[] = "/usr/lib/ifmail/ifindex";
constexpr char kNlpatch[] = "/usr/lib/ifmail/nlpatch";
constexpr int kEntries = 35'000;
constexpr int kDiffChanges = 350;  // a busy week: one entry in a hundred

struct Lists {
  std::string list;  // NODELIST.198
  std::string diff;  // NODEDIFF.205 against it
};
const Lists& TheLists() {
  static const Lists lists = [] {
    Lists made;
    made.list = test_support::MakeNodelist(20261220, kEntries, 198);
    made.diff = test_support::MakeNodediff(made.list, 20261221, kDiffChanges, 205).diff;
    return made;
  }();
  return lists;
}

bool Installed(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

/// An ifcico configuration that keeps its log, outbound and index in `dir`.
void WriteIfcicoConfig(const test_support::ScratchDir& dir) {
  dir.WriteFile("config", "logfile " + dir.PathOf("log") + "\naddress 2:999/999\noutbound " + dir.PathOf("outb") +
                              "\ndebugfile " + dir.PathOf("debug") + "\nnodelist " + dir.PathOf("NODELIST") + "\n");
}

void Run(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
         const std::string& dir) {
  const test_support::ProgramRun run = test_support::RunProgram(program, args, dir);
  if (run.status != 0) state.SkipWithError((program + " failed: " + run.err).c_str());
}

void BM_VlcreateNodelist(benchmark::State& state) {
  test_support::ScratchDir lists, db;
  lists.WriteFile("NODELIST.198", TheLists().list);
  for (auto _ : state) Run(state, VLCREATE_PATH, {"-C", db.path(), "--nodelist", lists.PathOf("NODELIST.198")}, db.path());
}
BENCHMARK(BM_VlcreateNodelist)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IfindexNodelist(benchmark::State& state) {
  if (!Installed(kIfindex)) return state.SkipWithError("ifcico's ifindex is not installed");
  test_support::ScratchDir dir;
  dir.WriteFile("NODELIST.198", TheLists().list);
  WriteIfcicoConfig(dir);
  for (auto _ : state) {
    state.PauseTiming();
    dir.Remove("index.dir");  // else it finds its index up to date and does nothing
    dir.Remove("index.pag");
    state.ResumeTiming();
    Run(state, kIfindex, {"-I", dir.PathOf("config")}, dir.path());
  }
}
BENCHMARK(BM_IfindexNodelist)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VlcreateNodediff(benchmark::State& state) {
  test_support::ScratchDir lists, db;
  lists.WriteFile("NODELIST.198", TheLists().list);
  lists.WriteFile("NODEDIFF.205", TheLists().diff);
  Run(state, VLCREATE_PATH, {"-C", db.path(), "--nodelist", lists.PathOf("NODELIST.198")}, db.path());
  const std::string kept = db.ReadFile("VESKLIST.NLS"), records = db.ReadFile("VESKLIST.DAT");
  for (auto _ : state) {
    state.PauseTiming();
    // Last week's lists and records again, so that each run applies the same diff.
    db.WriteFile("VESKLIST.NLS", kept);
    db.WriteFile("VESKLIST.DAT", records);
    state.ResumeTiming();
    Run(state, VLCREATE_PATH, {"-C", db.path(), "--nodediff", lists.PathOf("NODEDIFF.205")}, db.path());
  }
}
BENCHMARK(BM_VlcreateNodediff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NlpatchNodediff(benchmark::State& state) {
  if (!Installed(kNlpatch)) return state.SkipWithError("ifcico's nlpatch is not installed");
  test_support::ScratchDir dir;
  dir.WriteFile("NODELIST.198", TheLists().list);
  dir.WriteFile("NODEDIFF.205", TheLists().diff);
  WriteIfcicoConfig(dir);
  for (auto _ : state) {
    state.PauseTiming();
    dir.Remove("NODELIST.205");
    state.ResumeTiming();
    Run(state, kNlpatch, {"-I", dir.PathOf("config"), "NODELIST.198", "NODEDIFF.205"}, dir.path());
  }
}
BENCHMARK(BM_NlpatchNodediff)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
