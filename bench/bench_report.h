// The reports the build benchmarks read: site lines as the network's report writes them,
// with the repeats of a real one (a State/Country given for a run of sites and mostly
// left blank after, cities that recur, boards and sysops whose names share words, now and
// then a blank field), from a fixed seed so that every run reads the same bytes. Each
// line also carries remarks past column 131, which the builder skips, to 181 columns: a
// 1600-site report is 293 KB, as large as the one the builder was first measured on.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "testing/report_lines.h"

namespace bench {

inline constexpr std::size_t kLineColumns = 181;

/// A report of a header and `site_lines` site lines, every line ended by CR LF.
inline std::string BenchReport(int site_lines) {
  static const char* const kStates[] = {"AZ", "CA", "CO", "FL", "IL", "NY", "OR", "TX", "WA", "NZ", "DE", "JP"};
  static const char* const kTowns[] = {
      "Copperwell", "Dunmesa",     "Saguaro Flat", "Bellwater",  "Oakhollow",    "Quillhaven", "Redfern Bay",
      "Aspenridge", "Marrowfield", "Gullport",     "Palmetto Key", "Sawgrass",   "Cornhaven",  "Lakeshire",
      "Brindlewick", "Hollis Point", "Northgate",  "Cedarmoss",  "Fernvale",     "Dalmont",    "Dalhaven",
      "Millbrook",  "Pecan Hollow", "Emberlake",   "Rainford",   "Tidewater",    "Kowhai Bay", "Brunnfeld"};
  static const char* const kBoardWords[] = {"Midnight", "Copper",  "Silver", "Lost",    "Iron",    "Crystal",
                                            "Velvet",   "Hidden",  "Rusty",  "Neon",    "Amber",   "Static"};
  static const char* const kBoardKinds[] = {"Modem", "Lantern", "Harbor", "Cellar", "Outpost", "Attic",
                                            "Junction", "Tower", "Garden", "Depot",  "Archive", "Signal"};
  static const char* const kFirstNames[] = {"Ada",  "Bram", "Cleo",  "Dex",   "Edda", "Finn", "Gus",
                                            "Hale", "Ione", "Jory",  "Kit",   "Lark", "Nell", "Orrin"};
  static const char* const kLastNames[] = {"Ashgrove", "Brackwater", "Coldridge", "Dunmore",    "Emberly",
                                           "Gorsewick", "Hartsell",  "Ironwood",  "Kettleby",   "Larkspur",
                                           "Mossgrave", "Oakenshaw", "Rookwood",  "Thistlewood", "Underhill"};
  // A small linear congruential generator: the same numbers with every compiler.
  std::uint32_t seed = 1994;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  auto pick = [&next](const auto& list) { return std::string(list[next(std::size(list))]); };
  auto digits = [](int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
  };

  std::string report =
      "                     VESK NETWORK - SITE LOCATOR REPORT\r\n"
      "                     Compiled by the network coordinator's office\r\n"
      "\r\n"
      "State  City             Hub ID     Node ID        Site  BBS Name                        "
      "Phone Number   Sysop's Name\r\n" +
      std::string(131, '-') + "\r\n";
  std::string state = kStates[0];
  std::string town = kTowns[0];
  for (int i = 0; i < site_lines; ++i) {
    bool new_state = i == 0 || next(40) == 0;
    if (new_state) state = pick(kStates);
    bool new_town = new_state || next(4) == 0;
    if (new_town) town = pick(kTowns);
    test_support::ReportSite site{
        .state = new_state || next(10) < 4 ? state : "",
        .city = new_town || next(10) < 3 ? town : "",
        .hub = state + "H" + digits(static_cast<int>(next(12)) + 1, 2),
        .node = "VN-" + state + "-" + digits(1000 + i % 9000, 4),
        .number = std::to_string(100 + i),
        .bbs = pick(kBoardWords) + " " + pick(kBoardKinds) + " BBS",
        .phone = "(" + std::to_string(200 + next(700)) + ") 555-01" + digits(static_cast<int>(next(100)), 2),
        .sysop = pick(kFirstNames) + " " + pick(kLastNames)};
    switch (next(50)) {  // a blank field now and then, which becomes its placeholder
      case 0: site.hub.clear(); break;
      case 1: site.node.clear(); break;
      case 2: site.bbs.clear(); break;
      case 3: site.phone.clear(); break;
      case 4: site.sysop.clear(); break;
      default: break;
    }
    std::string line = test_support::ReportLine(site);
    line += " Hours: " + std::string(next(3) == 0 ? "22-06" : "24") + "  Modem: V.34  Since: 19" +
            std::to_string(85 + next(10));
    line.resize(kLineColumns, ' ');
    report += line + "\r\n";
  }
  return report;
}

}  // namespace bench
