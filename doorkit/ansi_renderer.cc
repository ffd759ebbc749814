// The byte form of output operations: palette, centring, bracket highlighting.
#include "doorkit/ansi_renderer.h"

#include <array>

#include "common/cp437.h"

namespace doorkit {
namespace {

using common::AppendCp437AsUtf8;
using common::AppendDataAsUtf8;
using common::Cp437DataCell;

// Appends terminal bytes for one output operation at a time to the caller's string. Render decides
// whether colour may be sent, then adds centring blanks, text, bell and line ends in that order.
// Text passes through AppendText, while SetColour compares the wanted colour with shown_ and skips
// a repeat. Because shown_ carries over between operations, they must be rendered in the order the
// terminal receives them. This table is indexed by clamped colour code, so its order matters.
constexpr std::array<std::string_view, 8> kColourSequences = {
    "\x1b[0m",       "\x1b[0;1;36m", "\x1b[0;1;33m", "\x1b[0;1;32m",
    "\x1b[0;1;31m",  "\x1b[0;1;35m", "\x1b[0;1;34m", "\x1b[0;1;37m",
};

constexpr int kHighlightColour = 7;
constexpr int kHighlightOnWhite = 2;
constexpr size_t kLongestKey = 10;

int ClampColour(int colour) { return colour >= 1 && colour <= 7 ? colour : 0; }

// Length of the bracketed key starting at text[at], or 0 when none starts there.
size_t KeyLength(std::string_view text, size_t at) {
  // The loop bound leaves room for the closing bracket after ten characters: "(abcdefghij)" closes
  // at offset 11 and returns 12, while an eleventh letter ends the scan with 0.
  char open = text[at];
  char close = open == '(' ? ')' : open == '<' ? '>' : 0;
  if (close == 0) return 0;
  for (size_t i = at + 1; i < text.size() && i - at - 1 <= kLongestKey; ++i) {
    char c = text[i];
    if (c == close) return i - at > 1 ? i - at + 1 : 0;
    if (c == ' ' || c == '(' || c == ')' || c == '<' || c == '>') return 0;
  }
  return 0;
}

}  // namespace

int CentringBlanks(int length) {
  // The early 0 matters because Render casts the result to size_t: a length of 200 would otherwise
  // give -60 and a huge run of blanks.
  return length >= kScreenWidth ? 0 : (kScreenWidth - length) / 2;
}

std::string_view ColourSequence(int colour) { return kColourSequences[ClampColour(colour)]; }

void AnsiRenderer::SetColour(int colour, std::string* out) {
  colour = ClampColour(colour);
  // Both kUnknown and kFresh are negative and a clamped code is 0 to 7, so neither can match and
  // the sequence goes out.
  if (colour == shown_) return;
  out->append(ColourSequence(colour));
  shown_ = colour;
}

void AnsiRenderer::AppendText(std::string_view text, bool data, std::string* out) const {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (utf8_) {
      data ? AppendDataAsUtf8(byte, out) : AppendCp437AsUtf8(byte, out);
    } else {
      out->push_back(static_cast<char>(data ? Cp437DataCell(byte) : byte));
    }
  }
}

void AnsiRenderer::AppendHighlighted(std::string_view text, int colour, bool colour_on, bool data,
                                     std::string* out) {
  int key_colour = ClampColour(colour) == 7 ? kHighlightOnWhite : kHighlightColour;
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size();) {
    size_t key = KeyLength(text, i);
    if (key == 0) {
      ++i;
      continue;
    }
    // Skipping an empty run keeps adjacent keys such as "(A)(B)" from switching to the text colour
    // and back between them.
    if (i > plain_from) {
      if (colour_on) SetColour(colour, out);
      AppendText(text.substr(plain_from, i - plain_from), data, out);
    }
    if (colour_on) SetColour(key_colour, out);
    AppendText(text.substr(i, key), data, out);
    i += key;
    plain_from = i;
  }
  if (plain_from < text.size()) {
    if (colour_on) SetColour(colour, out);
    AppendText(text.substr(plain_from), data, out);
  }
}

void AnsiRenderer::Render(const Output& output, std::string* out) {
  if (output.kind == Output::Kind::kClearScreen) {
    out->append(ansi_ ? "\x1b[2J\x1b[H" : "\r\n\f");
    return;
  }
  const bool colour_on = ansi_ && output.colour_on;
  const bool data = (output.marks & kData) != 0;
  // Uncoloured text must not keep the last colour the terminal was given; a terminal that
  // was never given one needs no reset (and may not take the sequence at all).
  if (ansi_ && !colour_on && shown_ != 0 && shown_ != kFresh) {
    out->append(ColourSequence(0));
    shown_ = 0;
  }
  if ((output.marks & kCentre) != 0) {
    // The blanks are counted from the untranslated bytes, so text that grows as UTF-8 keeps the
    // same centring.
    out->append(static_cast<size_t>(CentringBlanks(static_cast<int>(output.text.size()))), ' ');
  }
  if (output.kind == Output::Kind::kHighlighted) {
    AppendHighlighted(output.text, output.colour, colour_on, data, out);
  } else if (!output.text.empty()) {
    // Inside this branch the text is not empty, so a coloured blank line sends no sequence and
    // leaves shown_ alone.
    if (colour_on) SetColour(output.colour, out);
    AppendText(output.text, data, out);
  }
  // A text that carries its own escape sequence may have changed the colour.
  if (!data && output.text.find('\x1b') != std::string::npos) shown_ = kUnknown;
  if ((output.marks & kAlert) != 0) out->push_back('\a');
  for (int i = 0; i < output.line_ends; ++i) out->append("\r\n");
}

}  // namespace doorkit
