// Tests of the drop-file reader: the three formats as hosts really write them.
#include "doorkit/drop_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

#include "testing/scratch_dir.h"

namespace doorkit {
namespace {

// Puts `end` after the last line too, so the text ends in a line end; a case that wants an
// unfinished last line appends it by hand, as Take(Dorinfo(), 11) plus "45" does. No lines at all
// give an empty text.
std::string Join(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A valid 13-line file, returned as a fresh vector so that With and Take can change it for one
// case. Caller and sysop have different names, so a reader that mixes up their lines fails the
// comparison.
std::vector<std::string> Dorinfo() {
  return {"Example BBS", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Jane",
          "Caller", "Dallas, TX", "1", "100", "45", "-1"};
}

// `count` lines of a DOOR.SYS with the values the kit reads set, the others filler.
std::vector<std::string> DoorSys(size_t count, std::map<size_t, std::string> set = {}) {
  std::map<size_t, std::string> values = {{1, "COM1:"}, {4, "3"}, {10, "Jane Caller"},
                                          {18, "2700"}, {19, "45"}, {20, "GR"},
                                          {35, "Sam Sysop"}};
  // The keys are line numbers from 1, and a value set here wins over the default above. One for a
  // line past `count` has no effect.
  for (auto& [line, value] : set) values[line] = value;
  std::vector<std::string> lines;
  for (size_t i = 1; i <= count; ++i) lines.push_back(values.count(i) ? values[i] : "Y");
  return lines;
}

std::vector<std::string> Door32() {
  return {"2", "5", "115200", "Host Software 1.0", "17", "Jane Real", "Jane Alias", "100",
          "45", "1", "2"};
}

template <class T>
T With(T lines, size_t number, std::string value) {
  // A line past the end is reached by filling the gap with empty lines.
  if (lines.size() < number) lines.resize(number);
  lines[number - 1] = std::move(value);
  return lines;
}

// Cuts a copy to its first `count` lines. A count above the length would add empty lines instead,
// as resize does.
template <class T>
T Take(T lines, size_t count) {
  lines.resize(count);
  return lines;
}

// The fields are filled by position in the table, so their order matters. The defaults of
// comm_type, handle and node equal those of DropFile, so a case names them only when the file sets
// them. An empty bbs or sysop_first also means that the matching has_ flag is expected to be
// false.
struct Expect {
  std::string caller;
  std::string bbs;
  std::string sysop_first;
  std::string sysop_last;
  int minutes;
  bool ansi = true;
  int comm_type = 0;
  int handle = -1;
  int node = 0;
};

// One row of the table: `text` is parsed as `format`, and `name` is what a failure prints.
struct Case {
  const char* name;
  DropFormat format;
  std::string text;
  std::optional<Expect> expect;  // nullopt: malformed
};

TEST(DropFileTest, ParsesWhatHostsWrite) {
  // 100 characters, 40 over kMaxDropText, so the expected name is the first 60.
  std::string long_name(100, 'x');
  const Case cases[] = {
      {"DORINFO", DropFormat::kDorinfo, Join(Dorinfo()),
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", 45, true, 1}},
      {"DORINFO CR LF, upper case, extra lines, end-of-file byte", DropFormat::kDorinfo,
       Join({"EXAMPLE BBS", "SAM", "SYSOP", "COM0", "0", "0", "JANE", "CALLER", "X", "1", "5",
             "30  ", "0", "extra", "lines"},
            "\r\n") + "\x1a",
       Expect{"JANE CALLER", "EXAMPLE BBS", "SAM", "SYSOP", 30, true, 0}},
      {"DORINFO with a UTF-8 byte-order mark", DropFormat::kDorinfo,
       "\xEF\xBB\xBF" + Join(Dorinfo(), "\r\n"),
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", 45, true, 1}},
      {"DORINFO without its last line", DropFormat::kDorinfo, Join(Take(Dorinfo(), 12)),
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", 45, true, 1}},
      {"DORINFO last line without line end", DropFormat::kDorinfo,
       Join(Take(Dorinfo(), 11)) + "45",
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", 45, true, 1}},
      {"DORINFO whole name on line 7, no graphics", DropFormat::kDorinfo,
       Join(With(With(With(Dorinfo(), 8, ""), 7, "Jane Doe"), 10, "0")),
       Expect{"Jane Doe", "Example BBS", "Sam", "Sysop", 45, false, 1}},
      {"DORINFO absurd minutes", DropFormat::kDorinfo, Join(With(Dorinfo(), 12, "32699")),
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", kMaxMinutes, true, 1}},
      {"DORINFO negative minutes", DropFormat::kDorinfo, Join(With(Dorinfo(), 12, "-5")),
       Expect{"Jane Caller", "Example BBS", "Sam", "Sysop", kMinMinutes, true, 1}},
      {"DORINFO long texts are cut", DropFormat::kDorinfo, Join(With(Dorinfo(), 1, long_name)),
       Expect{"Jane Caller", long_name.substr(0, kMaxDropText), "Sam", "Sysop", 45, true, 1}},
      {"DORINFO sysop's whole name on line 2, line 3 empty (WWIV)", DropFormat::kDorinfo,
       Join(With(With(Dorinfo(), 2, "Ada Quill"), 3, ""), "\r\n"),
       Expect{"Jane Caller", "Example BBS", "Ada", "Quill", 45, true, 1}},
      {"DORINFO whole name of three words: split at the last blank", DropFormat::kDorinfo,
       Join(With(With(Dorinfo(), 2, "Ada  van Quill"), 3, "")),
       Expect{"Jane Caller", "Example BBS", "Ada  van", "Quill", 45, true, 1}},
      {"DORINFO one word on line 2, line 3 empty", DropFormat::kDorinfo,
       Join(With(With(Dorinfo(), 2, "Sysop"), 3, "")),
       Expect{"Jane Caller", "Example BBS", "Sysop", "", 45, true, 1}},
      {"DORINFO two names on line 2 and a last name: as written", DropFormat::kDorinfo,
       Join(With(Dorinfo(), 2, "Ada Mae")),
       Expect{"Jane Caller", "Example BBS", "Ada Mae", "Sysop", 45, true, 1}},
      {"DORINFO too short", DropFormat::kDorinfo, Join(Take(Dorinfo(), 11)), std::nullopt},
      {"DORINFO minutes not a number", DropFormat::kDorinfo, Join(With(Dorinfo(), 12, "lots")),
       std::nullopt},
      {"DORINFO no caller", DropFormat::kDorinfo, Join(With(With(Dorinfo(), 7, ""), 8, "")),
       std::nullopt},
      {"empty DORINFO", DropFormat::kDorinfo, "", std::nullopt},

      {"DOOR.SYS 52 lines", DropFormat::kDoorSys, Join(DoorSys(52), "\r\n"),
       Expect{"Jane Caller", "", "Sam", "Sysop", 45, true, 1, -1, 3}},
      {"DOOR.SYS sysop of three words: split at the last blank, as every whole name", DropFormat::kDoorSys,
       Join(DoorSys(52, {{35, "Sam  The Sysop"}})),
       Expect{"Jane Caller", "", "Sam  The", "Sysop", 45, true, 1, -1, 3}},
      {"DOOR.SYS 31 lines carry no sysop", DropFormat::kDoorSys, Join(DoorSys(31)),
       Expect{"Jane Caller", "", "", "", 45, true, 1, -1, 3}},
      {"DOOR.SYS 19 lines, local, no graphics line", DropFormat::kDoorSys,
       Join(DoorSys(19, {{1, "COM0:"}})), Expect{"Jane Caller", "", "", "", 45, true, 0, -1, 3}},
      {"DOOR.SYS no graphics", DropFormat::kDoorSys, Join(DoorSys(52, {{20, "NG"}})),
       Expect{"Jane Caller", "", "Sam", "Sysop", 45, false, 1, -1, 3}},
      {"DOOR.SYS absurd minutes", DropFormat::kDoorSys, Join(DoorSys(52, {{19, "32699"}})),
       Expect{"Jane Caller", "", "Sam", "Sysop", kMaxMinutes, true, 1, -1, 3}},
      {"DOOR.SYS too short", DropFormat::kDoorSys, Join(DoorSys(18)), std::nullopt},
      {"DOOR.SYS minutes not a number", DropFormat::kDoorSys,
       Join(DoorSys(52, {{19, "4x5"}})), std::nullopt},
      {"DOOR.SYS no caller", DropFormat::kDoorSys, Join(DoorSys(52, {{10, "  "}})),
       std::nullopt},

      {"DOOR32.SYS telnet", DropFormat::kDoor32Sys, Join(Door32(), "\r\n"),
       Expect{"Jane Alias", "", "", "", 45, true, 2, 5, 2}},
      {"DOOR32.SYS stdio as Synchronet writes it", DropFormat::kDoor32Sys,
       Join(With(With(Door32(), 1, "0"), 2, "-1")),
       Expect{"Jane Alias", "", "", "", 45, true, 0, -1, 2}},
      {"DOOR32.SYS with a UTF-8 byte-order mark", DropFormat::kDoor32Sys,
       "\xEF\xBB\xBF" + Join(Door32()), Expect{"Jane Alias", "", "", "", 45, true, 2, 5, 2}},
      {"DOOR32.SYS no alias: the real name", DropFormat::kDoor32Sys,
       Join(With(Door32(), 7, "")), Expect{"Jane Real", "", "", "", 45, true, 2, 5, 2}},
      {"DOOR32.SYS 9 lines, absurd minutes", DropFormat::kDoor32Sys,
       Join(With(Take(Door32(), 9), 9, "32699")),
       Expect{"Jane Alias", "", "", "", kMaxMinutes, true, 2, 5, 0}},
      {"DOOR32.SYS ASCII emulation", DropFormat::kDoor32Sys, Join(With(Door32(), 10, "0")),
       Expect{"Jane Alias", "", "", "", 45, false, 2, 5, 2}},
      {"DOOR32.SYS too short", DropFormat::kDoor32Sys, Join(Take(Door32(), 8)), std::nullopt},
      {"DOOR32.SYS comm type not a number", DropFormat::kDoor32Sys,
       Join(With(Door32(), 1, "telnet")), std::nullopt},
      {"DOOR32.SYS comm type out of range", DropFormat::kDoor32Sys,
       Join(With(Door32(), 1, "7")), std::nullopt},
      {"DOOR32.SYS handle not a number", DropFormat::kDoor32Sys,
       Join(With(Door32(), 2, "")), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so a value left by one file cannot pass for a value read from the
    // next.
    DropFile drop;
    std::string err;
    bool ok = ParseDropFile(c.format, c.text, &drop, &err);
    // Must be an ASSERT: it leaves the test when a file is accepted that should be malformed,
    // before *c.expect would be read from a nullopt. The price is that the cases after a mismatch
    // do not run.
    ASSERT_EQ(ok, c.expect.has_value()) << err;
    if (!ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    const Expect& e = *c.expect;
    EXPECT_EQ(drop.format, c.format);
    EXPECT_EQ(drop.supplied.caller_name, e.caller);
    EXPECT_EQ(drop.supplied.bbs_name, e.bbs);
    // The flag has to agree with the text: true exactly when a BBS name is expected.
    EXPECT_EQ(drop.has_bbs_name, !e.bbs.empty());
    EXPECT_EQ(drop.supplied.sysop_first_name, e.sysop_first);
    EXPECT_EQ(drop.supplied.sysop_last_name, e.sysop_last);
    EXPECT_EQ(drop.has_sysop, !e.sysop_first.empty());
    EXPECT_EQ(drop.supplied.minutes_left, e.minutes);
    EXPECT_EQ(drop.supplied.ansi, e.ansi);
    EXPECT_EQ(drop.comm_type, e.comm_type);
    EXPECT_EQ(drop.handle, e.handle);
    EXPECT_EQ(drop.node, e.node);
  }
}

// Pins the exact wording of both kinds of message: a bad value names its line and quotes the
// value, a short file gives its line count and the count needed.
TEST(DropFileTest, MalformedMessagesNameTheLine) {
  DropFile drop;
  std::string err;
  ASSERT_FALSE(ParseDropFile(DropFormat::kDoorSys, Join(DoorSys(52, {{19, "many"}})), &drop, &err));
  EXPECT_EQ(err, "DOOR.SYS line 19: minutes left is not a number: \"many\"");
  // Two lines, not three: the line end after "5" does not start another line. `err` still holds
  // the first message here, so the reader has to replace it rather than add to it.
  ASSERT_FALSE(ParseDropFile(DropFormat::kDoor32Sys, "2\n5\n", &drop, &err));
  EXPECT_EQ(err, "DOOR32.SYS: 2 lines, at least 9 needed");
}

TEST(DropFileTest, DamagedFilesAreMalformedOrGiveBoundedValues) {
  // Files of each format with random lines replaced by numbers out of range, blanks,
  // control bytes or random bytes, cut short, or wholly random: each is either malformed
  // with a message or gives values within the reader's bounds.
  const std::vector<std::string> good[] = {Dorinfo(), DoorSys(52), Door32()};
  // Runs parallel to `good`, as one index picks from both; keep the two in the same order.
  const DropFormat formats[] = {DropFormat::kDorinfo, DropFormat::kDoorSys, DropFormat::kDoor32Sys};
  // The long numbers probe the integer limits: 2147483648 is one above the largest 32-bit int,
  // -2147483649 one below the smallest, and the twenty nines do not fit in 64 bits. The byte-order
  // mark and the end-of-file byte can land in the middle of a file here.
  const std::string pieces[] = {"", " ", "-1", "0", "99999999999999999999", "2147483648", "-2147483649",
                                "12abc", "\xef\xbb\xbf", "\x1a", "\r", "1e3", "+5", "0x10", "\t7\t"};
  // The fixed seed gives the same files on every run, so the round number in the trace is enough
  // to find a failing one again.
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // 3 and 10 share no factor, so the wholly random rounds below reach each format: round 9 is a
    // DORINFO, 19 a DOOR.SYS, 29 a DOOR32.SYS.
    int f = round % 3;
    std::string text;
    if (round % 10 == 9) {
      // 0 to 599 bytes, so an empty file can come up too.
      text.resize(random() % 600);
      // Three bytes in four come from the literal, mostly digits, blanks and line ends, so that
      // the noise has lines and numbers in it; the fourth is any byte. The literal has 15
      // characters, and index 15 is its closing NUL, which is in range and wanted as input.
      for (char& c : text) c = random() % 4 ? "0123456789 \r\nAb"[random() % 16] : static_cast<char>(random());
    } else {
      std::vector<std::string> lines = good[f];
      // k starts at 0 to 3 and runs down to 0, which makes one to four changes; the same line may
      // be hit more than once.
      for (int k = random() % 4; k >= 0; --k) {
        std::string& line = lines[random() % lines.size()];
        switch (random() % 3) {
          case 0: line = pieces[random() % std::size(pieces)]; break;
          // Appending gives near misses: "45" can become "450", still a number, or "451e3", which
          // is not.
          case 1: line += pieces[random() % std::size(pieces)]; break;
          default:
            line.resize(random() % 100);
            // A random byte can be a line end, which splits the line and moves the later values
            // down by one.
            for (char& c : line) c = static_cast<char>(random());
        }
      }
      // One file in four is cut to fewer lines than it had, possibly none. The lists in `good` are
      // not empty, so the remainder is defined.
      if (random() % 4 == 0) lines.resize(random() % lines.size());
      text = Join(lines, random() % 2 ? "\n" : "\r\n");
    }
    DropFile drop;
    std::string err;
    if (!ParseDropFile(formats[f], text, &drop, &err)) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    const Supplied& s = drop.supplied;
    EXPECT_FALSE(s.caller_name.empty());
    // Both parts of the sysop's name are checked on their own, since each is cut separately. The
    // size is in bytes.
    for (const std::string* value : {&s.caller_name, &s.bbs_name, &s.sysop_first_name, &s.sysop_last_name}) {
      EXPECT_LE(value->size(), kMaxDropText);
    }
    EXPECT_GE(s.minutes_left, kMinMinutes);
    EXPECT_LE(s.minutes_left, kMaxMinutes);
  }
}

// The whole name has to match: DORINFO takes at most one letter or digit before ".DEF", so
// "DORINFO12.DEF" is no drop file, nor is a known name with more after it.
TEST(DropFileTest, FormatForNameInAnyCase) {
  struct NameCase {
    const char* name;
    std::optional<DropFormat> format;
  } cases[] = {
      {"DOOR.SYS", DropFormat::kDoorSys},       {"door.sys", DropFormat::kDoorSys},
      {"door32.sys", DropFormat::kDoor32Sys},   {"Door32.Sys", DropFormat::kDoor32Sys},
      {"DORINFO1.DEF", DropFormat::kDorinfo},   {"dorinfo.def", DropFormat::kDorinfo},
      {"dorinfoa.def", DropFormat::kDorinfo},   {"DORINFO12.DEF", std::nullopt},
      {"DORINFO!.DEF", std::nullopt},           {"DOOR33.SYS", std::nullopt},
      {"door.sys.bak", std::nullopt},           {"", std::nullopt},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatForName(c.name), c.format);
  }
}

// googletest builds a new fixture object for each test, so each has its own ScratchDir and the
// files one test puts there are not in the way of another.
class DropDirTest : public testing::Test {
 protected:
  /// Writes the file `name` in the directory and returns its path.
  std::string Put(const std::string& name, const std::string& text) const {
    return scratch_.WriteFile(name, text);
  }

  test_support::ScratchDir scratch_;
  // Initialized from scratch_, so it has to be declared after it: members are set up in the order
  // of their declaration.
  const std::string dir_ = scratch_.path();
};

// The files are added from the least to the most preferred, so each new one must displace the one
// found before. In another order the steps would prove nothing. The returned paths keep the
// spelling on disk.
TEST_F(DropDirTest, PrefersDorinfoThenDoorSysThenDoor32Sys) {
  EXPECT_EQ(FindDropFile(dir_, std::nullopt), std::nullopt);
  std::string door32 = Put("door32.sys", Join(Door32()));
  EXPECT_EQ(FindDropFile(dir_, std::nullopt), door32);
  std::string door = Put("Door.Sys", Join(DoorSys(52)));
  EXPECT_EQ(FindDropFile(dir_, std::nullopt), door);
  std::string node2 = Put("dorinfo2.def", Join(Dorinfo()));
  EXPECT_EQ(FindDropFile(dir_, std::nullopt), node2);
  std::string node1 = Put("DORINFO1.DEF", Join(Dorinfo()));
  EXPECT_EQ(FindDropFile(dir_, std::nullopt), node1);
  // A node asks for its own DORINFOn.DEF, else the other formats.
  EXPECT_EQ(FindDropFile(dir_, 2), node2);
  // Node 7 has no DORINFO7.DEF, and the files of nodes 1 and 2 must not stand in for it, so the
  // search goes on to DOOR.SYS.
  EXPECT_EQ(FindDropFile(dir_, 7), door);
  // Node 10 is the letter A, so node 11 looks for B.
  std::string node11 = Put("dorinfob.def", Join(Dorinfo()));
  EXPECT_EQ(FindDropFile(dir_, 11), node11);
  // A directory of a drop file's name is no drop file.
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/sub/DOOR.SYS").c_str(), 0700), 0);
  EXPECT_EQ(FindDropFile(dir_ + "/sub", std::nullopt), std::nullopt);
}

TEST_F(DropDirTest, LoadsByPathInAnyCaseAndReportsWhatIsWrong) {
  Put("door32.sys", Join(Door32()));
  std::optional<std::string> found = FindPathAnyCase(dir_ + "/DOOR32.SYS");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, dir_ + "/door32.sys");
  // Has to come before the table below, which writes a DOOR.SYS into the same directory.
  EXPECT_EQ(FindPathAnyCase(dir_ + "/DOOR.SYS"), std::nullopt);

  DropFile drop;
  std::string err;
  EXPECT_TRUE(LoadDropFile(*found, &drop, &err)) << err;
  EXPECT_EQ(drop.supplied.caller_name, "Jane Alias");

  // Neither kind may hold the door at the open or feed it without end.
  ASSERT_EQ(mkfifo((dir_ + "/DORINFO2.DEF").c_str(), 0600), 0);
  // The FIFO has a valid drop file name, so only its kind can rule it out. /dev/null fails on both
  // counts, and the expected text shows that the kind is reported before the name. The Put calls
  // run as the array is built, so the files exist before the loop starts.
  struct Bad {
    std::string path;
    std::string message_part;
  } bad[] = {
      {dir_ + "/none/DOOR.SYS", "No such file"},
      {dir_ + "/DORINFO2.DEF", "a FIFO, not a drop file"},
      {"/dev/null", "a device, not a drop file"},
      {Put("notes.txt", "x"), "not a drop file name"},
      {Put("DOOR.SYS", Join(DoorSys(10))), "malformed: DOOR.SYS: 10 lines"},
  };
  ASSERT_EQ(mkdir((dir_ + "/dorinfo1.def").c_str(), 0700), 0);  // opens, cannot be read
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path);
    EXPECT_FALSE(LoadDropFile(b.path, &drop, &err));
    EXPECT_NE(err.find(b.message_part), std::string::npos) << err;
    // rfind with position 0 can match only at the start, so this holds just when the message
    // begins with the path.
    EXPECT_EQ(err.rfind(b.path, 0), 0u) << err;  // the message names the file
  }
  EXPECT_FALSE(LoadDropFile(dir_ + "/dorinfo1.def", &drop, &err));
  EXPECT_NE(err.find("directory"), std::string::npos) << err;
}

// The text is the same for each name, so the node can come only from the file name: digits stand
// for themselves, A is 10 and Z is 10 + 25 = 35. A name without a digit or letter leaves the node
// at 0.
TEST_F(DropDirTest, ADorinfoFileNamesItsNode) {
  struct Case {
    const char* name;
    int node;
  } cases[] = {{"DORINFO1.DEF", 1}, {"dorinfo9.def", 9}, {"DORINFOA.DEF", 10},
               {"dorinfoz.def", 35}, {"DORINFO.DEF", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string err;
    ASSERT_TRUE(LoadDropFile(Put(c.name, Join(Dorinfo())), &drop, &err)) << err;
    EXPECT_EQ(drop.node, c.node);
  }
}

}  // namespace
}  // namespace doorkit
