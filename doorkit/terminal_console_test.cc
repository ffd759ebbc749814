// Tests of the real console on pipes, a socket pair and a pseudo-terminal.
#include "doorkit/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace doorkit {
namespace {

Supplied Caller() {
  Supplied supplied;
  supplied.caller_name = "Ann Caller";
  supplied.bbs_name = "Test BBS";
  supplied.minutes_left = 60;
  return supplied;
}

// Everything readable on `fd` within `ms` milliseconds of quiet.
std::string Drain(int fd, int ms = 100) {
  std::string bytes;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void Send(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Polls until a key comes, at most `seconds`.
Key PollUntilKey(Console& con, double seconds = 1.0) {
  double until = con.Now() + seconds;
  while (con.Now() < until) {
    con.PollKey();
    if (!con.last_key().empty()) return con.last_key();
  }
  return Key();
}

// Polls until the console throws DoorEnd; its reason and the seconds it took.
std::pair<std::optional<DoorEnd::Reason>, double> PollUntilEnd(Console& con, double seconds = 3.0) {
  double start = con.Now();
  try {
    while (con.Now() < start + seconds) con.PollKey();
  } catch (const DoorEnd& end) {
    return {end.reason, con.Now() - start};
  }
  return {std::nullopt, con.Now() - start};
}

class PipeConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    ASSERT_EQ(pipe(screen_), 0);
    LineSetup line;
    line.in_fd = keys_[0];
    line.out_fd = screen_[1];
    con_ = std::make_unique<TerminalConsole>(Caller(), line);
    con_->Open();
  }
  void TearDown() override {
    con_.reset();
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void CloseFd(int* fd) {
    close(*fd);
    *fd = -1;
  }

  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  std::unique_ptr<TerminalConsole> con_;
};

// A far side for the relay without descriptors: data handed in by the test or dripped
// at a pace on the console's clock, what the caller sends kept.
class FakeRemote : public RelayRemote {
 public:
  explicit FakeRemote(Console& con) : con_(con) {}
  void Watch(std::vector<pollfd>*) override {}
  void Ready(std::span<const pollfd>) override {
    while (drips_ > 0 && con_.Now() >= next_drip_) {
      pending_ += '.';
      --drips_;
      next_drip_ += drip_every_;
    }
  }
  double Due() override { return drips_ > 0 ? next_drip_ : kNever; }
  std::string_view Pending() override {
    if (endless_ && pending_.size() < 16 * 1024) pending_.append(16 * 1024, 'x');
    return pending_;
  }
  void Take(std::size_t count) override {
    pending_.erase(0, count);
    taken_ += count;
  }
  std::size_t Room() override { return kRelayBuffer; }
  void Put(std::string_view data) override { received_ += data; }
  bool Closed() override { return closed_; }

  void Drip(int count, double every) {
    drips_ = count;
    drip_every_ = every;
    next_drip_ = con_.Now() + every;
  }

  Console& con_;
  std::string pending_;
  std::string received_;
  bool closed_ = false;
  bool endless_ = false;
  std::size_t taken_ = 0;
  int drips_ = 0;
  double drip_every_ = 0;
  double next_drip_ = 0;
};

TEST_F(PipeConsoleTest, ARelayEndsByTheKeyByTheRemotesCloseOrAfterTheIdleLimitWithNoByteEitherWay) {
  FakeRemote remote(*con_);
  remote.pending_ = "banner";
  Send(keys_[1], "ab\x1d" "c");
  RelayResult result = con_->Relay(remote, 0x1d, 60);
  EXPECT_EQ(result.end, RelayResult::End::kEscape);
  EXPECT_EQ(remote.received_, "ab");
  EXPECT_EQ(Drain(screen_[0]), "banner");
  EXPECT_EQ(result.to_caller, 6);
  EXPECT_EQ(result.to_remote, 2);

  // A download: the remote sends for longer than the idle limit, the caller nothing.
  remote.Drip(8, 0.1);
  const double start = con_->Now();
  result = con_->Relay(remote, 0x1d, 0.3);
  const double took = con_->Now() - start;
  EXPECT_EQ(result.end, RelayResult::End::kIdle);
  EXPECT_EQ(Drain(screen_[0]), "........");
  EXPECT_GE(took, 0.8 + 0.3);
  EXPECT_LT(took, 0.8 + 0.3 + 0.5);

  remote.pending_ = "bye";
  remote.closed_ = true;
  result = con_->Relay(remote, 0x1d, 60);
  EXPECT_EQ(result.end, RelayResult::End::kRemoteClosed);
  EXPECT_EQ(Drain(screen_[0]), "bye") << "what the remote sent before its close";
}

// A caller whose line takes nothing: the relay stops taking the remote's data at its
// bound, and still reads the caller, so the key gets through.
TEST_F(PipeConsoleTest, ARelayStopsTakingFromTheRemoteWhileTheCallersLineIsFull) {
  FakeRemote remote(*con_);
  remote.endless_ = true;
  const int pipe_size = fcntl(screen_[1], F_GETPIPE_SZ);
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send(keys_[1], "\x1d");
    Drain(screen_[0], 300);
  });
  RelayResult result = con_->Relay(remote, 0x1d, 60);
  caller.join();
  EXPECT_EQ(result.end, RelayResult::End::kEscape);
  EXPECT_LE(remote.taken_, static_cast<std::size_t>(pipe_size) + kRelayBuffer);
  EXPECT_GE(remote.taken_, static_cast<std::size_t>(pipe_size));
}

// A long download to a caller who reads slowly: every byte arrives once, in its order.
TEST_F(PipeConsoleTest, ASlowCallerGetsEveryByteOnceInItsOrder) {
  FakeRemote remote(*con_);
  constexpr std::size_t kTotal = 1024 * 1024;
  std::size_t made = 0;
  auto pattern = [](std::size_t i) { return static_cast<char>('A' + (i / 7) % 26); };
  remote.pending_.reserve(kTotal);
  for (; made < kTotal; ++made) remote.pending_.push_back(pattern(made));
  remote.closed_ = true;
  std::string got;
  std::thread caller([&] {
    char buffer[3000];
    for (;;) {
      pollfd p{screen_[0], POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = read(screen_[0], buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<std::size_t>(n));
      if (got.size() >= kTotal) return;
      if (got.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  RelayResult result = con_->Relay(remote, 0x1d, 60);
  caller.join();
  EXPECT_EQ(result.end, RelayResult::End::kRemoteClosed);
  ASSERT_EQ(got.size(), kTotal);
  for (std::size_t i = 0; i < kTotal; ++i) {
    if (got[i] != pattern(i)) {
      ADD_FAILURE() << "byte " << i << " differs";
      break;
    }
  }
}

// The caller's minutes run out while relaying: the time-up, as anywhere.
TEST(TerminalConsoleTest, TheTimeLimitEndsARelay) {
  int keys[2], screen[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(screen), 0);
  LineSetup line;
  line.in_fd = keys[0];
  line.out_fd = screen[1];
  Supplied supplied = Caller();
  supplied.minutes_left = 0;  // used up from the start: the relay's first look ends it
  TerminalConsole con(supplied, line);
  con.Open();
  FakeRemote remote(con);
  try {
    con.Relay(remote, 0x1d, 60);
    ADD_FAILURE() << "the relay returned";
  } catch (const DoorEnd& end) {
    EXPECT_EQ(end.reason, DoorEnd::Reason::kTimeUp);
  }
  for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
}

TEST_F(PipeConsoleTest, EachOperationIsOneWriteOfItsBytes) {
  con_->Line("Hello", 7, kCentre);
  con_->Text("Hello", 7);
  EXPECT_EQ(Drain(screen_[0]), std::string(37, ' ') + "\x1b[0;1;37mHello\r\nHello");
}

TEST_F(PipeConsoleTest, KeysArriveDecodedAndALoneEscAfterItsTimeout) {
  Send(keys_[1], "a\r\n\x1b[A");
  EXPECT_EQ(PollUntilKey(*con_), "a");
  EXPECT_EQ(PollUntilKey(*con_), "\r");
  EXPECT_EQ(PollUntilKey(*con_), std::string("\0H", 2));
  Send(keys_[1], "\x1b");
  double start = con_->Now();
  EXPECT_EQ(PollUntilKey(*con_), "\x1b");
  double took = con_->Now() - start;
  EXPECT_GE(took, kEscapeTimeout * 0.9);
  EXPECT_LT(took, kEscapeTimeout + 0.2);
}

TEST_F(PipeConsoleTest, APollWithoutKeyWaitsAboutOneSlice) {
  auto start = std::chrono::steady_clock::now();
  con_->PollKey();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(con_->last_key(), "");
  EXPECT_GE(took, kPollSlice * 0.9);
  EXPECT_LT(took, kPollSlice + 0.1);
}

TEST_F(PipeConsoleTest, KeysTypedDuringAWaitStayForLater) {
  Send(keys_[1], "xy");
  con_->Wait(0.1);
  EXPECT_EQ(PollUntilKey(*con_), "x");
  EXPECT_EQ(PollUntilKey(*con_), "y");
}

TEST_F(PipeConsoleTest, EndOfInputIsAHangUp) {
  CloseFd(&keys_[1]);
  auto [reason, took] = PollUntilEnd(*con_);
  EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
  EXPECT_LT(took, 1.0);
  EXPECT_FALSE(con_->is_open());
}

TEST_F(PipeConsoleTest, AWaitNoticesAHangUp) {
  CloseFd(&keys_[1]);
  try {
    con_->Wait(3.0);
    FAIL() << "no hang-up";
  } catch (const DoorEnd& end) {
    EXPECT_EQ(end.reason, DoorEnd::Reason::kHangUp);
    EXPECT_EQ(end.status, kExitHangUp);
  }
}

TEST_F(PipeConsoleTest, AFailedWriteIsAHangUp) {
  CloseFd(&screen_[0]);  // EPIPE, since SIGPIPE is ignored
  try {
    con_->Line("anyone there?");
    FAIL() << "no hang-up";
  } catch (const DoorEnd& end) {
    EXPECT_EQ(end.reason, DoorEnd::Reason::kHangUp);
  }
  EXPECT_FALSE(con_->is_open());
}

TEST_F(PipeConsoleTest, SighupIsAHangUp) {
  raise(SIGHUP);
  auto [reason, took] = PollUntilEnd(*con_);
  EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
  EXPECT_LT(took, 1.0);
  EXPECT_FALSE(con_->is_open());
}

// --- Keys whole: a burst cut by a read anywhere, the door busy before the next read ---

TEST(TerminalConsoleTest, AKeyBurstSplitAnywhereKeepsItsSequencesWhole) {
  // Cursor and function keys of both forms, a modifier, a UTF-8 character, plain keys.
  const std::string burst = "a\x1b[A\x1b[15~\x1bOP\x1b[1;5C\xC3\xA9" "b";
  const std::vector<Key> keys = {"a",
                                 std::string("\0H", 2),
                                 std::string("\0?", 2),  // F5
                                 std::string("\0;", 2),  // F1
                                 std::string("\0M", 2),
                                 "\x82",  // e acute in CP437
                                 "b"};
  for (size_t cut = 1; cut < burst.size(); ++cut) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    int out = open("/dev/null", O_WRONLY);
    LineSetup setup;
    setup.in_fd = line[0];
    setup.out_fd = out;
    setup.charset = Charset::kUtf8;
    TerminalConsole con(Caller(), setup);
    con.Open();
    std::vector<Key> got;
    Send(line[1], burst.substr(0, cut));
    con.PollKeyUntil(con.Now());  // one read: the first part only
    if (!con.last_key().empty()) got.push_back(con.last_key());
    Send(line[1], burst.substr(cut));
    // The door is busy past the escape time-out before it reads again.
    std::this_thread::sleep_for(std::chrono::duration<double>(1.5 * kEscapeTimeout));
    double until = con.Now() + 2;
    while (got.size() < keys.size() && con.Now() < until) {
      con.PollKey();
      if (!con.last_key().empty()) got.push_back(con.last_key());
    }
    EXPECT_EQ(got, keys);
    for (int fd : {line[0], line[1], out}) close(fd);
  }
}

// --- The character-set question at Open ---

TEST(TerminalConsoleTest, TheCharsetQuestionDecidesAndKeepsTheKeysAroundItsAnswer) {
  struct Case {
    const char* name;
    bool ansi;
    std::string answer;  // what the terminal sends back, with keys around it
    std::string asked;   // what the console sends at Open
    std::vector<Key> keys;
    std::string box;     // CP437 0xB3 as the console then sends it, in the default colour
  } cases[] = {
      {"UTF-8", true, "ab\x1b[7;2R\xC3\xA9", std::string(kCharsetQuestion) + std::string(kCharsetErase),
       {"a", "b", "\x82"}, "\x1b[0m\u2502"},
      {"CP437", true, "ab\x1b[7;4R\x82", std::string(kCharsetQuestion) + std::string(kCharsetErase),
       {"a", "b", "\x82"}, "\x1b[0m\xB3"},
      {"no ANSI: no question", false, "ab", "", {"a", "b"}, "\xB3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int keys[2], screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    Send(keys[1], c.answer);  // already on the line when the question goes out
    Supplied supplied = Caller();
    supplied.ansi = c.ansi;
    LineSetup setup;
    setup.in_fd = keys[0];
    setup.out_fd = screen[1];
    setup.charset = Charset::kAuto;
    TerminalConsole con(supplied, setup);
    con.Open();
    EXPECT_EQ(Drain(screen[0]), c.asked);
    std::vector<Key> got;
    for (Key key = PollUntilKey(con); !key.empty(); key = got.size() < c.keys.size() ? PollUntilKey(con) : Key()) {
      got.push_back(key);
    }
    EXPECT_EQ(got, c.keys);
    con.Text("\xB3");
    EXPECT_EQ(Drain(screen[0]), c.box);
    for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
  }
}

// --- Idle means asleep: a poll sleeps to its moment, and wakes for a key or a hang-up ---

TEST_F(PipeConsoleTest, ASleepingPollWakesForAKeyOrItsMoment) {
  std::thread typist([fd = keys_[1]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!write(fd, "k", 1);
  });
  double start = con_->Now();
  con_->PollKeyUntil(con_->Now() + 10);
  typist.join();
  EXPECT_EQ(con_->last_key(), "k");
  EXPECT_LT(con_->Now() - start, 1.0);

  start = con_->Now();
  con_->PollKeyUntil(start + 0.3);
  EXPECT_EQ(con_->last_key(), "");
  EXPECT_GE(con_->Now() - start, 0.3);
  EXPECT_LT(con_->Now() - start, 1.0);
}

TEST_F(PipeConsoleTest, AHangUpSignalEndsAnEndlessSleep) {
  // Sent before the sleep begins (the moment a flag check would miss), then during it.
  for (bool during : {false, true}) {
    SCOPED_TRACE(during ? "during the sleep" : "before the sleep");
    TearDown();
    SetUp();
    std::thread host;
    if (during) {
      host = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGHUP);
      });
    } else {
      raise(SIGHUP);
    }
    double start = con_->Now();
    std::optional<DoorEnd::Reason> reason;
    try {
      con_->PollKeyUntil(kNever);
    } catch (const DoorEnd& end) {
      reason = end.reason;
    }
    if (host.joinable()) host.join();
    EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
    EXPECT_LT(con_->Now() - start, 1.0);
  }
}

// --- A line that stops moving ends the visit ---

// The door's end of a line whose far end `peer` never reads: a socket pair or a pty.
struct StalledLine {
  explicit StalledLine(bool pty) {
    if (pty) {
      EXPECT_EQ(openpty(&peer, &door, nullptr, nullptr, nullptr), 0);
    } else {
      int pair[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      door = pair[0];
      peer = pair[1];
    }
  }
  ~StalledLine() {
    close(door);
    close(peer);
  }
  int door = -1;
  int peer = -1;
};

TEST(TerminalConsoleTest, ALineThatTakesNothingForTheDeadlineIsAHangUp) {
  constexpr double kDeadline = 0.3;
  for (bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "socket pair");
    StalledLine stalled(pty);
    int flags_before = fcntl(stalled.door, F_GETFL);
    LineSetup setup;
    setup.in_fd = stalled.door;
    setup.out_fd = stalled.door;
    setup.write_deadline = kDeadline;
    TerminalConsole con(Caller(), setup);
    con.Open();
    const std::string block(4000, 'x');
    double last_write = 0;
    std::optional<DoorEnd> end;
    try {
      for (int i = 0; i < 10000; ++i) {
        last_write = con.Now();
        con.Text(block);
      }
    } catch (const DoorEnd& e) {
      end = e;
    }
    ASSERT_TRUE(end.has_value()) << "the line never filled";
    EXPECT_EQ(end->reason, DoorEnd::Reason::kHangUp);
    EXPECT_EQ(end->status, kExitHangUp);
    double took = con.Now() - last_write;
    EXPECT_GE(took, kDeadline * 0.9);
    EXPECT_LT(took, kDeadline + 1.0);
    EXPECT_FALSE(con.is_open());
    // The descriptor is the host's too: blocking again, as it was handed over.
    EXPECT_EQ(fcntl(stalled.door, F_GETFL), flags_before);
  }
}

TEST(TerminalConsoleTest, ASlowLineThatKeepsMovingIsNoHangUp) {
  constexpr double kDeadline = 0.4;
  StalledLine line(false);
  LineSetup setup;
  setup.in_fd = line.door;
  setup.out_fd = line.door;
  setup.write_deadline = kDeadline;
  TerminalConsole con(Caller(), setup);
  con.Open();
  // A reader that takes a little every 50 ms: one write outlasts the deadline, but never
  // waits that long for room.
  const std::string big(1 << 20, 'x');
  size_t received = 0;
  std::thread reader([&] {
    char buffer[64 * 1024];
    while (received < big.size() + 4) {  // the text and its colour sequence
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ssize_t n = read(line.peer, buffer, sizeof buffer);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
  });
  double start = con.Now();
  EXPECT_NO_THROW(con.Text(big));
  double took = con.Now() - start;
  reader.join();
  EXPECT_EQ(received, big.size() + 4);
  EXPECT_GT(took, kDeadline);  // else the case shows nothing
  EXPECT_TRUE(con.is_open());
}

// --- Local mode ---

TEST(TerminalConsoleTest, CtrlCEndsALocalVisitAndIsAKeyOnACallersLine) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "caller's line");
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    LineSetup setup;
    setup.in_fd = slave;
    setup.out_fd = slave;
    setup.local = local;
    {
      TerminalConsole con(Caller(), setup);
      con.Open();
      Send(master, "\x03");
      if (local) {
        auto [reason, took] = PollUntilEnd(con);
        EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
        EXPECT_LT(took, 1.0);
        termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);  // restored by the end, not the destructor
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
      } else {
        EXPECT_EQ(PollUntilKey(con), "\x03");
        EXPECT_TRUE(con.is_open());
      }
    }
    close(master);
    close(slave);
  }
}

TEST(TerminalConsoleTest, DevNullOrAClosedStdinEndsInsteadOfSpinning) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "/dev/null");
    int in = open("/dev/null", O_RDONLY);
    ASSERT_GE(in, 0);
    if (closed) close(in);  // the number now names nothing: POLLNVAL
    int out = open("/dev/null", O_WRONLY);
    LineSetup line;
    line.in_fd = in;
    line.out_fd = out;
    TerminalConsole con(Caller(), line);
    con.Open();
    auto [reason, took] = PollUntilEnd(con);
    EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
    EXPECT_LT(took, 0.5);
    if (!closed) close(in);
    close(out);
  }
}

TEST(TerminalConsoleTest, TelnetSocketNegotiatesStripsAndDoubles) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int client = pair[1];
  LineSetup line;
  line.kind = LineSetup::Kind::kTelnetSocket;
  line.socket = pair[0];
  TerminalConsole con(Caller(), line);
  con.Open();
  EXPECT_EQ(Drain(client), "\xff\xfb\x01\xff\xfb\x03");  // WILL ECHO, WILL SGA

  con.Text("\xff", 2);
  EXPECT_EQ(Drain(client), "\x1b[0;1;33m\xff\xff");

  // The client agrees, asks for window size (refused), and types "a", Enter as CR NUL.
  Send(client, std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f" "a\r\0", 12));
  EXPECT_EQ(PollUntilKey(con), "a");
  EXPECT_EQ(Drain(client), "\xff\xfe\x1f");  // DONT NAWS
  EXPECT_EQ(PollUntilKey(con), "\r");
  EXPECT_EQ(PollUntilKey(con, 0.2), "");  // the NUL was part of the Enter

  close(client);
  auto [reason, took] = PollUntilEnd(con);
  EXPECT_EQ(reason, DoorEnd::Reason::kHangUp);
  EXPECT_LT(took, 1.0);
  close(pair[0]);
}

TEST(TerminalConsoleTest, RawModeOnATerminalAndRestoredAtTheEnd) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  LineSetup line;
  line.in_fd = slave;
  line.out_fd = slave;
  {
    TerminalConsole con(Caller(), line);
    con.Open();
    termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON | ISTRIP));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    // CR comes through as CR, output line ends untranslated.
    Send(master, "\r");
    EXPECT_EQ(PollUntilKey(con), "\r");
    con.Line("x");
    EXPECT_EQ(Drain(master), "\x1b[0mx\r\n");
    EXPECT_THROW(con.EndDoor(), DoorEnd);
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  close(master);
  close(slave);
}

}  // namespace
}  // namespace doorkit
