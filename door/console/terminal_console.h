// The real console: a caller on standard input and output (a host's pseudo-terminal) or
// on an inherited telnet socket.
//
// Output: each operation is rendered (ansi_renderer.h), passed through telnet on a
// socket, and sent in one write, retried on partial writes and EINTR.
// Input: poll(2) in slices of at most 50 ms, so an idle door sleeps in the kernel; bytes
// go through telnet (on a socket) and the key decoder; a lone ESC becomes Esc after
// kEscapeTimeout.
// Hang-up, noticed within one slice, restores the line and throws DoorEnd{kHangUp}:
// read() returning 0, POLLHUP / POLLERR / POLLNVAL without data (a closed or /dev/null
// stdin ends the door instead of spinning), a failed write (EPIPE: SIGPIPE is ignored),
// and SIGHUP, SIGTERM, SIGINT or SIGQUIT.
// A terminal on stdio is put in raw mode at Open and restored at Close, in the destructor,
// and from the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, which then let
// the signal take its course.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "door/console/ansi_renderer.h"
#include "door/console/console.h"
#include "door/console/key_decoder.h"
#include "door/console/telnet_line.h"

namespace console {

/// Which line the caller is on.
struct LineSetup {
  enum class Kind { kStdio, kTelnetSocket };
  Kind kind = Kind::kStdio;
  int socket = -1;  // kTelnetSocket: the inherited socket, both ways
  int in_fd = 0;    // kStdio: where keys come from
  int out_fd = 1;   // kStdio: where output goes
  bool utf8 = false;  // translate CP437 output to UTF-8, UTF-8 input to CP437
};

class TerminalConsole : public Console {
 public:
  TerminalConsole(Supplied supplied, LineSetup line);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  /// Seconds on the monotonic clock.
  double Now() override;
  /// Writes `line` and a line end to standard error.
  void WriteLocal(std::string_view line) override;

 protected:
  void DoOpen() override;
  void Emit(const Output& output) override;
  std::optional<Key> ReadKey(double max_wait) override;
  void Sleep(double seconds) override;
  void Close(DoorEnd::Reason reason) override;

 private:
  /// Waits at most `seconds` for input and takes whatever came; a hang-up throws.
  void Pump(double seconds);
  /// Sends `bytes` whole; a line that takes nothing more throws a hang-up.
  void WriteAll(std::string_view bytes);
  void EnterRawMode();
  void RestoreMode();

  LineSetup line_;
  int in_fd_;
  int out_fd_;
  AnsiRenderer renderer_;
  KeyDecoder decoder_;
  std::optional<TelnetLine> telnet_;
  double last_byte_at_ = 0;
  int tty_fd_ = -1;  // the terminal put in raw mode, or -1
  termios saved_mode_{};
  bool closed_ = false;
};

}  // namespace console
