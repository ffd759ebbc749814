// The main menu: the door's home screen, with the eight orderings, help, colour and exit.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// The ways in that a sysop may switch on, in the order their entries follow K. Each
// takes the next letter only when it is on, so the classic menu stays as it was.
struct NewWay {
  Screen screen;
  std::string_view name;  // the item text after "(L) "
};
constexpr NewWay kNewWays[] = {
    {Screen::kFindPrompt, "Find Text Anywhere"},
    {Screen::kWhatsNew, "What's New"},
};
constexpr std::size_t kItemWidth = 27;

bool IsOn(const Visit& v, Screen way) {
  switch (way) {
    case Screen::kFindPrompt:
      return v.find_enabled;
    case Screen::kWhatsNew:
      return v.whats_new_enabled;
    default:
      return false;
  }
}

// The ways switched on, in menu order: choice kExitChoice + 1 is the first.
std::vector<NewWay> WaysOn(const Visit& v) {
  std::vector<NewWay> on;
  for (const NewWay& way : kNewWays) {
    if (IsOn(v, way.screen)) on.push_back(way);
  }
  return on;
}

// The item margin: 26 centres the 27-character items; a long BBS name moves the block
// left so that the K line, which ends in the name, stays near the centre.
int ItemMargin(int name_length) {
  if (name_length + 16 < 26) return 26;
  return Margin(40, name_length + 16);
}

// The choice number of a key: A..K in either case give 1..11, the letters after K the
// numbers after 11; anything else, extended keys included, gives a number outside
// the letters' range.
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
  // The ways the sysop switched on stand under K in the same column; the empty line
  // that ends the block follows the last of them.
  const std::vector<NewWay> ways = WaysOn(v);
  if (ways.empty()) {
    EndParagraph(v, bbs, 5);
  } else {
    con.Line(bbs, 5);
  }
  char last_letter = 'A' + kExitChoice - 1;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    ++last_letter;
    std::string item = std::string("(") + last_letter + ") " + std::string(ways[i].name);
    item.resize(std::max(item.size(), kItemWidth), ' ');
    if (i + 1 < ways.size()) {
      LineWithKeys(v, item_margin + item);
    } else {
      EndParagraphWithKeys(v, item_margin + item);
    }
  }
  CentredParagraphWithKeys(v, std::string("Press Choice  (A to ") + last_letter + ") ", 7);
  // A negative count shows with its minus sign: the kit never hands out fewer than
  // none while the visit lasts, and a sign is clearer than a dropped one.
  con.Highlighted("(" + con.caller_name() + ", you have " + std::to_string(con.MinutesLeft()) +
                      " minutes remaining)",
                  0, doorkit::kCentre);
}

}  // namespace

char MenuLetter(const Visit& v, Screen way) {
  char letter = 'A' + kExitChoice - 1;
  for (const NewWay& on : WaysOn(v)) {
    ++letter;
    if (on.screen == way) return letter;
  }
  return 0;
}

Screen MainMenu(Visit& v) {
  DrawMenu(v);
  const std::vector<NewWay> ways = WaysOn(v);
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
        if (choice > kExitChoice && choice <= kExitChoice + static_cast<int>(ways.size())) {
          return ways[static_cast<std::size_t>(choice - kExitChoice - 1)].screen;
        }
        InactivityCheck(v);
        break;
    }
  }
}

}  // namespace door
