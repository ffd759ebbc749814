// Tests of the byte-to-key decoder.
#include "doorkit/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "doorkit/ansi_renderer.h"
#include "doorkit/telnet_line.h"

namespace doorkit {
namespace {

// Feeds byte strings to KeyDecoder and compares the keys that queue up with the expected ones. The
// table tests go through Decode, which builds a fresh decoder for each case, so an unfinished
// sequence in one case cannot leak into the next. The tests of waiting() and of random bytes hold
// a decoder themselves, because they look at it between bytes or put TelnetLine in front of it.
// Extended keys are two characters long, a NUL and then a code, so comparisons must go by length
// and not stop at the NUL.
Key X(char code) { return Key{'\0', code}; }

// Feeds `bytes`, then the escape timeout when `timeout_at_end`; the keys that came out.
std::vector<Key> Decode(std::string_view bytes, bool utf8 = false, bool timeout_at_end = false) {
  KeyDecoder decoder(utf8);
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c));
  // Without this call a pending ESC stays inside the decoder: "\x1b" gives no key, and with the
  // call it gives the one key "\x1b".
  if (timeout_at_end) decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.has_key()) keys.push_back(decoder.Next());
  return keys;
}

// Runs with UTF-8 off. A broken sequence has two outcomes: "\x1b[12" at the timeout comes back as
// its four bytes, while one with too many parameters to keep gives a single unknown key. A control
// byte inside a sequence ends it and still counts, so "\x1b[\ra" gives unknown, Enter and "a".
TEST(KeyDecoderTest, BytesToKeys) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    // A std::string, so that literals with the s suffix keep an embedded NUL: "a\r\0b"s is four
    // bytes, where a plain literal would end after the CR.
    std::string bytes;
    bool timeout;
    std::vector<Key> keys;
  } cases[] = {
      {"plain", "aZ9 ", false, {"a", "Z", "9", " "}},
      {"CR alone", "\r", false, {"\r"}},
      {"CR NUL is one Enter", "a\r\0b"s, false, {"a", "\r", "b"}},
      {"CR LF is one Enter", "\r\n\r\n", false, {"\r", "\r"}},
      {"lone LF is Enter", "\n", false, {"\r"}},
      {"CR CR is two Enters", "\r\r", false, {"\r", "\r"}},
      {"NUL alone is nothing", "\0a"s, false, {"a"}},
      {"backspace and DEL", "\b\x7f", false, {"\b", "\b"}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", false,
       {X(ext::kUp), X(ext::kDown), X(ext::kRight), X(ext::kLeft)}},
      {"arrows SS3", "\x1bOA\x1bOD", false, {X(ext::kUp), X(ext::kLeft)}},
      {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~", false,
       {X(ext::kHome), X(ext::kEnd), X(ext::kHome), X(ext::kEnd), X(ext::kHome),
        X(ext::kHome), X(ext::kEnd)}},
      {"editing and paging", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
       {X(ext::kInsert), X(ext::kDelete), X(ext::kPageUp), X(ext::kPageDown)}},
      {"function keys", "\x1bOP\x1b[11~\x1b[15~\x1b[17~\x1b[21~", false,
       {X(ext::kF1), X(ext::kF1), X('\x3f'), X('\x40'), X('\x44')}},
      {"modifier parameters", "\x1b[1;5A", false, {X(ext::kUp)}},
      {"unknown sequences are one key", "\x1b[Z\x1b[99~\x1bOx", false,
       {X(ext::kUnknown), X(ext::kUnknown), X(ext::kUnknown)}},
      {"lone Esc after the timeout", "\x1b", true, {"\x1b"}},
      {"no Esc before the timeout", "\x1b", false, {}},
      {"Esc Esc", "\x1b\x1b", true, {"\x1b", "\x1b"}},
      {"Esc then a key", "\x1bx", false, {"\x1b", "x"}},
      {"broken CSI at the timeout", "\x1b[12", true, {"\x1b", "[", "1", "2"}},
      {"a long sequence is one key, its bytes no keys", "\x1b[?64;1;2;6;9;15;18;21;22cm", false,
       {X(ext::kUnknown), "m"}},
      {"a long sequence broken at the timeout", "\x1b[1;2;3;4;5;6;7;8;9;10", true,
       {X(ext::kUnknown)}},
      {"SS3 with a modifier", "\x1bO2P\x1bO5A", false, {X(ext::kF1), X(ext::kUp)}},
      {"control byte breaks a sequence", "\x1b[\ra", false, {X(ext::kUnknown), "\r", "a"}},
      {"sequence then Enter", "\x1b[A\r\n", false, {X(ext::kUp), "\r"}},
      {"CP437 bytes without UTF-8", "\x82\xC4", false, {"\x82", "\xC4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, false, c.timeout), c.keys);
  }
}

// Runs with UTF-8 on. A character that is dropped leaves no placeholder, and a byte that breaks an
// unfinished character is still decoded itself: 0xC3 followed by "a" gives just "a".
TEST(KeyDecoderTest, Utf8BecomesCp437) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"two bytes", "\xC3\xA9", {"\x82"}},          // é
      {"three bytes", "\xE2\x94\x80", {"\xC4"}},    // ─
      {"ASCII untouched", "a\r", {"a", "\r"}},
      {"not in CP437", "\xE2\x82\xAC" "b", {"b"}},  // €
      {"broken character", "\xC3" "a", {"a"}},
      {"stray continuation", "\xA9" "a", {"a"}},
      {"four bytes", "\xF0\x9F\x98\x80", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, true), c.keys);
  }
}

TEST(KeyDecoderTest, WaitingOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.waiting());
  decoder.Feed(27);
  EXPECT_TRUE(decoder.waiting());
  decoder.Feed('[');
  EXPECT_TRUE(decoder.waiting());
  decoder.Feed('A');
  EXPECT_FALSE(decoder.waiting());
  decoder.Feed('\r');
  EXPECT_FALSE(decoder.waiting());  // after CR nothing more is needed for the key
  // Keys come out in the order they were finished, although none was taken while the bytes were
  // being fed.
  EXPECT_EQ(decoder.Next(), X(ext::kUp));
  EXPECT_EQ(decoder.Next(), "\r");
  EXPECT_EQ(decoder.Next(), "");
}

TEST(KeyDecoderTest, CodePageRoundTrip) {
  // The counter is an int because an unsigned char could never exceed 0xFF, and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    std::string utf8;
    common::AppendCp437AsUtf8(static_cast<unsigned char>(byte), &utf8);
    // Key(1, c) needs its parentheses: it means one copy of c, while braces would make a key of
    // two characters, the first with the value 1.
    EXPECT_EQ(Decode(utf8, true), std::vector<Key>{Key(1, static_cast<char>(byte))});
  }
}

TEST(KeyDecoderTest, RandomLineBytesThroughTelnetAndDecoder) {
  // Random bytes from a caller, half of the rounds through the telnet protocol first,
  // rich in ESC, IAC and sequence bytes: every key is a byte or an extended key, a
  // time-out always ends the pending sequence, and a plain key after it comes out as
  // itself.
  using namespace std::string_literals;
  // The s suffix matters here too: without it the string would end at the NUL and lose the telnet
  // and UTF-8 bytes behind it. ESC is listed twice to make it twice as likely.
  const std::string likely = "\x1b\x1b[O;0123456789~ABHP\r\n\0\xff\xfa\xfb\xfd\xf0\xe2\x99\xc3"s;
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(9);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    bool telnet = round % 2 == 1;
    // Together with the telnet flag this gives four combinations, each used in 100 of the 400
    // rounds: round 1 is telnet without UTF-8, round 2 is UTF-8 without telnet.
    KeyDecoder decoder(round % 4 >= 2);
    TelnetLine line;
    std::string start;
    line.Start(&start);
    std::size_t keys = 0;
    for (int chunk = random() % 20; chunk >= 0; --chunk) {
      std::string bytes(random() % 200, '\0');
      for (char& c : bytes) c = random() % 2 ? likely[random() % likely.size()] : static_cast<char>(random());
      std::string data = bytes, reply;
      if (telnet) {
        data.clear();
        line.Receive(bytes, &data, &reply);
        ASSERT_LE(data.size(), bytes.size());
      }
      for (char c : data) decoder.Feed(static_cast<unsigned char>(c));
      if (random() % 3 == 0) decoder.Timeout();
      while (decoder.has_key()) {
        Key key = decoder.Next();
        ++keys;
        ASSERT_TRUE(key.size() == 1 || (key.size() == 2 && key[0] == '\0')) << ::testing::PrintToString(key);
      }
      // The count runs over the whole round. At most 20 chunks of 199 bytes are fed, 3980 in all,
      // so the limit catches a decoder that makes more keys than it got bytes.
      ASSERT_LE(keys, 4000u);
      std::string sent;
      line.Send(bytes, &sent);
      // A 0xFF data byte must be sent doubled, since a single one starts a telnet command: three
      // in the input become six in the output.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '\xff'), 2 * std::count(bytes.begin(), bytes.end(), '\xff'));
    }
    // Ends whatever the last chunk left open. The queue is then emptied, or an older key would
    // come out ahead of the "x" below.
    decoder.Timeout();
    EXPECT_FALSE(decoder.waiting());
    while (decoder.has_key()) decoder.Next();
    decoder.Feed('x');
    EXPECT_EQ(decoder.Next(), "x");
    EXPECT_FALSE(decoder.has_key());
  }
}

}  // namespace
}  // namespace doorkit
