// The runtime-error line: the number in three digits, then the system's text.
#include "common/runtime_error.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(RuntimeErrorLineTest, NumberInThreeDigitsThenTheSystemsText) {
  EXPECT_EQ(RuntimeErrorLine(2, "opening X"), "Runtime error 002 opening X: No such file or directory");
  EXPECT_EQ(RuntimeErrorLine(28, "writing VESKLIST.DAT"),
            "Runtime error 028 writing VESKLIST.DAT: No space left on device");
  EXPECT_EQ(RuntimeErrorLine(122, "writing Y"), "Runtime error 122 writing Y: Disk quota exceeded");
}

}  // namespace
}  // namespace common
