// The end of every orderly visit: the caller handed back to the BBS.
#include "door/visit.h"

namespace door {

void ReturnToBbs(Visit& v) {
  v.con.Text("Returning to ");
  // The attribute reset goes out as text, so it reaches the caller even with the
  // colour switch off; a terminal without ANSI would show it as junk and gets none.
  v.con.Text(v.con.ansi() ? v.con.bbs_name() + "\x1b[;0;m" : v.con.bbs_name(), 7);
  v.con.Wait(3);
  v.con.EndDoor();
}

}  // namespace door
