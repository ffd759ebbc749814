// What reaches the caller's terminal over whole scripted visits: site data that holds
// control bytes, and callers whose terminal takes no ANSI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/visit.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using test_support::TestDatabase;
using test_support::TestSite;

// Every control byte somewhere in the first site's fields (each field starts with a
// letter, as the builder leaves a field), escape sequences and bells in the second's.
std::vector<TestSite> HostileSites() {
  return {
      {"T\x01\x02\x03\x04", std::string("C\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11\x12"),
       "H\x13\x14\x15\x16\x17\x18\x19", std::string("N\x1a\x1b\x1c\x1d\x1e\x1f\x7f\0", 9), "    1",
       "Evil\x1b[2J\x1b[31m\a\a BBS", "\x1b]0;x\x07", "Ann\b\b\bMal", "Mal"},
      {"TX", "Dallas", "HUB100", "NODE-7", "    2", "\x1b[1;1H\x1b[K Overwrite", "(214) 555-0101",
       "Bo\x1b[6nb", "Bob"},
      {"WA", "Seattle", "HUB206", "SEA-1", "    3", "Rainy Day Board", "(206) 555-0102", "Cy Stone",
       "Stone"},
  };
}

// The visit: Site Number order (E), list all (1), through the three sites (N, N), the
// main menu (M), out (K, Y).
constexpr std::string_view kBrowseAll = "E1NNMKY";

// The bytes with every sequence the door itself sends taken out: colours, the clear
// screen and the attribute reset at the return to the BBS.
std::string WithoutDoorSequences(std::string bytes) {
  for (const char* sequence : {"\x1b[0m", "\x1b[0;1;36m", "\x1b[0;1;33m", "\x1b[0;1;32m",
                               "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;34m", "\x1b[0;1;37m",
                               "\x1b[2J", "\x1b[H", "\x1b[;0;m"}) {
    const std::string s(sequence);
    for (std::size_t at = bytes.find(s); at != std::string::npos; at = bytes.find(s, at)) {
      bytes.erase(at, s.size());
    }
  }
  return bytes;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The lines of `screen` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& screen, std::string_view prefix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(CallerBytesTest, ControlBytesInSiteDataNeitherMoveColumnsNorDriveTheTerminal) {
  ScriptedVisit sv;
  TestDatabase db{sv.dir.path()};
  db.Write(HostileSites());
  sv.con.AddKeys(10, kBrowseAll);
  ASSERT_EQ(sv.Run().reason, doorkit::DoorEnd::Reason::kOrderly);
  ASSERT_EQ(sv.CountOutputs("    Sorted by: "), 1);

  // Not a bell, and no escape sequence but the door's own, in either character set.
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
    const std::string bytes = sv.con.AnsiBytes(utf8);
    EXPECT_EQ(bytes.find('\a'), std::string::npos);
    const std::string rest = WithoutDoorSequences(bytes);
    EXPECT_EQ(rest.find('\x1b'), std::string::npos);
    for (unsigned char c : rest) {
      // Only line ends, the erase of nothing, and the page's own clear are controls.
      if (c < 0x20 && c != '\r' && c != '\n') ADD_FAILURE() << "control byte " << int(c);
    }
  }

  // Each site's data line and name line in the columns of their headings: the field
  // widths and the blanks between them, each stored byte one character.
  const std::string screen = sv.con.PlainText();
  const std::vector<std::string> first_lines = LinesStartingWith(screen, "T\xFA");
  ASSERT_EQ(first_lines.size(), 1u) << screen;
  EXPECT_EQ(first_lines[0],
            "T\xFA\xFA\xFA\xFA  C" + std::string(14, '\xFA') + "  H" + std::string(7, '\xFA') +
                "  N" + std::string(7, '\xFA') + "    " + "      1");
  const std::vector<std::string> names = LinesStartingWith(screen, "Evil");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], Padded("Evil\xFA[2J\xFA[31m\xFA\xFA BBS", 30) + "    " +
                          Padded("Ann\xFA\xFA\xFAMal", 28));
  const std::vector<std::string> second = LinesStartingWith(screen, "\xFA[1;1H");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], Padded("\xFA[1;1H\xFA[K Overwrite", 30) + "    " + Padded("Bo\xFA[6nb", 28));
}

TEST(CallerBytesTest, AWholeVisitSendsACallerWithoutAnsiNoEscapeByte) {
  doorkit::Supplied supplied = test_support::TestSupplied();
  supplied.ansi = false;
  ScriptedVisit sv(supplied);
  sv.con.set_colour_switch(false);  // as the kit starts a caller without ANSI
  TestDatabase db{sv.dir.path()};
  db.Write(HostileSites());
  // Colour on (J), the help (I, through its pages), a listing with its browser and both
  // wraps, a search with no match, and out.
  sv.con.AddKeys(10, "JIYYE");
  sv.con.AddKeys(11, "E1NNNPRA2");
  sv.con.AddKeys(12, "9\r");
  sv.con.AddKeys(13, " \r4KY");
  ASSERT_EQ(sv.Run().reason, doorkit::DoorEnd::Reason::kOrderly);
  ASSERT_TRUE(sv.Shows("There are no matches for"));
  ASSERT_TRUE(sv.Shows(">>> end of search data <<<"));

  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
    const std::string bytes = sv.con.AnsiBytes(utf8);
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
    // Every clear screen is a form feed on a line of its own; the visit ends on the name.
    int feeds = 0;
    for (std::size_t at = bytes.find("\r\n\f"); at != std::string::npos; at = bytes.find("\r\n\f", at + 1)) {
      ++feeds;
    }
    EXPECT_EQ(feeds, sv.CountOutputs(doorkit::Output::Kind::kClearScreen));
    EXPECT_GT(feeds, 5);
    const std::string end = "Returning to Test Board";
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
  }
}

}  // namespace
}  // namespace door
