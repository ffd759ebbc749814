// Tests of the caller's side of a relay: the caller line's forms taken off and put back.
#include "doorkit/relay.h"

#include <gtest/gtest.h>

#include "doorkit/telnet_line.h"

namespace doorkit {
namespace {

// Below 0x80, so the same byte in CP437 and UTF-8: one value serves every case. Its CP437 picture,
// U+2194, is among the inputs and must not come out as this byte.
constexpr unsigned char kCtrlBracket = 0x1d;

TEST(CallerRelayTest, CallersBytesReachTheRemoteInCp437) {
  struct Case {
    const char* name;
    bool socket;
    bool utf8;
    // Each entry is one FromCaller call, so a character may be split between entries: E2, 94, 82
    // gather to 0x2502 over three calls and give 0xB3 only on the last.
    std::vector<std::string> reads;  // as they come from the caller's line
    std::string to_remote;
    bool escape;
  } cases[] = {
      {"stdio bytes as they are", false, false, {"ab\r\xb3\xff"}, "ab\r\xb3\xff", false},
      {"telnet taken off", true, false, {"a\xff\xfb\x1f" "b\xff\xff"}, "ab\xff", false},
      {"UTF-8 made CP437", false, true, {"\xe2\x94\x82x\xc3\xa9"}, "\xb3x\x82", false},
      {"UTF-8 split across reads", false, true, {"\xe2", "\x94", "\x82"}, "\xb3", false},
      {"a character CP437 lacks is dropped", false, true, {"a\xe2\x82\xacz"}, "az", false},
      {"a control byte's picture is no control byte", false, true, {"\xe2\x86\x94\xe2\x98\xba."}, ".", false},
      {"a broken sequence is dropped, the next byte kept", false, true, {"\xe2q\x80r"}, "qr", false},
      {"escape ends it, the rest dropped", false, false, {"ab\x1d" "cd"}, "ab", true},
      {"escape after telnet", true, true, {"\xff\xf1x\x1d"}, "x", true},
  };
  for (const Case& c : cases) {
    TelnetLine telnet;
    // New for each case, because a relay keeps an unfinished character between calls. It holds
    // only a pointer to the telnet line, which therefore has to outlive it.
    CallerRelay relay(c.socket ? &telnet : nullptr, c.utf8, kCtrlBracket);
    std::string to_remote, to_caller;
    bool escape = false;
    // The call stands left of || so that later reads are still fed once an escape was seen; the
    // other way round, short-circuiting would skip them.
    for (const std::string& read : c.reads) escape = relay.FromCaller(read, kRelayBuffer, &to_remote, &to_caller) || escape;
    EXPECT_EQ(to_remote, c.to_remote) << c.name;
    EXPECT_EQ(escape, c.escape) << c.name;
  }
}

TEST(CallerRelayTest, RemotesBytesReachTheCallerInTheLinesForm) {
  struct Case {
    const char* name;
    bool socket;
    bool utf8;
    std::string data;
    std::string wire;
  } cases[] = {
      {"stdio CP437 as it is", false, false, "\x1b[2J\xb3\xff", "\x1b[2J\xb3\xff"},
      {"socket doubles 0xFF", true, false, "a\xff" "b", "a\xff\xff" "b"},
      {"UTF-8 line", false, true, "\xb3\xff", "\xe2\x94\x82\xc2\xa0"},
      {"UTF-8 on a socket: no 0xFF to double", true, true, "\xda", "\xe2\x94\x8c"},
  };
  for (const Case& c : cases) {
    TelnetLine telnet;
    CallerRelay relay(c.socket ? &telnet : nullptr, c.utf8, kCtrlBracket);
    std::string wire;
    relay.ToCaller(c.data, &wire);
    EXPECT_EQ(wire, c.wire) << c.name;
    // However the data looks, what DataFitting allows fits.
    std::string worst(relay.DataFitting(300), '\xff');
    std::string form;
    relay.ToCaller(worst, &form);
    // Room 300 allows 300 bytes on CP437 stdio, 150 on a CP437 socket (doubled to exactly 300) and
    // 100 on a UTF-8 line, where 0xFF takes two bytes and makes 200.
    EXPECT_LE(form.size(), 300u) << c.name;
  }
}

TEST(CallerRelayTest, WhatTheRemoteHasNoRoomForIsDroppedButTheEscapeStillCounts) {
  CallerRelay relay(nullptr, false, kCtrlBracket);
  std::string to_remote, to_caller;
  EXPECT_FALSE(relay.FromCaller("abcdef", 3, &to_remote, &to_caller));
  EXPECT_EQ(to_remote, "abc");
  // FromCaller appends, and counts room from the length it finds, so old bytes would only blur the
  // next check.
  to_remote.clear();
  // The escape is searched for before room cuts the data, so it is found behind 5000 bytes even
  // with room 0.
  EXPECT_TRUE(relay.FromCaller(std::string(5000, 'x') + "\x1d", 0, &to_remote, &to_caller));
  EXPECT_EQ(to_remote, "");
}

TEST(CallerRelayTest, TheCallersTelnetNegotiationIsAnsweredOnTheCallersSide) {
  TelnetLine telnet;
  CallerRelay relay(&telnet, false, kCtrlBracket);
  std::string to_remote, to_caller;
  relay.FromCaller("\xff\xfd\x18k", kRelayBuffer, &to_remote, &to_caller);  // DO TTYPE
  EXPECT_EQ(to_remote, "k");
  EXPECT_EQ(to_caller, "\xff\xfc\x18");  // WONT TTYPE: the door's line refuses as ever
}

}  // namespace
}  // namespace doorkit
