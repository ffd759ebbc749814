// Tests of the byte form of output: palette, colour changes, centring, highlighting.
#include "door/console/ansi_renderer.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// Output records are built by hand, run in order through a fresh AnsiRenderer and compared byte
// for byte with what the terminal should receive. The renderer remembers which colour it sent
// last, so what one record yields depends on those before it in the same list. Each RenderAll call
// starts with no colour sent, which is why many expected strings open with a sequence even for
// colour 0.
Output Make(Output::Kind kind, std::string text, int colour = 0, unsigned marks = kNoMark,
            int line_ends = 0, bool colour_on = true) {
  Output output;
  output.kind = kind;
  output.text = std::move(text);
  output.colour = colour;
  output.marks = marks;
  output.line_ends = line_ends;
  output.colour_on = colour_on;
  return output;
}

Output TextOf(std::string text, int colour = 0, unsigned marks = kNoMark) {
  return Make(Output::Kind::kText, std::move(text), colour, marks);
}

std::string RenderAll(const std::vector<Output>& outputs, bool utf8 = false) {
  AnsiRenderer renderer(utf8);
  std::string bytes;
  for (const Output& output : outputs) renderer.Render(output, &bytes);
  return bytes;
}

TEST(AnsiRendererTest, PaletteIsBrightForegroundPerCode) {
  const char* expected[] = {"\x1b[0m",       "\x1b[0;1;36m", "\x1b[0;1;33m",
                            "\x1b[0;1;32m",  "\x1b[0;1;31m", "\x1b[0;1;35m",
                            "\x1b[0;1;34m",  "\x1b[0;1;37m"};
  // Colour 0 is sent too: a new renderer has no colour on record, so "x" in colour 0 becomes the
  // reset followed by "x".
  for (int colour = 0; colour <= 7; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(RenderAll({TextOf("x", colour)}), std::string(expected[colour]) + "x");
  }
  // Codes outside 1..7 are the default colour.
  EXPECT_EQ(ColourSequence(9), "\x1b[0m");
  EXPECT_EQ(ColourSequence(-1), "\x1b[0m");
}

TEST(AnsiRendererTest, SendsAColourOnlyWhenItChanges) {
  // Five outputs need three sequences: colour 1 for "a", the reset for "c" and colour 1 again for
  // "e". "b" and "d" repeat the colour before them and add only their letter.
  std::string bytes = RenderAll({TextOf("a", 1), TextOf("b", 1), TextOf("c", 0),
                                 TextOf("d", 0), TextOf("e", 1)});
  EXPECT_EQ(bytes, "\x1b[0;1;36ma" "b" "\x1b[0m" "c" "d" "\x1b[0;1;36m" "e");
}

TEST(AnsiRendererTest, LineEndsAreCrLfAndCarryNoColour) {
  // The empty line has nothing to show in colour 3, so it sends a bare CR LF and the colour is
  // held back until "hi". The count of 2 in line_ends then gives two CR LF pairs.
  std::string bytes = RenderAll({Make(Output::Kind::kLine, "", 3, kNoMark, 1),
                                 Make(Output::Kind::kParagraph, "hi", 3, kNoMark, 2)});
  EXPECT_EQ(bytes, "\r\n" "\x1b[0;1;32mhi\r\n\r\n");
}

TEST(AnsiRendererTest, ClearScreenErasesAndHomes) {
  EXPECT_EQ(RenderAll({Make(Output::Kind::kClearScreen, "")}), "\x1b[2J\x1b[H");
}

TEST(AnsiRendererTest, AlertBellFollowsTheTextBeforeLineEnds) {
  EXPECT_EQ(RenderAll({Make(Output::Kind::kLine, "Hey", 0, kAlert, 1)}), "\x1b[0mHey\a\r\n");
  // With no text there is nothing to colour, so the bell goes out alone although no colour has
  // been sent yet.
  EXPECT_EQ(RenderAll({Make(Output::Kind::kText, "", 0, kAlert)}), "\a");
}

TEST(AnsiRendererTest, CentringBlanksUseIntegerDivision) {
  struct Case {
    int length;
    // The blanks are (80 - length) / 2 rounded down: length 11 gives 69 / 2 = 34 and length 49
    // gives 31 / 2 = 15. Length 200 would give -60, so it shows that the result is held at 0.
    int blanks;
  } cases[] = {{0, 40}, {1, 39}, {10, 35}, {11, 34}, {49, 15}, {79, 0}, {80, 0}, {81, 0}, {200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(CentringBlanks(c.length), c.blanks);
    std::string text(static_cast<size_t>(c.length), 'x');
    // Colour off from the start: the bytes are the blanks and the text alone.
    std::string bytes = RenderAll({Make(Output::Kind::kLine, text, 0, kCentre, 1, false)});
    EXPECT_EQ(bytes, std::string(static_cast<size_t>(c.blanks), ' ') + text + "\r\n");
  }
}

// A key is coloured together with its brackets, and the text colour returns only when more text
// follows, so "(N)" at the end has no sequence after it. A key that opens the text comes without
// the text colour before it. Ten characters inside the brackets still make a key, eleven do not.
TEST(AnsiRendererTest, HighlightsKeysInBrackets) {
  struct Case {
    std::string text;
    int colour;
    std::string bytes;
  } cases[] = {
      {"Press (Y) or (N)", 2,
       "\x1b[0;1;33mPress \x1b[0;1;37m(Y)\x1b[0;1;33m or \x1b[0;1;37m(N)"},
      {"(A) State", 1, "\x1b[0;1;37m(A)\x1b[0;1;36m State"},
      {"Press <ENTER> to end", 0, "\x1b[0mPress \x1b[0;1;37m<ENTER>\x1b[0m to end"},
      // On white text the keys stand out in yellow.
      {"(K) Return", 7, "\x1b[0;1;33m(K)\x1b[0;1;37m Return"},
      // No key: blanks inside, empty brackets, unmatched or nested brackets.
      {">>> end of search data <<<", 5, "\x1b[0;1;35m>>> end of search data <<<"},
      {"( The Vesk List - By City )", 2, "\x1b[0;1;33m( The Vesk List - By City )"},
      {"() <> (x", 1, "\x1b[0;1;36m() <> (x"},
      {"(abcdefghijk)", 1, "\x1b[0;1;36m(abcdefghijk)"},
      {"(abcdefghij)", 1, "\x1b[0;1;37m(abcdefghij)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RenderAll({Make(Output::Kind::kHighlighted, c.text, c.colour)}), c.bytes);
  }
}

TEST(AnsiRendererTest, ColourSwitchOffSendsNoColourAfterOneReset) {
  // Colour 1 is active when the switch goes off, so one reset precedes "(B) c". The key is then
  // left plain, and "d" gets nothing although it asks for colour 5.
  std::string bytes = RenderAll({TextOf("a", 1),
                                 Make(Output::Kind::kHighlighted, "(B) c", 2, kNoMark, 1, false),
                                 Make(Output::Kind::kText, "d", 5, kNoMark, 0, false)});
  EXPECT_EQ(bytes, "\x1b[0;1;36ma" "\x1b[0m(B) c\r\n" "d");
  // Already in the default colour: nothing to reset.
  EXPECT_EQ(RenderAll({TextOf("a", 0), Make(Output::Kind::kText, "b", 3, kNoMark, 0, false)}),
            "\x1b[0mab");
  // Off from the first output on (a terminal without ANSI): not one sequence, until the
  // switch goes on.
  EXPECT_EQ(RenderAll({Make(Output::Kind::kHighlighted, "(A) x", 5, kNoMark, 1, false),
                       Make(Output::Kind::kText, "y", 0, kNoMark, 0, false),
                       TextOf("z", 2)}),
            "(A) x\r\n" "y" "\x1b[0;1;33mz");
}

TEST(AnsiRendererTest, TextWithItsOwnEscapeMakesTheNextColourBeSentAgain) {
  // An escape inside the text may have changed the terminal's colour, so the renderer can't rely
  // on the one it remembers. Colour 7 is therefore sent twice, where plain text would need it
  // once.
  std::string bytes = RenderAll({TextOf("BBS\x1b[;0;m", 7), TextOf("x", 7)});
  EXPECT_EQ(bytes, "\x1b[0;1;37mBBS\x1b[;0;m\x1b[0;1;37mx");
}

TEST(AnsiRendererTest, Cp437BytesPassAsTheyAreOrAsUtf8) {
  std::string cp437 = "\xC4\xB3\xDB\x82 ok\b";
  EXPECT_EQ(RenderAll({TextOf(cp437)}), "\x1b[0m" + cp437);
  EXPECT_EQ(RenderAll({TextOf(cp437)}, true), "\x1b[0m\u2500\u2502\u2588\u00e9 ok\b");
  std::string all;
  // The loop covers the upper half in order, so the string ends with the form of 0xFF. U+00A0
  // takes two bytes in UTF-8, hence the check of the last two.
  for (int b = 128; b < 256; ++b) AppendCp437AsUtf8(static_cast<unsigned char>(b), &all);
  EXPECT_NE(all.find("\u00c7"), std::string::npos);  // 0x80
  EXPECT_EQ(all.substr(all.size() - 2), "\u00a0");    // 0xFF
}

}  // namespace
}  // namespace console
