// Doors and exports reading while the builder rebuilds: several processes list and search
// through the door's own selection code on the real files, or export the database as
// vlexport does, while the build run replaces the database in the same directory again
// and again from two different reports. Every result must be the result on one of the
// two databases, never a mix, and no visit or export may fail; the change list a door
// opens while it holds the build's lock is always of the records it holds.
//
// The run takes VESK_REBUILD_SECONDS seconds (3 when unset); a longer one:
//   VESK_REBUILD_SECONDS=120 build/e2e/rebuild_tests
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "door/find.h"
#include "door/selection.h"
#include "door/sort_option.h"
#include "sitedb/change_list.h"
#include "sitedb/posix_read.h"
#include "sitedb/replacement.h"
#include "sitedb/site_record.h"
#include "testing/nodelist_maker.h"
#include "testing/report_lines.h"
#include "testing/recording_text_console.h"
#include "testing/scratch_dir.h"
#include "testing/scripted_visit.h"
#include "vlexport/bulletin.h"
#include "vlexport/csv_export.h"
#include "vlexport/directory.h"
#include "vlexport/html_page.h"
#include "vlexport/json_export.h"

namespace {

using test_support::RecordingTextConsole;

using test_support::ScriptedVisit;
using test_support::ScratchDir;

/// A report of `sites` sites; `salt` moves cities, names and sysops about, so that two
/// salts give databases whose every index differs.
std::string Report(int sites, int salt) {
  std::string report = "header\r\n--\r\n";
  for (int i = 1; i <= sites; ++i) {
    std::string n = std::to_string(i);
    report += test_support::ReportLine({.state = "S" + std::to_string((i + salt) % 5),
                                        .city = "City" + std::to_string((i * 7 + salt) % 13),
                                        .hub = "H" + std::to_string((i * 3 + salt) % 17),
                                        .node = "n" + n,
                                        .number = n,
                                        .bbs = "Board " + std::to_string((i * 11 + salt) % 97),
                                        .phone = "555-" + std::to_string((i + salt) % 50),
                                        .sysop = "Sy Op" + std::to_string((i * 5 + salt) % 31)}) +
              "\r\n";
  }
  return report;
}

/// One listing (empty text) or search, as the option menu runs it; option 0 is a find,
/// -1 What's new.
struct Query {
  int option;
  std::string typed;
};
const std::vector<Query>& Queries() {
  static const std::vector<Query> kQueries = {
      {1, ""},  {1, "s1"},     {2, ""},  {2, "city1"}, {2, "c"},  {3, "h1"}, {4, ""}, {4, "n2"},
      {5, ""},  {5, "17"},     {6, "b"}, {6, ""},      {7, "555-1"}, {8, ""}, {8, "op2"},
      {0, "op2"}, {0, "board 1"}, {0, "1"}, {-1, ""},
  };
  return kQueries;
}

/// What's new as a caller sees it, left at once with M: "a list" when it showed the sites
/// of the change list (which it does only for a list of the records it holds), else what
/// it said instead.
std::string WhatsNewShown(ScriptedVisit& sv) {
  sv.con.ClearTranscript();
  sv.con.AddKey(sv.con.Now(), "m");
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](door::Visit& v) { door::WhatsNew(v); });
  if (end.has_value()) return "ended";
  return sv.Shows("    Records Selected:") ? "a list" : sv.con.PlainText();
}

/// The records the browser would show for the query, as bytes, in order; "ended" when
/// the door ended instead (a failure report, the database-missing notice).
std::string RunQuery(ScriptedVisit& sv, const Query& q) {
  if (q.option < 0) return WhatsNewShown(sv);
  std::string shown;
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([&](door::Visit& v) {
    v.option = q.option == 0 ? 1 : q.option;
    if (q.option == 0) {
      door::FindText(v, q.typed);
    } else if (q.typed.empty()) {
      door::ListAll(v);
    } else {
      door::Search(v, door::PrepareSearchText(door::GetSortOption(q.option), q.typed));
    }
    // The browser's open step, and the records and addresses it reads.
    door::ReopenSiteRecordFile(v);
    door::LoadSiteAddresses(v);
    for (int p = 1; p <= v.selection.count; ++p) {
      sitedb::SiteRecord record;
      if (!v.site_file.Read(v.selection.entries[p], &record).ok()) {
        shown += "unreadable record\n";
        continue;
      }
      shown += std::string(record.bytes());
      // The telnet address shown with the record, of the same build as the record.
      if (const std::optional<sitedb::TelnetAddress>* telnet = door::TelnetAddressOf(v, v.selection.entries[p])) {
        shown += " telnet " + (telnet->has_value() ? (*telnet)->Text() : std::string("none"));
      }
      shown += "\n";
    }
    v.site_file.Close();
  });
  return end.has_value() ? "ended" : shown;
}

std::vector<std::string> RunAll(const std::string& dir) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.visit.db_dir = dir;
  std::vector<std::string> results;
  for (const Query& q : Queries()) results.push_back(RunQuery(sv, q));
  return results;
}

/// Opens the records and the change list as a door does, the list while it holds the
/// build's lock, and reads both after. The site count of the list, or -1 after a line
/// on standard error that says what was wrong.
long ChangeListSiteCount(const std::string& dir, int reader) {
  auto wrong = [reader](const std::string& what) {
    std::fprintf(stderr, "reader %d, the change list: %s\n", reader, what.c_str());
    return -1L;
  };
  sitedb::BuildView build;
  sitedb::Status status = build.Open(dir);
  if (!status.ok()) return wrong("no build to open: " + status.where);
  const int list_fd = sitedb::OpenForReading((dir + "/VESKLIST.CHG").c_str());
  sitedb::SiteFile sites;
  status = sites.Adopt(build.DuplicateSiteFile(), "VESKLIST.DAT");
  build.Release();
  if (list_fd < 0) return wrong("none beside the records");
  sitedb::ChangeList list;
  std::string error;
  sitedb::ChangeListLoad loaded = sitedb::ReadChangeList(list_fd, "VESKLIST.CHG", &list, &error);
  close(list_fd);
  if (loaded != sitedb::ChangeListLoad::kLoaded) return wrong(error);
  if (!status.ok()) return wrong("the records cannot be opened: " + status.where);
  std::string records;
  status = sites.ReadRecords(1, sites.record_count(),
                             [&](long, const sitedb::SiteRecord& record) { records += record.bytes(); });
  if (!status.ok()) return wrong("the records cannot be read: " + status.where);
  if (!list.IsOf(records)) {
    return wrong("a list of " + std::to_string(list.site_count) + " sites beside " +
                 std::to_string(sites.record_count()) + " records of another build");
  }
  return list.site_count;
}

/// The real calls, nothing forced to disk: what readers see of a rebuild is the same,
/// and many more rebuilds fit in the run.
class NoSyncFileSystem : public builder::PosixFileSystem {
 public:
  int Fsync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
};

/// What a build reads: LOCATE.RPT, or a nodelist given to --nodelist.
enum class Source { kReport, kNodelist };
constexpr char kNodelistName[] = "NODELIST.001";

/// Writes `text` as the source's file in `dir` and builds from it.
int Build(ScratchDir& dir, Source source, const std::string& text) {
  test_support::RecordingTextConsole console;
  builder::LogScreen screen(&console);
  NoSyncFileSystem fs;
  if (source == Source::kReport) {
    dir.WriteFile("LOCATE.RPT", text);
    return builder::RunBuild(dir.path(), &screen, &fs);
  }
  builder::ListRequest request;
  request.paths = {dir.WriteFile(kNodelistName, text)};
  return builder::RunListBuild(dir.path(), request, &screen, &fs);
}

/// The two reports' site counts.
constexpr int kSites[2] = {120, 75};

/// The two sources of a run of rebuilds, each giving a database whose every index differs
/// from the other's: two reports, or two nodelists of different networks' sizes (their
/// sites carry telnet addresses, which readers must find of the same build).
struct Sources {
  Source source;
  std::string texts[2];
};
Sources SourcesOf(Source source) {
  if (source == Source::kReport) return {source, {Report(kSites[0], 0), Report(kSites[1], 3)}};
  return {source, {test_support::MakeNodelist(7, 160, 198), test_support::MakeNodelist(11, 90, 205)}};
}

/// The sites a build installed in `dir`.
long SitesIn(const ScratchDir& dir) {
  return static_cast<long>(dir.ReadFile("VESKLIST.DAT").size() / sitedb::kRecordSize);
}

class RebuildTest : public ::testing::TestWithParam<Source> {};

double Seconds() {
  const char* text = std::getenv("VESK_REBUILD_SECONDS");
  double seconds = text != nullptr ? std::atof(text) : 0;
  return seconds > 0 ? seconds : 3;
}

/// What one export of `dir` gives, the build's date left out (each build has its own):
/// the JSON, in record order, with each site's telnet address; the page, whose headings
/// carry every index's order; the CSV, whose Telnet column comes with the address
/// file; and the bulletin of the build's changes. "failed" when the database could not
/// be read, and also when an address file stands that is not of the records read, which
/// only a mix of builds could give.
std::string ExportOf(const std::string& dir) {
  exporter::Directory directory;
  exporter::LoadError error;
  if (!exporter::LoadDirectory(dir, &directory, &error) || !directory.telnet_unread.empty()) return "failed";
  directory.built = 0;
  // The builds differ by their clocks' time only; what they changed is the same each time.
  if (directory.changes) directory.changes->built = {};
  return exporter::JsonExport(directory, "T") + exporter::HtmlPage(directory, "T") + exporter::CsvExport(directory) +
         exporter::Bulletin(directory, exporter::BulletinForm::kText);
}

/// What a reader counted: [0] and [1] its results of the first and the second database,
/// the other slots what the reader counts besides.
using Tally = std::array<long, 4>;

/// One round of a reader's work; false when it met a result of neither database (it has
/// said which on standard error).
using Round = std::function<bool(Tally*)>;

/// Starts `readers` processes, each making its round with `make_round(reader)` and running
/// it again and again until the deadline, while this process rebuilds `dir` from the two
/// reports in turn, the second first. A reader whose round fails exits 1, which fails the
/// test. Returns the number of rebuilds; `sum` gets the readers' tallies added up.
int ReadDuringRebuilds(ScratchDir& dir, Source source, const std::string (&reports)[2], int readers,
                       const std::function<Round(int reader)>& make_round, Tally* sum) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds());
  std::vector<pid_t> pids;
  std::vector<int> pipes;
  for (int r = 0; r < readers; ++r) {
    int ends[2];
    if (pipe(ends) != 0) {
      ADD_FAILURE() << "pipe";
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      const Round round = make_round(r);
      Tally tally = {};
      int status = 0;
      while (status == 0 && std::chrono::steady_clock::now() < deadline) status = round(&tally) ? 0 : 1;
      std::string counts;
      for (long n : tally) counts += std::to_string(n) + " ";
      ssize_t ignored = write(ends[1], counts.data(), counts.size());
      (void)ignored;
      _exit(status);
    }
    close(ends[1]);
    EXPECT_GT(pid, 0) << "fork";
    if (pid < 0) {
      close(ends[0]);
      break;
    }
    pids.push_back(pid);
    pipes.push_back(ends[0]);
  }

  int builds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(Build(dir, source, reports[(builds + 1) % 2]), 0);
    ++builds;
  }

  *sum = {};
  for (std::size_t r = 0; r < pids.size(); ++r) {
    int wstatus = 0;
    EXPECT_EQ(waitpid(pids[r], &wstatus, 0), pids[r]);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "reader " << r;
    char text[128] = {};
    ssize_t n = read(pipes[r], text, sizeof text - 1);
    close(pipes[r]);
    Tally tally = {};
    if (n > 0 && std::sscanf(text, "%ld %ld %ld %ld", &tally[0], &tally[1], &tally[2], &tally[3]) == 4) {
      for (std::size_t k = 0; k < tally.size(); ++k) (*sum)[k] += tally[k];
    }
  }
  return builds;
}

TEST_P(RebuildTest, ReadersDuringRebuildsSeeOneWholeDatabaseAtATime) {
  const Sources sources = SourcesOf(GetParam());
  const auto& reports = sources.texts;
  std::vector<std::string> expected[2];
  long sites[2] = {};
  for (int k = 0; k < 2; ++k) {
    ScratchDir alone;
    ASSERT_EQ(Build(alone, sources.source, reports[k]), 0);
    sites[k] = SitesIn(alone);
    expected[k] = RunAll(alone.path());
    for (const std::string& result : expected[k]) ASSERT_NE(result, "ended");
  }
  ASSERT_NE(expected[0], expected[1]);

  ASSERT_NE(sites[0], sites[1]);
  if (sources.source == Source::kNodelist) {
    ASSERT_NE(expected[0][0].find(" telnet "), std::string::npos) << "the lists' sites have no telnet addresses";
  }

  ScratchDir dir;
  ASSERT_EQ(Build(dir, sources.source, reports[0]), 0);

  // A reader: rounds of every query, counting the results and the change lists of each
  // database.
  auto make_round = [&](int r) -> Round {
    auto sv = std::make_shared<ScriptedVisit>();
    sv->OpenConsole();
    sv->visit.db_dir = dir.path();
    return [&, r, sv](Tally* tally) {
      const long listed = ChangeListSiteCount(dir.path(), r);
      if (listed < 0) return false;
      if (listed == sites[0]) ++(*tally)[2];
      if (listed == sites[1]) ++(*tally)[3];
      for (std::size_t i = 0; i < Queries().size(); ++i) {
        std::string result = RunQuery(*sv, Queries()[i]);
        if (result == expected[0][i] && result == expected[1][i]) continue;
        if (result == expected[0][i]) {
          ++(*tally)[0];
        } else if (result == expected[1][i]) {
          ++(*tally)[1];
        } else {
          std::fprintf(stderr, "reader %d, query %zu: %s\n", r, i,
                       result == "ended" ? "the visit ended" : "a result of neither database");
          return false;
        }
      }
      return true;
    };
  };
  Tally seen;
  const int builds = ReadDuringRebuilds(dir, sources.source, reports, 3, make_round, &seen);
  std::printf("%d rebuilds; results of the first database %ld, of the second %ld; change lists %ld and %ld\n",
              builds, seen[0], seen[1], seen[2], seen[3]);
  EXPECT_GT(builds, 2);
  // The readers did read during the rebuilds: both databases were seen.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[3], 0);
}

TEST_P(RebuildTest, ExportsDuringRebuildsAreOfOneWholeDatabase) {
  const Sources sources = SourcesOf(GetParam());
  const auto& reports = sources.texts;
  std::string expected[2];
  // Each database as a build over the other makes it, with the change list that build
  // writes: an export whose list is of the other build than its records is of neither.
  for (int k = 0; k < 2; ++k) {
    ScratchDir alone;
    ASSERT_EQ(Build(alone, sources.source, reports[1 - k]), 0);
    ASSERT_EQ(Build(alone, sources.source, reports[k]), 0);
    expected[k] = ExportOf(alone.path());
    ASSERT_NE(expected[k], "failed");
    ASSERT_NE(expected[k].find("\"earlier_database\": true"), std::string::npos);
  }
  ASSERT_NE(expected[0], expected[1]);

  if (sources.source == Source::kNodelist) {
    ASSERT_NE(expected[0].find("\"telnet\": {"), std::string::npos) << "the lists' sites have no telnet addresses";
  }

  ScratchDir dir;
  ASSERT_EQ(Build(dir, sources.source, reports[1]), 0);
  ASSERT_EQ(Build(dir, sources.source, reports[0]), 0);

  // An exporter: exports, counting those of each database.
  auto make_round = [&](int r) -> Round {
    return [&, r](Tally* tally) {
      std::string result = ExportOf(dir.path());
      if (result == expected[0]) {
        ++(*tally)[0];
      } else if (result == expected[1]) {
        ++(*tally)[1];
      } else {
        std::fprintf(stderr, "exporter %d: %s\n", r, result == "failed" ? "the export failed" : "a mix of builds");
        return false;
      }
      return true;
    };
  };
  Tally seen;
  const int builds = ReadDuringRebuilds(dir, sources.source, reports, 2, make_round, &seen);
  std::printf("%d rebuilds; exports of the first database %ld, of the second %ld\n", builds, seen[0], seen[1]);
  EXPECT_GT(builds, 2);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, RebuildTest, ::testing::Values(Source::kReport, Source::kNodelist),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return info.param == Source::kReport ? "Report" : "Nodelist";
                         });

}  // namespace
