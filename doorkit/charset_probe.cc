// Asking the caller's terminal for its character set.
#include "doorkit/charset_probe.h"

namespace doorkit {
namespace {

constexpr int kMayBecomeAnswer = -1;
constexpr int kNoAnswer = -2;
constexpr int kMostDigits = 4;  // rows and columns of any real screen

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `s`, from its first byte, is a cursor position answer ESC [ (?) row ; column R:
// its column, kMayBecomeAnswer when it is a beginning of one, else kNoAnswer.
int Judge(std::string_view s) {
  size_t i = 0;
  auto at_end = [&] { return i == s.size(); };
  if (at_end()) return kMayBecomeAnswer;
  if (s[i++] != '\x1b') return kNoAnswer;
  if (at_end()) return kMayBecomeAnswer;
  if (s[i++] != '[') return kNoAnswer;
  if (!at_end() && s[i] == '?') ++i;  // the DEC form of the answer
  int values[2] = {0, 0};
  for (int part = 0; part < 2; ++part) {
    int digits = 0;
    while (!at_end() && IsDigit(s[i]) && digits < kMostDigits) {
      values[part] = values[part] * 10 + (s[i++] - '0');
      ++digits;
    }
    if (at_end()) return kMayBecomeAnswer;
    if (digits == 0 || s[i++] != (part == 0 ? ';' : 'R')) return kNoAnswer;
  }
  return values[1];
}

}  // namespace

void CharsetAnswer::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (answered_) {
      typed_ += c;
      continue;
    }
    pending_ += c;
    // A byte that cannot continue the answer makes the first pending byte a key; what
    // follows it may still begin the answer.
    while (!pending_.empty()) {
      int verdict = Judge(pending_);
      if (verdict == kMayBecomeAnswer) break;
      if (verdict != kNoAnswer) {
        answered_ = true;
        column_ = verdict;
        pending_.clear();
        break;
      }
      typed_ += pending_.front();
      pending_.erase(0, 1);
    }
  }
}

Charset ProbeCharset(const ProbeLine& line, std::string* typed) {
  line.send(kCharsetQuestion);
  CharsetAnswer answer;
  const double deadline = line.now() + kCharsetProbeWait;
  for (double left = kCharsetProbeWait; !answer.answered() && left > 0; left = deadline - line.now()) {
    answer.Feed(line.receive(left));
  }
  line.send(kCharsetErase);
  *typed = answer.typed();
  return answer.charset();
}

}  // namespace doorkit
