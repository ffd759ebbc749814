// Writing the exports: whole files at their names, the mode kept, and after any failure
// every name as it was and no temporary file left.
#include "vlexport/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace exporter {
namespace {

using test_support::ScratchDir;

// Gives only the permission bits, and 0 for a path that cannot be examined, so a missing file
// fails the comparisons with 0644 and 0640 below.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(WriteOutputsTest, WritesEachFileWholeAndStandardOutput) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir(scratch.PathOf("www").c_str(), 0755), 0);
  scratch.WriteFile("www/sites.json", "old json");
  // 0640 differs from the 0644 that a new file gets under the umask set below, so the check at the
  // end can tell a kept mode from a fresh one.
  ASSERT_EQ(chmod(scratch.PathOf("www/sites.json").c_str(), 0640), 0);
  const std::string out = scratch.PathOf("stdout");
  int stdout_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(stdout_fd, 0);
  std::vector<std::string> made;
  WriteFailure failure;
  // Fixed so that the new file's mode does not depend on the caller's umask: 0666 & ~022 is 0644.
  // The mask belongs to the whole process, so it is put back before the first assertion that could
  // leave the test early.
  const mode_t mask = umask(022);
  bool ok = WriteOutputs({{scratch.PathOf("www/sites.html"), "<page>"},
                          {scratch.PathOf("www/sites.json"), "{}"},
                          {"-", "csv,rows\r\n"}},
                         stdout_fd, &failure, [&](const std::string& path) { made.push_back(path); });
  umask(mask);
  close(stdout_fd);
  ASSERT_TRUE(ok) << failure.error << " " << failure.where;
  EXPECT_EQ(scratch.ReadFile("www/sites.html"), "<page>");
  EXPECT_EQ(scratch.ReadFile("www/sites.json"), "{}");
  EXPECT_EQ(scratch.ReadFile("stdout"), "csv,rows\r\n");
  // A new file as the umask leaves it, a replaced one with the mode it had.
  EXPECT_EQ(ModeOf(scratch.PathOf("www/sites.html")), 0644u);
  EXPECT_EQ(ModeOf(scratch.PathOf("www/sites.json")), 0640u);
  // The temporaries stood beside their files, hidden, and are gone.
  ASSERT_EQ(made.size(), 2u);
  // Files are staged in the order given, and "-" gets no temporary, hence two paths for three
  // outputs. Only the prefix is compared, since mkostemp picks the last six characters.
  EXPECT_TRUE(made[0].starts_with(scratch.PathOf("www/.sites.html."))) << made[0];
  EXPECT_TRUE(made[1].starts_with(scratch.PathOf("www/.sites.json."))) << made[1];
  EXPECT_EQ(test_support::NamesIn(scratch.PathOf("www")), (std::vector<std::string>{"sites.html", "sites.json"}));
}

// The failing output stands between two good ones, so old.html already has a temporary that must
// be removed when the failure comes. With standard output failing, both files are staged, because
// it is written after all of them and before any rename.
TEST(WriteOutputsTest, AFailureLeavesEveryNameAsItWas) {
  struct Case {
    const char* name;
    std::string second;  // the path of the second output, the one that fails
    bool to_full_stdout;
    int error;
    std::string where;
  } cases[] = {
      {"no such directory", "none/x.json", false, ENOENT, "writing "},
      {"a file where a directory should be", "old.csv/x.json", false, ENOTDIR, "writing "},
      {"a directory at the name", "dir", false, EISDIR, "writing "},
      {"a name ending in a slash", "new/", false, EISDIR, "writing "},
      {"standard output on a full device", "-", true, ENOSPC, "writing standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    scratch.WriteFile("old.html", "old page");
    scratch.WriteFile("old.csv", "old csv");
    ASSERT_EQ(mkdir(scratch.PathOf("dir").c_str(), 0755), 0);
    const auto before = scratch.Files();
    // /dev/full opens normally but refuses each write with ENOSPC. The other cases have no "-"
    // output, so their -1 is never written to.
    int stdout_fd = c.to_full_stdout ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    if (c.to_full_stdout) {
      ASSERT_GE(stdout_fd, 0);
    }
    // "-" must stay bare, since WriteOutputs takes only that exact path for standard output.
    const std::string second = c.second == "-" ? c.second : scratch.PathOf(c.second);
    WriteFailure failure;
    EXPECT_FALSE(WriteOutputs({{scratch.PathOf("old.html"), "new page"}, {second, "new"},
                               {scratch.PathOf("old.csv"), "new csv"}},
                              stdout_fd, &failure));
    if (stdout_fd >= 0) close(stdout_fd);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(failure.where, c.where + (c.second == "-" ? "" : second));
    EXPECT_EQ(scratch.Files(), before);
  }
}

}  // namespace
}  // namespace exporter
