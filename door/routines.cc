// The output combinations, key-loop steps and pauses that every screen shares.
#include "door/routines.h"

namespace door {

namespace {

// Idle seconds after which the inactivity check gives its warnings, one level each
// (the time-out that ends the visit is kTimeOutAfter).
constexpr double kWarningAfter[] = {180, 210, 240, 270};
constexpr int kWarningLevels = 4;
// How long after a threshold an idle key loop wakes to run the check that passes it.
constexpr double kJustAfter = 0.001;

}  // namespace

int Margin(int base, int length) { return base - (length + 1) / 2; }

std::string Blanks(int count) { return count > 0 ? std::string(count, ' ') : std::string(); }

void EndParagraph(Visit& v, std::string_view text, int colour, unsigned marks) {
  v.con.Paragraph(text, colour, marks, 2);
}

void EndParagraphWithKeys(Visit& v, std::string_view text, int colour, unsigned marks) {
  v.con.Highlighted(text, colour, marks);
  EndParagraph(v);
}

void LineWithKeys(Visit& v, std::string_view text, int colour) {
  v.con.Highlighted(text, colour);
  v.con.Line("");
}

void CentredLine(Visit& v, std::string_view text, int colour) {
  v.con.Line(text, colour, doorkit::kCentre);
}

void CentredLineWithKeys(Visit& v, std::string_view text, int colour) {
  v.con.Highlighted(text, colour, doorkit::kCentre);
  v.con.Line("");
}

void CentredParagraph(Visit& v, std::string_view text, int colour, unsigned marks) {
  EndParagraph(v, text, colour, doorkit::kCentre | marks);
}

void CentredParagraphWithKeys(Visit& v, std::string_view text, int colour) {
  EndParagraphWithKeys(v, text, colour, doorkit::kCentre);
}

void NewScreen(Visit& v) {
  v.con.ClearScreen();
  v.con.Line("");
}

void RingBell(Visit& v) { v.con.Text("", 0, doorkit::kAlert); }

void EraseOneCharacter(Visit& v) { v.con.Text("\b \b", 0, doorkit::kAlert); }

void WriteInputFrame(Visit& v, int width) {
  int margin = Margin(39, width);
  v.con.Text(Blanks(margin) + "(", 7);
  v.con.Text(std::string(static_cast<std::size_t>(width), '-'), 5);
  v.con.Line(")", 7);
  v.con.Text(Blanks(margin + 1), 7);
}

void ClearInputAndRestartClock(Visit& v) {
  v.con.ClearInput();
  v.idle_start = v.con.Now();
  v.warning_level = 0;
}

void RestartClock(Visit& v) { v.idle_start = v.con.Now(); }

void InactivityCheck(Visit& v) {
  // The visit's clock never goes back; the clamp keeps the idle time from ever
  // being negative all the same.
  double idle = v.con.Now() - v.idle_start;
  if (idle < 0) idle = 0;
  if (idle > kTimeOutAfter) throw IdleTimeout{};

  // At most one warning per check, so a check that runs late catches up one level at
  // a time; the highest threshold passed is looked at first.
  for (int level = kWarningLevels - 1; level >= 0; --level) {
    if (idle > kWarningAfter[level] && v.warning_level == level) {
      v.warning_level = level + 1;
      RingBell(v);
      break;
    }
  }

  if (!v.con.last_key().empty() || !v.con.input_text().empty()) {
    RestartClock(v);
    v.warning_level = 0;
  }
}

double NextInactivityCheck(const Visit& v) {
  // Typed text restarts the clock at every check, so nothing ever comes due.
  if (!v.con.input_text().empty()) return doorkit::kNever;
  double after = v.warning_level < kWarningLevels ? kWarningAfter[v.warning_level]
                                                  : kTimeOutAfter;
  // "More than" is strict: the check has work a moment after the threshold itself.
  return v.idle_start + after + kJustAfter;
}

void FlipColourSwitch(Visit& v) { v.con.set_colour_switch(!v.con.colour_switch()); }

void TypeIntoFrame(Visit& v, int width) {
  const std::size_t most = static_cast<std::size_t>(width);
  ClearInputAndRestartClock(v);
  for (;;) {
    v.con.PollLineEditUntil(NextInactivityCheck(v));
    const doorkit::Key& key = v.con.last_key();
    if (!key.empty()) RestartClock(v);
    if (key.size() == 1 && key[0] == doorkit::kEnter) return;
    if (v.con.input_text().size() > most) {
      v.con.set_input_text(v.con.input_text().substr(0, most));
      EraseOneCharacter(v);
    }
    InactivityCheck(v);
  }
}

bool IsKey(const doorkit::Key& key, char upper) {
  if (key.size() != 1) return false;
  return key[0] == upper || key[0] == static_cast<char>(upper + ('a' - 'A'));
}

}  // namespace door
