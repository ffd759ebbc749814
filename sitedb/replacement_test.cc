// Tests of the door's side of the replacement protocol: the record file of a finished
// build, a journal that stays, a file renamed over the name while the door waits.
#include "sitedb/replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "sitedb/database.h"
#include "testing/scratch_dir.h"

namespace sitedb {
namespace {

class BuildViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    scratch_.WriteFile(kSiteFileName, "old");
  }
  std::string Path(const std::string& name) const { return scratch_.PathOf(name); }
  void Write(const std::string& name, const std::string& bytes) const { scratch_.WriteFile(name, bytes); }
  static std::string ReadHeld(const BuildView& view) {
    int fd = view.DuplicateSiteFile();
    char buffer[16] = {};
    ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  test_support::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(BuildViewTest, HoldsTheRecordFileLockedUntilReleased) {
  BuildView view;
  ASSERT_TRUE(view.Open(dir_).ok());
  EXPECT_TRUE(view.locked());
  // A builder's exclusive lock on the same file waits while the door holds its own.
  int builder = open(Path("VESKLIST.DAT").c_str(), O_RDONLY);
  EXPECT_NE(flock(builder, LOCK_EX | LOCK_NB), 0);
  view.Release();
  EXPECT_EQ(flock(builder, LOCK_EX | LOCK_NB), 0);
  close(builder);
  // Released, the view still reads the file it holds.
  EXPECT_EQ(ReadHeld(view), "old");
}

TEST_F(BuildViewTest, AFileRenamedOverTheNameWhileTheDoorWaitsIsTheOneItGets) {
  // The builder's install: both record files locked, the new one renamed over the old.
  int old_file = open(Path("VESKLIST.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(old_file, LOCK_EX), 0);
  Write("VESKLIST.DAT.new", "new");
  int new_file = open(Path("VESKLIST.DAT.new").c_str(), O_RDONLY);
  ASSERT_EQ(flock(new_file, LOCK_EX), 0);
  std::thread builder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rename(Path("VESKLIST.DAT.new").c_str(), Path("VESKLIST.DAT").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close(new_file);
    close(old_file);
  });
  BuildView view;
  Status status = view.Open(dir_);
  builder.join();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(ReadHeld(view), "new");
}

TEST_F(BuildViewTest, ALockThatDoesNotComeIsABusyFile) {
  int builder = open(Path("VESKLIST.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(builder, LOCK_EX), 0);
  BuildView view;
  Status status = view.Open(dir_, {30, 30});
  EXPECT_EQ(status.code, Status::Code::kSystem);
  EXPECT_EQ(status.system_error, EWOULDBLOCK);
  EXPECT_FALSE(view.is_open());
  close(builder);
}

TEST_F(BuildViewTest, AJournalThatStaysIsAnUnfinishedDatabaseAndOneThatGoesIsWaitedFor) {
  Write(std::string(kJournalName), "VLCREATE INSTALL\n");
  BuildView view;
  EXPECT_EQ(view.Open(dir_, {30, 60}).code, Status::Code::kUnfinished);
  EXPECT_FALSE(view.is_open());

  std::thread undo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    unlink(Path(std::string(kJournalName)).c_str());
  });
  Status status = view.Open(dir_, {30, 2000});
  undo.join();
  EXPECT_TRUE(status.ok());
}

TEST_F(BuildViewTest, NoRecordFileFailsAsItsOpenFails) {
  unlink(Path("VESKLIST.DAT").c_str());
  BuildView view;
  Status status = view.Open(dir_);
  EXPECT_EQ(status.system_error, ENOENT);
  EXPECT_FALSE(view.is_open());
}

}  // namespace
}  // namespace sitedb
