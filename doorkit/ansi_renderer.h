// Turns the console's output operations into the bytes a BBS terminal receives.
//
// Every byte sequence the renderer sends (nothing else ever leaves it):
//   ESC [ 2 J  ESC [ H     clear screen: erase the whole screen, then cursor home (not
//                          every terminal homes the cursor on erase)
//   ESC [ 0 m              the default colour (the terminal's own, normally light grey)
//   ESC [ 0 ; 1 ; 3 X m    colour codes 1..7, bright foreground X on the default background:
//                            1 cyan     ESC[0;1;36m      5 magenta  ESC[0;1;35m
//                            2 yellow   ESC[0;1;33m      6 blue     ESC[0;1;34m
//                            3 green    ESC[0;1;32m      7 white    ESC[0;1;37m
//                            4 red      ESC[0;1;31m
//   BEL (7)                the alert mark, after the output's text, before its line ends
//   CR LF                  each line end
//   blanks                 centring: (80 - length) / 2 blanks before the text (integer
//                          division; none when the text is 80 characters or longer)
//   text bytes             as they are (CP437), or as UTF-8 when translation is on; control
//                          bytes (backspace, ESC sequences inside a text) always as they are
//   data bytes             (the kData mark) each one printable cell: a control byte
//                          (0x01..0x1F, 0x7F) as its CP437 picture in UTF-8 (U+263A ... U+25BC,
//                          U+2302), as 0xFA (the CP437 middle dot) in CP437; 0x00 as a blank
//
// A caller without ANSI (the plain form) gets no escape sequence at all: no colour, and
// for a clear screen CR LF FF: a terminal that clears on a form feed shows a fresh
// screen, one that ignores it (or takes it as a line feed) still starts it on a line of
// its own. A text's own ESC bytes are the door's to avoid there.
//
// Colour sequences are sent only when the colour changes: the renderer remembers what the
// terminal shows (unknown at first, and again after a text that carries its own ESC). With
// the colour switch off no colour sequence is sent at all, except one ESC[0m when the
// terminal is known or may be in another colour than the default at the moment the switch
// goes off, so that the uncoloured text does not keep the last colour. A switch that is off
// from the first output on (a caller whose terminal takes no ANSI) never sends one.
//
// Highlighted output shows each key in brackets in the highlight colour: an opening "("
// or "<", one to ten characters that are not blanks nor brackets, and the matching ")"
// or ">" ("(A)", "<ENTER>", "(Y)es" -> "(Y)"), brackets included. The highlight colour is
// colour 7 (bright white), or colour 2 (yellow) when the text itself is in colour 7.
// ">>> end of search data <<<" holds no such key and stays in its own colour.
// The prompt mark changes nothing in the bytes.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/console.h"

namespace doorkit {

/// Screen width that centring works on.
inline constexpr int kScreenWidth = 80;

/// Blanks before a centred text of `length` characters: (80 - length) / 2, at least 0.
int CentringBlanks(int length);

/// The escape sequence for colour code `colour` (0 = the default colour).
std::string_view ColourSequence(int colour);

/// Renders output operations one after another, keeping track of the terminal's colour.
class AnsiRenderer {
 public:
  /// `ansi` false: the plain form, no escape sequences.
  explicit AnsiRenderer(bool utf8 = false, bool ansi = true) : utf8_(utf8), ansi_(ansi) {}

  /// Appends the bytes of `output` to `out`.
  void Render(const Output& output, std::string* out);
  /// Forget what the terminal shows (the next colour is always sent).
  void Forget() { shown_ = kUnknown; }
  /// The caller's character set, once it is known (it may be asked at the start).
  void set_utf8(bool utf8) { utf8_ = utf8; }
  bool utf8() const { return utf8_; }

 private:
  static constexpr int kUnknown = -1;  // a text's own escape may have set any colour
  static constexpr int kFresh = -2;    // nothing sent yet: unknown, but never coloured by us

  void SetColour(int colour, std::string* out);
  void AppendText(std::string_view text, bool data, std::string* out) const;
  void AppendHighlighted(std::string_view text, int colour, bool colour_on, bool data,
                         std::string* out);

  bool utf8_;
  bool ansi_;
  int shown_ = kFresh;  // the colour the terminal shows now
};

}  // namespace doorkit
