// Tests of the visit loop: long visits, time-outs from any screen, and how a visit ends.
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/test_database.h"
#include "door/visit.h"
#include "door/visit_testing.h"
#include "sitedb/database.h"

namespace door {
namespace {

using testing::ScriptedVisit;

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
  console::DoorEnd end{};
  RunOnSmallStack(kSmallStack, [&] { end = sv.Run(); });
  EXPECT_EQ(end.reason, console::DoorEnd::Reason::kOrderly);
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
  console::DoorEnd end{};
  RunOnSmallStack(kSmallStack, [&] { end = sv.Run(); });
  EXPECT_EQ(end.reason, console::DoorEnd::Reason::kOrderly);
  EXPECT_EQ(sv.CountOutputs(kMenuPrompt), 10001);
  EXPECT_EQ(sv.CountOutputs("Press (Y) or (N)"), 5001);
}

TEST(VisitTest, IdleAtTheHelpsFinalPromptEndsInTheGoodbyeFromAClearedScreen) {
  ScriptedVisit sv;
  sv.WriteEmptyDatabase();
  sv.con.AddKeys(10, "IYY");  // the help, through both page prompts to the final prompt
  console::DoorEnd end = sv.Run();
  EXPECT_EQ(end.reason, console::DoorEnd::Reason::kOrderly);
  const ScriptedVisit::Event* prompt = sv.FindEvent("Press <ENTER> to repeat Help or <E> to end...");
  const ScriptedVisit::Event* goodbye = sv.FindEvent("Good-bye");
  ASSERT_NE(prompt, nullptr);
  ASSERT_NE(goodbye, nullptr);
  EXPECT_GT(goodbye->time - prompt->time, 300);
  EXPECT_LE(goodbye->time - prompt->time, 300 + 2 * console::kPollSlice);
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
    console::DoorEnd::Reason reason;
    int status;
  } cases[] = {
      {"the caller hangs up at the menu", 100, 45, console::DoorEnd::Reason::kHangUp, console::kExitHangUp},
      {"the caller's minute runs out", -1, 1, console::DoorEnd::Reason::kTimeUp, console::kExitTimeUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Supplied supplied = testing::TestSupplied();
    supplied.minutes_left = c.minutes;
    ScriptedVisit sv(supplied);
    sv.WriteEmptyDatabase();
    if (c.hang_up_at >= 0) sv.con.HangUpAt(c.hang_up_at);
    console::DoorEnd end = sv.Run();
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(sv.CountOutputs("Good-bye"), 0);
  }
}

TEST(VisitTest, RandomKeysOnSoundAndDamagedDatabasesAlwaysEndTheDoor) {
  // Long runs of random keys (every byte value, extended keys, pauses long enough for
  // the idle time-outs), half of the visits on a damaged database: every visit ends
  // with one of the door's ends and its exit status, never a crash or an endless loop.
  const std::string likely = "ABCDEFGHIJabcdefghijYNyn0123456789\r\r\r \b\x1b" "dDtT?";
  const char extended[] = {'H', 'P', 'K', 'M', 'G', 'O', 'R', 'S', 'I', 'Q', ';', '<', 'D', '\0', '\xff'};
  std::mt19937 random(12);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScriptedVisit sv;
    testing::TestDatabase db(sv.dir.path());
    db.Write(testing::SampleSites());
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
        sv.con.AddKey(at, console::Key(1, likely[random() % likely.size()]));
      } else if (pick < 85) {
        sv.con.AddKey(at, console::Key(1, static_cast<char>(random())));
      } else if (pick < 99) {
        sv.con.AddKey(at, console::Key{'\0', extended[random() % std::size(extended)]});
      } else {
        at += random() % 400;  // past the idle time-outs now and then
      }
      at += (random() % 4) * 0.5;
    }
    sv.con.HangUpAt(at + 1);
    console::DoorEnd end = sv.Run();
    static const int kStatus[] = {console::kExitOrderly, console::kExitFailure, console::kExitHangUp,
                                  console::kExitTimeUp};
    EXPECT_EQ(end.status, kStatus[static_cast<int>(end.reason)]);
  }
}

}  // namespace
}  // namespace door
