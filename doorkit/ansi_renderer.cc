// The byte form of output operations: palette, centring, bracket highlighting, CP437.
#include "doorkit/ansi_renderer.h"

#include <array>

namespace doorkit {
namespace {

constexpr std::array<std::string_view, 8> kColourSequences = {
    "\x1b[0m",       "\x1b[0;1;36m", "\x1b[0;1;33m", "\x1b[0;1;32m",
    "\x1b[0;1;31m",  "\x1b[0;1;35m", "\x1b[0;1;34m", "\x1b[0;1;37m",
};

constexpr int kHighlightColour = 7;
constexpr int kHighlightOnWhite = 2;
constexpr size_t kLongestKey = 10;

// Unicode code points of CP437 bytes 128..255.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The pictures CP437 shows for the control bytes 0x01..0x1F; 0x7F shows U+2302.
constexpr std::array<char16_t, 32> kCp437Pictures = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeletePicture = 0x2302;
constexpr unsigned char kCp437MiddleDot = 0xFA;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void AppendUtf8(unsigned cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int ClampColour(int colour) { return colour >= 1 && colour <= 7 ? colour : 0; }

// Length of the bracketed key starting at text[at], or 0 when none starts there.
size_t KeyLength(std::string_view text, size_t at) {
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
  return length >= kScreenWidth ? 0 : (kScreenWidth - length) / 2;
}

std::string_view ColourSequence(int colour) { return kColourSequences[ClampColour(colour)]; }

char32_t UnicodeFromCp437(unsigned char byte) {
  return byte < 0x80 ? byte : kCp437High[byte - 0x80];
}

void AppendCp437AsUtf8(unsigned char byte, std::string* out) { AppendUtf8(UnicodeFromCp437(byte), out); }

unsigned char Cp437DataCell(unsigned char byte) {
  if (byte == 0) return ' ';
  return IsControl(byte) ? kCp437MiddleDot : byte;
}

void AppendDataAsUtf8(unsigned char byte, std::string* out) {
  if (byte == 0x7F) {
    AppendUtf8(kDeletePicture, out);
  } else if (byte < 0x20) {
    AppendUtf8(kCp437Pictures[byte], out);
  } else {
    AppendCp437AsUtf8(byte, out);
  }
}

void AnsiRenderer::SetColour(int colour, std::string* out) {
  colour = ClampColour(colour);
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
    out->append(static_cast<size_t>(CentringBlanks(static_cast<int>(output.text.size()))), ' ');
  }
  if (output.kind == Output::Kind::kHighlighted) {
    AppendHighlighted(output.text, output.colour, colour_on, data, out);
  } else if (!output.text.empty()) {
    if (colour_on) SetColour(output.colour, out);
    AppendText(output.text, data, out);
  }
  // A text that carries its own escape sequence may have changed the colour.
  if (!data && output.text.find('\x1b') != std::string::npos) shown_ = kUnknown;
  if ((output.marks & kAlert) != 0) out->push_back('\a');
  for (int i = 0; i < output.line_ends; ++i) out->append("\r\n");
}

}  // namespace doorkit
