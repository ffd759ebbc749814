#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded
# time, all at once:
#   scripts/fuzz.sh [-k] [SECONDS [TARGET...]]    (default: 10 seconds, every target)
# Each target starts from its corpus fuzz/corpus/<target>/, copied to a scratch directory
# so that the tree is never written. A crash fails the run and its input is kept and
# named; with -k the grown corpora are kept too (merge the few that matter into the tree
# by hand). Targets: report_reader nodelist_reader change_list probe_results build drop_file line relay
# kit_options visit nodediff address_rules telnet_client.
# VESK_FUZZ_SEED=N starts every target from the same random seed, so that a short run
# (the one CI makes) takes the same road each time; without it each run explores anew.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
keep=0
if [[ "${1:-}" == "-k" ]]; then
  keep=1
  shift
fi
seconds="${1:-10}"
(($#)) && shift
targets=("$@")
((${#targets[@]})) || targets=(report_reader nodelist_reader change_list probe_results build drop_file line relay
                                 kit_options visit nodediff address_rules telnet_client)

"$root/scripts/setup.sh"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesk-fuzz.XXXXXX")"
declare -A pids
# The scratch directory goes on every way out, unless a crash's input or -k keeps it;
# an interrupted run stops its fuzzers first.
trap '((keep)) || rm -rf "$scratch"' EXIT
trap 'kill "${pids[@]}" 2>/dev/null; exit 130' INT TERM HUP
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  cp -r "$root/fuzz/corpus/$t" "$scratch/$t/corpus"
  flags=()
  [[ -n "${VESK_FUZZ_SEED:-}" ]] && flags+=(-seed="$VESK_FUZZ_SEED")
  [[ -f "$root/fuzz/$t.dict" ]] && flags+=(-dict="$root/fuzz/$t.dict")
  # A single input never takes seconds; -timeout catches an endless loop.
  (cd "$scratch/$t" && exec "$build/fuzz/fuzz_$t" "${flags[@]}" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/$t/" corpus >"$scratch/$t/log" 2>&1) &
  pids[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t/log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$t/log")"
  cov="$(grep -o 'cov: [0-9]*' "$scratch/$t/log" | tail -1)"
  printf '== fuzz_%-14s %ss: %s runs, %s/s, %s, corpus %s files\n' "$t" "$seconds" "${runs:-?}" "${rate:-?}" \
    "${cov:-cov: ?}" "$(ls "$scratch/$t/corpus" | wc -l)"
  if ((status != 0)); then
    failed+=("$t")
    tail -n 40 "$scratch/$t/log"
    ls "$scratch/$t"/crash-* "$scratch/$t"/timeout-* "$scratch/$t"/oom-* "$scratch/$t"/leak-* 2>/dev/null || true
  fi
done

if ((${#failed[@]})); then
  keep=1
  echo "fuzz: failed: ${failed[*]}; inputs and logs are in $scratch" >&2
  exit 1
fi
((keep)) && echo "fuzz: corpora and logs kept in $scratch"
exit 0
