// The real console on a pseudo-terminal, a pipe or a telnet socket.
#include "door/console/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace console {
namespace {

// A pasted flood beyond this many unread keys is dropped rather than stored.
constexpr size_t kMostQueuedKeys = 1024;

// What the signal handlers share with the console. A handler may only set a flag or
// restore the terminal; the console does the rest at its next poll or write.
volatile sig_atomic_t g_hang_up_signal = 0;
volatile sig_atomic_t g_tty_fd = -1;
termios g_tty_saved;

void OnHangUpSignal(int signo) { g_hang_up_signal = signo; }

void OnFatalSignal(int signo) {
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
  signal(signo, SIG_DFL);
  raise(signo);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a poll or write in progress returns EINTR
  action.sa_handler = OnHangUpSignal;
  for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(signo, &action, nullptr);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signo, &action, nullptr);
}

int Milliseconds(double seconds) {
  if (seconds <= 0) return 0;
  double ms = std::ceil(seconds * 1000.0);
  return ms > 1000.0 * kPollSlice ? static_cast<int>(1000.0 * kPollSlice) : static_cast<int>(ms);
}

}  // namespace

TerminalConsole::TerminalConsole(Supplied supplied, LineSetup line)
    : line_(line),
      in_fd_(line.kind == LineSetup::Kind::kTelnetSocket ? line.socket : line.in_fd),
      out_fd_(line.kind == LineSetup::Kind::kTelnetSocket ? line.socket : line.out_fd),
      renderer_(line.utf8),
      decoder_(line.utf8) {
  set_supplied(std::move(supplied));
  // A write to a closed line must come back as EPIPE, not kill the door unannounced.
  signal(SIGPIPE, SIG_IGN);
  if (line.kind == LineSetup::Kind::kTelnetSocket) telnet_.emplace();
}

TerminalConsole::~TerminalConsole() { RestoreMode(); }

double TerminalConsole::Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void TerminalConsole::WriteLocal(std::string_view line) {
  std::string text(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to tell
    done += static_cast<size_t>(n);
  }
}

void TerminalConsole::EnterRawMode() {
  if (line_.kind != LineSetup::Kind::kStdio) return;
  int fd = isatty(in_fd_) ? in_fd_ : isatty(out_fd_) ? out_fd_ : -1;
  if (fd < 0 || tcgetattr(fd, &saved_mode_) != 0) return;
  termios raw = saved_mode_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is no interrupt signal
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // CR stays CR: the key decoder finds Enter
  raw.c_iflag &= ~static_cast<tcflag_t>(INLCR);   // nor is LF turned into CR
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNCR);   // nor CR thrown away
  raw.c_iflag &= ~static_cast<tcflag_t>(INPCK);   // no parity checking
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // the eighth bit stays: CP437 keys
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // ^S and ^Q are keys, not flow control
  raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF);   // and the terminal sends no flow control
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // bytes out exactly as sent: the kit writes
                                                  // CR LF itself (a host's pty adds CR to LF)
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  raw.c_cflag |= CS8;                             // eight-bit characters
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the kit echoes what it wants echoed
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // keys one at a time, not whole lines
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // ^V and ^O are keys
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // ^C, ^Z and ^\ are keys, not signals
  raw.c_cc[VMIN] = 1;   // a read after poll returns at least one byte, so 0 is end of input
  raw.c_cc[VTIME] = 0;  // and never waits for more
  g_tty_saved = saved_mode_;
  g_tty_fd = fd;
  // TCSANOW keeps keys the caller typed before the door started.
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    tty_fd_ = fd;
  } else {
    g_tty_fd = -1;
  }
}

void TerminalConsole::RestoreMode() {
  if (tty_fd_ < 0) return;
  g_tty_fd = -1;
  tcsetattr(tty_fd_, TCSANOW, &saved_mode_);
  tty_fd_ = -1;
}

void TerminalConsole::DoOpen() {
  g_hang_up_signal = 0;
  closed_ = false;
  InstallSignalHandlers();
  EnterRawMode();
  last_byte_at_ = Now();
  if (telnet_) {
    std::string negotiation;
    telnet_->Start(&negotiation);
    WriteAll(negotiation);
  }
}

void TerminalConsole::WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (g_hang_up_signal != 0) End(DoorEnd::Reason::kHangUp);
    ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, Milliseconds(kPollSlice));
    } else {
      End(DoorEnd::Reason::kHangUp);  // EPIPE, EIO, a closed descriptor: the caller is gone
    }
  }
}

void TerminalConsole::Emit(const Output& output) {
  if (closed_) return;
  std::string bytes;
  renderer_.Render(output, &bytes);
  if (telnet_) {
    std::string wire;
    telnet_->Send(bytes, &wire);
    WriteAll(wire);
  } else {
    WriteAll(bytes);
  }
}

void TerminalConsole::Pump(double seconds) {
  pollfd p{in_fd_, POLLIN, 0};
  int ready = poll(&p, 1, Milliseconds(seconds));
  if (g_hang_up_signal != 0) End(DoorEnd::Reason::kHangUp);
  if (ready < 0) {
    if (errno == EINTR) return;
    End(DoorEnd::Reason::kHangUp);
  }
  if (ready == 0) return;
  // POLLHUP, POLLERR, POLLNVAL and no data.
  if ((p.revents & POLLIN) == 0) End(DoorEnd::Reason::kHangUp);
  char buffer[512];
  ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of input, or EIO from a pty whose other side is gone.
  if (n <= 0) End(DoorEnd::Reason::kHangUp);
  last_byte_at_ = Now();
  std::string_view data(buffer, static_cast<size_t>(n));
  std::string from_telnet;
  if (telnet_) {
    std::string reply;
    telnet_->Receive(data, &from_telnet, &reply);
    if (!reply.empty()) WriteAll(reply);
    data = from_telnet;
  }
  for (char c : data) {
    if (decoder_.queued() < kMostQueuedKeys) decoder_.Feed(static_cast<unsigned char>(c));
  }
}

std::optional<Key> TerminalConsole::ReadKey(double max_wait) {
  double deadline = Now() + max_wait;
  bool polled = false;
  for (;;) {
    if (decoder_.has_key()) return decoder_.Next();
    double now = Now();
    if (decoder_.waiting() && now - last_byte_at_ >= kEscapeTimeout) {
      decoder_.Timeout();
      continue;
    }
    double wait = deadline - now;
    if (wait <= 0 && polled) return std::nullopt;
    if (decoder_.waiting()) wait = std::min(wait, last_byte_at_ + kEscapeTimeout - now);
    Pump(std::max(wait, 0.0));
    polled = true;
  }
}

void TerminalConsole::Sleep(double seconds) {
  // Keys typed meanwhile stay queued for the polls after the wait.
  double deadline = Now() + seconds;
  for (double left = seconds; left > 0; left = deadline - Now()) Pump(left);
}

void TerminalConsole::Close(DoorEnd::Reason) {
  closed_ = true;
  RestoreMode();
}

}  // namespace console
