// Writes the build benchmarks' report to standard output, for measuring a whole vlcreate
// run on it: make_bench_report SITE_LINES > DIR/LOCATE.RPT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_report.h"

int main(int argc, char** argv) {
  int lines = argc == 2 ? std::atoi(argv[1]) : 0;
  if (lines <= 0) {
    std::fprintf(stderr, "usage: make_bench_report SITE_LINES\n");
    return 64;
  }
  std::string report = bench::BenchReport(lines);
  return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() ? 0 : 1;
}
