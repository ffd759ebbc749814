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
