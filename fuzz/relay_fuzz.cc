// The caller's side of a relay on any bytes from the caller and from the far side: what
// reaches the far side is the caller's data up to the escape byte (in CP437), within the
// room given; what reaches the caller reads back as exactly the far side's data; the
// worst case DataFitting allows always fits.
//
// Input: a flags byte (bit 0: a UTF-8 line; bit 1: a telnet socket), the escape byte's
// letter, then parts separated by 0x00 0x00 0x00 taken in turn as a read from the caller
// and data from the far side; each part's first byte is the room the far side has for it
// (times 16).
#include <string>
#include <vector>

#include "common/cp437.h"
#include "doorkit/relay.h"
#include "doorkit/telnet_line.h"
#include "fuzz/fuzz_check.h"

namespace {

// The caller's line read back: telnet's 0xFF doubling undone (on a socket), then UTF-8
// decoded to CP437 bytes (on a UTF-8 line). False when the form is broken.
bool ReadBack(std::string_view wire, bool socket, bool utf8, std::string* data) {
  std::string plain;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (socket && static_cast<unsigned char>(wire[i]) == 0xFF) {
      if (i + 1 >= wire.size() || static_cast<unsigned char>(wire[i + 1]) != 0xFF) return false;
      ++i;
    }
    plain.push_back(wire[i]);
  }
  if (!utf8) {
    *data += plain;
    return true;
  }
  for (std::size_t i = 0; i < plain.size();) {
    const unsigned char lead = static_cast<unsigned char>(plain[i]);
    if (lead < 0x80) {
      data->push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > plain.size()) return false;
    char32_t code = lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(plain[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const unsigned char cp437 = common::Cp437FromUnicode(code);
    if (cp437 < 0x80) return false;  // every byte below 0x80 goes as itself
    data->push_back(static_cast<char>(cp437));
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const unsigned flags = input.Byte();
  const bool utf8 = (flags & 1) != 0;
  const bool socket = (flags & 2) != 0;
  const unsigned char escape = static_cast<unsigned char>((input.Byte() % 26) + 1);  // ^A..^Z
  std::vector<std::string_view> parts;
  for (std::string_view rest = input.Rest(); !rest.empty();) {
    const std::size_t at = rest.find(std::string_view("\0\0\0", 3));
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 3);
  }

  doorkit::TelnetLine telnet;
  doorkit::CallerRelay relay(socket ? &telnet : nullptr, utf8, escape);
  doorkit::TelnetLine plain_telnet;  // the caller's bytes read apart, to compare
  bool escaped = false;
  for (std::size_t i = 0; i < parts.size() && !escaped; ++i) {
    std::string_view part = parts[i];
    const std::size_t room = part.empty() ? 0 : static_cast<unsigned char>(part[0]) * 16u;
    if (!part.empty()) part.remove_prefix(1);
    if (i % 2 == 0) {
      std::string to_remote = "kept";
      std::string to_caller;
      escaped = relay.FromCaller(part, room, &to_remote, &to_caller);
      FUZZ_CHECK(to_remote.starts_with("kept"));
      to_remote.erase(0, 4);
      FUZZ_CHECK(to_remote.size() <= room);
      FUZZ_CHECK(to_remote.find(static_cast<char>(escape)) == std::string::npos);
      if (!socket) FUZZ_CHECK(to_caller.empty());
      // In CP437 the data is the caller's own bytes up to the escape, cut at the room.
      std::string expected;
      if (socket) {
        std::string reply;
        plain_telnet.Receive(part, &expected, &reply);
      } else {
        expected = std::string(part);
      }
      const std::size_t at = expected.find(static_cast<char>(escape));
      FUZZ_CHECK(escaped == (at != std::string::npos));
      expected = expected.substr(0, std::min(at, expected.size()));
      if (!utf8) FUZZ_CHECK(to_remote == expected.substr(0, std::min(room, expected.size())));
    } else {
      std::string wire;
      relay.ToCaller(part, &wire);
      std::string back;
      FUZZ_CHECK(ReadBack(wire, socket, utf8, &back));
      FUZZ_CHECK(back == part);
      const std::size_t fitting = relay.DataFitting(room);
      std::string worst;
      relay.ToCaller(std::string(fitting, '\xFF'), &worst);
      FUZZ_CHECK(worst.size() <= room);
    }
  }
  return 0;
}
