// The telnet client on any bytes from a remote: the same data and answers however the
// bytes are split into reads; no command reaches the caller, only data bytes as a second,
// plainer reading of the protocol finds them; every answer is one of the few the client
// gives; and nothing held passes the bound, whether or not the owner takes it out.
//
// Input: a flags byte (bit 0: the owner takes nothing out, so the bounds are reached;
// bit 1: the caller types the remote's bytes back between reads), a seed for the sizes of
// the reads, then the remote's bytes.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "outbound/telnet_client.h"

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;

std::vector<std::string_view> Split(std::string_view bytes, unsigned seed) {
  unsigned state = seed * 2654435761u + 1;
  std::vector<std::string_view> reads;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    std::string_view read = bytes.substr(0, 1 + (state >> 16) % 64);
    bytes.remove_prefix(read.size());
    reads.push_back(read);
  }
  return reads;
}

// The remote's data as RFC 854 and 855 read it: bytes outside commands, a doubled IAC
// as one 0xFF; a subnegotiation runs to IAC SE, and an IAC with anything else inside
// one ends it and is read as a command.
std::string DataOf(std::string_view line) {
  std::string data;
  enum { kData, kAfterIac, kOptionByte, kSbOption, kInSb, kSbAfterIac } state = kData;
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state) {
      case kData:
        if (byte == kIac) {
          state = kAfterIac;
        } else {
          data += c;
        }
        break;
      case kAfterIac:
        if (byte == kIac) {
          data += c;
          state = kData;
        } else if (byte >= kWill) {
          state = kOptionByte;
        } else {
          state = byte == kSb ? kSbOption : kData;
        }
        break;
      case kOptionByte:
        state = kData;
        break;
      case kSbOption:
        state = kInSb;
        break;
      case kInSb:
        if (byte == kIac) state = kSbAfterIac;
        break;
      case kSbAfterIac:
        if (byte == kIac) {
          state = kInSb;
        } else if (byte == kSe) {
          state = kData;
        } else if (byte >= kWill) {
          state = kOptionByte;
        } else {
          state = byte == kSb ? kSbOption : kData;
        }
        break;
    }
  }
  return data;
}

// Checks every sequence of what the client sent to the remote and gives its data bytes.
std::string CheckAnswers(std::string_view line) {
  std::string data;
  for (std::size_t at = 0; at < line.size();) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte != kIac) {
      data += line[at++];
      continue;
    }
    FUZZ_CHECK(at + 1 < line.size());
    const auto verb = static_cast<unsigned char>(line[at + 1]);
    if (verb == kIac) {
      data += line[at];
      at += 2;
    } else if (verb >= kWill) {
      FUZZ_CHECK(at + 2 < line.size());
      const auto option = static_cast<unsigned char>(line[at + 2]);
      if (verb == kDo) FUZZ_CHECK(option == kEcho || option == kSga || option == kBinary);
      if (verb == kWill) FUZZ_CHECK(option == kBinary || option == kTtype || option == kNaws);
      at += 3;
    } else {
      // Only the two subnegotiations the client gives: TTYPE IS and NAWS.
      FUZZ_CHECK(verb == kSb && at + 2 < line.size());
      std::size_t end = at + 3;
      std::string payload;
      while (true) {
        FUZZ_CHECK(end < line.size());
        if (static_cast<unsigned char>(line[end]) == kIac) {
          FUZZ_CHECK(end + 1 < line.size());
          if (static_cast<unsigned char>(line[end + 1]) == kSe) break;
          FUZZ_CHECK(static_cast<unsigned char>(line[end + 1]) == kIac);
          ++end;
        }
        payload += line[end++];
      }
      const auto option = static_cast<unsigned char>(line[at + 2]);
      if (option == kTtype) {
        FUZZ_CHECK(payload == std::string(1, '\0') + "ANSI");
      } else {
        FUZZ_CHECK(option == kNaws && payload == std::string("\0\x50\0\x18", 4));
      }
      at = end + 2;
    }
  }
  return data;
}

// The caller's bytes as a comparison sees them: NVT's CR NUL and a plain CR alike.
std::string WithoutNulAfterCr(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\0' && !out.empty() && out.back() == '\r') continue;
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const unsigned flags = input.Byte();
  const unsigned seed = input.Byte();
  const std::string_view remote = input.Rest();
  const bool hold = flags & 1;
  const bool type_back = flags & 2;

  if (hold) {
    // The owner takes nothing out: the client reads only while it has room, and holds
    // no more than its bound either way.
    outbound::TelnetClient client;
    std::string fed;
    for (std::string_view read : Split(remote, seed)) {
      read = read.substr(0, client.RemoteRoom());
      client.FromRemote(read);
      fed += read;
      client.FromCaller(read.substr(0, client.CallerRoom()));
      FUZZ_CHECK(client.ToCaller().size() <= outbound::kTelnetBufferLimit);
      FUZZ_CHECK(client.ToRemote().size() <= outbound::kTelnetBufferLimit);
    }
    FUZZ_CHECK(client.ToCaller() == DataOf(fed));
    return 0;
  }

  // The first read of a fresh client takes its room's worth at once.
  outbound::TelnetClient whole, split;
  const std::size_t room = whole.RemoteRoom();
  whole.FromRemote(remote);
  const std::string whole_data(whole.ToCaller());
  const std::string whole_answers(whole.ToRemote());
  FUZZ_CHECK(whole_data == DataOf(remote.substr(0, room)));

  std::string split_data, split_line, typed;
  for (std::string_view read : Split(remote, seed)) {
    split.FromRemote(read);
    split_data += split.ToCaller();
    if (type_back) {
      split.FromCaller(split.ToCaller());
      typed += split.ToCaller();
    }
    split.ConsumeToCaller(split.ToCaller().size());
    split_line += split.ToRemote();
    split.ConsumeToRemote(split.ToRemote().size());
  }
  FUZZ_CHECK(split_data == DataOf(remote));
  if (remote.size() <= room) {
    FUZZ_CHECK(whole_data == split_data);
    if (!type_back) FUZZ_CHECK(whole_answers == split_line);
  }
  const std::string sent = CheckAnswers(split_line);
  FUZZ_CHECK(WithoutNulAfterCr(sent) == WithoutNulAfterCr(typed));
  return 0;
}
