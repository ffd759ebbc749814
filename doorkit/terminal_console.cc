// The real console on a pseudo-terminal, a pipe or a telnet socket.
#include "doorkit/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <vector>

namespace doorkit {
namespace {

// A pasted flood beyond this many unread keys is dropped rather than stored.
constexpr size_t kMostQueuedKeys = 1024;
// Ctrl-C, which ends a local visit.
constexpr char kCtrlC = 0x03;
// A wait this long is a wait without end (poll's "no time-out").
constexpr double kEndlessWait = 365.0 * 24 * 60 * 60;

// What the signal handlers share with the console. A handler may only set a flag or
// restore the line; the console does the rest at its next poll or write.
volatile sig_atomic_t g_hang_up_signal = 0;
volatile sig_atomic_t g_tty_fd = -1;
termios g_tty_saved;
volatile sig_atomic_t g_out_fd = -1;
volatile sig_atomic_t g_out_flags = 0;

constexpr int kHangUpSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

void OnHangUpSignal(int signo) { g_hang_up_signal = signo; }

void OnFatalSignal(int signo) {
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
  if (g_out_fd >= 0) fcntl(g_out_fd, F_SETFL, g_out_flags);
  signal(signo, SIG_DFL);
  raise(signo);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a poll in progress returns EINTR
  action.sa_handler = OnHangUpSignal;
  for (int signo : kHangUpSignals) sigaction(signo, &action, nullptr);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signo, &action, nullptr);
}

// poll(2) for `seconds` (without end when that is endless), with the hang-up signals let
// through only while it sleeps. They are blocked the rest of the time, so one that comes
// between the console's look at the flag and the sleep is not lost until the next byte:
// ppoll lets it in at once and returns EINTR.
int PollFor(pollfd* fds, nfds_t count, double seconds, const sigset_t& sleeping_mask) {
  timespec timeout{};
  timespec* limit = nullptr;
  if (seconds < kEndlessWait) {
    double whole = std::floor(std::max(seconds, 0.0));
    timeout.tv_sec = static_cast<time_t>(whole);
    timeout.tv_nsec = static_cast<long>((std::max(seconds, 0.0) - whole) * 1e9);
    limit = &timeout;
  }
  return ppoll(fds, count, limit, &sleeping_mask);
}

}  // namespace

TerminalConsole::TerminalConsole(Supplied supplied, LineSetup line)
    : line_(line),
      in_fd_(line.kind == LineSetup::Kind::kTelnetSocket ? line.socket : line.in_fd),
      out_fd_(line.kind == LineSetup::Kind::kTelnetSocket ? line.socket : line.out_fd),
      renderer_(line.charset == Charset::kUtf8, supplied.ansi),
      decoder_(line.charset == Charset::kUtf8) {
  set_supplied(std::move(supplied));
  sigprocmask(SIG_SETMASK, nullptr, &sleeping_mask_);
  // A write to a closed line must come back as EPIPE, not kill the door unannounced.
  signal(SIGPIPE, SIG_IGN);
  if (line.kind == LineSetup::Kind::kTelnetSocket) telnet_.emplace();
}

TerminalConsole::~TerminalConsole() {
  RestoreMode();
  ReleaseSignalsAndWrites();
}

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

void TerminalConsole::HoldSignalsAndWrites() {
  sigset_t hang_up;
  sigemptyset(&hang_up);
  for (int signo : kHangUpSignals) sigaddset(&hang_up, signo);
  if (!signals_held_ && sigprocmask(SIG_BLOCK, &hang_up, &saved_mask_) == 0) {
    signals_held_ = true;
    sleeping_mask_ = saved_mask_;
    for (int signo : kHangUpSignals) sigdelset(&sleeping_mask_, signo);
  }
  // Writes that never block, so a caller who stops reading cannot hold the door in a
  // write: the console waits for room itself, up to the write deadline.
  int flags = fcntl(out_fd_, F_GETFL);
  if (saved_out_flags_ < 0 && flags >= 0 && fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK) == 0) {
    saved_out_flags_ = flags;
    g_out_flags = flags;
    g_out_fd = out_fd_;
  }
}

void TerminalConsole::ReleaseSignalsAndWrites() {
  if (saved_out_flags_ >= 0) {
    // The descriptor is shared with the host (or the sysop's shell): leave it as it was.
    g_out_fd = -1;
    fcntl(out_fd_, F_SETFL, saved_out_flags_);
    saved_out_flags_ = -1;
  }
  if (signals_held_) {
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    signals_held_ = false;
  }
}

void TerminalConsole::DoOpen() {
  g_hang_up_signal = 0;
  closed_ = false;
  InstallSignalHandlers();
  HoldSignalsAndWrites();
  EnterRawMode();
  last_byte_at_ = Now();
  if (telnet_) {
    std::string negotiation;
    telnet_->Start(&negotiation);
    WriteAll(negotiation);
  }
  if (line_.charset == Charset::kAuto && ansi()) AskCharset();
}

void TerminalConsole::AskCharset() {
  ProbeLine probe;
  probe.send = [this](std::string_view bytes) { Send(bytes); };
  probe.receive = [this](double max_wait) {
    std::string input;
    probe_input_ = &input;
    try {
      Pump(max_wait);
    } catch (...) {
      probe_input_ = nullptr;
      throw;
    }
    probe_input_ = nullptr;
    return input;
  };
  probe.now = [this] { return Now(); };
  std::string typed;
  const bool utf8 = ProbeCharset(probe, &typed) == Charset::kUtf8;
  renderer_.set_utf8(utf8);
  decoder_.set_utf8(utf8);
  for (char c : typed) decoder_.Feed(static_cast<unsigned char>(c));
  decoder_.KeepAtMost(kMostQueuedKeys);
}

void TerminalConsole::WriteAll(std::string_view bytes) {
  size_t done = 0;
  double deadline = Now() + line_.write_deadline;
  while (done < bytes.size()) {
    if (g_hang_up_signal != 0) End(DoorEnd::Reason::kHangUp);
    ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = Now() + line_.write_deadline;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The line takes nothing now: sleep until it has room, a hang-up signal, or the
      // deadline, after which a line that stopped moving counts as gone.
      double left = deadline - Now();
      if (left <= 0) End(DoorEnd::Reason::kHangUp);
      pollfd p{out_fd_, POLLOUT, 0};
      PollFor(&p, 1, left, sleeping_mask_);
    } else {
      End(DoorEnd::Reason::kHangUp);  // EPIPE, EIO, a closed descriptor: the caller is gone
    }
  }
}

void TerminalConsole::Emit(const Output& output) {
  if (closed_) return;
  std::string bytes;
  renderer_.Render(output, &bytes);
  Send(bytes);
}

void TerminalConsole::Send(std::string_view bytes) {
  if (!telnet_) return WriteAll(bytes);
  std::string wire;
  telnet_->Send(bytes, &wire);
  WriteAll(wire);
}

bool TerminalConsole::Pump(double seconds) {
  Companion* const other = companion();
  std::vector<pollfd>& fds = poll_fds_;
  fds.assign(1, pollfd{in_fd_, POLLIN, 0});
  if (other != nullptr) {
    other->Watch(&fds);
    seconds = std::min(seconds, other->Due() - Now());
  }
  int ready = PollFor(fds.data(), fds.size(), seconds, sleeping_mask_);
  if (g_hang_up_signal != 0) End(DoorEnd::Reason::kHangUp);
  if (ready < 0) {
    if (errno == EINTR) return false;
    End(DoorEnd::Reason::kHangUp);
  }
  if (other != nullptr) other->Ready(std::span<const pollfd>(fds).subspan(1));
  const pollfd p = fds[0];
  if (ready == 0 || p.revents == 0) return false;
  // POLLHUP, POLLERR, POLLNVAL and no data.
  if ((p.revents & POLLIN) == 0) End(DoorEnd::Reason::kHangUp);
  char buffer[512];
  ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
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
  // The sysop trying the door locally breaks out with Ctrl-C as from any program.
  if (line_.local && data.find(kCtrlC) != std::string_view::npos) {
    End(DoorEnd::Reason::kHangUp);
  }
  if (probe_input_ != nullptr) {  // the character-set question reads the line itself
    probe_input_->append(data);
    return true;
  }
  // Every byte goes through the decoder, so a flood never cuts a sequence in two; only
  // whole keys beyond the queue's bound are dropped.
  for (char c : data) decoder_.Feed(static_cast<unsigned char>(c));
  decoder_.KeepAtMost(kMostQueuedKeys);
  return true;
}

std::optional<Key> TerminalConsole::ReadKey(double max_wait) {
  double deadline = Now() + max_wait;
  bool polled = false;
  for (;;) {
    if (decoder_.has_key()) return decoder_.Next();
    double now = Now();
    if (decoder_.waiting() && now - last_byte_at_ >= kEscapeTimeout) {
      // The rest of a sequence may have come while the door was busy (a burst longer
      // than one read): what is already on the line belongs to it, so the time-out
      // only judges a sequence after that.
      if (!Pump(0)) decoder_.Timeout();
      continue;
    }
    double wait = deadline - now;
    if (wait <= 0 && polled) return std::nullopt;
    if (polled && companion() != nullptr &&
        (companion()->Finished() || companion()->Due() <= now)) {
      return std::nullopt;
    }
    if (decoder_.waiting()) wait = std::min(wait, last_byte_at_ + kEscapeTimeout - now);
    Pump(std::max(wait, 0.0));
    polled = true;
  }
}

RelayResult TerminalConsole::DoRelay(RelayRemote& remote, unsigned char escape,
                                     double idle_seconds, double until) {
  // Keys decoded before the relay are keys of the door's screens, not the remote's.
  while (decoder_.has_key()) decoder_.Next();
  // The remote sets colours of its own: the door's next screen sends its colour afresh.
  renderer_.Forget();
  CallerRelay relay(telnet_ ? &*telnet_ : nullptr, renderer_.utf8(), escape);
  RelayResult result;
  std::string to_caller;  // in the line's form, from `sent` on still to be written
  std::size_t sent = 0;
  std::string to_remote;
  double last_moved = Now();
  double write_since = 0;  // when the caller's line last took a byte while some waited
  char buffer[4096];
  std::vector<pollfd>& fds = poll_fds_;
  // One write of what waits for the caller; a line that is gone is a hang-up.
  auto write_some = [&] {
    ssize_t n = write(out_fd_, to_caller.data() + sent, to_caller.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      write_since = Now();
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      End(DoorEnd::Reason::kHangUp);
    }
  };
  for (;;) {
    // The remote's data, as much as the caller's side has room for.
    for (;;) {
      const std::size_t held = to_caller.size() - sent;
      const std::size_t fits = held >= kRelayBuffer ? 0 : relay.DataFitting(kRelayBuffer - held);
      std::string_view data = remote.Pending();
      if (fits == 0 || data.empty()) break;
      data = data.substr(0, std::min(fits, data.size()));
      // What was written goes from the front, so the buffer holds what waits and no more.
      if (sent > 0) {
        to_caller.erase(0, sent);
        sent = 0;
      }
      relay.ToCaller(data, &to_caller);
      remote.Take(data.size());
      result.to_caller += static_cast<long long>(data.size());
      last_moved = Now();
    }
    // Written at once: the line mostly has room, and a poll first would cost a wake-up
    // for every read of the remote.
    if (sent < to_caller.size()) write_some();
    if (remote.Closed() && remote.Pending().empty() && sent == to_caller.size()) {
      result.end = RelayResult::End::kRemoteClosed;
      return result;
    }
    const bool writing = sent < to_caller.size();
    if (!writing) write_since = 0;
    const double now = Now();
    if (writing && write_since == 0) write_since = now;
    double wake = std::min({until, last_moved + idle_seconds, remote.Due()});
    if (writing) wake = std::min(wake, write_since + line_.write_deadline);
    if (now >= until) return result;
    if (now >= last_moved + idle_seconds) {
      result.end = RelayResult::End::kIdle;
      return result;
    }
    if (writing && now >= write_since + line_.write_deadline) End(DoorEnd::Reason::kHangUp);

    fds.clear();
    fds.push_back(pollfd{in_fd_, POLLIN, 0});
    fds.push_back(pollfd{out_fd_, static_cast<short>(writing ? POLLOUT : 0), 0});
    if (out_fd_ == in_fd_) {  // a socket: one descriptor both ways
      fds[0].events = static_cast<short>(POLLIN | (writing ? POLLOUT : 0));
      fds[1].fd = -1;
    }
    remote.Watch(&fds);
    // The remote's data still waiting while the caller's side has room again (the line
    // took all it had): only a look at the caller's key, no sleep.
    const bool more = !remote.Pending().empty() && to_caller.size() - sent < kRelayBuffer;
    int ready = PollFor(fds.data(), fds.size(), more ? 0 : wake - now, sleeping_mask_);
    if (g_hang_up_signal != 0) End(DoorEnd::Reason::kHangUp);
    if (ready < 0 && errno != EINTR) End(DoorEnd::Reason::kHangUp);
    if (ready < 0) continue;
    const short in_events = static_cast<short>(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
    const short out_events = static_cast<short>(fds[0].revents | (fds[1].fd >= 0 ? fds[1].revents : 0));
    remote.Ready(std::span<const pollfd>(fds).subspan(2));

    if (writing && (out_events & (POLLOUT | POLLERR | POLLHUP)) != 0) write_some();
    if (in_events != 0) {
      if ((in_events & POLLIN) == 0) End(DoorEnd::Reason::kHangUp);
      ssize_t n = read(in_fd_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        End(DoorEnd::Reason::kHangUp);
      }
      if (n > 0) {
        last_byte_at_ = last_moved = Now();
        std::string_view wire(buffer, static_cast<std::size_t>(n));
        if (line_.local && wire.find(kCtrlC) != std::string_view::npos) End(DoorEnd::Reason::kHangUp);
        to_remote.clear();
        std::string replies;
        const bool escaped = relay.FromCaller(wire, remote.Room(), &to_remote, &replies);
        if (!replies.empty()) to_caller += replies;
        if (!to_remote.empty()) {
          remote.Put(to_remote);
          result.to_remote += static_cast<long long>(to_remote.size());
        }
        if (escaped) {
          // What the caller's line still waits for (the remote's last screen) is written
          // before the door's own screens come back.
          WriteAll(std::string_view(to_caller).substr(sent));
          result.end = RelayResult::End::kEscape;
          return result;
        }
      }
    }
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
  ReleaseSignalsAndWrites();
}

}  // namespace doorkit
