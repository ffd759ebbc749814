// The caller's line on any bytes: telnet's protocol stripped and answered the same
// however the bytes are split into reads, and the key decoder's keys always well formed.
//
// Input: a flags byte (bit 0: UTF-8 in; bit 1: the bytes come over telnet), a seed for
// the sizes of the reads, then the caller's bytes. Where a read ends in the middle of a
// sequence, every other such place counts as the escape time-out.
#include <string>
#include <vector>

#include "doorkit/key_decoder.h"
#include "doorkit/telnet_line.h"
#include "fuzz/fuzz_check.h"

namespace {

/// Read sizes from 1 to 64 from a seed, the same for the same seed.
class ReadSizes {
 public:
  explicit ReadSizes(unsigned seed) : state_(seed * 2654435761u + 1) {}
  size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 16) % 64;
  }

 private:
  unsigned state_;
};

std::vector<std::string_view> Split(std::string_view bytes, unsigned seed) {
  ReadSizes sizes(seed);
  std::vector<std::string_view> reads;
  while (!bytes.empty()) {
    std::string_view read = bytes.substr(0, sizes.Next());
    bytes.remove_prefix(read.size());
    reads.push_back(read);
  }
  return reads;
}

void CheckKey(const doorkit::Key& key) {
  if (key.size() == 2) {
    FUZZ_CHECK(key[0] == '\0');
    return;
  }
  FUZZ_CHECK(key.size() == 1);
  // NUL is padding, LF an Enter and DEL a backspace: none is ever a key itself.
  FUZZ_CHECK(key[0] != '\0' && key[0] != '\n' && key[0] != '\x7f');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  unsigned flags = input.Byte();
  unsigned seed = input.Byte();
  std::string_view bytes = input.Rest();
  bool utf8 = flags & 1;
  std::vector<std::string_view> reads = Split(bytes, seed);

  std::string caller = std::string(bytes);
  if (flags & 2) {
    doorkit::TelnetLine whole, split;
    std::string whole_reply, split_reply, split_data;
    caller.clear();
    whole.Receive(bytes, &caller, &whole_reply);
    std::vector<std::string> data_reads;
    for (std::string_view read : reads) {
      data_reads.emplace_back();
      split.Receive(read, &data_reads.back(), &split_reply);
      split_data += data_reads.back();
    }
    FUZZ_CHECK(split_data == caller);
    FUZZ_CHECK(split_reply == whole_reply);
    FUZZ_CHECK(caller.size() <= bytes.size());

    // What the door sends arrives as it was sent.
    doorkit::TelnetLine door, client;
    std::string line, echoed, ignored;
    door.Send(caller, &line);
    client.Receive(line, &echoed, &ignored);
    FUZZ_CHECK(echoed == caller);
  }

  doorkit::KeyDecoder decoder(utf8);
  size_t keys = 0;
  bool time_out = false;
  for (std::string_view read : Split(caller, seed)) {
    for (char c : read) decoder.Feed(static_cast<unsigned char>(c));
    if (decoder.waiting() && (time_out = !time_out)) {
      decoder.Timeout();
      FUZZ_CHECK(!decoder.waiting());
    }
    while (decoder.has_key()) {
      CheckKey(decoder.Next());
      ++keys;
    }
  }
  decoder.Timeout();
  while (decoder.has_key()) {
    CheckKey(decoder.Next());
    ++keys;
  }
  FUZZ_CHECK(keys <= caller.size());
  FUZZ_CHECK(decoder.Next().empty());
  return 0;
}
