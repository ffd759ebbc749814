// Tests of the help: its pages, the page answers and the final prompt.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/visit.h"
#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;
using Kind = ScriptedVisit::Event::Kind;

// Runs ShowHelp on a scripted console and checks which pages, prompts and colours come out for a
// given row of keys. A test opens the console, queues the keys with their times, calls ShowHelp
// once and then counts or compares what was recorded. The keys have to be queued before the call,
// because ShowHelp comes back after an answer that ends the help or leaves by an exception. The
// constants repeat lines of the help word for word, so a reworded line has to be changed here and
// in the golden texts too.
constexpr char kHelpTitle[] = "( The Vesk List Door Help )  ";
constexpr char kPageOneLast[] = "  cover them all.";
constexpr char kPageTwoFirst[] = "     On all choices you have the option of selecting all records (1) or";
constexpr char kPageThreeFirst[] = "     All displays are the same, only the sequences are different. Fields in";
constexpr char kPageThreeLast[] = "  only one match for your search criteria.";
constexpr char kFinalPrompt[] = "Press <ENTER> to repeat Help or <E> to end...";

// N ends the help, C runs the remaining pages on without a new screen or prompt, and another key
// clears the screen for the next page. Take the keys blank, c: the blank opens page 2 on a second
// screen, c adds page 3 below it, so three pages give two titles, two prompts and no final prompt.
TEST(HelpTest, PageAnswersDecideThePagesScreensAndPrompts) {
  struct Case {
    const char* name;
    std::vector<doorkit::Key> keys;
    int pages;          // how many of the three pages are shown
    int titles;         // help titles, each on a cleared screen
    // Prompts stand between pages, so three pages ask at most twice; C at the first one leaves the
    // count at one.
    int page_prompts;
    // Reaching page 3 is not enough for the final prompt: after C the help ends without it, and it
    // comes when the last page was opened by an ordinary answer.
    bool final_prompt;
  } cases[] = {
      {"N at page 1", {"N"}, 1, 1, 1, false},
      {"n at page 1", {"n"}, 1, 1, 1, false},
      {"C at page 1: the rest on the same screen", {"C"}, 3, 1, 1, false},
      {"other, then N", {"Y", "N"}, 2, 2, 2, false},
      {"other, then C: page 3 on page 2's screen", {" ", "c"}, 3, 2, 2, false},
      {"other at both: each page on its own screen", {"Y", "\r", "E"}, 3, 3, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    sv.OpenConsole();
    // The keys are used up in order, page answers first. The last case needs its E for the final
    // prompt, where the help would otherwise wait until the idle timeout.
    for (const doorkit::Key& key : c.keys) sv.con.AddKey(0, key);
    ShowHelp(sv.visit);
    // Page 1 comes before the first question, so it is expected once whatever the answer is.
    EXPECT_EQ(sv.CountOutputs(kPageOneLast), 1);
    EXPECT_EQ(sv.CountOutputs(kPageTwoFirst), c.pages >= 2 ? 1 : 0);
    EXPECT_EQ(sv.CountOutputs(kPageThreeFirst), c.pages >= 3 ? 1 : 0);
    EXPECT_EQ(sv.CountOutputs(kHelpTitle), c.titles);
    // Clears and titles share one expected number: a page that follows C on the same screen must
    // get neither.
    EXPECT_EQ(sv.CountOutputs(doorkit::Output::Kind::kClearScreen), c.titles);
    // Page prompts are counted as events, apart from the outputs that hold the help's text.
    EXPECT_EQ(sv.CountEvents(Kind::kPagePrompt), c.page_prompts);
    EXPECT_EQ(sv.CountOutputs(kFinalPrompt), c.final_prompt ? 1 : 0);
  }
}

// A single C at page 1 covers both ends of the run: how page 2 joins page 1, and what stands last
// when no final prompt follows.
TEST(HelpTest, AnswerCEndsAfterTheLastLineAndItsEmptyLine) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKey(0, "C");
  ShowHelp(sv.visit);
  std::vector<std::string> described = sv.Described();
  // In the described form para/2 is a text closed by two line ends, its own and that of an empty
  // line. As the last entry it also shows that no final prompt was written.
  EXPECT_EQ(described.back(), std::string("para/2 c0 |") + kPageThreeLast + "|");
  // Page 2 follows page 1 straight after the prompt was taken off the line.
  long page_two = sv.IndexOfOutput(kPageTwoFirst);
  // Index 0 fails as well, because the next check reads the output just before page 2.
  ASSERT_GT(page_two, 0);
  // Position 0 means that the output begins with a backspace, which is how the prompt is wiped
  // from its line.
  EXPECT_EQ(sv.Outputs()[page_two - 1].text.find('\b'), 0u);
}

// At the final prompt E in either case ends the help, Enter starts it again from page 1, and other
// keys leave it waiting. The Enter case therefore needs two more page answers and an E of its own,
// and gives two runs with four page prompts.
TEST(HelpTest, FinalPromptKeys) {
  struct Case {
    const char* name;
    // An extended key is two characters with a zero first, so its string is built with an explicit
    // length; a plain literal would stop at the zero and give an empty key.
    std::vector<doorkit::Key> keys;  // after the two page prompts answered "Y"
    int runs;                        // times page 1 is shown
  } cases[] = {
      {"E ends", {"E"}, 1},
      {"e ends like E", {"e"}, 1},
      {"X and a blank do nothing", {"X", " ", std::string("\0H", 2), "e"}, 1},
      {"Enter shows the whole help again", {"\r", "Y", "Y", "E"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    sv.OpenConsole();
    // Two ordinary answers carry each case past pages 1 and 2 to the final prompt; the case's own
    // keys arrive a second later.
    sv.con.AddKey(0, "Y");
    sv.con.AddKey(0, "Y");
    for (const doorkit::Key& key : c.keys) sv.con.AddKey(1, key);
    ShowHelp(sv.visit);
    EXPECT_EQ(sv.CountOutputs(kPageOneLast), c.runs);
    EXPECT_EQ(sv.CountEvents(Kind::kPagePrompt), 2 * c.runs);  // page 1's prompt comes again
    // One final prompt per run: the ignored keys in the third case must not bring it up again.
    EXPECT_EQ(sv.CountOutputs(kFinalPrompt), c.runs);
    // Nothing is written for the ignored keys: the final prompt is the last output.
    EXPECT_EQ(sv.Described().back(), std::string("high c2 +centre +prompt |") + kFinalPrompt + "|");
  }
}

// After the two page answers the script has no more keys, so the wait at the final prompt can end
// only by the exception, which passes out of ShowHelp to its caller.
TEST(HelpTest, IdleCallerAtTheFinalPromptTimesOut) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKey(0, "Y");
  sv.con.AddKey(0, "Y");
  EXPECT_THROW(ShowHelp(sv.visit), IdleTimeout);
  // The caller gets four warning bells before the timeout, as many as at the main menu.
  EXPECT_EQ(sv.Bells().size(), 4u);
}

// N at the first prompt stops the help there, so the screen holds page 1 alone. The text is
// compared whole, including the two blanks after the title and the empty line at the end.
TEST(HelpTest, GoldenPageOne) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKey(0, "N");
  ShowHelp(sv.visit);
  // The page prompt was taken off the last line again.
  EXPECT_EQ(sv.con.Screen(),
            "                         ( The Vesk List Door Help )  \n"
            "\n"
            "     The database used by this door program is converted by a support\n"
            "  program directly from the LOCATE.RPT report compiled by Marten Quill.\n"
            "  It is posted on the Harrow Point node; some entries lack a standard format.\n"
            "  LOCATE.RPT gets better with every issue. Our thanks to Marten Quill!\n"
            "\n"
            "     There are eight display routines in this program as follows:\n"
            "  (A) State/Country, (B) City, (C) Hub ID, (D) Node ID, (E) Site Number,\n"
            "  (F) BBS Name, (G) Phone Number and (H) Sysop Name. Press your choice\n"
            "  from The Vesk List Door Menu.\n"
            "\n"
            "     Countries currently have a non-standard two character ID in place\n"
            "  of the state ID (international standard is a three character code).\n"
            "  Some telephone numbers have different formats than a similar number.\n"
            "  Examples are supplied on the screen for this option, but may not\n"
            "  cover them all.\n"
            "\n");
  // The opening paragraph piece by piece: the report's name in colour 5 each time.
  std::vector<std::string> described = sv.Described();
  // The comparison below copies the first eleven entries, so a shorter list has to stop the test
  // here.
  ASSERT_GE(described.size(), 11u);
  // The screen text carries no colours, so the operations are compared as well. Eleven entries
  // reach to the empty line after the opening paragraph; the rest of the page is covered by the
  // screen text above.
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + 11),
            (std::vector<std::string>{
                "clear",
                "high c0 +centre |( The Vesk List Door Help )  |",
                "para/2 c0 ||",
                "line c0 |     The database used by this door program is converted by a support|",
                "text c0 |  program directly from the |",
                "text c5 |LOCATE.RPT|",
                "line c0 | report compiled by Marten Quill.|",
                "line c0 |  It is posted on the Harrow Point node; some entries lack a standard format.|",
                "text c5 |  LOCATE.RPT|",
                "high c0 | gets better with every issue. Our thanks to Marten Quill!|",
                "para/2 c0 ||",
            }));
}

// Answering C at page 1 puts pages 2 and 3 on one screen, so their operations form one unbroken
// list with no clear, title or prompt between them.
TEST(HelpTest, GoldenPagesTwoAndThreeOperations) {
  ScriptedVisit sv;
  sv.OpenConsole();
  sv.con.AddKey(0, "C");
  ShowHelp(sv.visit);
  long from = sv.IndexOfOutput(kPageTwoFirst);
  // The index is the starting point of the list below, so a missing first line must end the test
  // before it is used.
  ASSERT_GE(from, 0);
  // The list runs to the end of the recording, so anything written after page 3 would fail it too.
  // A high entry does not end its line; where the line ends there, an empty line or para/2 entry
  // follows.
  EXPECT_EQ(sv.Described(from), (std::vector<std::string>{
      "high c0 |     On all choices you have the option of selecting all records (1) or|",
      "line c0 ||",
      "high c0 |  or selected records (2). Inputs must be of a valid value. The amount of|",
      "line c0 ||",
      "line c0 |  search data must be matched exactly. To find 'Turkey' you need only to|",
      "line c0 |  type in 'Tur'. The program matches all records for the chosen option that|",
      "line c0 |  start with 'Tur'. This also would locate 'Turn Key', etc. This way you do|",
      "line c0 |  not need to know all of anything you are searching for, but you must know|",
      "line c0 |  the starting characters. The less you enter, the less the program has to|",
      "para/2 c0 |  match and the greatest spread in records that the program locates.|",
      "line c0 |     When entering data for the Site Number be advised that the data in the|",
      "line c0 |  entries are right justified. Your entires are padded with blanks to get|",
      "line c0 |  values that you want. With only this option you can not enter partial|",
      "para/2 c0 |  information. Please use care in this and all inputs!|",
      "line c0 |     The program converts all inputs into uppercase. Regardless of how you|",
      "line c0 |  type the data in the program should locate the desired record(s) if the|",
      "text c0 |  information exists in the current |",
      "text c5 |LOCATE.RPT|",
      "high c0 | being used.|",
      "para/2 c0 ||",
      "line c0 |     All displays are the same, only the sequences are different. Fields in|",
      "text c0 |  the database that were blank now contain a '?'. The current |",
      "line c5 |LOCATE.RPT|",
      "para/2 c0 |  is much more complete than the previous ones.|",
      "high c0 |    The display prompt options are as follows: (N)ext, this displays the|",
      "line c0 ||",
      "high c0 |  next record; (P)revious, this displays the previous record, and if you|",
      "line c0 ||",
      "high c0 |  are at the first record it brings up the last record; (R)estart, this|",
      "line c0 ||",
      "high c0 |  option restarts the display sequence with the first record; (A)nother|",
      "line c0 ||",
      "high c0 |  (option), returns you to either the option menu used or the selected|",
      "line c0 ||",
      "high c0 |  records input position, (M)ain Menu, this returns you to The Vesk List|",
      "line c0 ||",
      "para/2 c0 |  Door's Main Menu.|",
      "high c0 |    When you reach the last record, using (N)ext, the screen displays|",
      "line c0 ||",
      "text c4 |  >>> end of search data <<<|",
      "line c3 | and starts over again with the first record.|",
      "high c0 |  When you reach the first record, using (P)revious, the screen displays|",
      "line c0 ||",
      "text c4 |  >>> start of search data <<<|",
      "line c3 | and starts over again with the last record.|",
      "line c0 |  If you get these messages on each side of a single entry, then there is|",
      "para/2 c0 |  only one match for your search criteria.|",
  }));
}

// The ways in a sysop switched on have a page of their own after page 3, which takes
// the page prompts and the final prompt as the other pages do.
TEST(HelpTest, APageFourOnlyForTheWaysSwitchedOn) {
  // With a fourth page, page 3 is no longer the last and gets a prompt of its own, which raises
  // the most prompts in a run from two to three. For Y, Y, C the three pages take three screens
  // and three prompts, then page 4 joins page 3's screen and the help ends without the final
  // prompt.
  struct Case {
    const char* name;
    std::vector<doorkit::Key> keys;
    bool page_four;
    int titles;
    int page_prompts;
    bool final_prompt;
  } cases[] = {
      {"C at page 1: the rest on one screen", {"C"}, true, 1, 1, false},
      {"N at page 3's prompt", {"Y", "Y", "N"}, false, 3, 3, false},
      {"C at page 3's prompt: page 4 on page 3's screen", {"Y", "Y", "C"}, true, 3, 3, false},
      {"other at every prompt: each page on its own screen", {"Y", "Y", "Y", "E"}, true, 4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    // One way switched on is enough to bring page 4. The switch is set before ShowHelp runs, since
    // it decides whether page 3 is followed by a prompt.
    sv.visit.find_enabled = true;
    sv.OpenConsole();
    for (const doorkit::Key& key : c.keys) sv.con.AddKey(0, key);
    ShowHelp(sv.visit);
    // Page 3 is complete in all four cases, also when N at its prompt refuses page 4.
    EXPECT_EQ(sv.CountOutputs(kPageThreeLast), 1);
    // This name does not occur on pages 1 to 3, so finding it means that page 4 was shown.
    EXPECT_EQ(sv.Shows("Find Text Anywhere"), c.page_four);
    EXPECT_EQ(sv.CountOutputs(kHelpTitle), c.titles);
    EXPECT_EQ(sv.CountEvents(Kind::kPagePrompt), c.page_prompts);
    EXPECT_EQ(sv.CountOutputs(kFinalPrompt), c.final_prompt ? 1 : 0);
  }
}

// Page 4 is compared for each mix of switches that brings it up. Letters are given out in order
// from L to the ways that are on, find before What's New, so What's New is M beside find but L
// when it stands alone.
TEST(HelpTest, GoldenPageFour) {
  // The title is 29 characters long: 40 less half of that is 25.5, which goes down to 25 blanks.
  const std::string title = "                         ( The Vesk List Door Help )  \n\n";
  // Its 45 characters give 40 - 22.5 = 17.5, so 17 blanks. No line end follows, as the cursor
  // waits behind the prompt.
  const std::string final_prompt = "                 Press <ENTER> to repeat Help or <E> to end...";
  const std::string whats_new =
      "     (M) What's New shows what changed when the directory was last updated:\n"
      "  first the sites that are new, then those whose entries changed, each with\n"
      "  the values it had before, then the sites removed, as they were. The first\n"
      "  lines say when the update was made and how many sites each part holds.\n"
      "\n";
  // A copy is changed, because the case with both ways still needs the text with M.
  std::string whats_new_as_l = whats_new;
  // The five blanks of the indent put the bracketed letter at positions 5 to 7. The new letter has
  // the same length, so the rest of the line keeps its place.
  whats_new_as_l.replace(5, 3, "(L)");
  struct Case {
    const char* name;
    bool find;
    bool whats_new;
    std::string screen;
  } cases[] = {
      {"what's new alone: its letter is L", false, true, title + whats_new_as_l + final_prompt},
      {"both", true, true,
       title +
           "     (L) Find Text Anywhere looks for what you type in every field of every\n"
           "  site: State/Country, City, Hub ID, Node ID, Site Number, BBS Name, Phone\n"
           "  Number and Sysop Name. The text may stand anywhere in a field: 'Dragon'\n"
           "  finds 'Red Dragon BBS' as well as 'Dragon's Lair'. Upper and lower case\n"
           "  are the same, and the whole text must stand in one field. The sites found\n"
           "  are shown in BBS Name order; (A)nother asks for a new text.\n"
           "\n" +
           whats_new + final_prompt},
      {"find", true, false,
       "                         ( The Vesk List Door Help )  \n"
       "\n"
       "     (L) Find Text Anywhere looks for what you type in every field of every\n"
       "  site: State/Country, City, Hub ID, Node ID, Site Number, BBS Name, Phone\n"
       "  Number and Sysop Name. The text may stand anywhere in a field: 'Dragon'\n"
       "  finds 'Red Dragon BBS' as well as 'Dragon's Lair'. Upper and lower case\n"
       "  are the same, and the whole text must stand in one field. The sites found\n"
       "  are shown in BBS Name order; (A)nother asks for a new text.\n"
       "\n"
       "                 Press <ENTER> to repeat Help or <E> to end..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVisit sv;
    // Both switches are set from the case, so the visit's own defaults play no part in the result.
    sv.visit.find_enabled = c.find;
    sv.visit.whats_new_enabled = c.whats_new;
    sv.OpenConsole();
    // Three ordinary answers give page 4 a cleared screen of its own, and E then ends the help.
    for (const char* key : {"Y", "Y", "Y", "E"}) sv.con.AddKey(0, key);
    ShowHelp(sv.visit);
    // The final prompt is part of the expected screen: unlike a page prompt, it is not wiped when
    // its key comes.
    EXPECT_EQ(sv.con.Screen(), c.screen);
  }
}

}  // namespace
}  // namespace door
