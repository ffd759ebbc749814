// The option table against the database it searches: its indexes in order, the widths of
// their fields. (What each option's rules do is tested where they act: the prompts and
// the selection.)
#include "door/sort_option.h"

#include <gtest/gtest.h>

#include "sitedb/site_record.h"

namespace door {
namespace {

TEST(SortOptionTest, EachOptionsInputWidthIsTheWidthOfTheFieldItCompares) {
  for (int number = 1; number <= kSortOptionCount; ++number) {
    const SortOption& option = GetSortOption(number);
    SCOPED_TRACE(option.display_name);
    EXPECT_EQ(option.number, number);
    EXPECT_EQ(option.letter, 'A' + number - 1);
    // The options are the database's indexes in its own order.
    EXPECT_EQ(option.index, sitedb::kIndexes[number - 1].id);
    // Option H searches the last name, which is narrower than the name shown.
    EXPECT_EQ(static_cast<std::size_t>(option.input_width), sitedb::LayoutOf(option.schema().field).width);
  }
}

}  // namespace
}  // namespace door
