// VLEXPORT on a database of 1600 sites (the builder's limit): reading it whole, making
// each of the three exports (the JSON and CSV also with every site's telnet address),
// the bulletin of a week of 1600 new sites, and a whole run that writes all three files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"
#include "testing/test_database.h"
#include "vlexport/bulletin.h"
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

/// Every site's telnet address, as a database built from nodelists of today may have:
/// host names of a usual length, some ports other than 23.
std::vector<std::optional<sitedb::TelnetAddress>> Addresses(int count) {
  std::vector<std::optional<sitedb::TelnetAddress>> addresses;
  for (int i = 1; i <= count; ++i) {
    addresses.push_back(
        sitedb::TelnetAddress::Make("bbs" + std::to_string(i) + ".example-network.org", i % 4 == 0 ? 2323 : 23));
  }
  return addresses;
}

/// A scratch directory under `base` with the database of 1600 sites; with `telnet`, as
/// built from nodelists, every site with an address.
class Database {
 public:
  explicit Database(const char* base, bool telnet = false) {
    setenv("TMPDIR", base, 1);
    scratch_ = std::make_unique<test_support::ScratchDir>();
    test_support::TestDatabase db(scratch_->path());
    db.Write(Sites(1600));
    if (telnet) db.WriteAddresses(Sites(1600), Addresses(1600));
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

/// state.range(0): 1 for the database of nodelists, with every site's address.
void BM_Json(benchmark::State& state) {
  Database db("/dev/shm", state.range(0) == 1);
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
  Database db("/dev/shm", state.range(0) == 1);
  exporter::Directory directory = Loaded(db);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string csv = exporter::CsvExport(directory);
    size = csv.size();
    benchmark::DoNotOptimize(csv);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

/// The bulletin of a week in which every one of the 1600 sites is new, each with its
/// address, held to state.range(0) lines.
void BM_Bulletin(benchmark::State& state) {
  Database db("/dev/shm", true);
  exporter::Directory directory = Loaded(db);
  sitedb::ChangeList list;
  list.built = {2026, 12, 20, 4, 30, 0};
  list.earlier_database = true;
  for (long n = 1; n <= 1600; ++n) list.added.push_back(n);
  directory.changes = list;
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bulletin =
        exporter::Bulletin(directory, exporter::BulletinForm::kAnsi, static_cast<int>(state.range(0)));
    size = bulletin.size();
    benchmark::DoNotOptimize(bulletin);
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
BENCHMARK(BM_Json)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bulletin)->Arg(exporter::kDefaultBulletinLines)->Arg(exporter::kMostBulletinLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllOnTmpfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllOnDisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
