// The names of the database's files.
#include "sitedb/database.h"

namespace sitedb {

// Derives the database's file names from the schema table, so a row added to kIndexes reaches the
// full list without a change here.
std::string IndexFileName(IndexId id) { return std::string(SchemaOf(id).name) + std::string(kIndexSuffix); }

std::string LetterTableName(IndexId id) {
  return std::string(SchemaOf(id).name) + std::string(kLetterTableSuffix);
}

const std::vector<std::string>& DatabaseFileNames() {
  // Built on the first call and once only, even when threads race to it; callers share this one
  // vector.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names{std::string(kSiteFileName)};
    for (const IndexSchema& index : kIndexes) names.push_back(IndexFileName(index.id));
    for (const IndexSchema& index : kIndexes) {
      // SITE is passed over here, which gives 1 + 8 + 7 names.
      if (index.has_letter_table) names.push_back(LetterTableName(index.id));
    }
    return names;
  }();
  return kNames;
}

}  // namespace sitedb
