// Record selection and the browser on a database of 1600 sites, the builder's limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "door/browser.h"
#include "door/find.h"
#include "doorkit/console.h"
#include "door/selection.h"
#include "door/visit.h"
#include "testing/scratch_dir.h"
#include "testing/test_database.h"

namespace {

using test_support::TestDatabase;
using test_support::TestSite;

/// A console whose output goes nowhere and whose caller presses `step_key` for
/// `steps` keys and then the key that leaves the browser.
class NullConsole : public doorkit::Console {
 public:
  NullConsole() { set_supplied({"Bench Caller", "Bench Board", "Sam", "Sysop", 600}); }

  int steps = 0;

  double Now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void WriteLocal(std::string_view) override {}

 protected:
  void DoOpen() override {}
  void Emit(const doorkit::Output& output) override { benchmark::DoNotOptimize(output.text.data()); }
  std::optional<doorkit::Key> ReadKey(double) override {
    if (steps > 0) {
      --steps;
      return doorkit::Key("n");
    }
    return doorkit::Key("a");
  }
  void Sleep(double) override {}
  void Close(doorkit::DoorEnd::Reason) override {}
  doorkit::RelayResult DoRelay(doorkit::RelayRemote&, unsigned char, double, double) override {
    return {};  // the browser's benchmark never connects anywhere
  }
};

/// 1600 sites over cities of 20 first letters; every Hub ID begins with H, so that the
/// hub search's letter range is the whole index.
std::vector<TestSite> BenchSites() {
  const char* cities[] = {"Albany", "Boston", "Chicago", "Dallas", "Denver", "Eugene", "Fresno", "Garland",
                          "Houston", "Irvine", "Juneau", "Kent", "Laredo", "Miami", "Newark", "Omaha",
                          "Peoria", "Reno", "Salem", "Tulsa"};
  const char* states[] = {"TX", "WA", "CA", "NY", "OR", "CO", "FL", "IL"};
  std::vector<TestSite> sites;
  for (int i = 0; i < sitedb::kMaxRecords; ++i) {
    std::string n = std::to_string(i + 1);
    TestSite s;
    s.state = states[i % 8];
    s.city = std::string(cities[(i * 7) % 20]) + " " + n;
    s.hub = "H" + std::to_string(i % 97);
    s.node = "N" + n;
    s.site = std::string(5 - n.size(), ' ') + n;
    s.bbs = "Board " + n;
    s.phone = "(" + std::to_string(200 + i % 800) + ") 555-" + n;
    s.sysop = "Sysop " + n;
    s.last_name = "Last" + n;
    sites.push_back(s);
  }
  return sites;
}

/// The sites' telnet addresses beside the database: none (a database built from a
/// report), a typical one per site, or the longest the rules allow (a 253-character host
/// and a five-digit port: the largest address file, about 418 KB).
enum class Addresses { kNone = 0, kTypical = 1, kLongest = 2 };

std::vector<std::string> BenchAddresses(Addresses kind) {
  std::vector<std::string> addresses;
  for (int i = 0; i < sitedb::kMaxRecords; ++i) {
    std::string host = "bbs" + std::to_string(i + 1) + ".example.org";
    if (kind == Addresses::kLongest) {
      while (host.size() < 253) host = std::string(std::min<std::size_t>(63, 253 - host.size() - 1), 'x') + "." + host;
    }
    addresses.push_back(host + (kind == Addresses::kLongest ? ":65535" : ":23"));
  }
  return addresses;
}

struct Bench {
  explicit Bench(Addresses addresses = Addresses::kNone) : visit(con) {
    db.Write(BenchSites());
    if (addresses != Addresses::kNone) db.WriteAddresses(BenchAddresses(addresses));
    visit.db_dir = db.dir();
    con.SetIdentity(door::DoorIdentity());
    con.Open();
    door::OpenSiteRecordFile(visit);
  }
  test_support::ScratchDir dir;
  TestDatabase db{dir.path()};
  NullConsole con;
  door::Visit visit;
};

/// One database for every case, removed when the program ends; one more for each kind
/// of address file.
Bench& Shared(Addresses addresses = Addresses::kNone) {
  switch (addresses) {
    case Addresses::kTypical: {
      static Bench typical(Addresses::kTypical);
      return typical;
    }
    case Addresses::kLongest: {
      static Bench longest(Addresses::kLongest);
      return longest;
    }
    case Addresses::kNone:
      break;
  }
  static Bench bench;
  return bench;
}

void BM_SearchWorstCaseHubWholeIndex(benchmark::State& state) {
  Bench& b = Shared();
  b.visit.option = 3;
  for (auto _ : state) {
    door::Search(b.visit, "H");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_SearchWorstCaseHubWholeIndex)->Unit(benchmark::kMicrosecond);

void BM_SearchTypicalCity(benchmark::State& state) {
  Bench& b = Shared();
  b.visit.option = 2;
  for (auto _ : state) {
    door::Search(b.visit, "DAL");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_SearchTypicalCity)->Unit(benchmark::kMicrosecond);

void BM_SearchSiteNumber(benchmark::State& state) {
  Bench& b = Shared();
  b.visit.option = 5;
  for (auto _ : state) {
    door::Search(b.visit, "  800");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_SearchSiteNumber)->Unit(benchmark::kMicrosecond);

// Find text anywhere: BBSNAME.RDX whole, every record read and every shown field of it
// searched. "555-1" stands in the phone numbers of a tenth of the sites, near their end,
// so most fields are searched to their end before it is found or not.
void BM_FindTextAnywhere(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    door::FindText(b.visit, "555-1");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_FindTextAnywhere)->Unit(benchmark::kMicrosecond);

// A text that no field holds: the whole scan, nothing selected.
void BM_FindTextNowhere(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    door::FindText(b.visit, "zzz");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_FindTextNowhere)->Unit(benchmark::kMicrosecond);

void BM_ListAllCity(benchmark::State& state) {
  Bench& b = Shared();
  b.visit.option = 2;
  for (auto _ : state) {
    door::ListAll(b.visit);
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_ListAllCity)->Unit(benchmark::kMicrosecond);

// One (N)ext: read the record and build its block, the output discarded. Each
// iteration is one browse of kSteps steps; the per_step counter is the figure.
void BM_BrowserStep(benchmark::State& state) {
  constexpr int kSteps = 1000;
  Bench& b = Shared();
  b.visit.option = 2;
  door::ListAll(b.visit);
  for (auto _ : state) {
    b.con.steps = kSteps;
    benchmark::DoNotOptimize(door::Browse(b.visit));
  }
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrowserStep)->Unit(benchmark::kMillisecond);

// A listing and the browser's first block, by the address file beside the database
// (the argument: none, typical, longest). The addresses are read and checked against the
// records' digest once for a build; each listing after only sees that its files are
// the same. With `rebuilt` every listing is the first after a new build.
void ListAndFirstBlock(benchmark::State& state, bool rebuilt) {
  Bench& b = Shared(static_cast<Addresses>(state.range(0)));
  b.visit.option = 2;
  for (auto _ : state) {
    if (rebuilt) b.visit.records_stamp.reset();
    door::ListAll(b.visit);
    b.con.steps = 0;
    benchmark::DoNotOptimize(door::Browse(b.visit));
  }
  state.counters["addresses"] = b.visit.addresses.loaded ? 1 : 0;
}
void BM_ListAndFirstBlock(benchmark::State& state) { ListAndFirstBlock(state, false); }
void BM_ListAndFirstBlockAfterABuild(benchmark::State& state) { ListAndFirstBlock(state, true); }
BENCHMARK(BM_ListAndFirstBlock)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListAndFirstBlockAfterABuild)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Find with addresses: the address file and the digest, then every record and its address.
void BM_FindTextAnywhereWithAddresses(benchmark::State& state) {
  Bench& b = Shared(static_cast<Addresses>(state.range(0)));
  for (auto _ : state) {
    door::FindText(b.visit, "555-1");
    benchmark::DoNotOptimize(b.visit.selection.count);
  }
  state.counters["selected"] = b.visit.selection.count;
}
BENCHMARK(BM_FindTextAnywhereWithAddresses)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
