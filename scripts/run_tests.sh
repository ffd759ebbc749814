#!/usr/bin/env bash
# Builds everything and runs every test: first the database, builder and door tests,
# the real programs on a terminal and a telnet socket, and the fuzz corpora under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzz targets with libFuzzer
# for a few seconds each; then the whole suite through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

san="$root/build-sanitize"
cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON >/dev/null
cmake --build "$san" -j "$jobs" --target common_tests sitedb_tests builder_tests door_tests doorkit_tests \
  exporter_tests outbound_tests prober_tests test_support_tests terminal_tests door_pictures_tests fuzz_replays
for t in common/common_tests sitedb/sitedb_tests builder/builder_tests door/door_tests doorkit/doorkit_tests \
         vlexport/exporter_tests outbound/outbound_tests vlprobe/prober_tests testing/test_support_tests; do
  echo "== $t (sanitizers)"
  (cd "$san/$(dirname "$t")" && "./$(basename "$t")" --gtest_brief=1)
done
# The terminal-level tests start the sanitized programs themselves; whatever a sanitizer
# reports in any of them goes to a file here, and any such file fails the run.
reports="$(mktemp -d "${TMPDIR:-/tmp}/vesk-sanitizer.XXXXXX")"
trap 'rm -rf "$reports"' EXIT
echo "== terminal tests and fuzz corpora (sanitizers)"
failed=0
ASAN_OPTIONS="log_path=$reports/asan" UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1" \
  ctest --test-dir "$san" -L '^(terminal|fuzz_corpus)$' --output-on-failure -j "$jobs" || failed=1
if compgen -G "$reports/*" >/dev/null; then
  cat "$reports"/*
  echo "the sanitizers reported the faults above" >&2
  failed=1
fi
((failed == 0))

# A fixed seed: a test run must not be a lottery; longer runs by hand explore anew.
VESK_FUZZ_SEED=1 "$root/scripts/fuzz.sh" 5

"$root/scripts/build.sh"
cd "$root/build" && ctest --output-on-failure -j "$jobs"
