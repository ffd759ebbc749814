/*
 * Feeds the telnet client bytes from either side and compares what then waits in its two output
 * buffers, byte for byte. Most tests need no socket: Feed passes the remote's bytes in, copies
 * both outputs and empties them, so a test can go on with the same client and see only what is
 * new. Tables hold the plain cases, while the bounds are checked by loops that ask for the room
 * before each piece. The last test joins the client to a live test server on loopback, with a poll
 * loop moving bytes both ways until the connection ends.
 */
#include "outbound/telnet_client.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "outbound/dialer.h"
#include "testing/test_servers.h"

namespace outbound {
namespace {

using namespace std::chrono_literals;

// Telnet bytes spelt out: "IAC WILL ECHO" as the line carries it.
constexpr char kIac = '\xFF', kWill = '\xFB', kWont = '\xFC', kDo = '\xFD', kDont = '\xFE', kSb = '\xFA', kSe = '\xF0';
constexpr char kEcho = 1, kSga = 3, kBinary = 0, kTtype = 24, kNaws = 31, kNewEnviron = 39, kCompress2 = 86;

// The braces make a list of three characters, so an option of 0 (BINARY) stays in the string
// instead of ending it.
std::string Neg(char verb, char option) { return {kIac, verb, option}; }
// The payload goes in as given: a 0xFF inside it must already be doubled by the test, or it would
// read as the start of a command.
std::string Sub(char option, std::string payload) { return std::string{kIac, kSb, option} + payload + std::string{kIac, kSe}; }
const std::string kTtypeSend = Sub(kTtype, "\x01");

struct Exchange {
  std::string to_caller, to_remote;
};

// Feeds `remote` whole, or one byte at a time, and takes everything out.
Exchange Feed(TelnetClient& client, const std::string& remote, bool bytewise) {
  // One byte a call puts a call boundary inside every command, so the client has to keep its place
  // between calls.
  if (bytewise) {
    for (char c : remote) client.FromRemote(std::string_view(&c, 1));
  } else {
    client.FromRemote(remote);
  }
  // Both are copied before the Consume calls, since the views look into the buffers those calls
  // shorten.
  Exchange out{std::string(client.ToCaller()), std::string(client.ToRemote())};
  client.ConsumeToCaller(out.to_caller.size());
  client.ConsumeToRemote(out.to_remote.size());
  return out;
}

TEST(TelnetClientTest, NegotiationAsABbsExpectsItAndNothingElse) {
  struct Case {
    const char* what;
    std::string remote;
    std::string to_remote;
    std::string to_caller = "";
  };
  // The leading NUL is the IS code. It is added as a string of its own, because one written in a
  // literal would end the payload there.
  const std::string ansi_is = Sub(kTtype, std::string(1, '\0') + "ANSI");
  // A window size is two numbers of two bytes, high byte first, so 80 by 24 is 0, 80, 0, 24.
  const Case kCases[] = {
      {"echo", Neg(kWill, kEcho), Neg(kDo, kEcho)},
      {"sga", Neg(kWill, kSga), Neg(kDo, kSga)},
      {"binary from the remote", Neg(kWill, kBinary), Neg(kDo, kBinary)},
      {"binary to the remote", Neg(kDo, kBinary), Neg(kWill, kBinary)},
      {"ttype", Neg(kDo, kTtype) + kTtypeSend + kTtypeSend, Neg(kWill, kTtype) + ansi_is + ansi_is},
      {"ttype send unasked", kTtypeSend, ""},
      {"naws", Neg(kDo, kNaws), Neg(kWill, kNaws) + Sub(kNaws, std::string{0, 80, 0, 24})},
      {"a second DO changes nothing", Neg(kDo, kNaws) + Neg(kDo, kNaws),
       Neg(kWill, kNaws) + Sub(kNaws, std::string{0, 80, 0, 24})},
      {"new-environ refused", Neg(kDo, kNewEnviron), Neg(kWont, kNewEnviron)},
      {"our echo refused", Neg(kDo, kEcho), Neg(kWont, kEcho)},
      {"our sga refused", Neg(kDo, kSga), Neg(kWont, kSga)},
      {"their ttype refused", Neg(kWill, kTtype), Neg(kDont, kTtype)},
      {"an unknown option refused", Neg(kWill, '\xC8'), Neg(kDont, '\xC8')},
      {"a refusal needs no answer", Neg(kWont, kEcho) + Neg(kDont, kNaws), ""},
      {"commands never reach the caller", std::string{'a', kIac, '\xF1', 'b', kIac, '\xF9', 'c', kIac, '\xF6'}, "",
       "abc"},
      {"a doubled 0xFF is one data byte", std::string{'x', kIac, kIac, 'y'}, "", "x\xFFy"},
      {"subnegotiations never reach the caller", "a" + Sub(kNewEnviron, "\x01\x00USER") + "b" + Sub('\x05', "x\xFF\xFFy"),
       "", "ab"},
      // COMPRESS2 from the remote is not the start of compressed data: the bytes after it
      // are the remote's as they are.
      {"compress2 refused and inert", Neg(kWill, kCompress2) + Sub(kCompress2, "") + "plain text",
       Neg(kDont, kCompress2), "plain text"},
      {"a broken-off subnegotiation ends at the next command", Sub(kTtype, "\x01").substr(0, 4) + Neg(kDo, kNaws) + "z",
       Neg(kWill, kNaws) + Sub(kNaws, std::string{0, 80, 0, 24}), "z"},
      {"cp437 passes", "\xB0\xB1\xB2\xDB\xC9\xCD\xBB\r\n", "", "\xB0\xB1\xB2\xDB\xC9\xCD\xBB\r\n"},
  };
  for (const Case& c : kCases) {
    for (bool bytewise : {false, true}) {
      // A new client each time: an option agreed in an earlier run could get no answer in this
      // one.
      TelnetClient client;
      Exchange out = Feed(client, c.remote, bytewise);
      EXPECT_EQ(out.to_remote, c.to_remote) << c.what << (bytewise ? ", byte by byte" : "");
      EXPECT_EQ(out.to_caller, c.to_caller) << c.what << (bytewise ? ", byte by byte" : "");
    }
  }
}

TEST(TelnetClientTest, TerminalTypeAndWindowSizeAsGivenOrTheDefaults) {
  struct Case {
    TelnetClientOptions options;
    std::string ttype;
    std::string naws;
  };
  // 132 is 0x84. 511 is 1 * 256 + 255, so its low byte is doubled on the line; 70000 does not fit
  // two bytes and is expected as 65535, four 0xFF once doubled. The types of 41 and 40 characters
  // stand on either side of the limit.
  const Case kCases[] = {
      {{"VT100", 132, 50}, "VT100", std::string{0, '\x84', 0, 50}},
      {{"", 0, 0}, "ANSI", std::string{0, 80, 0, 24}},
      {{"two words", -1, 25}, "ANSI", std::string{0, 80, 0, 25}},
      {{std::string(41, 'X'), 255, 511}, "ANSI", std::string{0, kIac, kIac, 1, kIac, kIac}},  // 0xFF doubled
      {{std::string(40, 'X'), 70000, 1}, std::string(40, 'X'), std::string{kIac, kIac, kIac, kIac, 0, 1}},
  };
  for (const Case& c : kCases) {
    TelnetClient client(c.options);
    Exchange out = Feed(client, Neg(kDo, kTtype) + kTtypeSend + Neg(kDo, kNaws), false);
    const std::string expected = Neg(kWill, kTtype) + Sub(kTtype, std::string(1, '\0') + c.ttype) +
                                 Neg(kWill, kNaws) + std::string{kIac, kSb, kNaws} + c.naws + std::string{kIac, kSe};
    EXPECT_EQ(out.to_remote, expected) << c.options.terminal_type;
  }
  // A new size goes to the remote once it asked for NAWS, and only then.
  TelnetClient client;
  // Kept but not sent, since nothing has asked for it yet; the DO NAWS below brings out 100 by 30,
  // not the default.
  client.Resize(100, 30);
  EXPECT_EQ(client.ToRemote(), "");
  Exchange out = Feed(client, Neg(kDo, kNaws), false);
  EXPECT_EQ(out.to_remote, Neg(kWill, kNaws) + Sub(kNaws, std::string{0, 100, 0, 30}));
  // Only the size goes out, with no second WILL.
  client.Resize(0, 0);
  EXPECT_EQ(client.ToRemote(), Sub(kNaws, std::string{0, 80, 0, 24}));
}

TEST(TelnetClientTest, TheCallersBytesGoOutEscaped) {
  TelnetClient client;
  client.FromCaller("a\xFFz\r");
  // Before BINARY the line is the NVT's: CR alone goes as CR NUL.
  EXPECT_EQ(client.ToRemote(), std::string("a\xFF\xFFz\r\0", 6));
  client.ConsumeToRemote(client.ToRemote().size());
  // Feed also takes out the WILL BINARY, so the next check sees the caller's bytes alone.
  Feed(client, Neg(kDo, kBinary), false);
  client.FromCaller("\r\xFF");
  EXPECT_EQ(client.ToRemote(), "\r\xFF\xFF");
}

TEST(TelnetClientTest, BuffersStayBoundedWhateverTheRemoteSends) {
  // A remote that sends data while the caller takes nothing: reading stops at the bound.
  {
    TelnetClient client;
    std::string chunk(4096, 'A');
    // Sixteen chunks of 4096 fill the 64 KiB; the count of 100 only ends the loop if the room
    // never runs out.
    for (int i = 0; i < 100 && client.RemoteRoom() > 0; ++i) client.FromRemote(chunk.substr(0, client.RemoteRoom()));
    EXPECT_EQ(client.RemoteRoom(), 0u);
    EXPECT_EQ(client.ToCaller().size(), kTelnetBufferLimit);
    client.FromRemote("more");  // past the room: dropped, never held
    EXPECT_EQ(client.ToCaller().size(), kTelnetBufferLimit);
    client.ConsumeToCaller(1000);
    EXPECT_EQ(client.RemoteRoom(), 1000u);
  }
  // Endless negotiation that asks for answers, from a remote that never reads them.
  {
    TelnetClient client;
    std::string storm = Neg(kDo, kTtype);
    for (int option = 0; option < 64; ++option) {
      // Each DO is taken back by a DONT, because a repeated DO for an option already on gets no
      // answer and would add nothing to the buffer.
      storm += Neg(kDo, static_cast<char>(option)) + Neg(kDont, static_cast<char>(option)) + kTtypeSend;
    }
    std::size_t fed = 0;
    for (int round = 0; round < 10000 && client.RemoteRoom() > 0; ++round) {
      std::size_t room = client.RemoteRoom();
      // The storm is 3 + 64 * 12 = 771 bytes. A piece ends at the storm's end or where the room
      // does, and the next begins at the byte after it, so a command cut in two is still
      // completed.
      std::string piece = storm.substr(fed % storm.size(), room);
      client.FromRemote(piece);
      fed += piece.size();
    }
    EXPECT_EQ(client.RemoteRoom(), 0u);
    EXPECT_LE(client.ToRemote().size(), kTelnetBufferLimit);
    // Six bytes of SEND bring ten of answer, so the room may run out before the buffer is quite
    // full; anything over half passes.
    EXPECT_GT(client.ToRemote().size(), kTelnetBufferLimit / 2);
    EXPECT_EQ(client.ToCaller(), "");
    EXPECT_LT(client.CallerRoom(), 64u);  // the caller's paste waits too
  }
  // A subnegotiation of a megabyte holds nothing, and the data after it arrives.
  {
    TelnetClient client;
    std::string huge = std::string{kIac, kSb, kTtype} + std::string(1 << 20, 'x') + std::string{kIac, kSe} + "after";
    std::string to_caller;
    for (std::size_t at = 0; at < huge.size();) {
      std::size_t take = std::min(client.RemoteRoom(), huge.size() - at);
      client.FromRemote(std::string_view(huge).substr(at, take));
      at += take;
      to_caller += client.ToCaller();
      // Emptied every turn to keep the room above 0, without which the loop would not move on.
      client.ConsumeToCaller(client.ToCaller().size());
    }
    EXPECT_EQ(to_caller, "after");
    EXPECT_EQ(client.ToRemote(), "");
  }
}

// The client between a real test BBS and a caller, as the gateway relays.
TEST(TelnetClientTest, ThroughToTheTestBbs) {
  test_support::TestServer bbs(test_support::ServerKind::kBbs);
  AddressRules rules;
  std::string error;
  ASSERT_TRUE(rules.SetAllowed("127.0.0.1", &error));
  Dialer dialer(rules);
  dialer.Start("127.0.0.1", bbs.port(), Clock::now() + 2s);
  int fd = -1;
  // The loop runs a second longer than the time given to Start. If no descriptor comes, fd stays
  // negative and the check below ends the test.
  for (Clock::time_point end = Clock::now() + 3s; fd < 0 && Clock::now() < end;) {
    std::vector<pollfd> fds;
    dialer.AddPollFds(&fds);
    poll(fds.data(), fds.size(), PollTimeout(dialer.NextWake(), Clock::now()));
    dialer.Process(fds, Clock::now());
    for (const DialResult& result : dialer.TakeResults()) fd = result.fd;
  }
  ASSERT_GE(fd, 0);

  TelnetClient client({"VT220", 100, 40});
  std::string caller;  // what the caller's terminal received
  // Set once the line is typed, so it goes out a single time. The condition below looks for the
  // banner first, so sessions()[0] is read only after a session has sent something.
  bool typed = false;
  bool closed = false;
  for (Clock::time_point end = Clock::now() + 5s; !closed && Clock::now() < end;) {
    // Typed once the banner is in and the BBS knows the terminal (it asks after the banner).
    if (!typed && caller.find("leave.") != std::string::npos && !bbs.sessions()[0].terminal_type.empty()) {
      client.FromCaller("hi\xFF bye\r");
      typed = true;
    }
    // Input is asked for only while there is room, and output only while bytes wait; a socket that
    // can be written would otherwise end every poll at once.
    pollfd p = {fd, static_cast<short>((client.RemoteRoom() > 0 ? POLLIN : 0) | (client.ToRemote().empty() ? 0 : POLLOUT)), 0};
    poll(&p, 1, 1000);
    if (p.revents & POLLOUT) {
      ssize_t sent = write(fd, client.ToRemote().data(), client.ToRemote().size());
      // A write may take only part; the rest stays in the buffer for the next turn.
      if (sent > 0) client.ConsumeToRemote(sent);
    }
    if (p.revents & (POLLIN | POLLHUP)) {
      char buffer[4096];
      ssize_t got = read(fd, buffer, std::min(sizeof buffer, client.RemoteRoom()));
      // A read of 0 is the server closing after its goodbye, the end this test waits for.
      if (got <= 0) closed = true;
      if (got > 0) client.FromRemote(std::string_view(buffer, got));
    }
    caller += client.ToCaller();
    client.ConsumeToCaller(client.ToCaller().size());
  }
  close(fd);
  EXPECT_TRUE(closed);
  EXPECT_EQ(caller, std::string(test_support::kTestBbsBanner) + "hi\xFF bye\r" + std::string(test_support::kTestBbsGoodbye));
  std::vector<test_support::ServerSession> sessions = bbs.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].terminal_type, "VT220");
  EXPECT_EQ(sessions[0].columns, 100);
  EXPECT_EQ(sessions[0].rows, 40);
  EXPECT_EQ(sessions[0].window_sizes, 1);
  EXPECT_EQ(sessions[0].data, "hi\xFF bye\r");  // in BINARY by then: no NUL after the CR
  EXPECT_EQ(sessions[0].negotiation, (std::vector<std::string>{"WILL TTYPE", "WILL NAWS", "DO ECHO", "DO SGA",
                                                               "DO BINARY", "WILL BINARY", "WONT 39"}));
}

}  // namespace
}  // namespace outbound
