// The character-set question against terminals that answer in either set, late, in
// pieces, among typed keys, or never, on a virtual clock.
#include "doorkit/charset_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace doorkit {
namespace {

// A terminal on a virtual clock: what it sends back, and when (seconds after the question).
class FakeTerminal {
 public:
  struct Reply {
    double at;
    std::string bytes;
  };
  explicit FakeTerminal(std::vector<Reply> replies) : replies_(std::move(replies)) {}

  ProbeLine Line() {
    return ProbeLine{
        [this](std::string_view bytes) { sent_ += bytes; },
        [this](double max_wait) {
          longest_wait_ = std::max(longest_wait_, max_wait);
          if (next_ < replies_.size() && replies_[next_].at <= now_ + max_wait) {
            now_ = std::max(now_, replies_[next_].at);
            return replies_[next_++].bytes;
          }
          now_ += max_wait;
          return std::string();
        },
        [this] { return now_; }};
  }
  double now() const { return now_; }
  double longest_wait() const { return longest_wait_; }
  const std::string& sent() const { return sent_; }

 private:
  std::vector<Reply> replies_;
  size_t next_ = 0;
  double now_ = 0;
  double longest_wait_ = 0;
  std::string sent_;
};

TEST(CharsetProbeTest, TheAnswersColumnDecides) {
  struct Case {
    const char* name;
    std::vector<FakeTerminal::Reply> replies;
    Charset charset;
    std::string typed;
  } cases[] = {
      {"UTF-8: one cell", {{0.02, "\x1b[5;2R"}}, Charset::kUtf8, ""},
      {"CP437: three cells", {{0.02, "\x1b[5;4R"}}, Charset::kCp437, ""},
      {"the DEC form", {{0.02, "\x1b[?12;2R"}}, Charset::kUtf8, ""},
      {"the bytes dropped: column 1", {{0.02, "\x1b[24;1R"}}, Charset::kCp437, ""},
      {"a wide cell: column 3", {{0.02, "\x1b[1;3R"}}, Charset::kCp437, ""},
      {"in pieces", {{0.01, "\x1b["}, {0.02, "1"}, {0.03, "7;"}, {0.04, "2R"}}, Charset::kUtf8, ""},
      {"keys before, between and after",
       {{0.01, "ab\x1b[A"}, {0.02, "\x1b[3;2Rc"}, {0.03, "d"}},
       Charset::kUtf8,
       "ab\x1b[A" "c"},
      {"an escape right before the answer", {{0.01, "\x1b\x1b[3;4R"}}, Charset::kCp437, "\x1b"},
      {"late but in time", {{0.49, "\x1b[2;2R"}}, Charset::kUtf8, ""},
      {"too late", {{0.51, "\x1b[2;2R"}}, Charset::kCp437, ""},
      {"never", {}, Charset::kCp437, ""},
      {"only keys", {{0.1, "x"}, {0.3, "\r"}}, Charset::kCp437, "x\r"},
      {"an unfinished answer", {{0.1, "\x1b[3;"}}, Charset::kCp437, "\x1b[3;"},
      {"no answer after all", {{0.1, "\x1b[3;2x"}}, Charset::kCp437, "\x1b[3;2x"},
      {"too many digits", {{0.1, "\x1b[12345;2R"}}, Charset::kCp437, "\x1b[12345;2R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.replies);
    std::string typed = "left over";
    EXPECT_EQ(ProbeCharset(terminal.Line(), &typed), c.charset);
    EXPECT_EQ(typed, c.typed);
    // The question once, then its erase; never a wait past the half second.
    EXPECT_EQ(terminal.sent(), std::string(kCharsetQuestion) + std::string(kCharsetErase));
    EXPECT_LE(terminal.now(), kCharsetProbeWait + 1e-9);
    EXPECT_LE(terminal.longest_wait(), kCharsetProbeWait + 1e-9);
  }
}

TEST(CharsetProbeTest, ASilentTerminalCostsHalfASecondAndAnAnswerNoMore) {
  FakeTerminal silent({});
  std::string typed;
  EXPECT_EQ(ProbeCharset(silent.Line(), &typed), Charset::kCp437);
  EXPECT_NEAR(silent.now(), kCharsetProbeWait, 1e-9);

  FakeTerminal quick({{0.03, "\x1b[1;2R"}, {0.2, "late key"}});
  EXPECT_EQ(ProbeCharset(quick.Line(), &typed), Charset::kUtf8);
  EXPECT_NEAR(quick.now(), 0.03, 1e-9);  // not a moment longer than the answer took
}

TEST(CharsetProbeTest, TheQuestionsCharacterIsOneCellOrThree) {
  // U+2C65 in UTF-8, and no byte a terminal could take as a C1 control.
  const std::string_view letter = kCharsetQuestion.substr(1, 3);
  EXPECT_EQ(letter, "\u2C65");
  for (char c : letter) EXPECT_GE(static_cast<unsigned char>(c), 0xA0);
  // The erase covers three cells from column 1 and leaves the cursor there.
  EXPECT_EQ(kCharsetErase, "\r   \r");
}

}  // namespace
}  // namespace doorkit
