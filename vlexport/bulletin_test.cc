// The weekly bulletin: on an emulated terminal cell by cell with its colours, its text
// form read back, a week longer than the limit, and the short bulletins.
#include "vlexport/bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "testing/door_terminal.h"
#include "testing/export_directory.h"
#include "testing/golden_screens.h"

namespace exporter {
namespace {

using sitedb::Field;
using test_support::kBulletinColours;
using test_support::kBulletinScreen;

/// A week of changes over the sample sites: four new (one with an address too long for
/// a line), one changed (its old name holding an escape sequence, and a field whose
/// two values take two lines), one removed (with high CP437 bytes and a bell).
Directory Week() {
  auto telnet = test_support::SampleTelnet();
  telnet[6] = test_support::Telnet("a-very-long-host-name-for-wrapping.sub1.sub2.sub3.example-network-of-bbses.org",
                                   2323);
  Directory directory = test_support::ExportDirectory(test_support::SampleSites(), 1797739200, telnet);
  sitedb::ChangeList list;
  list.built = {2026, 12, 20, 4, 30, 0};
  list.earlier_database = true;
  list.previous_site_count = 6;
  list.site_count = 8;
  list.added = {1, 3, 5, 7};
  sitedb::SiteRecord old_rainy = directory.sites[1];
  old_rainy.Set(Field::kBbsName, "Rainy \x1b[2J Days of Old Seattle");
  old_rainy.Set(Field::kCity, "");
  // Two names of the field's whole width: too wide for one line together.
  old_rainy.Set(Field::kSysopName, "Robert Stone-Wallace Jr. III");
  directory.sites[1].Set(Field::kSysopName, "Roberta Stone-Wallace Senior");
  list.changed = {{2, old_rainy}};
  list.removed = {test_support::ToRecord(test_support::HostileSites()[2])};
  directory.changes = list;
  return directory;
}

/// The bulletin's lines, each without its CR LF; the bytes must end in one.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the bulletin ends in a whole line";
  return lines;
}

/// CP437 text as a terminal set for CP437 shows it, in UTF-8; escape sequences pass.
std::string AsUtf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      common::AppendCp437AsUtf8(byte, &text);
    }
  }
  return text;
}

/// A cell's foreground as the golden colours write it: a hex digit, '.' for a blank.
char ColourCode(const test_support::VtermScreen::Cell& cell) {
  if (cell.character == U' ') return '.';
  return "0123456789ABCDEF"[cell.foreground & 15];
}

/// Every byte a bulletin may hold: CP437 text, CR LF, and in the ANSI form its SGR
/// sequences; no other control byte, and no line past 79 columns.
void ExpectOnlyTextAndColour(const std::string& bytes, bool ansi) {
  for (const std::string& line : LinesOf(bytes)) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(line[i]);
      if (ansi && byte == 0x1B) {
        const std::size_t end = line.find('m', i);
        ASSERT_NE(end, std::string::npos) << line;
        EXPECT_TRUE(line.substr(i + 1, 3) == "[0;" || line.substr(i + 1, 3) == "[0m") << line;
        EXPECT_EQ(line.substr(i + 2, end - i - 2).find_first_not_of("0123456789;"), std::string::npos) << line;
        i = end;
        continue;
      }
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << static_cast<int>(byte) << " in " << line;
      ++columns;
    }
    EXPECT_LE(columns, 79u) << line;
  }
}

TEST(BulletinTest, OnAnEmulatedTerminalCellByCellWithItsColours) {
  const std::string ansi = Bulletin(Week(), BulletinForm::kAnsi, 40);
  ExpectOnlyTextAndColour(ansi, true);
  test_support::VtermScreen screen;
  screen.SetUtf8(true);
  screen.Feed(AsUtf8(ansi));
  const std::vector<std::string> golden = test_support::ScreenRows(kBulletinScreen);
  ASSERT_EQ(kBulletinColours.size(), golden.size());
  for (int row = 0; row < test_support::VtermScreen::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::size_t r = static_cast<std::size_t>(row);
    EXPECT_EQ(screen.Row(row), r < golden.size() ? golden[r] : "");
    std::string colours;
    for (int col = 0; col < test_support::VtermScreen::kCols; ++col) {
      const test_support::VtermScreen::Cell cell = screen.CellAt(row, col);
      EXPECT_EQ(cell.background, 0) << "column " << col;
      EXPECT_TRUE(cell.indexed) << "column " << col;
      colours.push_back(ColourCode(cell));
    }
    colours.erase(colours.find_last_not_of('.') + 1);
    EXPECT_EQ(colours, r < kBulletinColours.size() ? kBulletinColours[r] : "");
  }
  // The host's colours come back after it, and the caller's cursor stands below it.
  EXPECT_TRUE(ansi.ends_with("\x1b[0m\r\n"));
  EXPECT_EQ(screen.cursor_row(), static_cast<int>(golden.size()));
  EXPECT_EQ(screen.cursor_col(), 0);
}

TEST(BulletinTest, TheTextFormIsTheSameWithoutColour) {
  const Directory week = Week();
  const std::string text = Bulletin(week, BulletinForm::kText, 40);
  ExpectOnlyTextAndColour(text, false);
  std::vector<std::string> shown;
  for (const std::string& line : LinesOf(text)) {
    EXPECT_FALSE(line.ends_with(" ")) << line;
    shown.push_back(AsUtf8(line));
  }
  EXPECT_EQ(shown, test_support::ScreenRows(kBulletinScreen));
  // Site bytes stay CP437, control bytes as the door shows them to a CP437 caller.
  EXPECT_NE(text.find("      BBS Name: Rainy \xFA[2J Days of Old Seattle"), std::string::npos);
  EXPECT_NE(text.find("Caf\x82 \xE1" "ar \xFA[2J\xFA"), std::string::npos);

  // The ANSI form less its sequences is the text form, byte for byte.
  std::string ansi = Bulletin(week, BulletinForm::kAnsi, 40);
  for (std::size_t at; (at = ansi.find('\x1b')) != std::string::npos;) ansi.erase(at, ansi.find('m', at) + 1 - at);
  EXPECT_EQ(ansi, text);
}

TEST(BulletinTest, TheWeeksSitesThatStoppedAnsweringAndThoseBackAfterTheChanges) {
  Directory week = Week();
  const sitedb::TelnetAddress at = test_support::Telnet("bigd.example.org");
  auto probed = [&](std::vector<std::pair<sitedb::ProbeOutcome, std::int64_t>> tries) {
    std::optional<sitedb::ProbeResult> r;
    for (auto [outcome, when] : tries) {
      r = sitedb::NextProbeResult(r ? &*r : nullptr, "N", at, outcome, when, "");
    }
    return r;
  };
  constexpr std::int64_t kDay = 86400, kNow = 1798977600;
  using sitedb::ProbeOutcome;
  // Record 1 stopped two days ago; record 4 eight days ago (last week's news); record 7
  // answered again yesterday; record 8 has missed twice, no turn yet.
  week.probes.assign(week.sites.size(), std::nullopt);
  week.probes[0] = probed({{ProbeOutcome::kAnswered, kNow - 5 * kDay}, {ProbeOutcome::kNoAnswer, kNow - 4 * kDay},
                           {ProbeOutcome::kNoAnswer, kNow - 3 * kDay}, {ProbeOutcome::kRefused, kNow - 2 * kDay},
                           {ProbeOutcome::kRefused, kNow}});
  week.probes[3] = probed({{ProbeOutcome::kNoAnswer, kNow - 10 * kDay}, {ProbeOutcome::kNoAnswer, kNow - 9 * kDay},
                           {ProbeOutcome::kNoAnswer, kNow - 8 * kDay}, {ProbeOutcome::kNoAnswer, kNow}});
  week.probes[6] = probed({{ProbeOutcome::kNoAnswer, kNow - 4 * kDay}, {ProbeOutcome::kNoAnswer, kNow - 3 * kDay},
                           {ProbeOutcome::kNoAnswer, kNow - 2 * kDay}, {ProbeOutcome::kAnswered, kNow - kDay},
                           {ProbeOutcome::kAnswered, kNow}});
  week.probes[7] = probed({{ProbeOutcome::kNoAnswer, kNow - kDay}, {ProbeOutcome::kNoAnswer, kNow}});
  week.probes_listed = true;
  const std::vector<std::string> lines = LinesOf(Bulletin(week, BulletinForm::kText, 100));
  const std::vector<std::string> without = LinesOf(Bulletin(Week(), BulletinForm::kText, 100));
  // The changes as before, then the two sections.
  ASSERT_GT(lines.size(), without.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + without.size()), without);
  const std::vector<std::string> added(lines.begin() + without.size(), lines.end());
  ASSERT_EQ(added.size(), 6u);
  EXPECT_EQ(added[0], "");
  EXPECT_EQ(added[1], "Stopped answering: 1");
  EXPECT_TRUE(added[2].starts_with("  The Big D BBS")) << added[2];
  EXPECT_EQ(added[3], "");
  EXPECT_EQ(added[4], "Answering again: 1");
  EXPECT_TRUE(added[5].starts_with("  Daylight")) << added[5];
  ExpectOnlyTextAndColour(Bulletin(week, BulletinForm::kAnsi, 100), true);

  // A week without changes still tells of them.
  week.changes->added.clear();
  week.changes->changed.clear();
  week.changes->removed.clear();
  const std::vector<std::string> quiet = LinesOf(Bulletin(week, BulletinForm::kText, 100));
  ASSERT_GE(quiet.size(), 4u);
  EXPECT_EQ(quiet[3], "No site was added, changed or removed.");
  EXPECT_EQ(quiet[5], "Stopped answering: 1");
}

TEST(BulletinTest, ALongWeekEndsWithHowManyMoreThereAre) {
  // Sixty new sites, none with an address: one line each after the section's two.
  std::vector<test_support::TestSite> sites;
  for (int k = 1; k <= 60; ++k) {
    sites.push_back({"TX", "Dallas", "HUB" + std::to_string(k), "1:100/" + std::to_string(k), "    " + std::to_string(k % 10),
                     "Board " + std::to_string(k), "-Unpublished-", "Sys Op", "Op"});
  }
  Directory directory = test_support::ExportDirectory(sites);
  sitedb::ChangeList list;
  list.built = {2026, 12, 27, 4, 30, 0};
  list.earlier_database = true;
  for (long n = 1; n <= 60; ++n) list.added.push_back(n);
  list.removed = {directory.sites[0]};
  directory.changes = list;

  struct Case {
    int limit;
    int entries;  // whole entries shown: the limit less the heading, the section lines, the tail
    std::string tail;
  } cases[] = {
      {kDefaultBulletinLines, 16, "...and 45 more changes: What's New in The Vesk List Door has them all."},
      {kLeastBulletinLines, 0, "...and 61 more changes: What's New in The Vesk List Door has them all."},
      {7, 1, "...and 60 more changes: What's New in The Vesk List Door has them all."},
      // Every new site; the removed one's section and the tail would not both fit.
      {66, 60, "...and 1 more change: What's New in The Vesk List Door has them all."},
      // All of it: 2 + (2 + 60) + (2 + 1) lines, no tail.
      {67, 61, ""},
      {kMostBulletinLines, 61, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    for (BulletinForm form : {BulletinForm::kAnsi, BulletinForm::kText}) {
      const std::string bytes = Bulletin(directory, form, c.limit);
      ExpectOnlyTextAndColour(bytes, form == BulletinForm::kAnsi);
      if (form == BulletinForm::kAnsi) continue;
      const std::vector<std::string> lines = LinesOf(bytes);
      EXPECT_LE(lines.size(), static_cast<std::size_t>(c.limit));
      EXPECT_EQ(lines[1], "60 sites: 60 new, 0 changed, 1 removed.");
      int entries = 0;
      for (const std::string& line : lines) entries += line.starts_with("  Board ") ? 1 : 0;
      EXPECT_EQ(entries, c.entries);
      if (c.tail.empty()) {
        EXPECT_EQ(lines.size(), 67u);
        EXPECT_EQ(lines.back(), "  Board 1                        Dallas, TX             1:100/1");
      } else {
        EXPECT_EQ(lines.back(), c.tail);
        EXPECT_EQ(lines[lines.size() - 2], "");
        // Entries of one line each use the limit up.
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.limit));
      }
    }
  }
}

TEST(BulletinTest, ASiteThatMovedHostShowsItsOldAndNewAddress) {
  // Of a database built from nodelists: sites whose records stayed but whose telnet
  // addresses moved, were lost, or were found, and one whose name changed with its host.
  auto telnet = test_support::SampleTelnet();
  const std::string long_host = "a-very-long-host-name-for-wrapping.sub1.sub2.sub3.example-network-of-bbses.org";
  telnet[6] = test_support::Telnet(long_host, 2323);
  Directory directory = test_support::ExportDirectory(test_support::SampleSites(), 1797739200, telnet);
  sitedb::ChangeList list;
  list.built = {2026, 12, 20, 4, 30, 0};
  list.earlier_database = true;
  list.previous_site_count = 8;
  list.site_count = 8;
  sitedb::SiteRecord old_third = directory.sites[2];
  old_third.Set(Field::kBbsName, "The Old Name");
  list.changed = {{1, directory.sites[0], true, test_support::Telnet("bigd.example.org", 2323)},
                  {2, directory.sites[1], true, test_support::Telnet("rainy.example")},
                  {3, old_third, true, test_support::Telnet("2001:db8::9")},
                  {5, directory.sites[4], true, std::nullopt},
                  {7, directory.sites[6], true, test_support::Telnet("daylight.example.net", 65535)}};
  directory.changes = list;

  const std::string text = Bulletin(directory, BulletinForm::kText, kMostBulletinLines);
  ExpectOnlyTextAndColour(text, false);
  std::vector<std::string> lines = LinesOf(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "8 sites: 0 new, 5 changed, 0 removed.");
  // Each site's line, then what changed: the address last, in the fields' form.
  std::vector<std::string> shown;
  for (std::size_t k = 4; k < lines.size(); ++k) {
    if (!lines[k].starts_with("  ") || lines[k].starts_with("      ")) shown.push_back(lines[k]);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "      Telnet: bigd.example.org:2323 -> bigd.example.org:23",
                       "      Telnet: rainy.example:23 -> (none)",
                       "      BBS Name: The Old Name -> Panhandle Link",
                       "      Telnet: [2001:db8::9]:23 -> 10.1.2.3:2323",
                       "      Telnet: (none) -> [2001:db8::7]:23",
                       "      Telnet: daylight.example.net:65535",
                       "           -> " + long_host.substr(0, 65),
                       "              " + long_host.substr(65) + ":2323",
                   }));
  // The old address red, the new one green, as a field's values.
  const std::string ansi = Bulletin(directory, BulletinForm::kAnsi, kMostBulletinLines);
  EXPECT_NE(ansi.find("\x1b[0;37m      Telnet: \x1b[0;31mbigd.example.org:2323\x1b[0;37m -> "
                      "\x1b[0;1;32mbigd.example.org:23\r\n"),
            std::string::npos);
}

TEST(BulletinTest, ShortBulletinsWhenThereIsNoWeekToShow) {
  test_support::ScopedTimeZone zone("UTC");
  Directory directory = test_support::ExportDirectory(test_support::SampleSites());
  sitedb::ChangeList first;
  first.built = {2026, 12, 20, 4, 30, 0};
  first.earlier_database = false;
  first.added = {1, 2, 3, 4, 5, 6, 7, 8};
  sitedb::ChangeList unchanged = first;
  unchanged.earlier_database = true;
  unchanged.added.clear();
  struct Case {
    const char* name;
    std::optional<sitedb::ChangeList> changes;
    std::vector<std::string> lines;
  } cases[] = {
      {"no change list", std::nullopt,
       {"The Vesk List: 8 sites, built 2026-12-20 04:00",
        "This build kept no list of its changes; the door lists every site."}},
      {"the first build", first,
       {"The Vesk List: the first build, 2026-12-20 04:30", "8 sites, every one of them new: the door lists them all."}},
      {"nothing changed", unchanged,
       {"The Vesk List: the update of 2026-12-20 04:30", "8 sites: 0 new, 0 changed, 0 removed.", "",
        "No site was added, changed or removed."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directory.changes = c.changes;
    EXPECT_EQ(LinesOf(Bulletin(directory, BulletinForm::kText)), c.lines);
    const std::string ansi = Bulletin(directory, BulletinForm::kAnsi);
    EXPECT_TRUE(ansi.starts_with("\x1b[0;1;33mThe Vesk List: ")) << ansi;
    EXPECT_TRUE(ansi.ends_with(".\x1b[0m\r\n")) << ansi;
  }
}

}  // namespace
}  // namespace exporter
