// Tests of the visit loop: long visits, time-outs from any screen, and how a visit ends.
#include <pthread.h>

#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/visit_log.h"
#include "door/visit.h"
#include "sitedb/database.h"
#include "testing/log_lines.h"
#include "testing/scratch_dir.h"
#include "testing/scripted_visit.h"
#include "testing/test_database.h"

namespace door {
namespace {

using test_support::ScriptedVisit;

constexpr char kMenuPrompt[] = "Press Choice  (A to K) ";

// Runs `work` on a thread whose stack is only `bytes` large.
void RunOnSmallStack(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Screens pass control through the loop, so going between screens again and again
// must not nest calls. The visits run on a 256 KB stack, which ten thousand nested
// screens would overflow.
constexpr std::size_t kSmallStack = 256 << 10;

TEST(VisitTest, TenThousandMenuRoundTripsComplete) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  sv.con.AddKeys(10, std::string(10000, 'J'));
  sv.con.AddKeys(10, "KY");
  doorkit::DoorEnd end{};
  RunOnSmallStack(kSmallStack, [&] { end = sv.Run(); });
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  EXPECT_EQ(sv.CountOutputs(kMenuPrompt), 10001);
  EXPECT_EQ(sv.CountOutputs(" and a better tomorrow"), 1);
}

TEST(VisitTest, TenThousandHelpAndConfirmRoundTripsComplete) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  for (int i = 0; i < 5000; ++i) {
    sv.con.AddKeys(10, "iN");  // the help, stopped at its first page
    sv.con.AddKeys(10, "kn");  // the exit question, answered no
  }
  sv.con.AddKeys(10, "KY");
  doorkit::DoorEnd end{};
  RunOnSmallStack(kSmallStack, [&] { end = sv.Run(); });
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  EXPECT_EQ(sv.CountOutputs(kMenuPrompt), 10001);
  EXPECT_EQ(sv.CountOutputs("Press (Y) or (N)"), 5001);
}

TEST(VisitTest, IdleAtTheHelpsFinalPromptEndsInTheGoodbyeFromAClearedScreen) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  sv.con.AddKeys(10, "IYY");  // the help, through both page prompts to the final prompt
  doorkit::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, doorkit::DoorEnd::Reason::kOrderly);
  const ScriptedVisit::Event* prompt = sv.FindEvent("Press <ENTER> to repeat Help or <E> to end...");
  const ScriptedVisit::Event* goodbye = sv.FindEvent("Good-bye");
  ASSERT_NE(prompt, nullptr);
  ASSERT_NE(goodbye, nullptr);
  EXPECT_GT(goodbye->time - prompt->time, 300);
  EXPECT_LE(goodbye->time - prompt->time, 300 + 2 * doorkit::kPollSlice);
  long farewell = sv.IndexOfOutput("Good-bye");
  std::vector<std::string> before = sv.Described(farewell - 3);
  EXPECT_EQ(before[0], "clear");
  EXPECT_EQ(before[1], "line c0 ||");
  EXPECT_EQ(sv.CountOutputs(kMenuPrompt), 1);  // the menu is never seen again
  EXPECT_EQ(sv.con.Screen().substr(sv.con.Screen().size() - 23), "Returning to Test Board");
}

TEST(VisitTest, DoorEndsOtherThanTheGoodbyePropagate) {
  struct Case {
    const char* name;
    double hang_up_at;
    int minutes;
    doorkit::DoorEnd::Reason reason;
    int status;
  } cases[] = {
      {"the caller hangs up at the menu", 100, 45, doorkit::DoorEnd::Reason::kHangUp, doorkit::kExitHangUp},
      {"the caller's minute runs out", -1, 1, doorkit::DoorEnd::Reason::kTimeUp, doorkit::kExitTimeUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doorkit::Supplied supplied = test_support::TestSupplied();
    supplied.minutes_left = c.minutes;
    ScriptedVisit sv(supplied);
    sv.WriteEmptyDatabase();
    if (c.hang_up_at >= 0) sv.con.HangUpAt(c.hang_up_at);
    doorkit::DoorEnd end = sv.Run();
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(sv.CountOutputs("Good-bye"), 0);
  }
}

TEST(VisitTest, RandomKeysOnSoundAndDamagedDatabasesAlwaysEndTheDoor) {
  // Long runs of random keys (every byte value, extended keys, pauses long enough for
  // the idle time-outs), half of the visits on a damaged database: every visit ends,
  // never in a crash or an endless loop, once, with nothing sent after its end, and the
  // caller's last screen is the way it ended.
  const std::string likely = "ABCDEFGHIJabcdefghijYNyn0123456789\r\r\r \b\x1b" "dDtT?";
  const char extended[] = {'H', 'P', 'K', 'M', 'G', 'O', 'R', 'S', 'I', 'Q', ';', '<', 'D', '\0', '\xff'};
  std::mt19937 random(12);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScriptedVisit sv;
    test_support::TestDatabase db(sv.dir.path());
    db.Write(test_support::SampleSites());
    if (round % 2 == 1) {
      for (const std::string& name : sitedb::DatabaseFileNames()) {
        if (random() % 3 != 0) continue;
        std::string bytes = db.ReadFile(name);
        switch (random() % 3) {
          case 0: db.Truncate(name, bytes.empty() ? 0 : random() % bytes.size()); break;
          case 1:
            for (int k = 1 + random() % 6; k > 0 && !bytes.empty(); --k) {
              bytes[random() % bytes.size()] = static_cast<char>(random());
            }
            db.WriteFile(name, bytes);
            break;
          default: db.Remove(name);
        }
      }
    }
    double at = 1;
    for (int k = 0; k < 600; ++k) {
      int pick = random() % 100;
      if (pick < 55) {
        sv.con.AddKey(at, doorkit::Key(1, likely[random() % likely.size()]));
      } else if (pick < 85) {
        sv.con.AddKey(at, doorkit::Key(1, static_cast<char>(random())));
      } else if (pick < 99) {
        sv.con.AddKey(at, doorkit::Key{'\0', extended[random() % std::size(extended)]});
      } else {
        at += random() % 400;  // past the idle time-outs now and then
      }
      at += (random() % 4) * 0.5;
    }
    sv.con.HangUpAt(at + 1);
    doorkit::DoorEnd end = sv.Run();
    using Event = ScriptedVisit::Event;
    const std::vector<Event>& events = sv.con.transcript();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::Kind::kEnd);
    EXPECT_EQ(events.back().reason, end.reason);
    EXPECT_EQ(sv.CountEvents(Event::Kind::kEnd), 1);
    const std::string screen = sv.con.Screen();
    auto ends_with = [&](std::string_view tail) {
      return screen.size() >= tail.size() && screen.compare(screen.size() - tail.size(), tail.size(), tail) == 0;
    };
    switch (end.reason) {
      case doorkit::DoorEnd::Reason::kOrderly:
        // The good-bye, or the notice of a database that is not there, then the return.
        EXPECT_TRUE(ends_with("Returning to Test Board")) << screen;
        EXPECT_TRUE(screen.find("Good-bye, Ada Tester, have a nice day") != std::string::npos ||
                    screen.find("The Vesk List Door database does not exist") != std::string::npos)
            << screen;
        break;
      case doorkit::DoorEnd::Reason::kFailure:
        EXPECT_TRUE(std::regex_search(screen, std::regex("\nError #[ -][0-9]+ in line[ -][0-9]+\\.\n$"))) << screen;
        break;
      case doorkit::DoorEnd::Reason::kTimeUp:
        EXPECT_TRUE(ends_with(std::string(doorkit::kTimeUpNotice) + "\n")) << screen;
        break;
      case doorkit::DoorEnd::Reason::kHangUp:  // the caller is gone; the screen is whatever it was
        break;
    }
  }
}

// The lines of the file at `path`, each without its time stamp, whose form is checked.
std::vector<std::string> LinesWithoutTime(const std::string& path) {
  return test_support::LogLinesWithoutTime(test_support::ReadFileAt(path));
}

// The visit's length in its end line is on the visit's clock: 4 seconds of start-up before
// the menu, 5 of good-bye after the last key, 3 of return after a notice.
TEST(VisitLogTest, EachWayAVisitGoesGivesItsLines) {
  const std::string who = "node=1 caller=\"Ada Tester\" ";
  const std::string start = who + "event=start drop=\"/bbs/node1/DOOR.SYS\" line=stdio bbs=\"Test Board\" minutes=";
  struct Case {
    const char* name;
    int minutes;
    std::function<void(ScriptedVisit&)> arrange;  // the database and the caller's keys
    const char* log_name;                         // under the scratch directory
    std::vector<std::string> lines;               // after the start line
    int status;
  } cases[] = {
      {"orderly, with two searches and a listing", 45,
       [](ScriptedVisit& sv) {
         test_support::TestDatabase(sv.dir.path()).Write(test_support::SampleSites());
         double t = 10;
         // B 2: the City search prompt; "dal": three sites; A: the prompt again; "zzz":
         // no matches; Enter: the option menu; 1: all sites; M: the main menu; K Y: out.
         for (std::string_view keys : {"B", "2", "dal\r", "A", "zzz\r", "x", "\r", "1", "M", "K", "Y"}) {
           sv.con.AddKeys(t += 1, keys);
         }
       },
       "vesklist.log", {who + "event=end reason=orderly status=0 seconds=26 searches=2 listings=1"}, 0},
      {"the caller hangs up", 45,
       [](ScriptedVisit& sv) {
         sv.WriteEmptyDatabase();
         sv.con.HangUpAt(20);
       },
       "vesklist.log", {who + "event=end reason=hangup status=2 seconds=20 searches=0 listings=0"}, 2},
      {"the caller's time is used up", 1, [](ScriptedVisit& sv) { sv.WriteEmptyDatabase(); }, "vesklist.log",
       {who + "event=end reason=timeup status=3 seconds=60 searches=0 listings=0"}, 3},
      {"an idle caller", 45, [](ScriptedVisit& sv) { sv.WriteEmptyDatabase(); }, "vesklist.log",
       {who + "event=idle", who + "event=end reason=orderly status=0 seconds=309 searches=0 listings=0"}, 0},
      {"no database", 45, [](ScriptedVisit& sv) { sv.con.AddKeys(10, "x"); }, "vesklist.log",
       {who + "event=no-database dir=\"<dir>\"",
        who + "event=end reason=orderly status=0 seconds=13 searches=0 listings=0"},
       0},
      {"a failure report", 45,
       [](ScriptedVisit& sv) {
         test_support::TestDatabase db(sv.dir.path());
         db.Write(test_support::SampleSites());
         db.Remove("CITY.RDX");
         sv.con.AddKeys(10, "B1");  // the listing opens CITY.RDX
       },
       "vesklist.log",
       {who + "event=failure code=53 message=\"File not found.\" place=400 where=\"opening <dir>/CITY.RDX\" "
              "error=\"No such file or directory\"",
        who + "event=end reason=failure status=1 seconds=10 searches=0 listings=1"},
       1},
      {"a log that cannot be opened: the visit goes on", 45,
       [](ScriptedVisit& sv) {
         sv.WriteEmptyDatabase();
         sv.con.AddKeys(10, "KY");
       },
       "missing/vesklist.log", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doorkit::Supplied supplied = test_support::TestSupplied();
    supplied.minutes_left = c.minutes;
    ScriptedVisit sv(supplied);
    c.arrange(sv);
    doorkit::KitOptions options;
    options.log_path = sv.dir.PathOf(c.log_name);
    doorkit::VisitSetup setup;
    setup.supplied = supplied;
    setup.source = "/bbs/node1/DOOR.SYS";
    setup.node = 1;
    doorkit::HostEnvironment env;
    env.same_file = [](int, int) { return false; };
    std::string warning;
    sv.visit.log = doorkit::StartSysopLog(options, setup, env, &warning);

    EXPECT_EQ(ServeVisit(sv.visit), c.status);

    const bool opened = c.log_name == std::string_view("vesklist.log");
    EXPECT_EQ(warning.empty(), opened) << warning;
    std::vector<std::string> want;
    if (opened) want.push_back(start + std::to_string(c.minutes));
    for (std::string line : c.lines) {
      for (std::size_t at; (at = line.find("<dir>")) != std::string::npos;) line.replace(at, 5, sv.dir.path());
      want.push_back(line);
    }
    EXPECT_EQ(LinesWithoutTime(sv.dir.PathOf(c.log_name)), want);
    if (!opened) {
      EXPECT_EQ(warning, "--log " + sv.dir.PathOf(c.log_name) +
                             ": No such file or directory; the visit goes on without a log");
      EXPECT_EQ(sv.CountOutputs(" and a better tomorrow"), 1);
    }
  }
}

}  // namespace
}  // namespace door
