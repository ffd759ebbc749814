#!/usr/bin/env bash
# Builds the two programs (no tests or benchmarks), creates the database from
# examples/LOCATE.RPT in run/, and starts the door there for a local caller on this terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" vesklist vlcreate
mkdir -p "$root/run"
cp "$root/examples/LOCATE.RPT" "$root/run/LOCATE.RPT"
cd "$root/run"
"$root/build/builder/vlcreate"
exec "$root/build/door/vesklist" -l "$@"
