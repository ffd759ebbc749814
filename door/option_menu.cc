// The eight option menus and their search prompts: List all and Run the search.
#include <algorithm>
#include <string>

#include "door/browser.h"
#include "door/routines.h"
#include "door/selection.h"
#include "door/sort_option.h"
#include "door/visit.h"

namespace door {
namespace {

// Gives item (2) of an option menu; 8 and a number outside 1 to 7 both take the SysOp text.
std::string_view PickItem(int option) {
  switch (option) {
    case 1: return "(2)=Pick A Specific State/Country";
    case 2: return "(2)=Pick A Specific City";
    case 3: return "(2)=Pick A Specific Hub ID";
    case 4: return "(2)=Pick A Specific Node ID";
    case 5: return "(2)=Pick A Specific Site Number";
    case 6: return "(2)=Pick A Specific BBS Name";
    case 7: return "(2)=Pick A Specific Phone Number";
    default: return "(2)=Pick A Specific SysOp";
  }
}

/// `text` padded with blanks on the right to `width`.
std::string PadTo(std::string_view text, std::size_t width) {
  std::string padded(text);
  // The test keeps the unsigned subtraction from wrapping round: a text already at or over `width`
  // comes back whole, never cut.
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

/// The option's own lines between the partial-entries note and the input frame.
void WritePromptLines(Visit& v, int option) {
  switch (option) {
    case 1:
      CentredParagraphWithKeys(v, "Country examples: CH=China, JP=Japan, SP=Spain, etc.", 2);
      CentredParagraphWithKeys(v, "Type in desired State or Country");
      CentredParagraphWithKeys(v, "Leave blank to exit, and Press (ENTER)");
      break;
    case 2:
      CentredParagraphWithKeys(v, "Type in desired City, leave blank to exit, and Press (ENTER)");
      break;
    case 3:
      // The blank after (ENTER) is part of the text and counts in the centring, here and for Node
      // ID.
      CentredParagraphWithKeys(v, "Type in desired Hub ID, leave blank to exit, and Press (ENTER) ");
      break;
    case 4:
      CentredParagraphWithKeys(v, "Type in desired Node ID, leave blank to exit, and Press (ENTER) ");
      break;
    case 5:
      CentredParagraphWithKeys(v, "Type in desired Site Number, leave blank to exit, and Press (ENTER)");
      CentredParagraph(v, "Examples are: '2', '500', '1255', etc.", 2);
      CentredParagraphWithKeys(v, "Numbers are right justified (padded with blanks).", 3);
      break;
    case 6:
      CentredParagraphWithKeys(v, "Type in desired BBS Name, leave blank to exit, and Press (ENTER)");
      break;
    case 7:
      // A line, not a paragraph, so the second row of examples follows directly beneath with no
      // blank line between.
      CentredLine(v, "Phone examples: (206), 351, +44, (+44), (  3), (04 ),", 2);
      CentredParagraph(v, "(206) 6, 351 54, +44 34, (+44) 2, (  3) 457, etc.", 5);
      CentredParagraphWithKeys(v, "Type in desired Phone Number, leave blank to exit, and Press (ENTER)");
      break;
    default:
      CentredParagraphWithKeys(v, "Type lastname of SysOp, leave blank to exit, and Press (ENTER)");
      CentredParagraph(v, "Example: Kelvor, kelvor, KELVOR, Kel, KEL, etc.", 2);
      break;
  }
}

// ListAll leaves its result in v.selection, which Browse then shows. An empty listing waits for a
// key, so the message can be read before the main menu replaces it.
Screen ListAllAndBrowse(Visit& v) {
  ShowWorkingNotice(v);
  ListAll(v);
  if (v.selection.count == 0) {
    CentredParagraph(v, "There is currently no data in this option", 4);
    CentredParagraph(v, "Please tell your SysOp to install the data", 2);
    v.con.PauseForKey();
    return Screen::kMainMenu;
  }
  return Browse(v) == BrowseOutcome::kAnother ? Screen::kOptionMenu : Screen::kMainMenu;
}

Screen RunTheSearch(Visit& v) {
  ShowWorkingNotice(v);
  // The prepared text serves both the search and the no-match notice, so the caller sees what was
  // really looked for: "abcde" is reported as ABCDE, and "5 " for a site number as "   5 ".
  std::string prepared = PrepareSearchText(GetSortOption(v.option), v.con.input_text());
  Search(v, prepared);
  if (v.selection.count == 0) {
    ShowNoMatches(v, prepared);
    return Screen::kSearchPrompt;
  }
  return Browse(v) == BrowseOutcome::kAnother ? Screen::kSearchPrompt : Screen::kMainMenu;
}

}  // namespace

// Returns the next screen instead of calling it. v.option is left alone, so kOptionMenu leads back
// to this same menu.
Screen OptionMenu(Visit& v) {
  const SortOption& option = GetSortOption(v.option);
  ShowOptionHeading(v);

  std::string_view items[] = {
      "(1)=List All files",
      PickItem(option.number),
      "(3)=The Vesk List Door Help",
      option.letter == 'F' ? "(4)=Return to Menu" : "(4)=Return To Menu",
  };
  // Items padded to one width start in the same column when centred. Option 1 gives 33 from its
  // own pick; option 2's pick has 24 characters, so the 27 of the help item decides.
  std::size_t width = 0;
  for (std::string_view item : items) width = std::max(width, item.size());
  for (std::string_view item : items) CentredParagraphWithKeys(v, PadTo(item, width));
  CentredLineWithKeys(v, "Press Choice (1 to 4)", 2);

  ClearInputAndRestartClock(v);
  for (;;) {
    v.con.PollKeyUntil(NextInactivityCheck(v));
    const doorkit::Key& key = v.con.last_key();
    // The poll also comes back without a key when a check is due; restarting the clock then would
    // keep the time-out from ever arriving.
    if (!key.empty()) RestartClock(v);
    if (key == "1") return ListAllAndBrowse(v);
    if (key == "2") return Screen::kSearchPrompt;
    if (key == "3") {
      ShowHelp(v);
      return Screen::kOptionMenu;
    }
    if (key == "4") return Screen::kMainMenu;
    // Reached after a wrong key as well as after an empty poll; its IdleTimeout is the way out
    // when no choice is made.
    InactivityCheck(v);
  }
}

Screen SearchPrompt(Visit& v) {
  const SortOption& option = GetSortOption(v.option);
  ShowOptionHeading(v);

  CentredParagraphWithKeys(v, "Partial entries are acceptable!", 2);
  // The line changes colour twice, so it is written in three pieces and its margin of 18 blanks is
  // set by hand.
  v.con.Text(Blanks(18) + "See ", 2);
  v.con.Text("The Vesk List Door Help", 7);
  EndParagraph(v, " for more details!", 2);
  WritePromptLines(v, option.number);
  WriteInputFrame(v, option.input_width);

  TypeIntoFrame(v, option.input_width);
  // Only a truly empty text leaves; a single blank counts as a text and is searched for.
  if (v.con.input_text().empty()) return Screen::kOptionMenu;
  return RunTheSearch(v);
}

}  // namespace door
