// Runs the real vlcreate program on the example report in a scratch directory.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sitedb/index_file.h"
#include "sitedb/letter_table.h"
#include "sitedb/site_record.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

long SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(VlcreateBinaryTest, BuildsTheExampleDatabase) {
#if !defined(VLCREATE_PATH) || !defined(EXAMPLE_REPORT)
  GTEST_SKIP() << "built without the path of vlcreate";
#else
  char name[] = "/tmp/vlcreate_binary_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  std::string dir = name;
  {
    std::ofstream out(dir + "/LOCATE.RPT", std::ios::binary);
    out << ReadAll(EXAMPLE_REPORT);
  }
  // Standard output is a file here, so the program writes its plain log.
  std::string command = "cd '" + dir + "' && '" VLCREATE_PATH "' > run.log 2>&1";
  int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);

  long dat = SizeOf(dir + "/VESKLIST.DAT");
  ASSERT_GT(dat, 0);
  EXPECT_EQ(dat % 132, 0);
  long records = dat / 132;
  EXPECT_GE(records, 150);
  EXPECT_LE(records, 300);
  for (const char* index : {"LOCATE", "CITY", "HUB", "NODE", "BBSNAME", "PHONE", "SYSNAME"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(SizeOf(dir + "/" + index + ".RDX"), 4 * records);
    std::string table = ReadAll(dir + "/" + index + ".ALF");
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
  }
  EXPECT_EQ(SizeOf(dir + "/SITE.RDX"), 10 * records);

  // Read back through the door's readers: every record number once in CITY.RDX.
  sitedb::IndexFile city;
  ASSERT_TRUE(city.Open(dir + "/CITY.RDX", sitedb::IndexLayout::kRecordNumbers).ok());
  std::vector<bool> seen(static_cast<std::size_t>(records) + 1, false);
  for (long p = 1; p <= records; ++p) {
    sitedb::IndexEntry entry;
    ASSERT_TRUE(city.Read(p, &entry).ok());
    ASSERT_GE(entry.record_number, 1);
    ASSERT_LE(entry.record_number, records);
    EXPECT_FALSE(seen[entry.record_number]);
    seen[entry.record_number] = true;
  }
  std::string log = ReadAll(dir + "/run.log");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_NE(log.find("Record: " + std::to_string(records) + "\n"), std::string::npos);
  EXPECT_NE(log.find("VLCREATE.EXE, Version 10.1, normal termination\n"), std::string::npos);

  DIR* d = opendir(dir.c_str());
  int files = 0;
  while (dirent* e = readdir(d)) {
    std::string file = e->d_name;
    if (file == "." || file == "..") continue;
    ++files;
    unlink((dir + "/" + file).c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
  EXPECT_EQ(files, 18);  // the report, its log and the 16 database files; nothing temporary
#endif
}

TEST(VlcreateBinaryTest, ExitStatusDoesNotDependOnWhoReadsTheLog) {
#if !defined(VLCREATE_PATH) || !defined(EXAMPLE_REPORT)
  GTEST_SKIP() << "built without the path of vlcreate";
#else
  // Standard output is a pipe whose reader has already gone, as when a sysop's script
  // pipes the log into a command that stops early.
  for (bool with_report : {true, false}) {
    SCOPED_TRACE(with_report ? "a build" : "no report");
    char name[] = "/tmp/vlcreate_binary_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = name;
    if (with_report) {
      std::ofstream out(dir + "/LOCATE.RPT", std::ios::binary);
      out << ReadAll(EXAMPLE_REPORT);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell starts it
      dup2(fds[1], STDOUT_FILENO);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(VLCREATE_PATH, VLCREATE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    int rc = 0;
    ASSERT_EQ(waitpid(pid, &rc, 0), pid);
    EXPECT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0);
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      std::string file = e->d_name;
      if (file == "." || file == "..") continue;
      files.push_back(file);
      unlink((dir + "/" + file).c_str());
    }
    closedir(d);
    rmdir(dir.c_str());
    EXPECT_EQ(files.size(), with_report ? 17u : 0u);  // the report and the 16 database files
  }
#endif
}

}  // namespace
