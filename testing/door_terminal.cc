// The pty and socket runner and the libvterm screen of the terminal-level tests.
#include "testing/door_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <utility>

#include "common/cp437.h"

namespace test_support {
namespace {

// Starts a program on a pseudo-terminal or a socket pair and plays the caller's side of the line.
// Pump does the reading: it takes one piece of output, strips and answers telnet on a socket,
// feeds the emulated screen and may send the terminal's answers back. The waiting methods call
// Pump repeatedly, so the screen moves on only while a test waits or pumps. `fd_` at -1 means
// there is no line, and `status_` once set means the child has been reaped. RunQuietly stands
// apart and only waits for an exit status.
constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr unsigned char kSb = 250, kSe = 240;
constexpr unsigned char kEcho = 1, kSga = 3;

// The pointers borrow from `program` and `args`, which must outlive the vector. The closing null
// is how execv finds the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A write may take only part of the bytes, so the rest is retried; after an error the remainder is
// dropped silently.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// --- VtermScreen ---

int VtermScreen::OnBell(void* self) {
  ++static_cast<VtermScreen*>(self)->bells_;
  return 1;
}

VtermScreen::VtermScreen() : vt_(vterm_new(kRows, kCols)) {
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps a pointer to this table rather than a copy, so the table must outlast the
  // terminal.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &VtermScreen::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::SetUtf8(bool utf8) { vterm_set_utf8(vt_, utf8 ? 1 : 0); }

std::string VtermScreen::TakeReplies() {
  std::string replies;
  char buffer[256];
  for (size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;) replies.append(buffer, n);
  return replies;
}

std::string VtermScreen::Row(int row) const {
  std::string text;
  for (int col = 0; col < kCols; ++col) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    common::AppendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), &text);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> VtermScreen::Rows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) rows.push_back(Row(row));
  return rows;
}

// Each row is searched alone with its right-hand blanks gone, so text that wraps onto the next
// row, or that needs blanks at a row's end, is not found.
bool VtermScreen::Contains(std::string_view text) const {
  for (int row = 0; row < kRows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

int VtermScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtermScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

int VtermScreen::ColourAt(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -2;
}

bool VtermScreen::BoldAt(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.attrs.bold != 0;
}

VtermScreen::Cell VtermScreen::CellAt(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  Cell shown{cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), 7, 0, true};
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    shown.foreground = cell.fg.indexed.idx;
  } else if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    shown.indexed = false;
  }
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    shown.background = cell.bg.indexed.idx;
  } else if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    shown.indexed = false;
  }
  // Brightening comes before the swap, so it follows the text's own colour: bold 1 on 0 becomes 9
  // on 0, and with reverse 0 on 9.
  if (cell.attrs.bold && shown.foreground < 8) shown.foreground += 8;
  if (cell.attrs.reverse) std::swap(shown.foreground, shown.background);
  return shown;
}

// --- TelnetClient ---

void TelnetClient::Receive(std::string_view bytes, std::string* data, std::string* reply) {
  // The state lives in the object, so a command cut between two reads resumes with the next byte.
  // Bytes 255 251 1 record offer 1 and answer 255 253 1.
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          data->push_back(c);
        }
        break;
      case State::kIac:
        if (b == kIac) {
          data->push_back(c);
          state_ = State::kData;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          command_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;
        }
        break;
      case State::kOption:
        // WONT and DONT get no answer; they only use up their option byte.
        if (command_ == kWill) {
          offered_.push_back(b);
          bool wanted = b == kEcho || b == kSga;
          *reply += static_cast<char>(kIac);
          *reply += static_cast<char>(wanted ? kDo : kDont);
          *reply += static_cast<char>(b);
        } else if (command_ == kDo) {
          *reply += static_cast<char>(kIac);
          *reply += static_cast<char>(kWont);
          *reply += static_cast<char>(b);
        }
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        // Only 255 240 ends a subnegotiation; 255 with another byte after it still counts as
        // content and is skipped.
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
}

// --- DoorRun ---

DoorRun::~DoorRun() {
  // Once `status_` is set the child is reaped and its number may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

// Runs in the child after chdir, so a relative path is resolved in the program's directory. Exit
// status 125 tells this failure from 126 for chdir and 127 for execv.
void DoorRun::RedirectStderr() const {
  if (stderr_path_.empty()) return;
  int fd = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) _exit(125);
  dup2(fd, 2);
  if (fd != 2) close(fd);
}

bool DoorRun::StartOnPty(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir) {
  winsize size{};
  size.ws_row = VtermScreen::kRows;
  size.ws_col = VtermScreen::kCols;
  std::vector<char*> argv = Argv(program, args);
  pid_ = forkpty(&fd_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    RedirectStderr();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  last_output_at_ = MonotonicSeconds();
  return true;
}

bool DoorRun::StartOnSocket(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
  std::vector<char*> argv = Argv(program, args);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Either end of the pair may already be descriptor 3: move the door's end aside first.
    int door_end = dup(pair[1]);
    close(pair[0]);
    close(pair[1]);
    dup2(door_end, 3);
    if (door_end != 3) close(door_end);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // `null` is 0, 1 or 2 if that descriptor was closed in the test process; it then serves as a
    // standard stream and must stay open.
    if (null > 3) close(null);
    RedirectStderr();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // If this process kept the door's end open too, reads would not see the line end when the door
  // exits.
  close(pair[1]);
  fd_ = pair[0];
  socket_ = true;
  last_output_at_ = MonotonicSeconds();
  return true;
}

bool DoorRun::Pump(double seconds) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // Rounding up keeps a short remainder from becoming a zero wait that spins: 0.0004 s waits 1 ms.
  int ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
  int ready = poll(&p, 1, ms);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[8192];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  // A socket reports the closed line as 0 bytes, a Linux pseudo-terminal as the error EIO; both
  // end here.
  if (n <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  last_output_at_ = MonotonicSeconds();
  std::string_view got(buffer, static_cast<size_t>(n));
  if (socket_) {
    std::string data, reply;
    telnet_.Receive(got, &data, &reply);
    if (!reply.empty()) WriteAll(fd_, reply);
    bytes_ += data;
    screen_.Feed(data);
  } else {
    bytes_.append(got);
    screen_.Feed(got);
  }
  // The terminal's answers are taken out every time, so one that keeps them to itself
  // has none left over for later.
  std::string replies = screen_.TakeReplies();
  if (answers_ && !replies.empty()) WriteAll(fd_, replies);
  return true;
}

bool DoorRun::WaitFor(const std::function<bool(const VtermScreen&)>& done, double seconds) {
  double until = MonotonicSeconds() + seconds;
  while (!done(screen_)) {
    double left = until - MonotonicSeconds();
    if (left <= 0) return false;
    // Waiting in pieces of at most 0.05 s has `done` asked again even when no output comes, which
    // a condition on elapsed time needs.
    if (!Pump(std::min(left, 0.05)) && !done(screen_)) return false;
  }
  return true;
}

bool DoorRun::WaitForText(std::string_view text, double seconds) {
  return WaitFor([&](const VtermScreen& s) { return s.Contains(text); }, seconds);
}

void DoorRun::Type(std::string_view keys) {
  if (fd_ >= 0) WriteAll(fd_, keys);
}

void DoorRun::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::optional<int> DoorRun::WaitForExit(double seconds) {
  if (status_) return status_;
  double until = MonotonicSeconds() + seconds;
  while (MonotonicSeconds() < until) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Output written just before the exit can still sit in the line, so it is read until nothing
      // more is ready.
      while (Pump(0)) {
        if (fd_ < 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      }
      // Death by a signal is 128 plus its number, so SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // With the line closed Pump returns at once, and the sleep keeps this loop from spinning.
    if (!Pump(0.01)) usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // A later call returns this -1, not nullopt, and the destructor finds nothing left to kill.
  status_ = -1;
  return std::nullopt;
}

// --- RunQuietly ---

int RunQuietly(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir) {
  // Waits without a time limit. A result of -1 covers both a failed fork and death by a signal;
  // 126 and 127 are the child's own reports that chdir or execv failed.
  std::vector<char*> argv = Argv(program, args);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
