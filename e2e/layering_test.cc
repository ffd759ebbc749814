// The house's rooms and the arrows between them: each library includes only the rooms
// below it, so that no lower layer reaches up into a higher one.
//
//   vesklist  door/ ---------> doorkit/ ---> common/
//                 \--> sitedb/ -------------/
//   vlcreate  builder/ ------> sitedb/, common/
//   vlexport  vlexport/ -----> sitedb/, common/
//             outbound/ -----> common/     (below the door's gateway and the prober)
//   vlprobe   vlprobe/ ------> outbound/, sitedb/, common/
//   tests     testing/, e2e/, bench/, fuzz/: any of the above; never linked into a program
//
// Inside a room too the includes point one way: its files, a .cc with its header taken
// as one, include each other in no loop, so that each stands under the ones it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each product library may include besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"common", {}},
    {"sitedb", {"common"}},
    {"doorkit", {"common"}},
    {"outbound", {"common"}},
    {"door", {"common", "doorkit", "outbound", "sitedb"}},
    {"builder", {"common", "sitedb"}},
    {"vlexport", {"common", "sitedb"}},
    {"vlprobe", {"common", "sitedb", "outbound"}},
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

// A room's files as units ("door/visit" for visit.h and visit.cc) and, for each, the
// units of its own room it includes. Tests are left out: nothing includes them.
std::map<std::string, std::set<std::string>> IncludesWithin(const fs::path& root, const std::string& room) {
  const std::regex include("^#include \"(" + room + "/[a-z_/]+)\\.h\"");
  std::map<std::string, std::set<std::string>> graph;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / room)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    const bool source = name.ends_with(".cc") || name.ends_with(".h");
    if (!entry.is_regular_file() || !source || name.ends_with("_test.cc")) continue;
    const std::string unit = fs::relative(path, root).replace_extension().generic_string();
    std::set<std::string>& targets = graph[unit];
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include) && m[1] != unit) targets.insert(m[1]);
    }
  }
  return graph;
}

// A loop through `graph` as "a -> b -> a", or empty when there is none.
std::string FindLoop(const std::map<std::string, std::set<std::string>>& graph) {
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::string loop;
  auto visit = [&](auto&& self, const std::string& unit) -> bool {
    marks[unit] = Mark::kOnPath;
    path.push_back(unit);
    if (auto it = graph.find(unit); it != graph.end()) {
      for (const std::string& next : it->second) {
        if (marks[next] == Mark::kOnPath) {
          auto from = std::find(path.begin(), path.end(), next);
          for (; from != path.end(); ++from) loop += *from + " -> ";
          loop += next;
          return true;
        }
        if (marks[next] == Mark::kNone && self(self, next)) return true;
      }
    }
    path.pop_back();
    marks[unit] = Mark::kDone;
    return false;
  };
  for (const auto& [unit, targets] : graph) {
    if (marks[unit] == Mark::kNone && visit(visit, unit)) return loop;
  }
  return "";
}

TEST(LayeringTest, NoLoopOfIncludesInsideARoom) {
  // The finder itself, on a loop and on a chain.
  EXPECT_EQ(FindLoop({{"d/a", {"d/b"}}, {"d/b", {"d/c"}}, {"d/c", {"d/a"}}}), "d/a -> d/b -> d/c -> d/a");
  EXPECT_EQ(FindLoop({{"d/a", {"d/b", "d/c"}}, {"d/b", {"d/c"}}, {"d/c", {}}}), "");

  const fs::path root = PROJECT_SOURCE_DIR;
  for (const auto& [room, allowed] : kMayInclude) {
    if (!fs::exists(root / room)) continue;
    SCOPED_TRACE(room);
    const auto graph = IncludesWithin(root, room);
    EXPECT_FALSE(graph.empty());
    EXPECT_EQ(FindLoop(graph), "");
  }
}

}  // namespace
