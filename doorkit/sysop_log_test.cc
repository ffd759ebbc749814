// Tests of the sysop log: the line form, what a name from outside can do to it, the null
// and notices-only forms, and files that cannot take a log.
#include "doorkit/sysop_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/log_lines.h"
#include "testing/scratch_dir.h"

namespace doorkit {
namespace {

// Drives a SysopLog against a real file in a scratch directory and reads the file back, so the
// bytes on disk are what is judged. A test opens the log, names the visit with SetVisit, writes
// events and compares Lines(), which drops the time stamps so that the rest can match exactly.
// Contents() serves where the raw text matters.
class SysopLogTest : public testing::Test {
 protected:
  std::string Contents() const { return test_support::ReadFileAt(path_); }
  // The lines, each without its time stamp, whose form is checked.
  std::vector<std::string> Lines() const { return test_support::LogLinesWithoutTime(Contents()); }

  // Members are initialised in the order they are declared, so this one must stay above dir_ and
  // path_, which are computed from it.
  test_support::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
  const std::string path_ = scratch_.PathOf("vesklist.log");
};

// Strings come out quoted, even an empty one, while numbers and a Field::Word stand bare, as in
// minutes=48 and line=socket.
TEST_F(SysopLogTest, OneLinePerEventInTheOrderOfItsFields) {
  SysopLog log;
  std::string err;
  ASSERT_TRUE(SysopLog::Open(path_, &log, &err)) << err;
  log.SetVisit(3, "Ada Quill");
  log.Write("start", {{"drop", "/bbs/node3/DOOR.SYS"}, SysopLog::Field::Word("line", "socket"),
                      {"bbs", "Vesk BBS"}, {"minutes", 48}});
  log.Notice("failure", {{"code", 63}, {"place", 400}, {"error", ""}});
  // End puts the reason and exit status before the fields it is given; the second call gives none,
  // so its line stops at status=3.
  log.End(DoorEnd{DoorEnd::Reason::kHangUp, kExitHangUp}, {{"seconds", 75L}});
  log.End(DoorEnd{DoorEnd::Reason::kTimeUp, kExitTimeUp});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "node=3 caller=\"Ada Quill\" event=start drop=\"/bbs/node3/DOOR.SYS\" line=socket "
                         "bbs=\"Vesk BBS\" minutes=48",
                         "node=3 caller=\"Ada Quill\" event=failure code=63 place=400 error=\"\"",
                         "node=3 caller=\"Ada Quill\" event=end reason=hangup status=2 seconds=75",
                         "node=3 caller=\"Ada Quill\" event=end reason=timeup status=3",
                     }));
}

TEST_F(SysopLogTest, NoNameCanBreakOrForgeALine) {
  // Bytes outside 0x20 to 0x7e are expected as \x and two hex digits, so the line feed in the
  // first name becomes \x0a and the forged entry stays inside the quotes. Backslashes are doubled,
  // or a name holding the text \x0a would read like an escaped line feed.
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"Ada\n2026-12-20T10:00:00+0000 node=9 caller=\"Sysop\" event=end", 
       R"("Ada\x0a2026-12-20T10:00:00+0000 node=9 caller=\"Sysop\" event=end")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\x1b[2J\r\x07\x7f", R"("\x1b[2J\x0d\x07\x7f")"},
      {"Caf\x82 \xc3\xa9", R"("Caf\x82 \xc3\xa9")"},  // CP437 and UTF-8 bytes alike
      {std::string("nul\0byte", 8), R"("nul\x00byte")"},
      {"", R"("")"},
  };
  SysopLog log;
  std::string err;
  ASSERT_TRUE(SysopLog::Open(path_, &log, &err)) << err;
  for (const Case& c : cases) {
    log.SetVisit(1, c.name);
    log.Write("idle");
  }
  std::vector<std::string> lines = Lines();
  // A line feed let through would add a line, so the count is checked before lines and cases are
  // paired by index.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i], "node=1 caller=" + cases[i].shown + " event=idle");
  }
  for (unsigned char c : Contents()) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7e)) << static_cast<int>(c);
  }
}

TEST_F(SysopLogTest, TheNullAndTheNoticesOnlyForms) {
  SysopLog null;
  null.SetVisit(1, "x");
  null.Write("start");
  null.Notice("failure");  // nothing to write to: nothing happens
  EXPECT_TRUE(null.is_null());

  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  {
    // The block destroys the log before the descriptor is tried: a zero-length write returns 0 on
    // an open descriptor and -1 on a closed one. Of the four events only the Notice reaches the
    // file.
    SysopLog notices = SysopLog::NoticesTo(fd);
    notices.SetVisit(2, "Ada");
    notices.Write("start");
    notices.Notice("no-database", {{"dir", "/bbs/door"}});
    notices.Write("idle");
    notices.End(DoorEnd{DoorEnd::Reason::kOrderly, kExitOrderly});
  }
  // The descriptor stays open: it is standard error, the host's.
  EXPECT_EQ(write(fd, "", 0), 0);
  close(fd);
  EXPECT_EQ(Lines(), std::vector<std::string>{"node=2 caller=\"Ada\" event=no-database dir=\"/bbs/door\""});
}

TEST_F(SysopLogTest, AppendsToWhatIsThereAndSharesTheFileWithOtherNodes) {
  { std::ofstream(path_) << "earlier line\n"; }
  // Two separate opens of one file act as two nodes. The first writes again after the second, so a
  // log writing at its own stale offset would overwrite the other's line.
  SysopLog one, two;
  std::string err;
  ASSERT_TRUE(SysopLog::Open(path_, &one, &err)) << err;
  ASSERT_TRUE(SysopLog::Open(path_, &two, &err)) << err;
  one.SetVisit(1, "One");
  two.SetVisit(2, "Two");
  one.Write("start");
  two.Write("start");
  one.Write("idle");
  std::string text = Contents();
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
  EXPECT_NE(text.find("node=1 caller=\"One\" event=start\n"), std::string::npos);
  EXPECT_NE(text.find("node=2 caller=\"Two\" event=start\n"), std::string::npos);
  EXPECT_NE(text.find("node=1 caller=\"One\" event=idle\n"), std::string::npos);
}

TEST_F(SysopLogTest, AFileThatCannotTakeALogIsAMessageNotAWait) {
  // A blocking open of a FIFO for writing waits for a reader; a non-blocking one fails at once
  // with ENXIO, the error the last case expects.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);  // nobody reads it
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  struct Case {
    std::string path;
    std::string message_part;
  } cases[] = {
      {dir_ + "/missing/vesklist.log", "No such file or directory"},
      {dir_ + "/dir", "Is a directory"},
      {dir_ + "/fifo", "No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SysopLog log;
    std::string err;
    EXPECT_FALSE(SysopLog::Open(c.path, &log, &err));
    EXPECT_TRUE(log.is_null());
    EXPECT_EQ(err, c.path + ": " + c.message_part);
  }
}

}  // namespace
}  // namespace doorkit
