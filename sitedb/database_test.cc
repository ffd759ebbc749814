// Tests of the database's schema: the file names and what each index keys on.
#include "sitedb/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sitedb {
namespace {

TEST(DatabaseTest, TheSixteenFileNames) {
  EXPECT_EQ(DatabaseFileNames(),
            (std::vector<std::string>{"VESKLIST.DAT", "LOCATE.RDX", "CITY.RDX",    "HUB.RDX",    "NODE.RDX",
                                      "SITE.RDX",     "BBSNAME.RDX", "PHONE.RDX",  "SYSNAME.RDX", "LOCATE.ALF",
                                      "CITY.ALF",     "HUB.ALF",     "NODE.ALF",   "BBSNAME.ALF", "PHONE.ALF",
                                      "SYSNAME.ALF"}));
}

TEST(DatabaseTest, NamesFieldsAndFolding) {
  EXPECT_EQ(SchemaOf(IndexId::kSysName).name, "SYSNAME");
  EXPECT_EQ(SchemaOf(IndexId::kSysName).field, Field::kSysopLastName);
  int folded = 0, site = 0;
  for (const IndexSchema& index : kIndexes) {
    SCOPED_TRACE(std::string(index.name));
    EXPECT_EQ(&SchemaOf(index.id), &index);
    folded += index.folded;
    site += index.layout == IndexLayout::kSiteKeys;
    // Only the site-key entries carry their key, so only they need no letter table.
    EXPECT_EQ(index.has_letter_table, index.layout == IndexLayout::kRecordNumbers);
  }
  EXPECT_EQ(folded, 3);  // CITY, BBSNAME, SYSNAME
  EXPECT_EQ(site, 1);
  EXPECT_TRUE(SchemaOf(IndexId::kCity).folded && SchemaOf(IndexId::kBbsName).folded);
  // SITE.RDX's key is the Site Number field as stored.
  EXPECT_EQ(LayoutOf(SchemaOf(IndexId::kSite).field).width, kSiteKeySize);
}

}  // namespace
}  // namespace sitedb
