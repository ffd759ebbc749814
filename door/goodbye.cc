// The exit confirmation and the good-bye that ends every visit reaching the main menu.
#include <string>

#include "door/failure.h"
#include "door/routines.h"
#include "door/visit.h"

namespace door {

namespace {

// Lengths of the fixed parts of the two good-bye sentences, which are measured whole
// and written in coloured pieces.
constexpr int kFarewellFixed = 49;   // "Good-bye, " ... ", have a nice day and a better tomorrow"
constexpr int kSysopLineFixed = 39;  // " " between the names + " hopes that you have enjoyed this door"

}  // namespace

Screen ConfirmExit(Visit& v) {
  doorkit::Console& con = v.con;
  NewScreen(v);
  EndParagraph(v);
  con.Text(Blanks(16) + "Are you sure you want to exit ", 1);
  con.Text(con.identity().title, 7);
  EndParagraph(v, "?", 1);
  con.Highlighted("Press (Y) or (N)", 2, doorkit::kCentre | doorkit::kPrompt);
  ClearInputAndRestartClock(v);
  for (;;) {
    con.PollKeyUntil(NextInactivityCheck(v));
    const doorkit::Key& key = con.last_key();
    if (!key.empty()) RestartClock(v);
    if (IsKey(key, 'Y')) return Screen::kGoodbye;
    if (IsKey(key, 'N')) return Screen::kMainMenu;
    InactivityCheck(v);
  }
}

void Goodbye(Visit& v) {
  doorkit::Console& con = v.con;
  NewScreen(v);
  // The index slot is only ever held for one lookup, so the site record file is the
  // one file that can be open here.
  v.site_file.Close();

  // A sentence too long for the line gets no margin at all.
  const std::string& caller = con.caller_name();
  con.Text(Blanks(Margin(40, kFarewellFixed + static_cast<int>(caller.size()))));
  con.Text("Good-bye", 1);
  con.Text(", " + caller, 7);
  con.Text(", have a nice day");
  con.Line(" and a better tomorrow", 5);

  const std::string& first = con.sysop_first_name();
  const std::string& last = con.sysop_last_name();
  con.Text(Blanks(Margin(40, kSysopLineFixed + static_cast<int>(first.size() + last.size()))));
  con.Text(first + " " + last, 2);
  con.Text(" hopes that you have enjoyed", 6);
  EndParagraph(v, " this door", 1);

  ShowTitleAndVersion(v);
  v.con.Wait(1);
  ReturnToBbs(v);
}

}  // namespace door
