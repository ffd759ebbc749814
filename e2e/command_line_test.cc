// The one command-line grammar, as each real program answers it: the same rule for a
// repeated option, an attached value, an unknown option and a missing value, the same
// messages, and nothing read or written on a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_dir.h"

namespace test_support {
namespace {

struct Program {
  const char* name;
  std::string path;
  int usage_status;
  std::vector<std::string> value_option;  // an option and a good value for it
};

const Program kPrograms[] = {
    {"vesklist", VESKLIST_PATH, 4, {"-N", "2"}},
    {"vlcreate", VLCREATE_PATH, 64, {"-C", "/nonexistent"}},
    {"vlexport", VLEXPORT_PATH, 64, {"-C", "/nonexistent"}},
    {"vlprobe", VLPROBE_PATH, 64, {"-C", "/nonexistent"}},
};

TEST(CommandLineTest, EveryProgramRefusesTheSameMistakesInTheSameWords) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string& opt = p.value_option[0];
    const std::string& value = p.value_option[1];
    struct Case {
      std::vector<std::string> args;
      std::string error;
    } cases[] = {
        {{"--help=x"}, "option --help takes no value"},
        {{"--version", "--version"}, "option --version given twice"},
        {{opt, value, opt, value}, "option " + opt + " given twice"},
        {{opt + value, opt, value}, "option " + opt + " given twice"},
        {{"-Z"}, "unknown option '-Z'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--version", "-Z"}, "unknown option '-Z'"},
        {{opt}, "option " + opt + " needs a value"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.args));
      ScratchDir dir;
      const ProgramRun run = RunProgram(p.path, c.args, dir.path());
      EXPECT_EQ(run.status, p.usage_status);
      EXPECT_TRUE(run.out.empty()) << run.out;
      const std::string first = std::string(p.name) + ": " + c.error;
      EXPECT_TRUE(run.err.starts_with(first)) << run.err;
      EXPECT_TRUE(run.err.ends_with("\nTry '" + std::string(p.name) + " --help' for more information.\n"))
          << run.err;
      EXPECT_TRUE(NamesIn(dir.path()).empty());
    }
  }
}

TEST(CommandLineTest, EveryProgramTakesAValueAttachedOrApart) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string& opt = p.value_option[0];
    const std::string& value = p.value_option[1];
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{opt, value, "--version"}, {opt + value, "--version"}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      ScratchDir dir;
      const ProgramRun run = RunProgram(p.path, args, dir.path());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, std::string(p.name) + " " VESK_VERSION "\n");
    }
    ScratchDir dir;
    const ProgramRun help = RunProgram(p.path, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: " + std::string(p.name))) << help.out;
    EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos);
  }
}

TEST(CommandLineTest, AnOptionOfSeveralValuesTakesThemUpToTheNextOption) {
  // vlcreate's --nodelist FILE...: every argument up to the next option is a value, so
  // an option after them is still an option; none at all is a missing value.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_or_error;
  } cases[] = {
      {{"--nodelist", "A", "B", "--version"}, 0, "vlcreate " VESK_VERSION "\n"},
      {{"--nodelist=A", "B", "-", "--version"}, 0, "vlcreate " VESK_VERSION "\n"},
      {{"--nodelist", "--version"}, 64, "vlcreate: option --nodelist needs a value (FILE...)\n"},
      {{"--nodediff", "A", "--version", "B"}, 64, "vlcreate: unexpected argument 'B'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir dir;
    const ProgramRun run = RunProgram(VLCREATE_PATH, c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE((c.status == 0 ? run.out : run.err).starts_with(c.out_or_error)) << run.out << run.err;
    EXPECT_TRUE(NamesIn(dir.path()).empty());
  }
}

}  // namespace
}  // namespace test_support
