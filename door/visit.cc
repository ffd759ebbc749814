// The visit loop: start-up, then screen after screen until the door ends.
#include "door/visit.h"

namespace door {

void RunVisit(Visit& v) {
  // Screens hand back the next screen instead of calling it, so however often the
  // caller goes between menus the stack stays as deep as one screen.
  Screen next = Startup(v);
  for (;;) {
    try {
      switch (next) {
        case Screen::kMainMenu:
          next = MainMenu(v);
          break;
        case Screen::kOptionMenu:
          next = OptionMenu(v);
          break;
        case Screen::kSearchPrompt:
          next = SearchPrompt(v);
          break;
        case Screen::kFindPrompt:
          next = FindPrompt(v);
          break;
        case Screen::kWhatsNew:
          next = WhatsNew(v);
          break;
        case Screen::kConfirmExit:
          next = ConfirmExit(v);
          break;
        case Screen::kGoodbye:
          Goodbye(v);
      }
    } catch (const IdleTimeout&) {
      // The key loop that ran the check is abandoned wherever it was.
      v.log.Write("idle");
      next = Screen::kGoodbye;
    }
  }
}

int ServeVisit(Visit& v) {
  const double started = v.con.Now();
  try {
    RunVisit(v);
  } catch (const doorkit::DoorEnd& end) {
    v.log.End(end, {{"seconds", static_cast<long>(v.con.Now() - started)},
                    {"searches", v.searches},
                    {"listings", v.listings}});
    return end.status;
  }
}

}  // namespace door
