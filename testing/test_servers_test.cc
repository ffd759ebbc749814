/*
 * Checks the test servers over raw sockets, so that the tests built on them can rely on how each
 * kind behaves. Connect opens a non-blocking client socket with a deadline, and ReadFor gathers
 * what arrives until a byte count, a time limit or the server's end of the connection. One test
 * takes the misbehaving kinds in turn; the other holds a whole telnet conversation with the BBS,
 * then compares the session it recorded with what was sent.
 */
#include "testing/test_servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bytes of a literal, NUL bytes and all.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops that one and keeps the zeros inside, such
  // as telnet option 0; a plain conversion from the pointer would stop at the first.
  return std::string(literal, N - 1);
}

// A non-blocking socket to `address`:`port`, connected within `timeout`; -1 if not.
int Connect(int port, const char* address = "127.0.0.1", std::chrono::milliseconds timeout = 1000ms) {
  // ReadFor and the write loop below also depend on the non-blocking mode: an idle or full socket
  // must give an error at once, not hang the test.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &to.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p = {fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  // A refused connect also wakes poll, so only SO_ERROR tells success from failure; a timeout
  // makes poll return 0 and ends here too.
  if (poll(&p, 1, static_cast<int>(timeout.count())) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
      error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What arrives within `time`, up to `most` bytes; `ended` says whether the server closed
// (or reset) its end.
std::string ReadFor(int fd, Clock::duration time, std::size_t most, bool* ended = nullptr) {
  std::string got;
  Clock::time_point end = Clock::now() + time;
  if (ended != nullptr) *ended = false;
  while (got.size() < most && Clock::now() < end) {
    pollfd p = {fd, POLLIN, 0};
    // Rounded up, as a remainder under a millisecond would otherwise become 0 and make the loop
    // spin. After a timeout, read fails with EAGAIN and the loop condition ends the wait.
    poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count()));
    char buffer[65536];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, most - got.size()));
    if (n > 0) got.append(buffer, n);
    // A reset shows up as a read error, a normal close as 0. Once `most` bytes are in, the loop
    // stops without looking further, so a caller who wants `ended` must ask for more than will
    // come.
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      if (ended != nullptr) *ended = true;
      break;
    }
  }
  return got;
}

// Each block's server is destroyed at its closing brace, so no kind sees another's connections.
TEST(TestServersTest, EachKindDoesWhatItsTestsCountOn) {
  {
    TestServer silent(ServerKind::kSilent);
    int fd = Connect(silent.port(), "127.0.0.8");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadFor(fd, 300ms, 1), "");
    EXPECT_TRUE(silent.WaitForAccepted(1, 1s));
    EXPECT_EQ(silent.accepted_at("127.0.0.8"), 1);
    close(fd);
    EXPECT_TRUE(silent.WaitForPeerClosed(1, 1s));
  }
  {
    TestServer never(ServerKind::kNeverAccepts);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Connect(never.port(), "127.0.0.1", 1000ms), -1);
    EXPECT_GE(Clock::now() - start, 1s);  // no answer, not a refusal
    EXPECT_EQ(never.accepted(), 0);
  }
  {
    TestServer endless(ServerKind::kEndlessStream);
    int fd = Connect(endless.port());
    EXPECT_EQ(ReadFor(fd, 5s, 4 << 20), std::string(4 << 20, 'A'));
    close(fd);
  }
  {
    TestServer iac(ServerKind::kEndlessIac);
    int fd = Connect(iac.port());
    std::string got = ReadFor(fd, 5s, 1 << 20);
    EXPECT_EQ(got.size(), 1u << 20);
    EXPECT_EQ(static_cast<unsigned char>(got[0]), 255);
    close(fd);
  }
  {
    TestServer huge(ServerKind::kHugeSubnegotiation);
    int fd = Connect(huge.port());
    // The 5 is the framing of one subnegotiation: IAC SB and the option before the payload, IAC SE
    // after it.
    std::string got = ReadFor(fd, 5s, (1 << 20) + 5 + kAfterSubnegotiation.size());
    EXPECT_EQ(got.size(), (1u << 20) + 5 + kAfterSubnegotiation.size());
    EXPECT_TRUE(got.ends_with(std::string("\xFF\xF0") + std::string(kAfterSubnegotiation)));
    close(fd);
  }
  {
    TestServer drip(ServerKind::kSlowDrip, {.drip_interval = 100ms});
    int fd = Connect(drip.port());
    // Bytes are due at 0, 100, 200 and 300 ms, so 4 are expected; the bounds allow one either way
    // for scheduling.
    std::string got = ReadFor(fd, 350ms, 100);
    EXPECT_GE(got.size(), 3u);
    EXPECT_LE(got.size(), 5u);
    close(fd);
  }
  {
    TestServer reset(ServerKind::kResetAfterAccept);
    int fd = Connect(reset.port());
    bool ended = false;
    EXPECT_EQ(ReadFor(fd, 2s, 1, &ended), "");
    EXPECT_TRUE(ended);
    close(fd);
  }
  {
    TestServer deaf(ServerKind::kNeverReads);
    int fd = Connect(deaf.port());
    std::string banner = ReadFor(fd, 1s, kTestBbsBanner.size() + 1);
    EXPECT_EQ(banner.size(), kTestBbsBanner.size() + 1);  // with its 0xFF doubled
    // Writes stop going through: the server reads nothing.
    std::string paste(1 << 16, 'p');
    std::size_t written = 0;
    for (int i = 0; i < 1000; ++i) {
      ssize_t n = write(fd, paste.data(), paste.size());
      if (n <= 0) break;
      written += n;
    }
    EXPECT_LT(written, 64u << 20);
    // A close behind a full window never reaches it (the FIN waits behind the data); a
    // reset does.
    linger reset = {1, 0};
    // Lingering for zero seconds makes close drop the unsent data and send a reset.
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
    EXPECT_TRUE(deaf.WaitForPeerClosed(1, 2s));
  }
}

TEST(TestServersTest, TheBbsNegotiatesEchoesAndClosesOnBye) {
  TestServer bbs(ServerKind::kBbs);
  int fd = Connect(bbs.port(), "127.0.0.3");
  ASSERT_GE(fd, 0);
  const std::string offer = Bytes("\xFF\xFD\x18\xFF\xFD\x1F\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x27");
  std::string banner = Bytes("\r\nWelcome to the Test BBS\r\n\xFF\xFF\xB0\xB1\xB2\xDB\xC9\xCD\xBB\r\nType bye to leave.\r\n");
  EXPECT_EQ(ReadFor(fd, 1s, offer.size() + banner.size()), offer + banner);
  // WILL TTYPE, a NAWS of 80 x 24; then TTYPE SEND comes and its answer goes.
  std::string answers = Bytes("\xFF\xFB\x18\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0");
  ASSERT_EQ(write(fd, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  EXPECT_EQ(ReadFor(fd, 1s, 6), Bytes("\xFF\xFA\x18\x01\xFF\xF0"));
  // The literals are split because a hex escape takes every hex digit after it, and A, a and b are
  // such digits. "bye" is cut after "by", so the server must recognise the word across two reads.
  std::string is = Bytes("\xFF\xFA\x18\x00" "ANSI\xFF\xF0" "a\xFF\xFF" "b by");
  ASSERT_EQ(write(fd, is.data(), is.size()), static_cast<ssize_t>(is.size()));
  EXPECT_EQ(ReadFor(fd, 1s, 7), "a\xFF\xFF" "b by");
  ASSERT_EQ(write(fd, "e", 1), 1);
  bool ended = false;
  // 100 is more than the server sends, so the read runs on to the close and sets `ended`.
  EXPECT_EQ(ReadFor(fd, 1s, 100, &ended), "e" + std::string(kTestBbsGoodbye));
  EXPECT_TRUE(ended);
  close(fd);
  std::vector<ServerSession> sessions = bbs.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].local_address, "127.0.0.3");
  EXPECT_EQ(sessions[0].terminal_type, "ANSI");
  EXPECT_EQ(sessions[0].columns, 80);
  EXPECT_EQ(sessions[0].rows, 24);
  EXPECT_EQ(sessions[0].negotiation, std::vector<std::string>{"WILL TTYPE"});
  EXPECT_EQ(sessions[0].data, "a\xFF" "b bye");
}

}  // namespace
}  // namespace test_support
