// The sysop log as tests read it: its lines without their time stamps, which differ from run
// to run, the stamp's form checked on every line.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> LogLinesWithoutTime(const std::string& text) {
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} )");
  std::stringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, stamp)) << line;
    lines.push_back(match.empty() ? line : line.substr(match.length(0)));
  }
  return lines;
}

}  // namespace test_support
