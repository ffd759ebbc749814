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

// Output combinations (colour 0 = the console's default).
void ParagraphOutput(Visit& v, std::string_view text, int colour = 0);             // text + 2 line ends
void HighlightedLine(Visit& v, std::string_view text, int colour = 0);             // highlighted + line end
void HighlightedParagraph(Visit& v, std::string_view text, int colour = 0);        // highlighted + empty line
void CentredHighlightedParagraph(Visit& v, std::string_view text, int colour = 0);
void CentredHighlightedLine(Visit& v, std::string_view text, int colour = 0);
void CentredLine(Visit& v, std::string_view text, int colour = 0);
void CentredParagraph(Visit& v, std::string_view text, int colour = 0);
void EmptyLineAfterClear(Visit& v);
void AlertOutput(Visit& v, std::string_view text, int colour = 0);
void EraseOneCharacter(Visit& v);  // backspace, blank, backspace with the bell

// Key loops.
void ClearInputAndRestartClock(Visit& v);
void RestartClock(Visit& v);
/// Bells at 180, 210, 240, 270 idle seconds; throws IdleTimeout after more than 300.
void InactivityCheck(Visit& v);
void FlipColourSwitch(Visit& v);
void PauseSeconds(Visit& v, double seconds);

/// True when `key` is the letter `upper` in either case.
bool IsKey(const console::Key& key, char upper);

}  // namespace door
