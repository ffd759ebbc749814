// What the fuzz targets share: the libFuzzer entry point's declaration, a check that
// stops the run on a broken invariant, and a reader that splits the input into parts.
//
// A broken check prints where and what and aborts, so libFuzzer keeps the input as a
// crash and the corpus replay in the ordinary build fails on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace fuzz {

/// The input taken apart from the front: small numbers that steer a target, then
/// texts. Past the end every read gives zeros and empty texts, so a short input is
/// still a whole case.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  /// One byte, 0 past the end.
  unsigned Byte() {
    if (rest_.empty()) return 0;
    unsigned byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  /// Two bytes, low first.
  unsigned Short() {
    unsigned low = Byte();
    return low | (Byte() << 8);
  }
  /// The next `count` bytes (fewer at the end).
  std::string_view Take(size_t count) {
    std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  /// Everything up to the next `separator` (which is dropped), or the rest.
  std::string_view Until(char separator) {
    size_t at = rest_.find(separator);
    std::string_view part = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return part;
  }
  std::string_view Rest() { return Take(rest_.size()); }

 private:
  std::string_view rest_;
};

}  // namespace fuzz
