// The output combinations, key-loop steps and pauses that every screen shares.
#pragma once

#include <string>
#include <string_view>

#include "door/visit.h"

namespace door {

/// The one rounding rule for every margin of the door: a margin of `base` minus half
/// of `length` goes to the whole number below when it ends in a half (so 40 - 27/2 =
/// 26.5 gives 26), i.e. base - (length + 1) / 2. It may be negative.
int Margin(int base, int length);
/// `count` blanks; none for a count below 1.
std::string Blanks(int count);

// What every screen writes, named for what the caller sees (colour 0 = the console's
// default). "WithKeys": the keys in brackets stand out (the console's highlighted output).
// `marks` adds one-shot marks to the text, e.g. doorkit::kAlert to ring the bell with it.
// The last line of a paragraph: the text, its line end, an empty line.
void EndParagraph(Visit& v, std::string_view text = "", int colour = 0,
                  unsigned marks = doorkit::kNoMark);
void EndParagraphWithKeys(Visit& v, std::string_view text, int colour = 0,
                          unsigned marks = doorkit::kNoMark);
/// The text, its line end.
void LineWithKeys(Visit& v, std::string_view text, int colour = 0);
/// Centred on the 80-column line.
void CentredLine(Visit& v, std::string_view text, int colour = 0);
void CentredLineWithKeys(Visit& v, std::string_view text, int colour = 0);
void CentredParagraph(Visit& v, std::string_view text, int colour = 0,
                      unsigned marks = doorkit::kNoMark);
void CentredParagraphWithKeys(Visit& v, std::string_view text, int colour = 0);
/// A cleared screen whose first row stays empty.
void NewScreen(Visit& v);
/// The bell alone.
void RingBell(Visit& v);
/// The last character on the caller's line disappears (backspace, blank, backspace),
/// with the bell.
void EraseOneCharacter(Visit& v);

/// The frame of `width` hyphens the caller types into, centred, leaving the cursor under
/// the first hyphen.
void WriteInputFrame(Visit& v, int width);

// Key loops.
/// Idle seconds after which a caller's visit ends (more than this: the time-out).
inline constexpr double kTimeOutAfter = 300;
void ClearInputAndRestartClock(Visit& v);
void RestartClock(Visit& v);
/// Bells at 180, 210, 240, 270 idle seconds; throws IdleTimeout after more than 300.
void InactivityCheck(Visit& v);
/// The moment the inactivity check next has something to do (a bell or the time-out),
/// on the console's clock; doorkit::kNever while typed text keeps restarting the clock.
/// A key loop sleeps until a key or this moment: v.con.PollKeyUntil(NextInactivityCheck(v)).
double NextInactivityCheck(const Visit& v);
void FlipColourSwitch(Visit& v);
/// The key loop of a typing prompt: the caller's typing, echoed, until Enter; a
/// character beyond `width` is taken back at once with the bell. Returns with the typed
/// text (empty for Enter alone) in v.con.input_text().
void TypeIntoFrame(Visit& v, int width);

/// True when `key` is the letter `upper` in either case.
bool IsKey(const doorkit::Key& key, char upper);

}  // namespace door
