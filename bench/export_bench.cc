// VLEXPORT on a database of 1600 sites (the builder's limit): reading it whole, making
// each of the three exports, and a whole run that writes all three files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"
#include "testing/test_database.h"
#include "vlexport/command_line.h"
#include "vlexport/csv_export.h"
#include "vlexport/directory.h"
#include "vlexport/export_run.h"
#include "vlexport/html_page.h"
#include "vlexport/json_export.h"

namespace {

/// Sites with fields about as long as the network's: towns, boards and sysops of a few
/// words; every ordering differs from the others.
std::vector<test_support::TestSite> Sites(int count) {
  static const char* const kStates[] = {"TX", "WA", "CA", "NY", "FL", "OR", "NZ", "DE"};
  std::vector<test_support::TestSite> sites;
  for (int i = 1; i <= count; ++i) {
    std::string site = std::to_string(i);
    sites.push_back({.state = kStates[(i * 7) % 8],
                     .city = "Town" + std::to_string((i * 37) % 211),
                     .hub = "H" + std::to_string(i % 17),
                     .node = "node-" + std::to_string((i * 13) % 997),
                     .site = std::string(5 - site.size(), ' ') + site,
                     .bbs = "Board number " + std::to_string((i * 101) % 1601) + " BBS",
                     .phone = "(555) 555-" + std::to_string(1000 + i % 9000),
                     .sysop = "Sysop Firstname Op" + std::to_string((i * 53) % 1499),
                     .last_name = "Op" + std::to_string((i * 53) % 1499)});
  }
  return sites;
}

/// A scratch directory under `base` with the database of 1600 sites.
class Database {
 public:
  explicit Database(const char* base) {
    setenv("TMPDIR", base, 1);
    scratch_ = std::make_unique<test_support::ScratchDir>();
    test_support::TestDatabase(scratch_->path()).Write(Sites(1600));
  }
  const std::string& dir() const { return scratch_->path(); }

 private:
  std::unique_ptr<test_support::ScratchDir> scratch_;
};

exporter::Directory Loaded(const Database& db) {
  exporter::Directory directory;
  exporter::LoadError error;
  if (!exporter::LoadDirectory(db.dir(), &directory, &error)) std::abort();
  return directory;
}

void BM_Load(benchmark::State& state) {
  Database db("/dev/shm");
  for (auto _ : state) benchmark::DoNotOptimize(Loaded(db));
}

void BM_Html(benchmark::State& state) {
  Database db("/dev/shm");
  exporter::Directory directory = Loaded(db);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string page = exporter::HtmlPage(directory, "The Vesk List");
    size = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_Json(benchmark::State& state) {
  Database db("/dev/shm");
  exporter::Directory directory = Loaded(db);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string json = exporter::JsonExport(directory, "The Vesk List");
    size = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_Csv(benchmark::State& state) {
  Database db("/dev/shm");
  exporter::Directory directory = Loaded(db);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string csv = exporter::CsvExport(directory);
    size = csv.size();
    benchmark::DoNotOptimize(csv);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

/// A whole run as vlexport makes it: read, all three made, written and forced to disk,
/// renamed into place; the files on tmpfs (no storage device) or on /tmp's disk.
void RunAll(benchmark::State& state, const char* base) {
  Database db(base);
  exporter::CommandLine line;
  line.html = db.dir() + "/sites.html";
  line.json = db.dir() + "/sites.json";
  line.csv = db.dir() + "/sites.csv";
  for (auto _ : state) {
    std::string err;
    if (exporter::RunExport(line, db.dir(), STDOUT_FILENO, &err) != 0) state.SkipWithError(err.c_str());
  }
}
void BM_ExportAllOnTmpfs(benchmark::State& state) { RunAll(state, "/dev/shm"); }
void BM_ExportAllOnDisk(benchmark::State& state) { RunAll(state, "/tmp"); }

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllOnTmpfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllOnDisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
