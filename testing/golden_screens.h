// The door's golden screens, kept once for every test that checks them: the scripted
// visits (ScriptedConsole's plain text and its operations) and the real program on an
// emulated terminal (the same text as rows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// The title and version screen as its operations (see ScriptedVisit::Described) and as
/// the text it leaves on the screen. Start-up and the good-bye both show it.
inline const std::vector<std::string> kTitleOperations = {
    "line c7 +centre |The Vesk List Door|",
    "high c2 +centre |Version 10.1|",
    "para/2 c0 ||",
    "line c3 |                            Vesk List team presents|",
    "line c6 +centre |A directory of every site on the network|",
    "line c5 +centre |Written and kept up by the Vesk List team|",
    "line c4 +centre |Site data from the network's own site report|",
    "para/2 c1 +centre |Free for every sysop of the network|",
    "high c2 +centre |Compiled using Door Patch 3.8|",
    "para/2 c0 ||",
};
inline constexpr std::string_view kTitleScreen =
    "                               The Vesk List Door\n"
    "                                  Version 10.1\n"
    "\n"
    "                            Vesk List team presents\n"
    "                    A directory of every site on the network\n"
    "                   Written and kept up by the Vesk List team\n"
    "                  Site data from the network's own site report\n"
    "                      Free for every sysop of the network\n"
    "\n"
    "                         Compiled using Door Patch 3.8\n"
    "\n";

/// The main menu's items A to J, each padded to one width.
inline const std::vector<std::string> kMainMenuItems = {
    "(A) Sort By State/Country  ", "(B) Sort By City           ", "(C) Sort By Hub ID         ",
    "(D) Sort By Node ID        ", "(E) Sort By Site Number    ", "(F) Sort By BBS Name       ",
    "(G) Sort By Phone Number   ", "(H) Sort By SysOp Last Name", "(I) The Vesk List Door Help",
    "(J) Turn Color ON/OFF      ",
};

/// The main menu for a BBS, its two margins (the greeting's, the items') and the caller's
/// name and minutes, as ScriptedConsole::Screen() gives it: blanks the door writes at an
/// item's end kept, the last line without its line end.
inline std::string MainMenuScreen(std::string_view bbs, int greeting_margin, int item_margin,
                                  std::string_view caller, int minutes) {
  auto blanks = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  auto centred = [&](std::string_view text) {
    return blanks((80 - static_cast<int>(text.size())) / 2) + std::string(text);
  };
  std::string screen = blanks(greeting_margin) + std::string(bbs) + " presents\n\n" +
                       centred("The Vesk List Door") + "\n\n";
  for (const std::string& item : kMainMenuItems) screen += blanks(item_margin) + item + "\n";
  screen += blanks(item_margin) + "(K) Return to " + std::string(bbs) + "\n\n";
  screen += centred("Press Choice  (A to K) ") + "\n\n";
  screen += centred("(" + std::string(caller) + ", you have " + std::to_string(minutes) +
                    " minutes remaining)");
  return screen;
}

/// The exit confirmation.
inline constexpr std::string_view kConfirmExitScreen =
    "\n\n\n"
    "                Are you sure you want to exit The Vesk List Door?\n"
    "\n"
    "                                Press (Y) or (N)";

/// One site as the record browser shows it: its stored fields, each at most its width.
struct BrowserSite {
  const char* state;   // 5
  const char* city;    // 15
  const char* hub;     // 8
  const char* node;    // 12
  const char* number;  // 5
  const char* bbs;     // 30
  const char* phone;   // 14
  const char* sysop;   // 28
};

/// The record browser's heading after its clear screen, as rows, with the separator ahead
/// of the first site: `n` sites selected, sorted by `option` ("City").
inline std::vector<std::string> BrowserHeadingRows(int n, std::string_view option) {
  return {"", std::string(29, '='), "    Records Selected: " + std::to_string(n),
          "    Sorted by: " + std::string(option), std::string(29, '='), ""};
}

/// The eight rows of one site's block, from its column headings to the prompt: selection
/// `p` of `n`, with the caller's minutes. In a database with telnet addresses a ninth
/// row under the phone's gives the site's `telnet` address ("bbs.example.org:2323"), or
/// says "none" for a site without one (`telnet` "none").
inline std::vector<std::string> BrowserBlockRows(const BrowserSite& site, int p, int n,
                                                 int minutes, std::string_view option,
                                                 std::string_view telnet = {}) {
  auto padded = [](std::string_view text, std::size_t width) {
    std::string field(text);
    field.resize(width, ' ');
    return field;
  };
  auto blanks = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  std::string names = padded(site.bbs, 30) + blanks(4) + site.sysop;
  names.erase(names.find_last_not_of(' ') + 1);
  std::vector<std::string> rows = {
      "State  City             Hub ID    Node ID       Site #",
      padded(site.state, 5) + "  " + padded(site.city, 15) + "  " + padded(site.hub, 8) + "  " +
          padded(site.node, 12) + "  " + padded(site.number, 5),
      "BBS Name" + blanks(26) + "Sysop Name",
      names,
      "Phone Number" + blanks(22) + "Selection #",
      padded(site.phone, 14) + blanks(20) + std::to_string(p) + " of " + std::to_string(n),
      "",
      std::to_string(minutes) + " min. (N)ext, (P)revious, (R)estart, (A)nother " +
          std::string(option) + ", (M)ain Menu"};
  if (!telnet.empty()) rows.insert(rows.begin() + 6, "Telnet: " + std::string(telnet));
  return rows;
}

/// The site records of examples/LOCATE.RPT whose City begins with DAL, in CITY.RDX order
/// (cities compared in upper case; equal cities in the order the index sort left them).
inline constexpr BrowserSite kDalSites[] = {
    {"TX", "Dalhaven", "TXH03", "VN-TX-3660", " 3660", "Midnight Signal BBS", "(459) 555-0199",
     "Nell Pemberwick"},
    {"TX", "Dalhaven", "TXH03", "VN-TX-3776", " 3776", "Silver Harbor BBS", "(459) 555-0138",
     "Yves Kettleby"},
    {"TX", "Dalhaven", "TXH03", "VN-TX-3877", " 3877", "Velvet Station BBS", "(459) 555-0154",
     "Dex Underhill"},
    {"TX", "Dalhaven", "TXH03", "Vn-tx-3629", " 3629", "Hidden Workshop BBS", "?",
     "Edda Gorsewick"},
    {"TX", "Dalhaven", "TXH03", "VN-TX-3631", " 3631", "Electric Depot BBS", "(459) 555-0122",
     "Sable Underhill"},
    {"TX", "Dalhaven", "TXH03", "VN-TX-3720", " 3720", "Midnight Cellar BBS", "(459) 555-0124",
     "Kit Pemberwick"},
    {"TX", "Dalhaven", "TXH03", "VN-TX-3829", " 3829", "Midnight Station BBS", "(459) 555-0151",
     "Wren Pemberwick"},
    {"TX", "Dalmont", "TXH02", "Vn-tx-3487", " 3487", "Copper Modem BBS", "(459) 555-0196",
     "Zed Larkspur"},
    {"TX", "Dalmont", "TXH02", "Vn-tx-3536", " 3536", "NEON PORCH BBS", "(459) 555-0133",
     "Dex Hartsell"},
    {"TX", "Dalmont", "TXH02", "VN-TX-3573", " 3573", "Lost Depot BBS", "(459) 555-0170",
     "Nell Mossgrave"},
    {"TX", "Dalmont", "?", "Vn-tx-3543", " 3543", "Neon Cellar BBS", "(459) 555-0136",
     "Rosco Hartsell"},
};
inline constexpr int kDalCount = 11;
/// The sites in examples/LOCATE.RPT.
inline constexpr int kExampleRecords = 169;

/// vlexport's weekly bulletin of the bulletin test's week, on an 80 x 25 terminal set
/// for CP437, and each row's cells' foreground colours (PC text colours 0 to F, '.' a
/// blank cell), on the black background throughout.
inline constexpr std::string_view kBulletinScreen =
    "The Vesk List: the update of 2026-12-20 04:30\n"
    "8 sites: 4 new, 1 changed, 1 removed.\n"
    "\n"
    "New sites: 4\n"
    "  The Big D BBS                  Dallas, TX             NODE-7\n"
    "      telnet bigd.example.org:23\n"
    "  Panhandle Link                 DALHART, TX            DH-3\n"
    "      telnet 10.1.2.3:2323\n"
    "  Border Town                    El Paso, TX            ELP-9\n"
    "      telnet [2001:db8::7]:23\n"
    "  Daylight                       Dayton, WA             DAY-5\n"
    "      telnet a-very-long-host-name-for-wrapping.sub1.sub2.sub3.example-network-\n"
    "             of-bbses.org:2323\n"
    "\n"
    "Changed: 1\n"
    "  Rainy Day Board                Seattle, WA            SEA-1\n"
    "      City: (blank) -> Seattle\n"
    "      BBS Name: Rainy ·[2J Days of Old Seattle -> Rainy Day Board\n"
    "      Sysop's Name: Robert Stone-Wallace Jr. III\n"
    "                 -> Roberta Stone-Wallace Senior\n"
    "\n"
    "Removed: 1\n"
    "  Café ßar ·[2J·                 Zürich, üÜ             N-3\n";
inline const std::vector<std::string> kBulletinColours = {
    "BBB.BBBB.BBBBB.BBB.BBBBBB.BB.BBBBBBBBBB.BBBBB",
    "7.777777.7.7777.7.77777777.7.77777777",
    "",
    "EEE.EEEEEE.E",
    "..FFF.FFF.F.FFF..................7777777.77.............666666",
    "......777777.AAAAAAAAAAAAAAAAAAA",
    "..FFFFFFFFF.FFFF.................77777777.77............6666",
    "......777777.AAAAAAAAAAAAA",
    "..FFFFFF.FFFF....................77.77777.77............66666",
    "......777777.AAAAAAAAAAAAAAAA",
    "..FFFFFFFF.......................7777777.77.............66666",
    "......777777.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
    ".............AAAAAAAAAAAAAAAAA",
    "",
    "EEEEEEEE.E",
    "..FFFFF.FFF.FFFFF................77777777.77............66666",
    "......77777.1111111.77.AAAAAAA",
    "......777.77777.11111.1111.1111.11.111.1111111.77.AAAAA.AAA.AAAAA",
    "......7777777.77777.111111.1111111111111.111.111",
    ".................77.AAAAAAA.AAAAAAAAAAAAA.AAAAAA",
    "",
    "EEEEEEEE.E",
    "..FFFF.FFF.FFFFF.................7777777.77.............666",
};

/// A golden screen as a terminal's rows show it: one row per line (a line end closes
/// its row), blanks at a row's end dropped.
inline std::vector<std::string> ScreenRows(std::string_view screen) {
  std::vector<std::string> rows;
  while (!screen.empty()) {
    std::size_t end = screen.find('\n');
    std::string row(screen.substr(0, end));
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    screen = end == std::string_view::npos ? std::string_view() : screen.substr(end + 1);
  }
  return rows;
}

}  // namespace test_support
