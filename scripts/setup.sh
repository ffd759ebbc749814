#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
# Another apt-get holding the package lock (a new cloud machine installs its own updates for
# its first minutes) is waited for, up to VESK_APT_LOCK_WAIT seconds (10 minutes).
set -euo pipefail

packages=(g++ cmake make pkg-config libtelnet-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev mandoc dpkg-dev file
          clang libclang-rt-dev
          # lintian: the packaging test holds the .deb to Debian's own checker.
          lintian
          # python3: the sample report's generator and the pictures of the door. python3-pil
          # writes the pictures' PNG files (the well-kept image library); psf-unifont has the
          # 8x16 console font they are drawn in, a plain bitmap of the cells a caller's
          # terminal shows, so a rerun draws the same pixels on any machine (36 KB, no
          # dependencies).
          python3 python3-pil psf-unifont
          # vlexport: nlohmann-json writes its JSON (header-only, so nothing at run time),
          # libcrypto hashes the page's script and style for its Content-Security-Policy.
          nlohmann-json3-dev libssl-dev
          # The page's test: a real browser, headless, driven through its WebDriver from
          # Debian's python3.
          chromium chromium-driver python3-selenium
          # The JSON's test holds the output to docs/vlexport.schema.json with the
          # reference validator of JSON Schema rather than a partial one of its own.
          python3-jsonschema
          # vlcreate's nodelists: zlib's own minizip reads the zip a network packs its lists
          # and diffs in, from memory: two small libraries at every start of the builder,
          # where libarchive, with what it needs for every archive kind, was eleven.
          # iso-codes has the country names a list's locations end in (read at build
          # time). libarchive, for the tests only, writes the zips and other archives the
          # reader is tested on: a library other than the reader's.
          libminizip-dev iso-codes libarchive-dev
          # outbound/: c-ares resolves the names the gateway and the prober dial without
          # blocking (asynchronous, on descriptors the program polls with its own).
          libc-ares-dev
          # Tests and benchmarks only: ifcico's nlpatch and ifindex, the mailer's own tools
          # for a nodelist, the independent judge of the diffs and the peer of the speed goals.
          ifcico
          # Benchmarks only: the relays a sysop would otherwise run as a "telnet out" door,
          # the peers the gateway's round trip and throughput are measured beside.
          socat telnet)

lock_wait="${VESK_APT_LOCK_WAIT:-600}"

# apt-get with the lock waited for: dpkg's lock apt-get waits for itself
# (DPkg::Lock::Timeout, printing what holds it); the lock of the package lists, which
# `apt-get update` takes, it does not wait for, so a run that failed on it is tried again.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) errors said=""
  errors="$(mktemp)"
  while true; do
    if $SUDO env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
         apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return 0
    fi
    if ! grep -q 'Could not get lock' "$errors" || ((SECONDS >= deadline)); then
      cat "$errors" >&2
      rm -f "$errors"
      [[ -n "$said" ]] && echo "setup.sh: gave up waiting for the package lock after ${lock_wait}s" >&2
      return 1
    fi
    if [[ -z "$said" ]]; then
      grep 'Could not get lock' "$errors" | head -1 >&2
      echo "setup.sh: another apt-get holds the package lock; waiting for it (up to ${lock_wait}s)" >&2
      said=yes
    fi
    local left=$((deadline - SECONDS))
    sleep $((left < 5 ? left : 5))
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  apt_get update
  apt_get install -y "${missing[@]}"
fi
