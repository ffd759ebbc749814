// Site lines of the network's report, written as the report writes them, for tests and
// benchmarks that need a report. The columns stand here on their own, apart from the
// reader's table, so that a slip in that table is caught rather than copied.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

/// A report line with `texts` placed at their columns (from 1), blank between.
inline std::string LineWith(const std::vector<std::pair<int, std::string>>& texts) {
  std::string line;
  for (const auto& [column, text] : texts) {
    if (line.size() < static_cast<std::size_t>(column - 1)) line.resize(column - 1, ' ');
    line.replace(column - 1, text.size(), text);
  }
  return line;
}

/// One site's fields as the report gives them.
struct ReportSite {
  std::string state, city, hub, node, number, bbs, phone, sysop;
};

/// The site's line, 131 columns, without its line end: the site number right-aligned to
/// column 54 and the sysop's name to column 131, as the network's report writes them.
inline std::string ReportLine(const ReportSite& s) {
  std::string line = LineWith({{1, s.state}, {8, s.city}, {25, s.hub}, {36, s.node},
                               {55 - static_cast<int>(s.number.size()), s.number}, {57, s.bbs},
                               {89, s.phone}, {132 - static_cast<int>(s.sysop.size()), s.sysop}});
  line.resize(131, ' ');
  return line;
}

}  // namespace test_support
