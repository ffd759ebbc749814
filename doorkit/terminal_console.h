// The real console: a caller on standard input and output (a host's pseudo-terminal) or
// on an inherited telnet socket.
//
// Output: each operation is rendered (ansi_renderer.h), passed through telnet on a
// socket, and sent in one write, retried on partial writes and EINTR. The output
// descriptor is non-blocking while the console is open; when the line takes nothing, the
// console sleeps in poll(2) until it has room, and a line that takes no byte for
// write_deadline seconds (a frozen client, a full TCP window) is a hang-up.
// Input: one poll(2) that sleeps until a byte, a hang-up, or the moment the caller of
// ReadKey gave (the next thing due): an idle door does not wake. Bytes go through telnet
// (on a socket) and the key decoder; a lone ESC becomes Esc after kEscapeTimeout, judged
// only once the bytes already on the line are read, so a burst split across reads keeps
// its sequences whole.
// Hang-up restores the line and throws DoorEnd{kHangUp}, at once: read() returning 0,
// POLLHUP / POLLERR / POLLNVAL without data (a closed or /dev/null stdin ends the door
// instead of spinning), a failed write (EPIPE: SIGPIPE is ignored), the write deadline,
// SIGHUP, SIGTERM, SIGINT or SIGQUIT (held back except while the console sleeps, so none
// is missed between a look at the flag and the sleep), and Ctrl-C on a local line.
// A terminal on stdio is put in raw mode at Open and restored at Close, in the destructor,
// and from the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, which then let
// the signal take its course; the output descriptor's flags come back the same ways.
// Character set: CP437 or UTF-8 as the line says; kAuto asks the terminal once at Open,
// after the telnet offer, for a caller with ANSI (charset_probe.h), and a caller without
// ANSI gets CP437. Keys typed while the question waits are kept.
#pragma once

#include <signal.h>
#include <termios.h>

#include <poll.h>

#include <optional>
#include <string>
#include <vector>

#include "doorkit/ansi_renderer.h"
#include "doorkit/charset_probe.h"
#include "doorkit/console.h"
#include "doorkit/key_decoder.h"
#include "doorkit/telnet_line.h"

namespace doorkit {

/// Seconds a line may take no byte of output before the caller counts as gone.
inline constexpr double kWriteDeadline = 60;

/// Which line the caller is on.
struct LineSetup {
  enum class Kind { kStdio, kTelnetSocket };
  Kind kind = Kind::kStdio;
  int socket = -1;  // kTelnetSocket: the inherited socket, both ways
  int in_fd = 0;    // kStdio: where keys come from
  int out_fd = 1;   // kStdio: where output goes
  Charset charset = Charset::kCp437;  // kUtf8: CP437 output as UTF-8, UTF-8 input as CP437
  bool local = false;  // the sysop's own terminal: Ctrl-C ends the visit as a hang-up
  double write_deadline = kWriteDeadline;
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
  RelayResult DoRelay(RelayRemote& remote, unsigned char escape, double idle_seconds,
                      double until) override;

 private:
  /// Waits at most `seconds` for input and takes whatever came; a hang-up throws.
  /// Whether any byte came.
  bool Pump(double seconds);
  /// Sends `bytes` whole; a line that takes nothing more throws a hang-up.
  void WriteAll(std::string_view bytes);
  /// Sends `bytes` as data: through telnet on a socket.
  void Send(std::string_view bytes);
  /// The character-set question; sets the renderer and the decoder from its answer.
  void AskCharset();
  void EnterRawMode();
  void RestoreMode();
  /// Holds the hang-up signals back outside the console's sleeps and makes the output
  /// non-blocking; Release puts both back as they were.
  void HoldSignalsAndWrites();
  void ReleaseSignalsAndWrites();

  LineSetup line_;
  int in_fd_;
  int out_fd_;
  AnsiRenderer renderer_;
  KeyDecoder decoder_;
  std::optional<TelnetLine> telnet_;
  std::string* probe_input_ = nullptr;  // while the character-set question waits: where the
                                        // line's bytes go instead of the key decoder
  std::vector<pollfd> poll_fds_;  // the caller's line and a companion's descriptors
  double last_byte_at_ = 0;
  int tty_fd_ = -1;  // the terminal put in raw mode, or -1
  termios saved_mode_{};
  sigset_t saved_mask_{};
  sigset_t sleeping_mask_{};  // the mask while asleep: the hang-up signals let through
  bool signals_held_ = false;
  int saved_out_flags_ = -1;  // the output's flags before Open, or -1
  bool closed_ = false;
};

}  // namespace doorkit
