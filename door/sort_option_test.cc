// The option table against the fields it searches: widths, names and rules per option.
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
    // Option H searches the last name, which is narrower than the name shown.
    EXPECT_EQ(static_cast<std::size_t>(option.input_width), sitedb::LayoutOf(option.schema().field).width);
  }
}

TEST(SortOptionTest, TableRows) {
  struct Row {
    int number;
    std::string_view display_name;
    std::string_view index_name;
    int width;
    Preparation preparation;
    bool upper_case_field;
    bool early_stop;
    bool has_letter_table;
  };
  const Row rows[] = {
      {1, "State/Country", "LOCATE", 5, Preparation::kUpperCase, true, true, true},
      {2, "City", "CITY", 15, Preparation::kUpperCase, true, true, true},
      {3, "Hub ID", "HUB", 8, Preparation::kUpperCase, true, false, true},
      {4, "Node ID", "NODE", 12, Preparation::kUpperCase, true, true, true},
      {5, "Site Number", "SITE", 5, Preparation::kRightJustify, false, true, false},
      {6, "BBS Name", "BBSNAME", 30, Preparation::kUpperCase, true, true, true},
      {7, "Phone Number", "PHONE", 14, Preparation::kAsTyped, false, true, true},
      {8, "Sysop's Name", "SYSNAME", 15, Preparation::kUpperCase, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.display_name);
    const SortOption& option = GetSortOption(row.number);
    EXPECT_EQ(option.display_name, row.display_name);
    EXPECT_EQ(option.schema().name, row.index_name);
    EXPECT_EQ(option.input_width, row.width);
    EXPECT_EQ(option.preparation, row.preparation);
    EXPECT_EQ(option.upper_case_field(), row.upper_case_field);
    EXPECT_EQ(option.early_stop, row.early_stop);
    EXPECT_EQ(option.schema().has_letter_table, row.has_letter_table);
  }
  EXPECT_EQ(GetSortOption(8).schema().field, sitedb::Field::kSysopLastName);
  EXPECT_EQ(GetSortOption(5).schema().field, sitedb::Field::kSiteNumber);
}

}  // namespace
}  // namespace door
