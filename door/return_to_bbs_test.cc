// Tests of the return to the BBS: the name, the attribute reset, no line end, the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/visit.h"
#include "testing/scripted_visit.h"

namespace door {
namespace {

using test_support::ScriptedVisit;

TEST(ReturnToBbsTest, NameAndAttributeResetWithoutLineEndThenPauseAndEnd) {
  ScriptedVisit sv;
  sv.OpenConsole();
  std::optional<doorkit::DoorEnd> end = sv.RunScreen([](Visit& v) { ReturnToBbs(v); });
  // Stops here if the screen came back without ending the door, before `end` is read.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->reason, doorkit::DoorEnd::Reason::kOrderly);
  EXPECT_EQ(end->status, doorkit::kExitOrderly);
  // Described() spells the escape byte out as \x1b, hence the doubled backslash. The reset belongs
  // to the same output as the name.
  EXPECT_EQ(sv.Described(), (std::vector<std::string>{"text c0 |Returning to |",
                                                      "text c7 |Test Board\\x1b[;0;m|"}));
  EXPECT_EQ(sv.Waits(), (std::vector<double>{3.0}));
  // The caller's cursor stays right after the name.
  EXPECT_EQ(sv.con.Screen(), "Returning to Test Board");
}

TEST(ReturnToBbsTest, BytesEndInTheAttributeResetWithColourOnOrOff) {
  for (bool colour_switch : {true, false}) {
    SCOPED_TRACE(colour_switch);
    ScriptedVisit sv;
    sv.OpenConsole();
    sv.con.set_colour_switch(colour_switch);
    sv.RunScreen([](Visit& v) { ReturnToBbs(v); });
    std::string bytes = sv.con.AnsiBytes();
    const std::string tail = "Returning to Test Board\x1b[;0;m";
    // With the switch off, the two texts go out back to back and can be compared as one. With it
    // on, codes for the change to colour 7 may stand between them, so only the part from the name
    // onwards is compared.
    if (!colour_switch) {
      EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    } else {
      EXPECT_EQ(bytes.substr(bytes.size() - std::string("Test Board\x1b[;0;m").size()), "Test Board\x1b[;0;m");
    }
    EXPECT_EQ(bytes.find("\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace door
