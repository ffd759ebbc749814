// Tests of the byte form of output: palette, colour changes, centring, highlighting.
#include "doorkit/ansi_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp437.h"

namespace doorkit {
namespace {

// Checks the renderer by comparing whole byte strings, so an extra or missing sequence fails a
// test. Make and TextOf build operations, and RenderAll sends a list of them through one new
// renderer: the remembered colour carries over within a list but not from one call to the next. A
// new renderer has sent no colour yet, which is why many expected strings begin with the default
// colour sequence even for colour 0. The last test drives a renderer directly, because it changes
// a setting between two outputs.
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

std::string RenderAll(const std::vector<Output>& outputs, bool utf8 = false, bool ansi = true) {
  AnsiRenderer renderer(utf8, ansi);
  std::string bytes;
  for (const Output& output : outputs) renderer.Render(output, &bytes);
  return bytes;
}

TEST(AnsiRendererTest, PaletteIsBrightForegroundPerCode) {
  const char* expected[] = {"\x1b[0m",       "\x1b[0;1;36m", "\x1b[0;1;33m",
                            "\x1b[0;1;32m",  "\x1b[0;1;31m", "\x1b[0;1;35m",
                            "\x1b[0;1;34m",  "\x1b[0;1;37m"};
  // Each round gets its own renderer, so code 0 shows its sequence too instead of being skipped as
  // the colour already in place.
  for (int colour = 0; colour <= 7; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(RenderAll({TextOf("x", colour)}), std::string(expected[colour]) + "x");
  }
  // Codes outside 1..7 are the default colour.
  EXPECT_EQ(ColourSequence(9), "\x1b[0m");
  // A negative code must be clamped before it is used as an index into the colour table.
  EXPECT_EQ(ColourSequence(-1), "\x1b[0m");
}

TEST(AnsiRendererTest, SendsAColourOnlyWhenItChanges) {
  // Five texts need three sequences: "b" and "d" repeat the colour before them, while "e" must
  // send colour 1 again because "c" went back to the default.
  std::string bytes = RenderAll({TextOf("a", 1), TextOf("b", 1), TextOf("c", 0),
                                 TextOf("d", 0), TextOf("e", 1)});
  EXPECT_EQ(bytes, "\x1b[0;1;36ma" "b" "\x1b[0m" "c" "d" "\x1b[0;1;36m" "e");
}

TEST(AnsiRendererTest, LineEndsAreCrLfAndCarryNoColour) {
  // The empty line asks for colour 3 but has no text to colour, so nothing is sent or remembered
  // for it, and "hi" still has to send the green sequence itself.
  std::string bytes = RenderAll({Make(Output::Kind::kLine, "", 3, kNoMark, 1),
                                 Make(Output::Kind::kParagraph, "hi", 3, kNoMark, 2)});
  EXPECT_EQ(bytes, "\r\n" "\x1b[0;1;32mhi\r\n\r\n");
}

TEST(AnsiRendererTest, ClearScreenErasesAndHomes) {
  // A clear screen returns before any colour handling, so even a new renderer adds no default
  // colour sequence here.
  EXPECT_EQ(RenderAll({Make(Output::Kind::kClearScreen, "")}), "\x1b[2J\x1b[H");
}

TEST(AnsiRendererTest, AlertBellFollowsTheTextBeforeLineEnds) {
  EXPECT_EQ(RenderAll({Make(Output::Kind::kLine, "Hey", 0, kAlert, 1)}), "\x1b[0mHey\a\r\n");
  // With no text there is nothing to colour, yet the alert mark still rings, so the bell is the
  // whole output.
  EXPECT_EQ(RenderAll({Make(Output::Kind::kText, "", 0, kAlert)}), "\a");
}

TEST(AnsiRendererTest, CentringBlanksUseIntegerDivision) {
  struct Case {
    int length;
    int blanks;
  } cases[] = {{0, 40}, {1, 39}, {10, 35}, {11, 34}, {49, 15}, {79, 0}, {80, 0}, {81, 0}, {200, 0}};
  // The lengths sit around the edges: 11 rounds 34.5 down to 34, 79 leaves one spare column and so
  // no blank, and 81 and 200 must not go below zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(CentringBlanks(c.length), c.blanks);
    std::string text(static_cast<size_t>(c.length), 'x');
    // Colour off from the start: the bytes are the blanks and the text alone.
    std::string bytes = RenderAll({Make(Output::Kind::kLine, text, 0, kCentre, 1, false)});
    EXPECT_EQ(bytes, std::string(static_cast<size_t>(c.blanks), ' ') + text + "\r\n");
  }
}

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
  // Text that starts with a key, as in "(A) State", sends the key colour first, and text that ends
  // with one does not return to its own colour. In the search line ">" opens nothing, the first
  // "<" meets another bracket and the last one meets the end of the text. Ten letters between
  // brackets still make a key, eleven do not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RenderAll({Make(Output::Kind::kHighlighted, c.text, c.colour)}), c.bytes);
  }
}

TEST(AnsiRendererTest, ColourSwitchOffSendsNoColourAfterOneReset) {
  // The first text leaves colour 1 on the terminal, so the next output, with the switch off, sends
  // one reset. After that the default is remembered, and "d" goes out bare although it asks for
  // colour 5. The key "(B)" gets no highlight either.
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
  // Both texts ask for colour 7, so the second sequence appears just because the ESC inside the
  // first text made the remembered colour unknown.
  std::string bytes = RenderAll({TextOf("BBS\x1b[;0;m", 7), TextOf("x", 7)});
  EXPECT_EQ(bytes, "\x1b[0;1;37mBBS\x1b[;0;m\x1b[0;1;37mx");
}

TEST(AnsiRendererTest, Cp437BytesPassAsTheyAreOrAsUtf8) {
  std::string cp437 = "\xC4\xB3\xDB\x82 ok\b";
  EXPECT_EQ(RenderAll({TextOf(cp437)}), "\x1b[0m" + cp437);
  // The four high bytes become box drawing, block and accented characters, while the blank, the
  // letters and the backspace stay single bytes.
  EXPECT_EQ(RenderAll({TextOf(cp437)}, true), "\x1b[0m\u2500\u2502\u2588\u00e9 ok\b");
  std::string all;
  for (int b = 128; b < 256; ++b) common::AppendCp437AsUtf8(static_cast<unsigned char>(b), &all);
  EXPECT_NE(all.find("\u00c7"), std::string::npos);  // 0x80
  // The no-break space for 0xFF takes two bytes in UTF-8, hence the last two bytes of the string.
  EXPECT_EQ(all.substr(all.size() - 2), "\u00a0");    // 0xFF
}

// The pictures CP437 shows for 0x01..0x1F, as a caller's UTF-8 terminal should show them.
const char* const kPictures[32] = {
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

TEST(AnsiRendererTest, DataControlBytesAreOnePrintableCellEach) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const unsigned char byte = static_cast<unsigned char>(b);
    // The brackets on both sides show that the byte yields exactly one cell and disturbs neither
    // neighbour. Building the string with a count keeps the zero byte, which a C string would end
    // at. As plain text, not highlighted, the brackets are not taken for a key.
    const std::string data = "<" + std::string(1, static_cast<char>(byte)) + ">";
    const std::string cp437 = RenderAll({TextOf(data, 0, kData)}, false);
    const std::string utf8 = RenderAll({TextOf(data, 0, kData)}, true);
    std::string utf8_cell;
    if (b < 0x20) {
      utf8_cell = kPictures[b];
      EXPECT_EQ(cp437, std::string("\x1b[0m<") + (b == 0 ? ' ' : '\xFA') + ">");
    } else if (b == 0x7F) {
      utf8_cell = "\u2302";
      EXPECT_EQ(cp437, "\x1b[0m<\xFA>");
    } else {
      // From 0x20 up, apart from 0x7F, a data byte must come out just as the door's own byte does,
      // in both character sets.
      common::AppendCp437AsUtf8(byte, &utf8_cell);
      EXPECT_EQ(cp437, "\x1b[0m" + data);
    }
    EXPECT_EQ(utf8, "\x1b[0m<" + utf8_cell + ">");
    // Without the mark the same byte is the door's own and goes out as it is.
    EXPECT_EQ(RenderAll({TextOf(data)}), "\x1b[0m" + data);
  }
  // The door's own texts keep their control bytes (the erase, the bell of an alert).
  EXPECT_EQ(RenderAll({TextOf("\b \b", 0, kAlert)}), "\x1b[0m\b \b\a");
}

TEST(AnsiRendererTest, DataEscapeNeitherSendsASequenceNorForgetsTheColour) {
  // The ESC in the data turns into a picture cell, so colour 7 stays remembered and " x" needs no
  // sequence. The key "(A)" is highlighted in that same colour 7 and sends none either; the change
  // to yellow comes only for the cell after it.
  const std::string bytes = RenderAll({TextOf("Evil\x1b[2J\a", 7, kData), TextOf(" x", 7),
                                       Make(Output::Kind::kHighlighted, "(A)\x1b", 2, kData)});
  EXPECT_EQ(bytes, "\x1b[0;1;37mEvil\xFA[2J\xFA x" "(A)\x1b[0;1;33m\xFA");
  // The two ESC bytes left are the renderer's own, one for white and one for yellow.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 2);
  EXPECT_EQ(bytes.find('\a'), std::string::npos);
}

TEST(AnsiRendererTest, PlainCallersGetNoEscapeSequenceAtAll) {
  // Colour on or off, a clear screen, keys in brackets, centring, a bell: bytes only.
  std::vector<Output> outputs = {
      Make(Output::Kind::kClearScreen, ""),
      TextOf("a", 1),
      Make(Output::Kind::kHighlighted, "(B) c", 2, kCentre, 1),
      Make(Output::Kind::kText, "d", 5, kNoMark, 0, false),
      TextOf("e", 7, kAlert),
      TextOf("f\x01", 3, kData),
      Make(Output::Kind::kClearScreen, ""),
      Make(Output::Kind::kParagraph, "g", 4, kNoMark, 2),
  };
  // The 37 blanks centre the five characters of "(B) c": (80 - 5) / 2, rounded down.
  EXPECT_EQ(RenderAll(outputs, false, false),
            "\r\n\f" "a" + std::string(37, ' ') + "(B) c\r\n" "d" "e\a" "f\xFA" "\r\n\f" "g\r\n\r\n");
  // Translation to UTF-8 works independently of ANSI, so the data byte 0x01 still becomes its
  // picture while no escape byte appears.
  const std::string utf8 = RenderAll(outputs, true, false);
  EXPECT_EQ(utf8.find('\x1b'), std::string::npos);
  EXPECT_NE(utf8.find("f\u263A"), std::string::npos);
}

TEST(AnsiRendererTest, TheCharacterSetCanBeSetOnceKnown) {
  AnsiRenderer renderer;
  std::string bytes;
  renderer.Render(TextOf("\xB3", 0, kNoMark), &bytes);
  // Changing the character set midway affects later bytes only and keeps the remembered colour, so
  // the second text brings no new reset.
  renderer.set_utf8(true);
  renderer.Render(TextOf("\xB3", 0, kNoMark), &bytes);
  EXPECT_EQ(bytes, "\x1b[0m\xB3\u2502");
}

}  // namespace
}  // namespace doorkit
