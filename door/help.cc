// The help: three pages on where the data comes from, the orderings and searches, and
// the record browser's commands; a fourth on the ways in the sysop switched on.
#include <string>
#include <string_view>

#include "door/routines.h"
#include "door/visit.h"

namespace door {

namespace {

// Shows the help as three fixed pages, plus a fourth when the find or the what's-new screen is
// switched on. ShowHelp repeats the whole run until the caller ends it, and ShowPages takes the
// caller through one run, asking between pages whether to stop, go on, or have the rest without
// prompts. The page functions write text and nothing else: clearing, heading and prompting are
// left to ShowPages, so that the pages can also run on one after another. The text is broken into
// lines by hand, so a changed sentence has to be fitted to the screen again.
constexpr std::string_view kReport = "LOCATE.RPT";

// Clears the screen directly instead of through NewScreen, which would leave an empty line above
// the heading. It is kept out of the pages because a caller who wants no more prompts gets the
// following pages without a clear.
void HelpTitle(Visit& v) {
  v.con.ClearScreen();
  CentredParagraphWithKeys(v, "( The Vesk List Door Help )  ");
}

void PageOne(Visit& v) {
  doorkit::Console& con = v.con;
  con.Line("     The database used by this door program is converted by a support");
  // Text leaves the line open and Line closes it, so these three calls make one screen line with
  // the report's name in its own colour.
  con.Text("  program directly from the ");
  con.Text(kReport, 5);
  con.Line(" report compiled by Marten Quill.");
  con.Line("  It is posted on the Harrow Point node; some entries lack a standard format.");
  con.Text("  LOCATE.RPT", 5);
  EndParagraphWithKeys(v, " gets better with every issue. Our thanks to Marten Quill!");

  con.Line("     There are eight display routines in this program as follows:");
  // These letters are plain text, unlike those on page four, which come from MenuLetter. If the
  // menu's letters for these routines change, this paragraph has to be changed by hand.
  LineWithKeys(v, "  (A) State/Country, (B) City, (C) Hub ID, (D) Node ID, (E) Site Number,");
  LineWithKeys(v, "  (F) BBS Name, (G) Phone Number and (H) Sysop Name. Press your choice");
  EndParagraph(v, "  from The Vesk List Door Menu.");
  con.Line("     Countries currently have a non-standard two character ID in place");
  con.Line("  of the state ID (international standard is a three character code).");
  con.Line("  Some telephone numbers have different formats than a similar number.");
  con.Line("  Examples are supplied on the screen for this option, but may not");
  EndParagraph(v, "  cover them all.");
}

void PageTwo(Visit& v) {
  doorkit::Console& con = v.con;
  LineWithKeys(v, "     On all choices you have the option of selecting all records (1) or");
  LineWithKeys(v, "  or selected records (2). Inputs must be of a valid value. The amount of");
  con.Line("  search data must be matched exactly. To find 'Turkey' you need only to");
  con.Line("  type in 'Tur'. The program matches all records for the chosen option that");
  con.Line("  start with 'Tur'. This also would locate 'Turn Key', etc. This way you do");
  con.Line("  not need to know all of anything you are searching for, but you must know");
  con.Line("  the starting characters. The less you enter, the less the program has to");
  EndParagraph(v, "  match and the greatest spread in records that the program locates.");
  con.Line("     When entering data for the Site Number be advised that the data in the");
  con.Line("  entries are right justified. Your entires are padded with blanks to get");
  con.Line("  values that you want. With only this option you can not enter partial");
  EndParagraph(v, "  information. Please use care in this and all inputs!");
  con.Line("     The program converts all inputs into uppercase. Regardless of how you");
  con.Line("  type the data in the program should locate the desired record(s) if the");
  con.Text("  information exists in the current ");
  con.Text(kReport, 5);
  EndParagraphWithKeys(v, " being used.");
}

// The longest page: 16 lines of text, 3 blank lines between and after the paragraphs, and 2 lines
// for the heading make 21 before the page prompt. On a 24-line screen there is hardly room for
// more.
void PageThree(Visit& v) {
  doorkit::Console& con = v.con;
  con.Line("     All displays are the same, only the sequences are different. Fields in");
  con.Text("  the database that were blank now contain a '?'. The current ");
  con.Line(kReport, 5);
  EndParagraph(v, "  is much more complete than the previous ones.");
  LineWithKeys(v, "    The display prompt options are as follows: (N)ext, this displays the");
  LineWithKeys(v, "  next record; (P)revious, this displays the previous record, and if you");
  LineWithKeys(v, "  are at the first record it brings up the last record; (R)estart, this");
  LineWithKeys(v, "  option restarts the display sequence with the first record; (A)nother");
  LineWithKeys(v, "  (option), returns you to either the option menu used or the selected");
  LineWithKeys(v, "  records input position, (M)ain Menu, this returns you to The Vesk List");
  EndParagraph(v, "  Door's Main Menu.");
  LineWithKeys(v, "    When you reach the last record, using (N)ext, the screen displays");
  con.Text("  >>> end of search data <<<", 4);
  con.Line(" and starts over again with the first record.", 3);
  LineWithKeys(v, "  When you reach the first record, using (P)revious, the screen displays");
  con.Text("  >>> start of search data <<<", 4);
  con.Line(" and starts over again with the last record.", 3);
  con.Line("  If you get these messages on each side of a single entry, then there is");
  EndParagraph(v, "  only one match for your search criteria.");
}

// The main menu's letter of a way in, as the text shows it: "(L)".
std::string Letter(const Visit& v, Screen way) { return std::string("(") + MenuLetter(v, way) + ")"; }

// Only the ways switched on are described, each under the letter the menu gives it.
void PageFour(Visit& v) {
  doorkit::Console& con = v.con;
  // Each way in has a paragraph complete in itself, so either can be left out without touching the
  // other. The menu letter is asked for inside the test, and so only for a way that is switched
  // on.
  if (v.find_enabled) {
    LineWithKeys(v, "     " + Letter(v, Screen::kFindPrompt) +
                        " Find Text Anywhere looks for what you type in every field of every");
    con.Line("  site: State/Country, City, Hub ID, Node ID, Site Number, BBS Name, Phone");
    con.Line("  Number and Sysop Name. The text may stand anywhere in a field: 'Dragon'");
    con.Line("  finds 'Red Dragon BBS' as well as 'Dragon's Lair'. Upper and lower case");
    con.Line("  are the same, and the whole text must stand in one field. The sites found");
    EndParagraphWithKeys(v, "  are shown in BBS Name order; (A)nother asks for a new text.");
  }
  if (v.whats_new_enabled) {
    LineWithKeys(v, "     " + Letter(v, Screen::kWhatsNew) +
                        " What's New shows what changed when the directory was last updated:");
    con.Line("  first the sites that are new, then those whose entries changed, each with");
    con.Line("  the values it had before, then the sites removed, as they were. The first");
    EndParagraph(v, "  lines say when the update was made and how many sites each part holds.");
  }
}

// Must name the same switches as PageFour. A way described there but missing here would go unseen
// whenever the other ways are off, and one named only here could bring up a page with nothing but
// its heading.
bool HasPageFour(const Visit& v) { return v.find_enabled || v.whats_new_enabled; }

// What the caller wants after a page. kNoMorePrompts holds for the rest of the run, while kGoOn
// covers just the next page.
enum class Answer { kStop, kNoMorePrompts, kGoOn };

// Reads the reply that PagePrompt leaves in input_text. Just the exact texts "N" and "C" have a
// meaning; anything else, an empty reply included, goes on to the next page.
Answer AskAtPageEnd(Visit& v) {
  v.con.PagePrompt();
  const std::string& answer = v.con.input_text();
  if (answer == "N") return Answer::kStop;
  if (answer == "C") return Answer::kNoMorePrompts;
  return Answer::kGoOn;
}

// One run through the pages. True when the caller asked to stop or to have the rest
// without prompts, which both end the help without the final prompt.
bool ShowPages(Visit& v) {
  HelpTitle(v);
  PageOne(v);
  Answer answer = AskAtPageEnd(v);
  if (answer == Answer::kStop) return true;
  // A new heading, and with it a clear, comes only on kGoOn. After "C" the next page follows
  // straight below the last, so that text not yet read is not wiped.
  if (answer == Answer::kGoOn) HelpTitle(v);
  PageTwo(v);
  // The answer carries over from page to page. With "C" at the first prompt, this test and the one
  // before page four both skip the question, and the remaining pages run through to a return of
  // true.
  if (answer != Answer::kNoMorePrompts) {
    answer = AskAtPageEnd(v);
    if (answer == Answer::kStop) return true;
    if (answer == Answer::kGoOn) HelpTitle(v);
  }
  PageThree(v);
  // Page three is the last page here, so it gets no page prompt: false sends the caller to the
  // final prompt in ShowHelp instead. With Enter at every prompt, that makes two page prompts
  // without page four and three with it.
  if (!HasPageFour(v)) return answer == Answer::kNoMorePrompts;
  if (answer != Answer::kNoMorePrompts) {
    answer = AskAtPageEnd(v);
    if (answer == Answer::kStop) return true;
    if (answer == Answer::kGoOn) HelpTitle(v);
  }
  PageFour(v);
  return answer == Answer::kNoMorePrompts;
}

}  // namespace

// There are three ways out: ShowPages returning true, E at the final prompt, and the exception
// InactivityCheck throws when the caller stays idle too long.
void ShowHelp(Visit& v) {
  for (;;) {
    if (ShowPages(v)) return;
    v.con.Highlighted("Press <ENTER> to repeat Help or <E> to end...", 2,
                      doorkit::kCentre | doorkit::kPrompt);
    ClearInputAndRestartClock(v);
    for (;;) {
      // Waits no longer than the next inactivity check, so the key may come back empty.
      v.con.PollKeyUntil(NextInactivityCheck(v));
      const doorkit::Key& key = v.con.last_key();
      // Any key counts as a sign of life, even one that is then ignored.
      if (!key.empty()) RestartClock(v);
      if (IsKey(key, 'E')) return;
      // The size is tested first because key[0] means nothing for an empty key, and so that a
      // longer key is not taken for Enter. The break leaves only the inner loop; the outer one
      // then starts again at page one, with its prompts back.
      if (key.size() == 1 && key[0] == doorkit::kEnter) break;  // the whole help again
      // Reached only when no accepted key came, so an answer is acted on before the idle time is
      // judged.
      InactivityCheck(v);
    }
  }
}

}  // namespace door
