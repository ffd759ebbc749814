#!/usr/bin/env bash
# Configures and builds the project into build/ (after installing what is missing): every
# target, or only the targets named (scripts/build.sh vesklist vlcreate).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$root/build" -j "$(nproc)" "${targets[@]}"
