// Tests of whole builds, in process, in scratch directories, on a recording console.
#include "builder/build_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_summary.h"
#include "builder/check_run.h"
#include "builder/install.h"
#include "sitedb/change_list.h"
#include "sitedb/database.h"
#include "sitedb/index_file.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"
#include "testing/nodelist_maker.h"
#include "testing/report_lines.h"
#include "testing/recording_text_console.h"
#include "testing/scratch_dir.h"

namespace builder {
namespace {

using sitedb::Field;
using test_support::RecordingTextConsole;

using test_support::FilesIn;
using test_support::NamesIn;
using test_support::ReadFileAt;
using test_support::WriteFileAt;

/// Real file calls that can be made to fail: the n-th write, or any call on a path.
class FaultyFileSystem : public PosixFileSystem {
 public:
  // The counter is raised before the comparison, so the first write of a run has number 1 and the
  // default 0 matches no call.
  int fail_write_at = 0;  // 1-based number of the write call to fail; 0 for none
  // The errno the failed write reports, and so the exit status the build is expected to end with;
  // ENOSPC shows on the screen as "Runtime error 028".
  int write_error = ENOSPC;
  // Counts each Write call, the failed one included. A run that injects no fault leaves the total
  // here, which gives the range of write numbers to fail one after another.
  int writes = 0;
  std::string fail_read_of;  // reads of the file opened under this path fail with EIO
  // Compared with the whole target path of the rename, directory included; when empty it leaves
  // the renames of a build alone.
  std::string fail_rename_to;

  // Read is given a descriptor and no path, so the descriptor opened for the chosen path is
  // remembered here. The open itself succeeds, which makes the error appear as a read error and
  // not as an open error.
  int Open(const std::string& path, int flags, mode_t mode) override {
    int fd = PosixFileSystem::Open(path, flags, mode);
    if (fd >= 0 && path == fail_read_of) failing_fd_ = fd;
    return fd;
  }
  // Fails as read(2) does, with errno set and -1 returned, and without touching the file. The
  // check comes first, so not one byte of the chosen file reaches the builder.
  ssize_t Read(int fd, char* data, std::size_t size) override {
    if (fd == failing_fd_) {
      errno = EIO;
      return -1;
    }
    return PosixFileSystem::Read(fd, data, size);
  }
  // Only the call whose number is fail_write_at fails; the writes after it go through again.
  // Cleaning up after one failure is therefore tested without further faults in the way.
  ssize_t Write(int fd, const char* data, std::size_t size) override {
    if (++writes == fail_write_at) {
      errno = write_error;
      return -1;
    }
    return PosixFileSystem::Write(fd, data, size);
  }
  // The refusal comes before the real call, so the source file still stands under its temporary
  // name and the builder has to remove it. EXDEV is error 18 on Linux, the number the expected
  // line shows.
  int Rename(const std::string& from, const std::string& to) override {
    if (to == fail_rename_to) {
      errno = EXDEV;
      return -1;
    }
    return PosixFileSystem::Rename(from, to);
  }

 private:
  // No valid descriptor is negative, so -1 lets every read through until the chosen path is
  // opened.
  int failing_fd_ = -1;
};

using test_support::LineWith;

/// The time every build of these tests is made at, so that change lists compare byte for byte.
constexpr sitedb::BuildTime kBuilt = {2024, 3, 15, 14, 30, 0};

/// The real calls, at kBuilt.
class FixedClockFileSystem : public PosixFileSystem {
 public:
  // The builder takes the change list's time from the file system object, so overriding this one
  // call fixes the date and time in VESKLIST.CHG while the file calls stay real.
  sitedb::BuildTime LocalTime() override { return kBuilt; }
};

/// The change list a build left in `dir`; a failed check when there is none whole.
sitedb::ChangeList ChangeListIn(const std::string& dir) {
  sitedb::ChangeList list;
  std::string error;
  // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so do not
  // compile in a function that returns one. After a failure the caller goes on with whatever the
  // load left in the list.
  EXPECT_EQ(sitedb::LoadChangeList(dir + "/VESKLIST.CHG", &list, &error), sitedb::ChangeListLoad::kLoaded) << error;
  return list;
}

// Pads the name on the left to 28 characters, so that a field placed at column 104 ends at column
// 131: "Ada Kettleby" has 12 characters, gets 16 blanks and starts at column 120. The name must
// not be longer than 28, since the subtraction is unsigned.
std::string RightTo131(const std::string& sysop) { return std::string(28 - sysop.size(), ' ') + sysop; }

/// Three sites, worked through by hand below.
std::string SmallReport() {
  // The lines down to the row of dashes are heading. The second site has no state of its own, the
  // lone "-" line gives no record, and the third line stops after its node. The two empty lines
  // after it end the data, so "not read" does not become a fourth site.
  return "Vesk network site report\r\n"
         "State  City  ...\r\n"
         "-------------------------------\r\n" +
         LineWith({{1, "TX"}, {8, "austin"}, {25, "HUB1"}, {36, "node1"}, {50, "  500"}, {57, "alpha bbs"},
                   {89, "(512)555-0100"}, {104, RightTo131("Ada Kettleby")}}) +
         "\r\n\r\n" +  // one empty line is skipped
         LineWith({{8, "AUSTIN"}, {25, "HUB2"}, {50, "   17"}, {57, "Beta BBS"}, {89, "(512)555-0101"},
                   {104, RightTo131("Bo Ashgrove")}}) +
         "\r\n-\r\n" + "WA     Seattle                     Node3\r\n" + "\r\n\r\nnot read\r\n";
}

std::string Spaces(int n) { return std::string(n, ' '); }

// Always eight upper-case digits with leading zeros, 1A becoming "0000001A", the fixed width the
// digest has in VESKLIST.CHG. The ninth byte of the buffer is for the terminating zero.
std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Each test starts with one empty directory, dir_, and can ask for more with MakeDir. The helpers
// put a report into a directory, build there on a recording console and read the resulting files
// back as a map from name to bytes.
class BuildRunTest : public ::testing::Test {
 protected:
  /// A further scratch directory, removed at the end of the test.
  std::string MakeDir() { return dirs_.emplace_back().path(); }
  // Without the report, a build from it leaves 17 files: VESKLIST.DAT, eight .RDX, seven .ALF
  // (SITE has none) and VESKLIST.CHG. Leaving the report out also lets databases built from
  // different reports be compared as whole maps.
  std::map<std::string, std::string> Database(const std::string& dir) {
    std::map<std::string, std::string> files = FilesIn(dir);
    files.erase("LOCATE.RPT");
    return files;
  }

  // Builds on the progress screen with no shrink limit and no outcome asked for. Unless a test
  // brings its own file system the clock is fixed, so two builds of the same sites into empty
  // directories agree in VESKLIST.CHG too.
  int Build(const std::string& dir, RecordingTextConsole* console, FileSystem* fs = nullptr) {
    FixedClockFileSystem real;
    ConsoleScreen screen(console);
    return RunBuild(dir, &screen, fs != nullptr ? fs : &real);
  }
  int BuildReport(const std::string& dir, const std::string& report, RecordingTextConsole* console) {
    WriteFileAt(dir + "/LOCATE.RPT", report);
    return Build(dir, console);
  }

  // A std::list does not move its elements when it grows, so a directory object stays where it was
  // made and is destroyed once, with the fixture.
  std::list<test_support::ScratchDir> dirs_;
  // Must stay declared after dirs_: members are initialised in the order of declaration, and
  // MakeDir already adds to dirs_ here.
  const std::string dir_ = MakeDir();
};

TEST_F(BuildRunTest, SmallReportGivesTheHandWorkedFiles) {
  RecordingTextConsole console;
  ASSERT_EQ(BuildReport(dir_, SmallReport(), &console), 0);

  std::string record1 = "TX   Austin         HUB1    Node1         500Alpha bbs" + Spaces(21) + "(512)555-0100 " +
                        "Ada Kettleby" + Spaces(16) + "Kettleby" + Spaces(7);
  std::string record2 = "TX   AUSTIN         HUB2    ?              17Beta BBS" + Spaces(22) + "(512)555-0101 " +
                        "Bo Ashgrove" + Spaces(17) + "Ashgrove" + Spaces(7);
  std::string record3 = "WA   Seattle        ?       Node3           ??" + Spaces(29) + "?             " +
                        "?            ?              " + "?" + Spaces(14);
  std::map<std::string, std::string> expected = {
      {"VESKLIST.DAT", record1 + record2 + record3},
      {"LOCATE.RDX", "1   2   3   "},
      {"LOCATE.ALF", "T1\r\nW3\r\n"},
      {"CITY.RDX", "1   2   3   "},  // Austin and AUSTIN are equal when case is folded
      {"CITY.ALF", "A1\r\nS3\r\n"},
      {"HUB.RDX", "3   1   2   "},
      {"HUB.ALF", "?1\r\nH2\r\n"},
      {"NODE.RDX", "2   1   3   "},  // "Node3" is its key as the short line gave it
      {"NODE.ALF", "?1\r\nN2\r\n"},
      {"SITE.RDX", "    ?3       172      5001    "},
      {"BBSNAME.RDX", "3   1   2   "},
      {"BBSNAME.ALF", "?1\r\nA2\r\nB3\r\n"},
      {"PHONE.RDX", "1   2   3   "},
      {"PHONE.ALF", "(1\r\n?3\r\n"},
      {"SYSNAME.RDX", "3   2   1   "},
      {"SYSNAME.ALF", "?1\r\nA2\r\nK3\r\n"},
      // The first build here: no earlier database, every site added.
      {"VESKLIST.CHG", "VESKLIST.CHG 2\r\n" "20240315" "143000" "N" "0   " "3   " "3   " "0   " "0   " +
                           Hex(sitedb::SiteDigestOf(record1 + record2 + record3)) + "0   " "1   2   3   "},
  };
  std::map<std::string, std::string> built = Database(dir_);
  EXPECT_EQ(built.size(), 17u);
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(built[name], bytes);
  }
}

TEST_F(BuildRunTest, ProgressAndFinalScreens) {
  RecordingTextConsole console;
  ASSERT_EQ(BuildReport(dir_, SmallReport(), &console), 0);
  // The snapshots below are looked up by the number of the wait: 0 is the pause before sorting, 1
  // the pause on the final screen. The test stops here if either is missing.
  ASSERT_EQ(console.waits(), (std::vector<int>{2000, 500}));

  // The screen during the 2-second wait after the reading phase.
  struct Text {
    // Columns and rows count from 1. A centred line starts at 40 less half its length, rounded
    // down: the 53 characters of the first title give 40 - 26 = 14, and the 21 of "Working on
    // LOCATE.RPT" give 40 - 10 = 30.
    int column, row;
    std::string text;
    int attribute;
  } at_first_wait[] = {
      {14, 2, "Setting up VESKLIST.DAT and its indexes. Version 10.1", kWhite},
      {30, 4, "Working on LOCATE.RPT", kWhite},
      {34, 6, "Record: ", kWhite},
      {42, 6, "3", kYellow},
      {18, 8, "Finished, and this is the total record count", kWhite},
      {27, 10, "Indexes will now be sorted", kWhite},
      {23, 12, "\x03", kRed},
      {24, 12, std::string(kBannerCredits), kWhite},
      {24 + static_cast<int>(kBannerCredits.size()), 12, "\x03", kRed},
      {40 - static_cast<int>(kBannerMotto.size()) / 2, 14, std::string(kBannerMotto), kLightCyan},
  };
  for (const Text& t : at_first_wait) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(console.TextAtWait(0, t.column, t.row, static_cast<int>(t.text.size())), t.text);
    EXPECT_EQ(console.AttributeAtWait(0, t.column, t.row), t.attribute);
    // The last character is checked as well as the first, so a text that changes colour on the way
    // is noticed.
    EXPECT_EQ(console.AttributeAtWait(0, t.column + static_cast<int>(t.text.size()) - 1, t.row), t.attribute);
  }
  // Row 8's banner was blanked before the centred line went over it.
  EXPECT_EQ(console.TextAtWait(0, 1, 8, 17), Spaces(17));
  // The 44 characters of the centred line fill columns 18 to 61, so columns 1 to 17 and 62 to 66
  // show whether remains of the wider banner are left on either side.
  EXPECT_EQ(console.TextAtWait(0, 62, 8, 5), Spaces(5));

  // The sorting phase's screen, as the last index leaves it before the final screen.
  ASSERT_EQ(console.clears(), 2);
  // The first clear is the one at the start and the second opens the final screen, so clear number
  // 1, counting from 0, keeps the last state of the sorting phase. Row 6 still holds the reading
  // phase's count. The runs of blanks in rows 8 and 10 show that the longer texts which stood
  // there before were wiped.
  Text sorting[] = {
      {14, 2, "Setting up VESKLIST.DAT and its indexes. Version 10.1", kWhite},
      {42, 6, "3", kYellow},
      {1, 8, Spaces(28) + "Working on SYSNAME.RDX" + Spaces(16), kWhite},
      {1, 10, Spaces(33) + "Record: ", kWhite},
      {42, 10, "3" + Spaces(25), kYellow},
      {23, 12, "\x03", kRed},  // the banner drawn again for LOCATE
  };
  for (const Text& t : sorting) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(console.TextBeforeClear(1, t.column, t.row, static_cast<int>(t.text.size())), t.text);
    // Some texts start with padding blanks, whose colour is of no interest, so the attribute is
    // read at the first visible character: for "Working on SYSNAME.RDX", column 1 + 28 = 29.
    int first_mark = t.column + static_cast<int>(t.text.find_first_not_of(' '));
    EXPECT_EQ(console.AttributeBeforeClear(1, first_mark, t.row), t.attribute);
  }

  Text final_screen[] = {
      {17, 2, "VLCREATE.EXE, ", kLightGreen},
      {31, 2, "Version 10.1", kWhite},
      {43, 2, ", normal termination", kLightGreen},
      {32, 4, "Happy Searching!", kYellow},
      {23, 6, "\x03", kRed},
      {24, 6, std::string(kBannerCredits), kWhite},
      {40 - static_cast<int>(kBannerMotto.size()) / 2, 8, std::string(kBannerMotto), kLightCyan},
  };
  for (const Text& t : final_screen) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(console.TextAtWait(1, t.column, t.row, static_cast<int>(t.text.size())), t.text);
    EXPECT_EQ(console.AttributeAtWait(1, t.column, t.row), t.attribute);
  }
  // From here on the console is looked at as the run left it: nothing between the headings, the
  // cursor shown again, the terminal restored exactly once and the cursor in row 9, below the
  // banner's two lines.
  EXPECT_EQ(console.Row(3), Spaces(80));
  EXPECT_FALSE(console.cursor_hidden());
  EXPECT_EQ(console.restores(), 1);
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(console.row(), 9);
}

TEST_F(BuildRunTest, LogModeWritesPlainLinesWithFinalCounts) {
  WriteFileAt(dir_ + "/LOCATE.RPT", SmallReport());
  RecordingTextConsole console;
  PosixFileSystem fs;
  {
    // The inner block ends the screen's life before the log is compared, so the comparison covers
    // everything the screen writes, up to and including its destruction.
    LogScreen screen(&console);
    ASSERT_EQ(RunBuild(dir_, &screen, &fs), 0);
  }
  // In the log the heart is written as its three UTF-8 bytes, where the progress screen has the
  // single byte 3.
  std::string banner =
      "\xe2\x99\xa5" + std::string(kBannerCredits) + "\xe2\x99\xa5\n" + std::string(kBannerMotto) + "\n";
  // The banner once; each phase's counters once, with their final values, at its end.
  std::string expected = "Setting up VESKLIST.DAT and its indexes. Version 10.1\n"
                         "Working on LOCATE.RPT\n" +
                         banner + "Record: 3\n" + "Finished, and this is the total record count\n" +
                         "Indexes will now be sorted\n";
  // This is the sorting order, with SITE next to last. It is not alphabetical, so a change to the
  // builder's order shows up here.
  for (const char* name : {"LOCATE", "CITY", "HUB", "NODE", "BBSNAME", "PHONE", "SITE", "SYSNAME"}) {
    expected += std::string("Working on ") + name + ".RDX\n";
  }
  expected += "Record: 3\nPass: 1\n";
  expected += "VLCREATE.EXE, Version 10.1, normal termination\nHappy Searching!\n";
  EXPECT_EQ(console.written(), expected);
  // No escape byte at all: a log must hold no terminal control sequences, for colour or cursor
  // movement.
  EXPECT_EQ(console.written().find('\x1b'), std::string::npos);
  EXPECT_TRUE(console.waits().empty());  // nobody watches a log
}

TEST_F(BuildRunTest, MissingReportChangesNothing) {
  // An old database without its report: every file stays as it was.
  WriteFileAt(dir_ + "/VESKLIST.DAT", "old");
  WriteFileAt(dir_ + "/CITY.RDX", "1   ");
  // Taken after the old files are written, so the comparison also shows that taking the lock and
  // repairing the directory, which both happen before the report is looked for, leave no mark.
  auto before = FilesIn(dir_);
  RecordingTextConsole console;
  EXPECT_EQ(Build(dir_, &console), kExitReportMissing);
  EXPECT_EQ(FilesIn(dir_), before);

  std::string empty = MakeDir();
  RecordingTextConsole second;
  EXPECT_EQ(Build(empty, &second), kExitReportMissing);
  // Not even a file belonging to the builder's lock stays in the directory.
  EXPECT_TRUE(NamesIn(empty).empty());

  // A dangling link is a report that does not exist, too.
  std::string dangling = MakeDir();
  // A relative link target is resolved from the directory the link is in. No gone.rpt is there, so
  // opening the report fails with ENOENT, the one error that counts as a missing report.
  ASSERT_EQ(symlink("gone.rpt", (dangling + "/LOCATE.RPT").c_str()), 0);
  RecordingTextConsole third;
  EXPECT_EQ(Build(dangling, &third), kExitReportMissing);
  EXPECT_EQ(NamesIn(dangling), std::vector<std::string>{"LOCATE.RPT"});

  struct Text {
    int column, row;
    std::string text;
    int attribute;
  } missing[] = {
      {25, 2, "@$#^%#&^@& LOCATE.RPT not found", kYellow},
      {21, 4, "LOCATE.RPT must be in current directory", kYellow},
      {31, 6, "Program Terminated", kBlinkingYellow},
      {27, 8, "VLCREATE.EXE - Version 10.1", kYellow},
      {23, 10, "\x03", kRed},
      {24, 10, std::string(kBannerCredits), kWhite},
  };
  // The first console is left out: its run differed only in having an old database in the
  // directory.
  for (const RecordingTextConsole* shown : {&second, &third}) {
    SCOPED_TRACE(shown == &second ? "no report" : "a dangling link as the report");
    ASSERT_EQ(shown->waits(), std::vector<int>{500});
    for (const Text& t : missing) {
      SCOPED_TRACE(t.text);
      EXPECT_EQ(shown->TextAtWait(0, t.column, t.row, static_cast<int>(t.text.size())), t.text);
      EXPECT_EQ(shown->AttributeAtWait(0, t.column, t.row), t.attribute);
    }
    // The screen is ended at row 13, clear of the banner that starts in row 10.
    EXPECT_EQ(shown->row(), 13);
    EXPECT_EQ(shown->column(), 1);
    EXPECT_FALSE(shown->cursor_hidden());
  }
}

TEST_F(BuildRunTest, EmptyReportGivesAnEmptyDatabase) {
  // An empty file, a heading with no sites below it, and text without any row of dashes. All three
  // are valid reports of no sites, and the build ends with status 0 instead of an error.
  for (const std::string& report : {std::string(""), std::string("title\r\n--\r\n"), std::string("no dashes\r\n")}) {
    SCOPED_TRACE(report);
    std::string dir = MakeDir();
    RecordingTextConsole console;
    ASSERT_EQ(BuildReport(dir, report, &console), 0);
    std::map<std::string, std::string> built = Database(dir);
    ASSERT_EQ(built.size(), 17u);
    for (const auto& [name, bytes] : built) {
      SCOPED_TRACE(name);
      // The change list is never empty, since it has its heading and counts even with no sites; it
      // is checked by its fields below.
      if (name == "VESKLIST.CHG") continue;
      // With no sites the records and indexes are empty files, but a letter table still has one
      // line, a blank letter that starts at position 1.
      EXPECT_EQ(bytes, name.ends_with(".ALF") ? " 1\r\n" : "");
    }
    sitedb::ChangeList changes = ChangeListIn(dir);
    EXPECT_EQ(changes.site_count, 0);
    EXPECT_TRUE(changes.added.empty());
    EXPECT_FALSE(changes.earlier_database);
    // Wait 1 is the final screen, so an empty report goes through the sorting and install phases
    // like any other.
    EXPECT_EQ(console.TextAtWait(1, 31, 2, 12), "Version 10.1");
  }
}

/// A report of `sites` numbered site lines.
std::string NumberedReport(int sites) {
  // Every seventh site has no state and falls under that of the line before: site 7 gets S1 from
  // site 6, not S2. The 13 city names repeat, so the indexes have many equal keys to order, while
  // the site numbers are all different.
  std::string report = "header\r\n--\r\n";
  for (int i = 1; i <= sites; ++i) {
    std::string n = std::to_string(i);
    report += LineWith({{1, i % 7 == 0 ? "" : "S" + std::to_string(i % 5)}, {8, "City" + std::to_string(i % 13)},
                        {25, "H" + n}, {36, "n" + n}, {50, std::string(5 - n.size(), ' ') + n},
                        {57, "Board " + n}, {89, "555-" + n}, {104, RightTo131("Sy Op" + n)}}) +
              "\r\n";
  }
  return report;
}

TEST_F(BuildRunTest, ReadingStopsAt1600Records) {
  RecordingTextConsole exact, more;
  std::string dir_exact = MakeDir();
  ASSERT_EQ(BuildReport(dir_exact, NumberedReport(1600), &exact), 0);
  ASSERT_EQ(BuildReport(dir_, NumberedReport(1700), &more), 0);
  auto a = Database(dir_exact);
  auto b = Database(dir_);
  // The maps include VESKLIST.CHG, which can be equal only because both builds run on the fixed
  // clock. The 100 sites past the limit therefore leave no trace in any file.
  EXPECT_EQ(a, b);
  // 1600 records of 132 bytes; the SITE index below has 1600 entries of 10.
  EXPECT_EQ(b["VESKLIST.DAT"].size(), 211200u);
  EXPECT_EQ(b["SITE.RDX"].size(), 16000u);
  EXPECT_EQ(b["SITE.RDX"].substr(15990), " 16001600 ");  // the last site key, record 1600
  // The blank after the number shows that the counter stopped at 1600 and that no longer number
  // stood there.
  EXPECT_EQ(more.TextAtWait(0, 42, 6, 5), "1600 ");
}

TEST_F(BuildRunTest, RandomReportBytesStillGiveAWholeDatabase) {
  // Reports of random bytes after a header, in lines long enough to reach the columns:
  // each build succeeds and leaves a consistent database, each index a permutation of
  // the records. The end-of-file byte is let in only in some rounds, since it ends the
  // report at once.
  const std::string likely = "    -aZ9?";
  // A fixed seed, and std::mt19937 gives the same sequence with every standard library, so a round
  // that fails can be repeated.
  std::mt19937 random(8);
  std::size_t most = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string report = round % 3 == 0 ? "" : "header\r\n--\r\n";
    for (std::size_t n = random() % 20000; n > 0; --n) {
      // Out of 100 draws about 2 give a line end, 1 a lone carriage return, 57 a character from
      // the likely set and 40 any byte at all.
      int pick = random() % 100;
      if (pick < 2) {
        report += "\r\n";
      } else if (pick < 3) {
        report += "\r";
      } else if (pick < 60) {
        report += likely[random() % likely.size()];
      } else {
        char c = static_cast<char>(random());
        // The end-of-text byte is turned into a blank except in rounds 1, 5 and 9. Otherwise
        // nearly every report would end after a few hundred bytes and hardly exercise the site
        // lines.
        report += c == '\x1a' && round % 4 != 1 ? ' ' : c;
      }
    }
    std::string dir = MakeDir();
    RecordingTextConsole console;
    ASSERT_EQ(BuildReport(dir, report, &console), 0);
    std::map<std::string, std::string> built = Database(dir);
    ASSERT_EQ(built.size(), 17u);
    const std::string& sites = built["VESKLIST.DAT"];
    // The change list carries a digest of the records it was made for, so this ties the two files
    // to the same build.
    EXPECT_TRUE(ChangeListIn(dir).IsOf(sites));
    // The record count is worked out by division, which is meaningful only when the file is a
    // whole number of records; hence the test stops here otherwise.
    ASSERT_EQ(sites.size() % sitedb::kRecordSize, 0u);
    std::size_t count = sites.size() / sitedb::kRecordSize;
    most = std::max(most, count);
    ASSERT_LE(count, static_cast<std::size_t>(sitedb::kMaxRecords));
    for (const auto& [name, bytes] : built) {
      if (!name.ends_with(".RDX")) continue;
      SCOPED_TRACE(name);
      sitedb::IndexLayout layout =
          name == "SITE.RDX" ? sitedb::IndexLayout::kSiteKeys : sitedb::IndexLayout::kRecordNumbers;
      std::size_t size = sitedb::EntrySize(layout);
      ASSERT_EQ(bytes.size(), count * size);
      // Record numbers start at 1, so slot 0 stays unused. The index has exactly `count` entries;
      // when each lies between 1 and `count` and none comes twice, every record is in it once.
      std::vector<bool> seen(count + 1, false);
      for (std::size_t p = 0; p < count; ++p) {
        long number = sitedb::DecodeEntry(layout, std::string_view(bytes).substr(p * size, size)).record_number;
        // These two checks must stop the test, not just mark it failed, because the number is used
        // as a subscript right after them.
        ASSERT_GE(number, 1);
        ASSERT_LE(number, static_cast<long>(count));
        EXPECT_FALSE(seen[number]);
        seen[number] = true;
      }
    }
  }
  EXPECT_GT(most, 50u);  // the reports did reach the data section
}

TEST_F(BuildRunTest, RebuildFromASmallerReportReplacesEveryFile) {
  RecordingTextConsole first, second, fresh;
  ASSERT_EQ(BuildReport(dir_, NumberedReport(40), &first), 0);
  // Read before the second build replaces the file; the records expected in the change list are
  // cut out of this copy.
  const std::string forty = ReadFileAt(dir_ + "/VESKLIST.DAT");
  ASSERT_EQ(BuildReport(dir_, SmallReport(), &second), 0);
  std::string clean = MakeDir();
  ASSERT_EQ(BuildReport(clean, SmallReport(), &fresh), 0);
  // Every file as a first build gives it, and no temporary file is left; only the
  // change list tells the two apart.
  auto rebuilt = FilesIn(dir_), built_once = FilesIn(clean);
  rebuilt.erase("VESKLIST.CHG");
  built_once.erase("VESKLIST.CHG");
  EXPECT_EQ(rebuilt, built_once);
  // Of the three sites only 17 had a number of the forty: it changed, the other two
  // are added, and the other 39 removed, in their previous order.
  auto forty_record = [&](std::size_t number) {
    // Record numbers count from 1, so record 17 starts at byte 16 * 132 = 2112.
    return sitedb::SiteRecord::FromBytes(std::string_view(forty).substr((number - 1) * sitedb::kRecordSize));
  };
  sitedb::ChangeList changes = ChangeListIn(dir_);
  EXPECT_TRUE(changes.earlier_database);
  EXPECT_EQ(changes.previous_site_count, 40);
  // The new records 1 and 3 are the sites "500" and "?", neither of which is among the numbers 1
  // to 40.
  EXPECT_EQ(changes.added, (std::vector<long>{1, 3}));
  EXPECT_EQ(changes.changed, (std::vector<sitedb::ChangedSite>{{2, forty_record(17)}}));
  std::vector<sitedb::SiteRecord> removed;
  for (std::size_t number = 1; number <= 40; ++number) {
    if (number != 17) removed.push_back(forty_record(number));
  }
  EXPECT_EQ(changes.removed, removed);
}

TEST_F(BuildRunTest, FailureMidBuildLeavesThePreviousDatabase) {
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, NumberedReport(300), &first), 0);
  WriteFileAt(dir_ + "/LOCATE.RPT", NumberedReport(200));
  const auto before = FilesIn(dir_);

  // Count the writes of the same rebuild elsewhere, then fail each of them in turn.
  std::string probe = MakeDir();
  RecordingTextConsole probe_first;
  ASSERT_EQ(BuildReport(probe, NumberedReport(300), &probe_first), 0);
  WriteFileAt(probe + "/LOCATE.RPT", NumberedReport(200));
  // With no fault set this only counts. The probe directory has had the same first build and holds
  // the same new report, so its number of writes is also that of the rebuild in dir_.
  FaultyFileSystem counting;
  RecordingTextConsole probe_console;
  ASSERT_EQ(Build(probe, &probe_console, &counting), 0);
  ASSERT_GT(counting.writes, 17);  // at least one per file

  for (int n = 1; n <= counting.writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    FaultyFileSystem fs;
    fs.fail_write_at = n;
    RecordingTextConsole console;
    // Each failed run has to leave dir_ exactly as it was, which is also what lets the next one
    // start from the same state and reach its own n-th write.
    EXPECT_EQ(Build(dir_, &console, &fs), ENOSPC);
    EXPECT_EQ(FilesIn(dir_), before);
    // Only the start of the line is compared, because the file named after it depends on which
    // write failed.
    EXPECT_EQ(console.Text(1, 16, 22), "Runtime error 028 writ");
    EXPECT_FALSE(console.cursor_hidden());
  }
}

TEST_F(BuildRunTest, ErrorLinesNameTheFileAndTheOperation) {
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, SmallReport(), &first), 0);
  const auto before = FilesIn(dir_);

  struct Case {
    const char* name;
    std::string line;
    int status;
  } cases[] = {
      {"report read error", "Runtime error 005 reading LOCATE.RPT: Input/output error", EIO},
      {"rename refused", "Runtime error 018 renaming VESKLIST.DAT: Invalid cross-device link", EXDEV},
      {"unwritable target", "Runtime error 021 creating SITE.RDX: Is a directory", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem fs;
    // A directory under the temporary name of the SITE index. Unlinking a directory fails, so it
    // outlives the cleaning at the start of the build and is still in the way when the file is to
    // be created. The error line names SITE.RDX, not the temporary name.
    std::string blocker = dir_ + "/SITE.RDX.new";
    if (c.status == EIO) fs.fail_read_of = dir_ + "/LOCATE.RPT";
    // The failure comes during the install, when files are already being moved, so the final
    // comparison shows that a half-done install is taken back and does not leave a mixture of old
    // and new files.
    if (c.status == EXDEV) fs.fail_rename_to = dir_ + "/VESKLIST.DAT";
    if (c.status == EISDIR) {
      ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
    }
    RecordingTextConsole console;
    EXPECT_EQ(Build(dir_, &console, &fs), c.status);
    // One character more than the line is read, so that a longer text than expected does not pass.
    EXPECT_EQ(console.Text(1, 16, static_cast<int>(c.line.size()) + 1), c.line + " ");
    if (c.status == EISDIR) {
      // Removed before the directory is compared, since `before` was taken without it.
      ASSERT_EQ(rmdir(blocker.c_str()), 0);
    }
    EXPECT_EQ(FilesIn(dir_), before);
  }
}

/// A report of the given site lines, each ended by CR LF unless `cut` leaves the last
/// one without its line end.
std::string ReportOf(const std::vector<std::string>& lines, bool cut = false) {
  std::string report = "header\r\n--\r\n";
  for (const std::string& line : lines) report += line + "\r\n";
  // Takes off just the last CR LF. With no site lines that would be the line end of the dashes,
  // hence the check for an empty list.
  if (cut && !lines.empty()) report.resize(report.size() - 2);
  return report;
}

std::string SiteLine(const std::string& number, const std::string& city, const std::string& phone = "555-0100") {
  // The number is right-aligned in five characters, "17" becoming "   17", and must not be longer
  // than that. An empty number leaves the field blank, which the builder records as "?".
  return LineWith({{1, "TX"}, {8, city}, {50, std::string(5 - number.size(), ' ') + number}, {89, phone}});
}

/// A build in plain-log mode: the exit status, what it found, its log and error lines.
struct LoggedBuild {
  int status;
  BuildOutcome outcome;
  std::string log, errors;
};

TEST_F(BuildRunTest, SummaryOfARebuildWorkedByHand) {
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, ReportOf({SiteLine("500", "Austin"), SiteLine("17", "Dallas"), SiteLine("42", "Reno"),
                                        SiteLine("8", "Waco")}),
                        &first),
            0);
  // Site 17 is gone, 42 has a new phone number, 33 is new, 500 and 8 stay as they were
  // (in another order).
  std::string report = ReportOf({SiteLine("8", "Waco"), SiteLine("42", "Reno", "555-0199"),
                                 SiteLine("500", "Austin"), SiteLine("33", "Tyler")});
  WriteFileAt(dir_ + "/LOCATE.RPT", report);
  BuildOutcome outcome;
  RecordingTextConsole console;
  PosixFileSystem fs;
  {
    LogScreen screen(&console);
    // The limit of -1 turns the shrink check off; the outcome is passed in because the summary
    // line is made from it.
    ASSERT_EQ(RunBuild(dir_, &screen, &fs, -1, &outcome), 0);
  }
  EXPECT_EQ(SummaryLine(outcome), "Built 4 sites from LOCATE.RPT (" + std::to_string(report.size()) +
                                      " bytes); 0 dropped past 1600; against the previous 4 sites: "
                                      "1 added, 1 removed, 1 changed");
  // One site went and one came, so the count stays at 4 and there is no fall to warn of.
  EXPECT_TRUE(Warnings(outcome).empty());
}

TEST_F(BuildRunTest, ChangeListOfARebuildWorkedByHand) {
  // Two sites numbered 77 and two without a number ("?"): as in the summary, the k-th
  // old site of a number is matched with the k-th new one.
  const std::vector<std::string> previous = {
      SiteLine("500", "Austin"), SiteLine("17", "Dallas"), SiteLine("42", "Reno"), SiteLine("8", "Waco"),
      SiteLine("77", "Tyler"),   SiteLine("77", "Katy"),   SiteLine("", "Plano"),  SiteLine("", "Frisco"),
  };
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, ReportOf(previous), &first), 0);
  // Kept from before the second build: the change list must hold the previous records as they
  // were, and the file will have been replaced by then.
  const std::string old_sites = ReadFileAt(dir_ + "/VESKLIST.DAT");
  auto old_record = [&](int number) {
    return sitedb::SiteRecord::FromBytes(std::string_view(old_sites).substr((number - 1) * sitedb::kRecordSize));
  };
  const std::string report = ReportOf({
      SiteLine("8", "Waco"),                // 1: old 4, as it was
      SiteLine("42", "Reno", "555-0199"),  // 2: old 3, a new phone number
      SiteLine("77", "Katy"),               // 3: the first 77, old 5 (Tyler)
      SiteLine("500", "Austin"),            // 4: old 1, as it was
      SiteLine("33", "Tyler"),              // 5: new
      SiteLine("", "Frisco"),               // 6: the first "?", old 7 (Plano)
      SiteLine("77", "Tyler"),              // 7: the second 77, old 6 (Katy)
  });                                       // gone: 17 (old 2) and the second "?" (old 8)
  WriteFileAt(dir_ + "/LOCATE.RPT", report);
  BuildOutcome outcome;
  RecordingTextConsole console;
  // The whole change list is compared below, its build time included, so this run needs the fixed
  // clock as well.
  FixedClockFileSystem fs;
  {
    LogScreen screen(&console);
    ASSERT_EQ(RunBuild(dir_, &screen, &fs, -1, &outcome), 0);
  }
  const std::string new_sites = ReadFileAt(dir_ + "/VESKLIST.DAT");
  ASSERT_EQ(new_sites.size(), 7 * sitedb::kRecordSize);

  sitedb::ChangeList expected;
  expected.built = kBuilt;
  expected.earlier_database = true;
  expected.previous_site_count = 8;
  expected.site_count = 7;
  expected.site_digest = sitedb::SiteDigestOf(new_sites);
  expected.added = {5};
  // Each entry pairs the new record's number with the record it replaces. The two sites numbered
  // 77 merely swapped places, yet both count as changed, because matching goes by number and order
  // alone: new record 3 (Katy) is set against old record 5 (Tyler).
  expected.changed = {{2, old_record(3)}, {3, old_record(5)}, {6, old_record(7)}, {7, old_record(6)}};
  expected.removed = {old_record(2), old_record(8)};
  EXPECT_EQ(ChangeListIn(dir_), expected);
  // The summary counts the same sites.
  EXPECT_TRUE(SummaryLine(outcome).ends_with("against the previous 8 sites: 1 added, 2 removed, 4 changed"))
      << SummaryLine(outcome);

  // Built again from the same report: nothing changed, and the list says so.
  RecordingTextConsole again;
  // The report is still in place, so this build compares the seven sites with themselves.
  ASSERT_EQ(Build(dir_, &again), 0);
  sitedb::ChangeList same = ChangeListIn(dir_);
  EXPECT_TRUE(same.earlier_database);
  EXPECT_EQ(same.previous_site_count, 7);
  EXPECT_TRUE(same.added.empty() && same.changed.empty() && same.removed.empty());
  EXPECT_TRUE(same.IsOf(new_sites));
}

TEST_F(BuildRunTest, WarningsOfWhatTheReportGave) {
  struct Case {
    const char* name;
    std::string report;
    long sites, dropped;
    // Set only for a report that stops inside a site line. The end-of-text byte ends such a line
    // properly, and a cut in the trailer does not matter, because the data section was already
    // over.
    bool unended;
  } cases[] = {
      {"whole", ReportOf({SiteLine("1", "Austin"), SiteLine("2", "Dallas")}), 2, 0, false},
      {"cut in its last site line", ReportOf({SiteLine("1", "Austin"), SiteLine("2", "Dal")}, true), 2, 0, true},
      {"ended by the end-of-text byte", ReportOf({SiteLine("1", "Austin")}, true) + "\x1a", 1, 0, false},
      {"cut after its data section", ReportOf({SiteLine("1", "Austin")}) + "\r\n\r\ntrailer wit", 1, 0, false},
      {"1603 sites", NumberedReport(1603), 1600, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeDir();
    WriteFileAt(dir + "/LOCATE.RPT", c.report);
    BuildOutcome outcome;
    RecordingTextConsole console;
    PosixFileSystem fs;
    ConsoleScreen screen(&console);
    ASSERT_EQ(RunBuild(dir, &screen, &fs, -1, &outcome), 0);
    EXPECT_EQ(outcome.sites, c.sites);
    EXPECT_EQ(outcome.dropped, c.dropped);
    EXPECT_EQ(outcome.last_site_unended, c.unended);
    EXPECT_EQ(outcome.report_bytes, static_cast<long>(c.report.size()));
    std::vector<std::string> warnings = Warnings(outcome);
    // One warning for dropped sites and one for a cut last line. Each case has a new directory, so
    // no fall from an earlier database can add another.
    EXPECT_EQ(warnings.size(), (c.dropped > 0 ? 1u : 0u) + (c.unended ? 1u : 0u));
  }
}

TEST_F(BuildRunTest, MaxShrinkRefusesBeforeAnythingIsMoved) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(SiteLine(std::to_string(i), "City" + std::to_string(i)));
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, ReportOf(ten), &first), 0);
  // Four of the ten: a fall of 60 %.
  WriteFileAt(dir_ + "/LOCATE.RPT", ReportOf({ten[0], ten[1], ten[2], ten[3]}));
  const auto before = FilesIn(dir_);

  // Both kinds of screen run against the same directory, which works because the refused build
  // changes nothing in it.
  for (bool log : {false, true}) {
    SCOPED_TRACE(log ? "plain log" : "screen");
    RecordingTextConsole console, errors;
    PosixFileSystem fs;
    BuildOutcome outcome;
    int status;
    if (log) {
      // With a second console given, the error line goes to it as well as into the log, and both
      // are checked below.
      LogScreen screen(&console, &errors);
      status = RunBuild(dir_, &screen, &fs, 59, &outcome);
    } else {
      ConsoleScreen screen(&console);
      status = RunBuild(dir_, &screen, &fs, 59, &outcome);
    }
    EXPECT_EQ(status, kExitRefused);
    EXPECT_EQ(FilesIn(dir_), before);  // the old database, and no temporary file
    const std::string line = "Build refused: 10 sites would fall to 4 (60%), more than --max-shrink 59";
    if (log) {
      EXPECT_TRUE(console.written().ends_with("Record: 4\n" + line + "\n")) << console.written();
      EXPECT_EQ(errors.written(), line + "\n");
    } else {
      // The rest of row 16 must be blank up to column 80.
      EXPECT_EQ(console.Text(1, 16, 80), line + Spaces(80 - static_cast<int>(line.size())));
      EXPECT_EQ(console.AttributeAt(1, 16), kWhite);
      EXPECT_FALSE(console.cursor_hidden());
    }
    // This warning does not depend on the limit: 4 is less than half of 10. It also shows that the
    // outcome is filled in when the build is refused.
    EXPECT_EQ(Warnings(outcome), std::vector<std::string>{
                                     "vlcreate: warning: the site count falls by more than half, from 10 to 4\n"});
  }

  // A fall of exactly the share given is installed.
  RecordingTextConsole console;
  PosixFileSystem fs;
  ConsoleScreen screen(&console);
  // The limit is inclusive: a fall of 60 % passes at 60 and was refused at 59.
  EXPECT_EQ(RunBuild(dir_, &screen, &fs, 60), 0);
  EXPECT_EQ(ReadFileAt(dir_ + "/VESKLIST.DAT").size(), 4 * sitedb::kRecordSize);
}

TEST_F(BuildRunTest, CheckSaysWhatABuildWouldGiveAndWritesNothing) {
  RecordingTextConsole first;
  ASSERT_EQ(BuildReport(dir_, ReportOf({SiteLine("500", "Austin"), SiteLine("17", "Dallas"), SiteLine("42", "Reno")}),
                        &first),
            0);
  std::string report = ReportOf({SiteLine("500", "Austin"), SiteLine("33", "Tyler")}, true);
  WriteFileAt(dir_ + "/LOCATE.RPT", report);
  const auto before = FilesIn(dir_);
  PosixFileSystem fs;
  std::string out, err;
  // A cut last line brings a warning but not a failure, so the status stays 0. Site 500 is
  // unchanged, 33 is new, and 17 and 42 are gone.
  EXPECT_EQ(RunCheck(dir_, &fs, -1, &out, &err), 0);
  EXPECT_EQ(out, "LOCATE.RPT (" + std::to_string(report.size()) +
                     " bytes): 2 sites read, 0 dropped past 1600; a build would give 2 sites; "
                     "against the 3 sites in place: 1 added, 2 removed, 0 changed\n");
  EXPECT_EQ(err, "vlcreate: warning: LOCATE.RPT ends in the middle of its last site line; the report may be cut off\n");
  EXPECT_EQ(FilesIn(dir_), before);

  // 3 to 2 is a fall of 33 %.
  EXPECT_EQ(RunCheck(dir_, &fs, 30, &out, &err), kExitRefused);
  EXPECT_TRUE(err.ends_with("Build refused: 3 sites would fall to 2 (33%), more than --max-shrink 30\n")) << err;
  EXPECT_EQ(RunCheck(dir_, &fs, 34, &out, &err), 0);
  EXPECT_EQ(FilesIn(dir_), before);

  // Over 1600 sites, and no database yet.
  std::string fresh = MakeDir();
  WriteFileAt(fresh + "/LOCATE.RPT", NumberedReport(1700));
  // With no database in place there is nothing to fall from, so even the strictest limit, 0, lets
  // the 1600 sites through.
  EXPECT_EQ(RunCheck(fresh, &fs, 0, &out, &err), 0);
  // The search starts after the file name and byte count, which are not of interest here.
  EXPECT_NE(out.find(": 1700 sites read, 100 dropped past 1600; a build would give 1600 sites; against the 0 sites "
                     "in place: 1600 added, 0 removed, 0 changed\n"),
            std::string::npos)
      << out;
  // An exact comparison, although the same strings served the checks above: each check replaces
  // what they held.
  EXPECT_EQ(err, "vlcreate: warning: 100 sites of LOCATE.RPT past the 1600th are dropped\n");
  EXPECT_EQ(NamesIn(fresh), std::vector<std::string>{"LOCATE.RPT"});

  std::string empty = MakeDir();
  EXPECT_EQ(RunCheck(empty, &fs, -1, &out, &err), kExitReportMissing);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "vlcreate: LOCATE.RPT not found\n");
  EXPECT_TRUE(NamesIn(empty).empty());
}

/// Real file calls, but the report opens with the given error.
class ReportOpenFails : public PosixFileSystem {
 public:
  explicit ReportOpenFails(int error) : error_(error) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    // Only the report is refused. The lock, the repair and every other file go through the real
    // call, so the run gets as far as opening the report.
    if (path.ends_with("/LOCATE.RPT")) {
      errno = error_;
      return -1;
    }
    return PosixFileSystem::Open(path, flags, mode);
  }

 private:
  int error_;
};

TEST_F(BuildRunTest, PreviousDatabaseThatCannotBeReadStopsTheBuild) {
  // The change against it cannot be told, nor a --max-shrink kept: nothing is installed.
  WriteFileAt(dir_ + "/LOCATE.RPT", SmallReport());
  ASSERT_EQ(mkdir((dir_ + "/VESKLIST.DAT").c_str(), 0755), 0);
  const auto before = FilesIn(dir_);
  RecordingTextConsole console;
  // The old database is opened only after the new records and working indexes are written, so this
  // failure also has temporary files to clear away.
  EXPECT_EQ(Build(dir_, &console), EISDIR);
  const std::string line = "Runtime error 021 opening VESKLIST.DAT: Is a directory";
  EXPECT_EQ(console.Text(1, 16, static_cast<int>(line.size()) + 1), line + " ");
  EXPECT_EQ(FilesIn(dir_), before);  // and no temporary file
}

TEST_F(BuildRunTest, ReportThatCannotBeOpenedIsAnError) {
  struct Case {
    const char* name;
    int status;
    std::string line;
  } cases[] = {
      {"no permission", EACCES, "Runtime error 013 opening LOCATE.RPT: Permission denied"},
      {"a link loop", ELOOP, "Runtime error 040 opening LOCATE.RPT: Too many levels of symbolic links"},
      {"a directory", EISDIR, "Runtime error 021 opening LOCATE.RPT: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeDir();
    WriteFileAt(dir + "/VESKLIST.DAT", "old");
    std::string report = dir + "/LOCATE.RPT";
    ReportOpenFails no_permission(EACCES);
    PosixFileSystem real;
    FileSystem* fs = &real;
    if (c.status == EACCES) {
      WriteFileAt(report, SmallReport());
      // The error is made up by the file system object, since taking away the permission with
      // chmod would not stop a test run as root.
      fs = &no_permission;
    }
    if (c.status == ELOOP) {
      // The link points to itself, which the system reports as ELOOP and not as a missing file.
      ASSERT_EQ(symlink("LOCATE.RPT", report.c_str()), 0);
    }
    if (c.status == EISDIR) {
      ASSERT_EQ(mkdir(report.c_str(), 0755), 0);
    }
    const auto before = FilesIn(dir);
    RecordingTextConsole console;
    EXPECT_EQ(Build(dir, &console, fs), c.status);
    EXPECT_EQ(FilesIn(dir), before);
    // The first screen stays, with the error line below it; no report-missing screen.
    EXPECT_EQ(console.clears(), 1);
    EXPECT_TRUE(console.waits().empty());
    EXPECT_EQ(console.Text(30, 4, 21), "Working on LOCATE.RPT");
    EXPECT_EQ(console.Text(1, 16, static_cast<int>(c.line.size()) + 1), c.line + " ");
    EXPECT_EQ(console.AttributeAt(1, 16), kWhite);
    // The cursor is left in the row under the error line.
    EXPECT_EQ(console.row(), 17);
    EXPECT_FALSE(console.cursor_hidden());
  }
}

TEST_F(BuildRunTest, TemporaryPathsCoverEveryFileABuildCreates) {
  std::vector<std::string> paths = TemporaryPaths("/d");
  // 8 working forms, 8 + 7 final forms, VESKLIST.DAT, VESKLIST.TEL, VESKLIST.NLS, VESKLIST.CHG
  EXPECT_EQ(paths.size(), 27u);
  std::vector<std::string> installed = sitedb::DatabaseFileNames();
  for (const char* name : {"VESKLIST.TEL", "VESKLIST.NLS", "VESKLIST.CHG"}) installed.push_back(name);
  // Size and last name are all that is compared with the install list itself; the names are then
  // looked up one by one among the temporary paths, so their order there is free.
  EXPECT_EQ(InstalledFileNames().size(), installed.size());
  EXPECT_EQ(InstalledFileNames().back(), "LOCATE.ALF");
  for (const std::string& name : installed) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(paths.begin(), paths.end(), std::string("/d/") + name + ".new"), paths.end());
  }
  // The working forms have a suffix of their own, so the loop over ".new" names does not reach
  // them.
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/d/SITE.RDX.work"), paths.end());
}

}  // namespace
}  // namespace builder

namespace builder {
namespace {

/// List builds in process, on the progress screen: what the screen names, what a refusal
/// shows, and that nothing in the directory changes until a build is installed.
class ListBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lists_.WriteFile("NODELIST.198", test_support::MakeNodelist(3, 30, 198));
    std::string damaged = test_support::MakeNodelist(4, 30, 198);
    // One byte is replaced and the length stays the same, so only a check of the list's content
    // can find the damage. The generated list must contain an underscore for this to work.
    damaged[damaged.rfind("_")] = '-';
    lists_.WriteFile("DAMAGED.198", damaged);
  }
  // The lists come from one directory and the database goes into another, so a test can demand
  // that the database directory stays entirely empty. The clock is the real one, so change lists
  // of two successful builds are not to be compared here.
  int Build(const std::vector<std::string>& names, RecordingTextConsole* console, int max_shrink = -1,
            BuildOutcome* outcome = nullptr, FileSystem* fs = nullptr,
            ListRequest::Kind kind = ListRequest::Kind::kLists) {
    ListRequest request;
    request.kind = kind;
    for (const std::string& name : names) request.paths.push_back(lists_.PathOf(name));
    PosixFileSystem real;
    ConsoleScreen screen(console);
    return RunListBuild(db_.path(), request, &screen, fs != nullptr ? fs : &real, max_shrink, outcome);
  }

  test_support::ScratchDir lists_, db_;
};

TEST_F(ListBuildTest, TheScreenNamesEachListAndARefusalChangesNothing) {
  struct Case {
    std::vector<std::string> lists;
    int status;
    std::string working_on;  // row 4 of the screen left
    std::string error_line;  // the start of row 16
  } cases[] = {
      {{"NODELIST.199"}, kExitReportMissing, "Working on NODELIST.199", "NODELIST.199 does not exist; nothing"},
      {{"DAMAGED.198"}, kExitRefused, "Working on DAMAGED.198", "DAMAGED.198"},
      {{"NODELIST.198", "DAMAGED.198"}, kExitRefused, "Working on DAMAGED.198", "DAMAGED.198"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lists.back());
    RecordingTextConsole console;
    EXPECT_EQ(Build(c.lists, &console), c.status);
    // In the third case the first list is whole, and still nothing is written: all lists are read
    // before the first file is created.
    EXPECT_TRUE(test_support::NamesIn(db_.path()).empty());
    // A missing list gives the same status as a missing report, but as an error line below the
    // first screen, not as a screen of its own.
    EXPECT_EQ(console.clears(), 1);
    EXPECT_NE(console.Row(4).find(c.working_on), std::string::npos) << console.Row(4);
    EXPECT_TRUE(console.Row(16).starts_with(c.error_line)) << console.Row(16);
    EXPECT_FALSE(console.cursor_hidden());
  }
  // A build, then a list that would leave too few of its sites: refused, the first stands.
  RecordingTextConsole console;
  BuildOutcome outcome;
  ASSERT_EQ(Build({"NODELIST.198"}, &console, -1, &outcome), kExitOk);
  EXPECT_TRUE(outcome.lists_read);
  EXPECT_EQ(outcome.list_names, std::vector<std::string>{"NODELIST.198"});
  EXPECT_GT(outcome.sites, 0);
  const auto built = FilesIn(db_.path());
  lists_.WriteFile("SMALL.205", test_support::MakeNodelist(3, 3, 205));
  RecordingTextConsole refused;
  EXPECT_EQ(Build({"SMALL.205"}, &refused, 50), kExitRefused);
  // A damaged list would give the same exit status, so the text is what shows that the shrink
  // limit refused this build.
  EXPECT_TRUE(refused.Row(16).starts_with("Build refused: ")) << refused.Row(16);
  EXPECT_EQ(FilesIn(db_.path()), built);
}

TEST_F(ListBuildTest, AnEntryWithControlBytesIsLeftOutAndEveryIndexStaysSound) {
  // A list with no CRC (nothing caught the damage) whose one entry's name holds a CR and
  // NUL bytes: that entry is an unreadable line, and every index names each record once.
  // The same entry again in the list a week's diff gives, whose CRC is right.
  const char damaged[] = ",2,Nordic_N\r\0\0\0\0\0\0\0et,Oslo,Per,-Unpublished-,300,CM\r\n";
  const std::string body = "Zone,2,Midnight_Zone,Oslo_Norway,Kari,-Unpublished-,300,CM\r\n"
                           ",1,Fjord_Board,Bergen_Norway,Ola,-Unpublished-,300,CM\r\n" +
                           std::string(damaged, sizeof damaged - 1) +
                           ",3,Aurora,Tromso_Norway,Liv,-Unpublished-,300,CM\r\n";
  lists_.WriteFile("NODELIST.198", ";A list with no CRC\r\n" + body);
  lists_.WriteFile("NODEDIFF.205",
                   ";A list with no CRC\r\nD1\r\nA1\r\n" + test_support::NodelistFirstLine(205, body) + "\r\nC4\r\n");
  struct Case {
    const char* file;
    ListRequest::Kind kind;
    const char* list;
  };
  for (const Case& c : {Case{"NODELIST.198", ListRequest::Kind::kLists, "NODELIST.198"},
                        Case{"NODEDIFF.205", ListRequest::Kind::kDiffs, "NODELIST.205"}}) {
    SCOPED_TRACE(c.file);
    RecordingTextConsole console;
    BuildOutcome outcome;
    ASSERT_EQ(Build({c.file}, &console, -1, &outcome, nullptr, c.kind), kExitOk);
    EXPECT_EQ(outcome.sites, 3);
    EXPECT_EQ(outcome.tally.unreadable, 1);
    EXPECT_EQ(outcome.list_warnings,
              std::vector<std::string>{std::string(c.list) +
                                       ":4: not read as an entry: its name holds the control byte 0x0D (^M) at column 12\n"});
    for (const sitedb::IndexSchema& index : sitedb::kIndexes) {
      SCOPED_TRACE(sitedb::IndexFileName(index.id));
      const std::string rdx = ReadFileAt(db_.PathOf(sitedb::IndexFileName(index.id)));
      const std::size_t size = sitedb::EntrySize(index.layout);
      ASSERT_EQ(rdx.size(), 3 * size);
      std::vector<long> numbers;
      for (std::size_t at = 0; at < rdx.size(); at += size) {
        numbers.push_back(sitedb::DecodeEntry(index.layout, std::string_view(rdx).substr(at, size)).record_number);
      }
      std::sort(numbers.begin(), numbers.end());
      EXPECT_EQ(numbers, (std::vector<long>{1, 2, 3}));
    }
  }
}

TEST_F(ListBuildTest, AKeyTheIndexesCannotCarryRefusesTheBuildAndChangesNothing) {
  // No reader gives such a key (a report's line ends at a CR, a list's field takes no
  // control byte); handed one all the same, the build refuses it rather than write an
  // index that reads back other than meant.
  RecordingTextConsole first;
  ASSERT_EQ(Build({"NODELIST.198"}, &first), kExitOk);
  const auto before = FilesIn(db_.path());
  const char nordic[] = "Nordic_N\r\0\0\0\0\0\0\0et";
  struct Case {
    Field field;
    std::string key;
    std::string refusal;  // the start of row 16
  };
  const Case cases[] = {
      {Field::kBbsName, std::string(nordic, sizeof nordic - 1),
       "Build refused: record 2's key in BBSNAME.RDX holds 0x0D (^M), which the index's working form cannot carry "
       "(\"Nordic_N^M^@^@^@^@^@^@^@et\"); nothing was changed"},
      {Field::kCity, "Oslo\x1a",
       "Build refused: record 2's key in CITY.RDX holds 0x1A (^Z), which the index's working form cannot carry "
       "(\"Oslo^Z\"); nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    PosixFileSystem fs;
    ListRequest request;
    request.paths = {lists_.PathOf("NODELIST.198")};
    ListsRead read = ReadLists(&fs, db_.path(), request, [](const std::string&) {});
    ASSERT_EQ(read.result, ListsRead::Result::kRead);
    read.reader.sites().at(1).fields.Set(c.field, c.key);
    RecordingTextConsole console;
    ConsoleScreen screen(&console);
    EXPECT_EQ(RunListsReadBuild(db_.path(), std::move(read), &screen, &fs), kExitRefused);
    EXPECT_EQ(FilesIn(db_.path()), before);
    // The line runs on past the screen's 80 columns, as a terminal wraps it.
    EXPECT_EQ(console.Row(16), c.refusal.substr(0, 80));
  }
}

TEST_F(ListBuildTest, PastThe1600thSiteEveryEntryIsCountedAsBefore) {
  // A list and a diff against it, both larger than the database: the build's counts are
  // those of every site the lists hold, the first 1600 of them taken.
  const std::string list = test_support::MakeNodelist(7, 2500, 198);
  const test_support::MadeNodediff week = test_support::MakeNodediff(list, 8, 60, 205);
  lists_.WriteFile("NODELIST.198", list);
  lists_.WriteFile("NODEDIFF.205", week.diff);
  struct Case {
    const char* name;
    ListRequest::Kind kind;
    const char* file;
    std::string text;  // the list the build is made from
  };
  const Case cases[] = {
      {"the list", ListRequest::Kind::kLists, "NODELIST.198", list},
      {"the diff over it", ListRequest::Kind::kDiffs, "NODEDIFF.205", week.new_list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodelistReader whole({}, 1 << 20);
    std::string error;
    ASSERT_EQ(whole.Read(c.file, c.text, &error), NodelistReader::Result::kRead) << error;
    ASSERT_GT(whole.sites().size(), 1700u);
    RecordingTextConsole console;
    BuildOutcome outcome;
    ASSERT_EQ(Build({c.file}, &console, -1, &outcome, nullptr, c.kind), kExitOk);
    EXPECT_EQ(outcome.sites, sitedb::kMaxRecords);
    EXPECT_EQ(outcome.dropped, static_cast<long>(whole.sites().size()) - sitedb::kMaxRecords);
    const NodelistTally& t = whole.tally();
    EXPECT_EQ(outcome.tally.entries, t.entries);
    EXPECT_EQ(outcome.tally.down, t.down);
    EXPECT_EQ(outcome.tally.duplicates, t.duplicates);
    EXPECT_EQ(outcome.tally.unreadable, t.unreadable);
    EXPECT_EQ(outcome.tally.cut, t.cut);
    EXPECT_EQ(outcome.tally.not_selected, t.not_selected);
    EXPECT_GT(t.down, 0);
  }
}

TEST_F(ListBuildTest, ASiteWhoseAddressAloneChangedIsChanged) {
  // Two boards of one net: the first moves to another port, the second loses its
  // address; their records stay as they were.
  auto list_of = [](std::string_view one, std::string_view two) {
    const std::string body = "Zone,1,Zone_One,Denver_CO,Ada_Ashgrove,-Unpublished-,300,CM\r\n"
                             "Host,100,Net_100,Denver_CO,Bram_Coldridge,-Unpublished-,300,CM\r\n"
                             ",1,Board_One,Denver_CO,Cleo_Dunmore,-Unpublished-,300,CM" + std::string(one) + "\r\n"
                             ",2,Board_Two,Denver_CO,Dex_Emberly,-Unpublished-,300,CM" + std::string(two) + "\r\n";
    return test_support::NodelistFirstLine(198, body) + "\r\n" + body + "\x1A";
  };
  lists_.WriteFile("NODELIST.198", list_of(",INA:one.example,ITN", ",ITN:two.example:2323"));
  RecordingTextConsole first;
  ASSERT_EQ(Build({"NODELIST.198"}, &first), kExitOk);
  const std::string records = ReadFileAt(db_.PathOf("VESKLIST.DAT"));
  const auto before = FilesIn(db_.path());

  lists_.WriteFile("NODELIST.198", list_of(",INA:one.example,ITN:2323", ""));
  // The check counts as the build does.
  std::string out, err;
  ListRequest request;
  request.paths = {lists_.PathOf("NODELIST.198")};
  PosixFileSystem real;
  ASSERT_EQ(RunListCheck(db_.path(), request, &real, -1, &out, &err), kExitOk) << err;
  EXPECT_TRUE(out.ends_with("against the 4 sites in place: 0 added, 0 removed, 2 changed\n")) << out;

  // A VESKLIST.TEL in place that cannot be read stops the build, as VESKLIST.DAT would.
  FaultyFileSystem unreadable;
  unreadable.fail_read_of = db_.PathOf("VESKLIST.TEL");
  RecordingTextConsole failed;
  EXPECT_EQ(Build({"NODELIST.198"}, &failed, -1, nullptr, &unreadable), EIO);
  EXPECT_TRUE(failed.Row(16).starts_with("Runtime error 005 reading VESKLIST.TEL")) << failed.Row(16);
  EXPECT_EQ(FilesIn(db_.path()), before);

  RecordingTextConsole console;
  BuildOutcome outcome;
  ASSERT_EQ(Build({"NODELIST.198"}, &console, -1, &outcome), kExitOk);
  EXPECT_EQ(outcome.change, (SiteChange{0, 0, 2}));
  EXPECT_TRUE(SummaryLine(outcome).ends_with("against the previous 4 sites: 0 added, 0 removed, 2 changed"))
      << SummaryLine(outcome);
  ASSERT_EQ(ReadFileAt(db_.PathOf("VESKLIST.DAT")), records);
  sitedb::ChangeList list;
  std::string error;
  ASSERT_EQ(sitedb::LoadChangeList(db_.PathOf("VESKLIST.CHG"), &list, &error), sitedb::ChangeListLoad::kLoaded);
  ASSERT_EQ(list.changed.size(), 2u);
  const std::optional<sitedb::TelnetAddress> was[] = {sitedb::TelnetAddress::Make("one.example", 23),
                                                      sitedb::TelnetAddress::Make("two.example", 2323)};
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const sitedb::ChangedSite& site = list.changed[k];
    EXPECT_EQ(site.old_record.bytes(), records.substr((site.record_number - 1) * sitedb::kRecordSize,
                                                      sitedb::kRecordSize));
    EXPECT_TRUE(site.address_changed);
    EXPECT_EQ(site.old_address, was[k]);
  }

  // Addresses in place that are no database's are not compared: the sites are alike.
  WriteFileAt(db_.PathOf("VESKLIST.TEL"), "VESKLIST.TEL 1\r\n4 00000000\r\n\r\n\r\n\r\n\r\n");
  lists_.WriteFile("NODELIST.198", list_of(",INA:one.example,ITN", ",ITN:two.example:2323"));
  ASSERT_EQ(Build({"NODELIST.198"}, &console, -1, &outcome), kExitOk);
  EXPECT_EQ(outcome.change, (SiteChange{0, 0, 0}));
}

TEST_F(ListBuildTest, AFailedWriteOrReadLeavesThePreviousFiles) {
  // A diff build over a list build: every write of it failing in turn, the telnet
  // addresses' and the kept list's among them, and the kept list that cannot be read.
  const std::string list = test_support::MakeNodelist(3, 30, 198);
  // Made from the same generated text that SetUp wrote as NODELIST.198, since a diff fits only the
  // list it was made from, the one the first build keeps.
  lists_.WriteFile("NODEDIFF.205", test_support::MakeNodediff(list, 5, 4, 205).diff);
  RecordingTextConsole first;
  ASSERT_EQ(Build({"NODELIST.198"}, &first), kExitOk);
  const auto before = FilesIn(db_.path());
  FaultyFileSystem counting;
  {
    RecordingTextConsole console;
    ASSERT_EQ(Build({"NODEDIFF.205"}, &console, -1, nullptr, &counting, ListRequest::Kind::kDiffs), kExitOk);
    // The counting run succeeds and installs the diffed list, so the earlier files are written
    // back. Overwriting them is enough, as both builds install the same file names.
    for (const auto& [name, bytes] : before) WriteFileAt(db_.path() + "/" + name, bytes);
  }
  // The 17 files of a build from the report, and VESKLIST.TEL and VESKLIST.NLS besides.
  ASSERT_GT(counting.writes, 19);  // at least one per file
  for (int n = 1; n <= counting.writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    FaultyFileSystem fs;
    fs.fail_write_at = n;
    RecordingTextConsole console;
    // Each round applies the diff to the kept list anew, so it depends on the failed round before
    // it having left VESKLIST.NLS alone.
    EXPECT_EQ(Build({"NODEDIFF.205"}, &console, -1, nullptr, &fs, ListRequest::Kind::kDiffs), ENOSPC);
    EXPECT_EQ(FilesIn(db_.path()), before);
    EXPECT_EQ(console.Text(1, 16, 22), "Runtime error 028 writ");
  }
  FaultyFileSystem unreadable;
  // The kept list is read before anything is written, so this run fails in reading the lists and
  // not in a later phase.
  unreadable.fail_read_of = db_.PathOf("VESKLIST.NLS");
  RecordingTextConsole console;
  EXPECT_EQ(Build({"NODEDIFF.205"}, &console, -1, nullptr, &unreadable, ListRequest::Kind::kDiffs), EIO);
  EXPECT_TRUE(console.Row(16).starts_with("Runtime error 005 reading VESKLIST.NLS")) << console.Row(16);
  EXPECT_EQ(FilesIn(db_.path()), before);
}

}  // namespace
}  // namespace builder
