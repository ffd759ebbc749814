// ApplyNodediff judged by another program that applies diffs: ifcico's nlpatch, run on
// made lists and diffs, must give the same new list byte for byte, and refuse the same
// diffs.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/nodediff.h"
#include "testing/nodelist_maker.h"
#include "testing/program_run.h"
#include "testing/scratch_dir.h"

namespace {

constexpr char kNlpatch[] = "/usr/lib/ifmail/nlpatch";
// nlpatch's statuses for the refusals.
constexpr int kNlpatchCrcError = 4;
constexpr int kNlpatchOtherList = 6;

class NodediffJudgeTest : public testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(kNlpatch, &st) != 0) GTEST_SKIP() << kNlpatch << " is not installed (Debian package ifcico)";
    // What nlpatch reads before it patches: its log, an address and an outbound,
    // all inside the scratch directory, never the system's.
    dir_.WriteFile("config", "logfile " + dir_.PathOf("log") + "\naddress 2:999/999\noutbound " +
                                 dir_.PathOf("outb") + "\ndebugfile " + dir_.PathOf("debug") + "\nnodelist " +
                                 dir_.PathOf("nodelist") + "\n");
  }

  /// nlpatch's run on the list and diff; its new list in `*patched` (without the 0x1A
  /// nlpatch does not write).
  int Nlpatch(const std::string& list, const std::string& diff, std::string* patched) {
    dir_.WriteFile("NODELIST.198", list);
    dir_.WriteFile("NODEDIFF.205", diff);
    dir_.Remove("NODELIST.205");
    const test_support::ProgramRun run =
        test_support::RunProgram(kNlpatch, {"-I", dir_.PathOf("config"), "NODELIST.198", "NODEDIFF.205"}, dir_.path());
    *patched = dir_.ReadFile("NODELIST.205");
    return run.status;
  }

  test_support::ScratchDir dir_;
};

TEST_F(NodediffJudgeTest, NlpatchGivesTheSameLists) {
  struct Case {
    int entries;
    int changes;
  };
  const Case cases[] = {{1, 2}, {30, 5}, {500, 40}, {2000, 300}, {6000, 600}, {6000, 5000}};
  std::uint32_t seed = 20260717;
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      ++seed;
      SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.changes) + " changes, seed " +
                   std::to_string(seed));
      const std::string list = test_support::MakeNodelist(seed, c.entries, 198);
      const test_support::MadeNodediff made = test_support::MakeNodediff(list, seed * 7, c.changes, 205);
      const builder::DiffOutcome ours = builder::ApplyNodediff(list, made.diff, "NODEDIFF.205");
      ASSERT_EQ(ours.result, builder::DiffOutcome::Result::kApplied) << ours.error;
      std::string theirs;
      ASSERT_EQ(Nlpatch(list, made.diff, &theirs), 0) << dir_.ReadFile("log");
      ASSERT_EQ(ours.list.back(), '\x1A');
      EXPECT_TRUE(ours.list.substr(0, ours.list.size() - 1) == theirs) << "the lists differ";
    }
  }
}

TEST_F(NodediffJudgeTest, NlpatchRefusesTheSameDiffs) {
  const std::string list = test_support::MakeNodelist(7, 300, 198);
  const test_support::MadeNodediff made = test_support::MakeNodediff(list, 8, 30, 205);
  const std::string week_before = test_support::MakeNodelist(6, 300, 191);
  std::string damaged = made.diff;
  damaged[damaged.rfind("Unpublished")] = 'u';
  struct Case {
    const char* what;
    std::string list;
    std::string diff;
    builder::DiffOutcome::Result ours;
    int theirs;
  };
  const Case cases[] = {
      {"a diff for another week", week_before, made.diff, builder::DiffOutcome::Result::kOtherList, kNlpatchOtherList},
      {"a byte of an added line changed", list, damaged, builder::DiffOutcome::Result::kBadCrc, kNlpatchCrcError},
      {"the last command left off", list, made.diff.substr(0, made.diff.rfind("C")),
       builder::DiffOutcome::Result::kBadCrc, kNlpatchCrcError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(builder::ApplyNodediff(c.list, c.diff, "NODEDIFF.205").result, c.ours);
    std::string theirs;
    EXPECT_EQ(Nlpatch(c.list, c.diff, &theirs), c.theirs) << dir_.ReadFile("log");
  }
}

}  // namespace
