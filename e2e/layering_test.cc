// The house's rooms and the arrows between them: each library includes only the rooms
// below it, so that no lower layer reaches up into a higher one.
//
//   vesklist  door/ ---------> doorkit/ ---> common/
//                 \--> sitedb/ -------------/
//   vlcreate  builder/ ------> sitedb/, common/
//   vlexport  vlexport/ -----> sitedb/, common/
//   tests     testing/, e2e/, bench/, fuzz/: any of the above; never linked into a program
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// What each product library may include besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"common", {}},
    {"sitedb", {"common"}},
    {"doorkit", {"common"}},
    {"door", {"common", "doorkit", "sitedb"}},
    {"builder", {"common", "sitedb"}},
    {"vlexport", {"common", "sitedb"}},
};

TEST(LayeringTest, NoProductLibraryIncludesARoomAboveIt) {
  const fs::path root = PROJECT_SOURCE_DIR;
  const std::regex include("^#include \"([a-z_]+)/[^\"]+\"");
  int files = 0;
  for (const auto& [room, allowed] : kMayInclude) {
    if (!fs::exists(root / room)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / room)) {
      const std::string name = entry.path().filename().string();
      const bool source = name.ends_with(".cc") || name.ends_with(".h");
      // A library's own tests may use the test-support library.
      if (!entry.is_regular_file() || !source || name.ends_with("_test.cc")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        EXPECT_TRUE(target == room || allowed.count(target) > 0)
            << fs::relative(entry.path(), root).string() << ":" << number << " includes " << target << "/";
      }
    }
  }
  EXPECT_GT(files, 50);  // the rooms were found
}

}  // namespace
