#!/usr/bin/env bash
# Builds everything and runs every test: first the database, builder and door tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite (unit
# tests and the real programs on a terminal and a telnet socket) through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

san="$root/build-sanitize"
cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON >/dev/null
cmake --build "$san" -j "$jobs" --target sitedb_tests builder_tests door_tests console_tests
for t in sitedb/sitedb_tests builder/builder_tests door/door_tests door/console/console_tests; do
  echo "== $t (sanitizers)"
  (cd "$san/$(dirname "$t")" && "./$(basename "$t")" --gtest_brief=1)
done

"$root/scripts/build.sh"
cd "$root/build" && ctest --output-on-failure -j "$jobs"
