#!/bin/sh
# The project's own scripts, run as a newcomer runs them.
#   scripts_test.sh setup            SOURCE_DIR   setup.sh against a package lock held by
#                                                 another apt-get (fake apt-get and dpkg)
#   scripts_test.sh sample_generator SOURCE_DIR   examples/make_locate_rpt.py
set -eu
mode="$1" source="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesk_${mode}_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
setup)
  # Stand-ins on the PATH: dpkg says every package is missing (or none, with
  # FAKE_ALL_INSTALLED); apt-get logs its arguments and, for its first FAKE_LOCKED_RUNS runs,
  # fails as apt-get does on a lock another apt-get holds (FAKE_OTHER_ERROR: on another
  # fault); sudo only runs its command, so nothing real is ever installed.
  mkdir "$scratch/bin"
  cat >"$scratch/bin/dpkg" <<'EOF'
#!/bin/sh
[ -n "${FAKE_ALL_INSTALLED:-}" ]
EOF
  cat >"$scratch/bin/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$FAKE_DIR/calls"
runs=$(($(cat "$FAKE_DIR/runs" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$FAKE_DIR/runs"
if [ -n "${FAKE_OTHER_ERROR:-}" ]; then
  echo "E: The repository 'x' does not have a Release file." >&2
  exit 100
fi
if [ "$runs" -le "${FAKE_LOCKED_RUNS:-0}" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
EOF
  printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
  chmod +x "$scratch/bin/"*

  # run NAME [VAR=VALUE...]: setup.sh with the stand-ins; its status in $status, its
  # output in $scratch/NAME.out, the apt-get calls in $scratch/NAME/calls.
  run() {
    name="$1"
    shift
    mkdir "$scratch/$name"
    status=0
    env PATH="$scratch/bin:$PATH" FAKE_DIR="$scratch/$name" "$@" \
      bash "$source/scripts/setup.sh" >"$scratch/$name.out" 2>&1 || status=$?
    touch "$scratch/$name/calls"
  }
  calls() { wc -l <"$scratch/$1/calls" | tr -d ' '; }

  run installed FAKE_ALL_INSTALLED=1
  [ "$status" -eq 0 ] || fail "nothing missing: status $status"
  [ "$(calls installed)" -eq 0 ] || fail "nothing missing, yet apt-get ran"

  # The lock is held for one try: it waits, says so once, and then installs with apt-get's
  # own wait for dpkg's lock.
  run waits FAKE_LOCKED_RUNS=1
  [ "$status" -eq 0 ] || { cat "$scratch/waits.out" >&2; fail "a lock that is let go: status $status"; }
  [ "$(grep -c 'waiting for it' "$scratch/waits.out")" -eq 1 ] ||
    { cat "$scratch/waits.out" >&2; fail "the wait is not told once"; }
  grep -q 'held by process 4242' "$scratch/waits.out" || fail "what holds the lock is not shown"
  [ "$(calls waits)" -eq 3 ] || fail "expected update, update, install: $(cat "$scratch/waits/calls")"
  tail -1 "$scratch/waits/calls" | grep -q '^-o DPkg::Lock::Timeout=600 install -y .*lintian' ||
    fail "install without the lock timeout: $(tail -1 "$scratch/waits/calls")"

  # A lock that stays: it gives up once the wait is over, with a failure.
  run gives_up FAKE_LOCKED_RUNS=1000 VESK_APT_LOCK_WAIT=2
  [ "$status" -ne 0 ] || fail "a lock that stays: status 0"
  grep -q 'gave up waiting for the package lock after 2s' "$scratch/gives_up.out" ||
    { cat "$scratch/gives_up.out" >&2; fail "giving up is not told"; }
  [ "$(calls gives_up)" -ge 2 ] && [ "$(calls gives_up)" -le 3 ] ||
    fail "tries in 2 seconds: $(calls gives_up)"

  # Any other fault is no reason to wait.
  run other FAKE_OTHER_ERROR=1
  [ "$status" -ne 0 ] || fail "another fault: status 0"
  [ "$(calls other)" -eq 1 ] || fail "another fault was tried again"
  grep -q 'Release file' "$scratch/other.out" || fail "apt-get's message is lost"
  if grep -q 'waiting' "$scratch/other.out"; then fail "waited on another fault"; fi
  ;;
sample_generator)
  # From a copy, so that nothing it writes can touch the tree's sample.
  cp "$source/examples/make_locate_rpt.py" "$scratch/"
  status=0
  python3 "$scratch/make_locate_rpt.py" --help >"$scratch/help" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "--help: status $status"
  grep -q '^usage: make_locate_rpt.py' "$scratch/help" || fail "--help prints no usage"
  [ ! -e "$scratch/LOCATE.RPT" ] || fail "--help wrote LOCATE.RPT"
  for args in --bogus LOCATE.RPT "-x 1"; do
    status=0
    # shellcheck disable=SC2086 # one case is two words
    python3 "$scratch/make_locate_rpt.py" $args >"$scratch/refused" 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status, not the usage error 2"
    grep -q 'unrecognized arguments' "$scratch/refused" || fail "'$args': $(cat "$scratch/refused")"
    [ ! -e "$scratch/LOCATE.RPT" ] || fail "'$args' wrote LOCATE.RPT"
  done
  # Without arguments it writes the sample beside itself, the very bytes of the tree's.
  python3 "$scratch/make_locate_rpt.py" >/dev/null || fail "a plain run failed"
  cmp "$source/examples/LOCATE.RPT" "$scratch/LOCATE.RPT" ||
    fail "the generator no longer writes examples/LOCATE.RPT"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
