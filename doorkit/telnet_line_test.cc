// Tests of the telnet layer: negotiation, IAC stripping, 0xFF doubling.
#include "doorkit/telnet_line.h"

#include <gtest/gtest.h>

namespace doorkit {
namespace {

// Feeds byte strings straight into a TelnetLine, with no socket, and compares what comes out with
// exact bytes. Input cases run through Receive, which parts the caller's data from the protocol's
// replies; the other tests look at the opening offer and at outgoing text.
constexpr char kIac = '\xff', kWill = '\xfb', kWont = '\xfc', kDo = '\xfd', kDont = '\xfe';
constexpr char kSb = '\xfa', kSe = '\xf0', kNop = '\xf1';
constexpr char kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kBinary = 0, kEnviron = 36, kCompress2 = 86;

// Builds from a list, not a C string, so zero bytes such as kBinary are kept.
std::string Bytes(std::initializer_list<char> bytes) { return std::string(bytes); }

TEST(TelnetLineTest, OffersEchoAndSuppressGoAhead) {
  TelnetLine line;
  std::string out;
  line.Start(&out);
  EXPECT_EQ(out, Bytes({kIac, kWill, kEcho, kIac, kWill, kSga}));
}

TEST(TelnetLineTest, StripsProtocolFromInputAndAnswersNegotiation) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // as they arrive from the socket
    std::string data;
    std::string reply;
  } cases[] = {
      {"plain", {"abc\r\n"}, "abc\r\n", ""},
      {"client agrees", {Bytes({'a', kIac, kDo, kEcho, kIac, kDo, kSga, 'b'})}, "ab", ""},
      {"refused options", {Bytes({kIac, kWill, kNaws, 'x', kIac, kDo, kTtype})}, "x",
       Bytes({kIac, kDont, kNaws, kIac, kWont, kTtype})},
      {"binary accepted", {Bytes({kIac, kWill, kBinary})}, "", Bytes({kIac, kDo, kBinary})},
      {"subnegotiation", {Bytes({kIac, kSb, kNaws, 0, 80, 0, 25, kIac, kSe, 'q'})}, "q", ""},
      {"commands", {Bytes({kIac, kNop, 'z'})}, "z", ""},
      {"doubled 0xFF is one data byte", {Bytes({'a', kIac, kIac, 'b'})}, "a\xff" "b", ""},
      {"sequence split across reads", {Bytes({'1', kIac}), Bytes({kWill}), Bytes({kNaws, '2'})},
       "12", Bytes({kIac, kDont, kNaws})},
      {"CR NUL passes to the key decoder", {std::string("\r\0", 2)}, std::string("\r\0", 2), ""},
      // A client cannot switch the door's input to compressed: its keys still arrive.
      {"a client's compression start", {Bytes({kIac, kSb, kCompress2, kIac, kSe, 'k', 'e', 'y'})}, "key", ""},
      {"a compression start split across reads", {Bytes({kIac, kSb}), Bytes({kCompress2, kIac}), Bytes({kSe, 'k'})},
       "k", ""},
      {"a compression start broken off by a command",
       {Bytes({kIac, kSb, kCompress2, 3, kIac, kNop, 'a', kIac, kIac, 'b'})}, "a\xff" "b", ""},
      // libtelnet would lose its place after a malformed one it reads itself.
      {"a malformed environment broken off by a command",
       {Bytes({kIac, kSb, kEnviron, 0, 0, kIac, kNop, 'a', kIac, kIac, 'b', kIac, kSb, kNaws, kIac, kSe, 'c'})},
       "a\xff" "bc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetLine line;
    std::string start;
    // The offer has to go out first: a client's DO ECHO then only confirms it and needs no reply.
    // Without it, libtelnet would answer WILL ECHO and "client agrees" would fail.
    line.Start(&start);
    std::string data, reply;
    // One TelnetLine takes all chunks, since its place in the framing must last between reads:
    // after IAC SB ends one chunk, the option byte opening the next is still recognised and
    // replaced.
    for (const std::string& chunk : c.chunks) line.Receive(chunk, &data, &reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(TelnetLineTest, DoublesIacInOutput) {
  TelnetLine line;
  std::string out;
  // The literal is split because a hex escape takes every hex digit after it, and b is one. Only
  // 0xFF is doubled, so six bytes become seven and CR LF passes unchanged.
  line.Send("a\xff" "b\xc4\r\n", &out);
  EXPECT_EQ(out, "a\xff\xff" "b\xc4\r\n");
}

}  // namespace
}  // namespace doorkit
