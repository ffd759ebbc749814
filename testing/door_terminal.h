// Runs the real door binary the way a BBS host does (on a pseudo-terminal, or on a
// telnet socket) and shows its output on an 80 x 25 terminal emulated by libvterm.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/scratch_dir.h"

struct VTerm;
struct VTermScreen;

namespace test_support {

/// An emulated 80 x 25 terminal: feed it bytes, read its rows.
class VtermScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VtermScreen();
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  /// Takes bytes as UTF-8 (else one byte per character); before the first Feed.
  void SetUtf8(bool utf8);
  /// What the terminal answers (a cursor position report, say) since the last call.
  std::string TakeReplies();
  /// Row `row` (0 = top) as text, blanks on the right dropped.
  std::string Row(int row) const;
  /// All 25 rows.
  std::vector<std::string> Rows() const;
  /// True when some row contains `text`.
  bool Contains(std::string_view text) const;
  int cursor_row() const;
  int cursor_col() const;
  /// The colour index (0..7 or more) and boldness of the cell; -1 for the default colour.
  int ColourAt(int row, int col) const;
  bool BoldAt(int row, int col) const;
  /// A cell as a picture of the screen shows it: its character (a blank for none), and its
  /// foreground and background as one of a PC text screen's 16 colours, in ANSI order:
  /// bold makes colours 0 to 7 bright, reverse video swaps the two, the defaults are 7 and
  /// 0. `indexed` is false for a colour given as RGB, which no door sends.
  struct Cell {
    char32_t character;
    int foreground;
    int background;
    bool indexed;
  };
  Cell CellAt(int row, int col) const;
  int bells() const { return bells_; }

 private:
  static int OnBell(void* self);

  VTerm* vt_;
  VTermScreen* screen_;
  int bells_ = 0;
};

/// Strips telnet commands from what a door sends and answers its negotiation as a
/// simple client would (DO for WILL ECHO and WILL SGA, WONT for every DO).
class TelnetClient {
 public:
  /// Takes bytes from the door: the data for the screen, and replies for the door.
  void Receive(std::string_view bytes, std::string* data, std::string* reply);
  /// The option codes the door offered with WILL, in order.
  const std::vector<unsigned char>& offered() const { return offered_; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  unsigned char command_ = 0;
  std::vector<unsigned char> offered_;
};

/// One run of a program, its output shown on a VtermScreen.
class DoorRun {
 public:
  ~DoorRun();

  /// Before a start: the program's standard error is appended to the file `path`
  /// instead of being the pseudo-terminal or the test's own.
  void set_stderr_path(std::string path) { stderr_path_ = std::move(path); }
  /// Before a start: the terminal takes UTF-8, and whether it sends its answers (to a
  /// cursor position request) back to the program as a real terminal does.
  void set_terminal(bool utf8, bool answers) {
    screen_.SetUtf8(utf8);
    answers_ = answers;
  }

  /// Starts `program args...` in `dir` on a new 80 x 25 pseudo-terminal.
  bool StartOnPty(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir);
  /// Starts it with one end of a socket pair as descriptor 3 and /dev/null as standard
  /// input and output; this side speaks telnet on the other end.
  bool StartOnSocket(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir);

  /// Reads output until `done(screen)` holds or `seconds` pass; whether it held.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& done, double seconds);
  bool WaitForText(std::string_view text, double seconds);
  /// Sends keys as a caller types them.
  void Type(std::string_view keys);
  /// Closes this side of the line (the caller hangs up).
  void HangUp();
  /// Waits for the program to end, reading its output meanwhile; its exit status, or
  /// nullopt when it did not end within `seconds` (it is then killed).
  std::optional<int> WaitForExit(double seconds);

  const VtermScreen& screen() const { return screen_; }
  /// Every byte the program sent (after telnet on a socket).
  const std::string& bytes() const { return bytes_; }
  pid_t pid() const { return pid_; }
  /// Seconds on the monotonic clock when output last arrived.
  double last_output_at() const { return last_output_at_; }
  const TelnetClient& telnet() const { return telnet_; }

  /// Reads whatever arrives within `seconds`; false once the line is closed.
  bool Pump(double seconds);

 private:
  void RedirectStderr() const;

  bool socket_ = false;
  bool answers_ = false;
  std::string stderr_path_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  VtermScreen screen_;
  TelnetClient telnet_;
  std::string bytes_;
  double last_output_at_ = 0;
};

double MonotonicSeconds();

using test_support::ScratchDir;

/// Runs `program` in `dir` with no input and output; its exit status.
int RunQuietly(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir);

}  // namespace test_support
