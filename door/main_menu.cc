// The main menu: the door's home screen, with the eight orderings, help, colour and exit.
#include <string>
#include <string_view>

#include "door/routines.h"
#include "door/visit.h"

namespace door {

namespace {

// Items A to J, each 27 characters, so that one margin lines them all up.
constexpr std::string_view kItems[] = {
    "(A) Sort By State/Country  ", "(B) Sort By City           ", "(C) Sort By Hub ID         ",
    "(D) Sort By Node ID        ", "(E) Sort By Site Number    ", "(F) Sort By BBS Name       ",
    "(G) Sort By Phone Number   ", "(H) Sort By SysOp Last Name", "(I) The Vesk List Door Help",
    "(J) Turn Color ON/OFF      ",
};

constexpr int kHelpChoice = 9;
constexpr int kColourChoice = 10;
constexpr int kExitChoice = 11;

// The item margin: 26 centres the 27-character items; a long BBS name moves the block
// left so that the K line, which ends in the name, stays near the centre.
int ItemMargin(int name_length) {
  if (name_length + 16 < 26) return 26;
  return Margin(40, name_length + 16);
}

// The choice number of a key: A..K in either case give 1..11; anything else,
// extended keys included, gives a number outside that range.
int ChoiceOf(const doorkit::Key& key) {
  if (key.empty()) return 0;
  int c = static_cast<unsigned char>(key[0]);
  if (c > 'Z') c -= 'a' - 'A';
  return c - ('A' - 1);
}

void DrawMenu(Visit& v) {
  doorkit::Console& con = v.con;
  const std::string& bbs = con.bbs_name();
  int name_length = static_cast<int>(bbs.size());
  int greeting_margin = Margin(40, name_length + 9);
  std::string item_margin = Blanks(ItemMargin(name_length));

  con.ClearScreen();
  con.Text(Blanks(greeting_margin) + bbs, 5);
  EndParagraph(v, " presents", 3);
  CentredParagraphWithKeys(v, con.identity().title, 7);
  for (std::string_view item : kItems) LineWithKeys(v, item_margin + std::string(item));
  con.Highlighted(item_margin + "(K) Return to ");
  EndParagraph(v, bbs, 5);
  CentredParagraphWithKeys(v, "Press Choice  (A to K) ", 7);
  // A negative count shows with its minus sign: the kit never hands out fewer than
  // none while the visit lasts, and a sign is clearer than a dropped one.
  con.Highlighted("(" + con.caller_name() + ", you have " + std::to_string(con.MinutesLeft()) +
                      " minutes remaining)",
                  0, doorkit::kCentre);
}

}  // namespace

Screen MainMenu(Visit& v) {
  DrawMenu(v);
  ClearInputAndRestartClock(v);
  for (;;) {
    v.con.PollKeyUntil(NextInactivityCheck(v));
    const doorkit::Key& key = v.con.last_key();
    int choice = 0;
    if (!key.empty()) {
      RestartClock(v);
      choice = ChoiceOf(key);
    }
    if (choice >= 1 && choice <= 8) {
      v.option = choice;
      return Screen::kOptionMenu;
    }
    switch (choice) {
      case kHelpChoice:
        ShowHelp(v);
        return Screen::kMainMenu;
      case kColourChoice:
        FlipColourSwitch(v);
        return Screen::kMainMenu;
      case kExitChoice:
        return Screen::kConfirmExit;
      default:
        InactivityCheck(v);
        break;
    }
  }
}

}  // namespace door
