// VLCREATE's text screen: the small console interface every screen output and wait goes
// through, its ANSI terminal form, and the builder's screen conventions drawn on it (or
// written as a plain log when standard output is not a terminal).
//
// Escape sequences AnsiConsole sends (ESC = 0x1B), and nothing else:
//   ESC [ 0 ; <fg> ; 40 m       colour: <fg> 30-37 (colours 0-7) or 90-97 (8-15) on black
//   ESC [ 0 ; <fg> ; 40 ; 5 m   the same, blinking (attribute bit 128)
//   ESC [ 2 J  ESC [ H          clear the screen, cursor to the top left
//   ESC [ <row> ; <column> H    go to column and row (from 1)
//   ESC [ ? 25 l                hide the cursor
//   ESC [ 0 m  ESC [ ? 25 h     reset the colours, show the cursor (the restore sequence)
// Byte 3 (the original console's heart) is sent as UTF-8 U+2665 "♥"; every other byte
// as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace builder {

/// Text attributes of the 16-colour console: the colour in bits 0-3, blink in bit 7.
inline constexpr int kRed = 4;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlink = 128;
inline constexpr int kBlinkingYellow = kYellow | kBlink;  // 142

/// The heart character of the credits banner, as the original console's code.
inline constexpr char kHeart = 3;

/// An 80 x 25 text console. Columns and rows count from 1.
class TextConsole {
 public:
  virtual ~TextConsole() = default;
  virtual void Clear() = 0;
  virtual void MoveTo(int column, int row) = 0;
  /// Colour for the text written after it (bits 0-3 colour, bit 7 blink).
  virtual void SetAttribute(int attribute) = 0;
  /// Writes text at the cursor, which moves along; byte 3 is the heart.
  virtual void Write(std::string_view text) = 0;
  virtual void HideCursor() = 0;
  /// Shows the cursor again in its normal shape, with the colours reset.
  virtual void RestoreCursor() = 0;
  /// Waits `milliseconds`, with all output shown first.
  virtual void Wait(int milliseconds) = 0;
  /// Sends what is buffered, so that output on another stream follows it in a shared log.
  virtual void Flush() {}
};

/// The sequences that undo HideCursor and any colour; safe to write from a signal handler.
inline constexpr std::string_view kAnsiRestore = "\x1b[0m\x1b[?25h";

/// The real console: the sequences above, written to a file descriptor through an
/// output buffer that is sent at each wait, on restoring the cursor, and when full.
class AnsiConsole : public TextConsole {
 public:
  explicit AnsiConsole(int fd) : fd_(fd) {}
  ~AnsiConsole() override { Flush(); }

  void Clear() override;
  void MoveTo(int column, int row) override;
  void SetAttribute(int attribute) override;
  void Write(std::string_view text) override;
  void HideCursor() override;
  void RestoreCursor() override;
  void Wait(int milliseconds) override;
  /// Sends the buffered output, retrying on partial writes; a failing terminal is
  /// dropped silently, since the build itself does not depend on its screen.
  void Flush() override;

 private:
  void Append(std::string_view bytes);

  int fd_;
  std::string out_;
  int attribute_ = -1;  // unknown until the first colour is set
};

/// The builder's screen conventions: what the run shows, independent of how.
class Screen {
 public:
  virtual ~Screen() = default;
  /// Start of the run: clear the screen, hide the cursor, white text.
  virtual void Begin() = 0;
  virtual void Clear() = 0;
  virtual void SetColour(int attribute) = 0;
  /// Blanks columns 1-66 of `row`, then writes `text` from column 40 - length / 2.
  virtual void CentredLine(int row, std::string_view text) = 0;
  /// Writes `text` from `column` of `row`; pieces on one row join into one line.
  virtual void TextAt(int column, int row, std::string_view text) = 0;
  /// A label that counters on the same row follow: centred when `column` is 0.
  virtual void CounterLabel(int column, int row, std::string_view text) = 0;
  /// A number in yellow from column 42 of `row`; the colour returns to white.
  virtual void Counter(int row, long value) = 0;
  /// The credits banner: hearts and credits from column 23 of `row`, the second line
  /// centred at row + 2 in light cyan; the colour returns to white.
  virtual void Banner(int row) = 0;
  virtual void Wait(int milliseconds) = 0;
  /// The run's end: cursor to column 1 of `row`, cursor shown again.
  virtual void End(int row) = 0;
  /// A run-time error line, then the end.
  virtual void ErrorLine(std::string_view text) = 0;
  /// The end of a phase of the run (reading the report, sorting the indexes). The
  /// screen shows nothing for it; a log writes the phase's counters here.
  virtual void EndOfPhase() {}
};

/// The two banner lines; byte 3 is the heart.
inline constexpr std::string_view kBannerCredits = " VLCREATE for The Vesk List Door ";
inline constexpr std::string_view kBannerMotto = "Sites of the network, sorted for your callers";

/// The screen drawn on a text console, exactly as the run's rows and columns say.
class ConsoleScreen : public Screen {
 public:
  explicit ConsoleScreen(TextConsole* console) : console_(console) {}
  void Begin() override;
  void Clear() override;
  void SetColour(int attribute) override;
  void CentredLine(int row, std::string_view text) override;
  void TextAt(int column, int row, std::string_view text) override;
  void CounterLabel(int column, int row, std::string_view text) override;
  void Counter(int row, long value) override;
  void Banner(int row) override;
  void Wait(int milliseconds) override;
  void End(int row) override;
  void ErrorLine(std::string_view text) override;

 private:
  TextConsole* console_;
};

/// The same messages as plain lines for a log: no escape sequences, no waits (nobody
/// watches a log), pieces of one row joined, the banner only the first time, and each
/// counter of a phase once, with its final value, after its label ("Record: 57") at the
/// end of the phase (a label that never counted is left out). Hearts are written as
/// UTF-8 "♥".
class LogScreen : public Screen {
 public:
  /// Lines are written with Write on `console`, each ended by LF; error lines also on
  /// `errors` when given (standard error, where a script looks for them).
  explicit LogScreen(TextConsole* console, TextConsole* errors = nullptr) : console_(console), errors_(errors) {}
  ~LogScreen() override { WriteCounters(); }
  void Begin() override {}
  void Clear() override;
  void SetColour(int) override {}
  void CentredLine(int row, std::string_view text) override;
  void TextAt(int column, int row, std::string_view text) override;
  void CounterLabel(int column, int row, std::string_view text) override;
  void Counter(int row, long value) override;
  void Banner(int row) override;
  void Wait(int) override { FlushText(); }
  void End(int row) override;
  void ErrorLine(std::string_view text) override;
  void EndOfPhase() override;

 private:
  /// A counter of the phase: its label, and its last value if it counted at all.
  struct Count {
    int row;
    std::string label;
    bool counted;
    long value;
  };
  void FlushText();
  void WriteCounters();
  void Line(std::string_view text);
  /// A counter on a row without a label, written as a line of its own.
  void UnlabelledCounter(long value);

  TextConsole* console_;
  TextConsole* errors_;
  bool text_pending_ = false;
  int text_row_ = 0;
  std::string text_;
  bool banner_written_ = false;
  std::vector<Count> counts_;  // in the order their labels first came
  int row_count_[26] = {};     // per row, 1 + the index in counts_ of its label; 0 for none
};

}  // namespace builder
