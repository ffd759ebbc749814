#!/bin/sh
# What a sysop gets from the build: the installed files, the Debian package, and a build of
# the three programs alone on a machine without the test libraries.
#   packaging_test.sh install  SOURCE_DIR BUILD_DIR
#   packaging_test.sh package  SOURCE_DIR BUILD_DIR
#   packaging_test.sh programs SOURCE_DIR BUILD_DIR
set -eu
mode="$1" source="$2" build="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesk_${mode}_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every installed file, relative to the prefix.
expected_files() {
  echo bin/vesklist
  echo bin/vlcreate
  echo bin/vlexport
  echo share/man/man1/vesklist.1.gz
  echo share/man/man1/vlcreate.1.gz
  echo share/man/man1/vlexport.1.gz
  echo share/doc/vesklist/README.md
  echo share/doc/vesklist/SYSOP.md
  echo share/doc/vesklist/vlexport.schema.json
  echo share/doc/vesklist/changelog.gz
  echo share/doc/vesklist/copyright
  echo share/doc/vesklist/examples/LOCATE.RPT
  echo share/doc/vesklist/examples/vlcreate.cron
  echo share/doc/vesklist/examples/vlcreate.service
  echo share/doc/vesklist/examples/vlcreate.timer
  echo share/doc/vesklist/examples/NODELIST.198
  echo share/doc/vesklist/examples/NODEDIFF.205
  echo share/doc/vesklist/examples/vlcreate-nodediff.cron
  echo share/doc/vesklist/examples/vlcreate-nodediff.service
  echo share/doc/vesklist/examples/vlcreate-nodediff.timer
}

# The installed tree under PREFIX is what the sources give: the programs run, the pages and
# the sample are the tree's, and the example rebuilds run as written.
check_tree() {
  prefix="$1"
  expected_files | sort >"$scratch/expected"
  (cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$scratch/installed"
  diff -u "$scratch/expected" "$scratch/installed" || fail "installed files differ from the list"
  for program in vesklist vlcreate vlexport; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
    "$prefix/bin/$program" --version >/dev/null || fail "bin/$program does not run"
    gzip -dc "$prefix/share/man/man1/$program.1.gz" | cmp - "$source/man/$program.1" ||
      fail "share/man/man1/$program.1.gz is not man/$program.1"
  done
  examples="$prefix/share/doc/vesklist/examples"
  cmp "$source/examples/LOCATE.RPT" "$examples/LOCATE.RPT" ||
    fail "the sample report was changed on its way"
  # The cron line's and the service's command, on the installed vlcreate and a copy of the
  # sample: each builds the database.
  cron_command="$(grep -v '^#' "$examples/vlcreate.cron" | sed 's/^\([^ ]* *\)\{5\}//')"
  service_command="$(sed -n 's/^ExecStart=//p' "$examples/vlcreate.service")"
  for command in "$cron_command" "$service_command"; do
    rm -rf "$scratch/door" && mkdir "$scratch/door" && cp "$examples/LOCATE.RPT" "$scratch/door/"
    command="$(echo "$command" | sed "s|/usr/bin/vlcreate|$prefix/bin/vlcreate|; s|/bbs/doors/vesklist|$scratch/door|")"
    HOME="$scratch" sh -c "$command" >"$scratch/example.log" 2>&1 ||
      { cat "$scratch/example.log" >&2; fail "the example rebuild failed: $command"; }
    [ -s "$scratch/door/VESKLIST.DAT" ] || fail "the example rebuild built nothing: $command"
  done
  for list in NODELIST.198 NODEDIFF.205; do
    cmp "$source/examples/$list" "$examples/$list" || fail "the example $list was changed on its way"
  done
  # The weekly diff's cron line and service, each on a database first built from the
  # example list, with the example diff where the mailer's inbound would be.
  cron_command="$(grep -v '^#' "$examples/vlcreate-nodediff.cron" | sed 's/^\([^ ]* *\)\{5\}//')"
  service_command="$(sed -n 's/^ExecStart=//p' "$examples/vlcreate-nodediff.service")"
  for command in "$cron_command" "$service_command"; do
    rm -rf "$scratch/door" && mkdir "$scratch/door"
    "$prefix/bin/vlcreate" -C "$scratch/door" --nodelist "$examples/NODELIST.198" >"$scratch/example.log" 2>&1 ||
      { cat "$scratch/example.log" >&2; fail "the example list build failed"; }
    command="$(echo "$command" | sed "s|/usr/bin/vlcreate|$prefix/bin/vlcreate|; s|/bbs/doors/vesklist|$scratch/door|;
      s|/bbs/inbound/NODEDIFF.Z\*|$examples/NODEDIFF.205|")"
    HOME="$scratch" sh -c "$command" >"$scratch/example.log" 2>&1 ||
      { cat "$scratch/example.log" >&2; fail "the example diff failed: $command"; }
    grep -q "^list [0-9]* NODELIST.205" "$scratch/door/VESKLIST.NLS" || fail "the example diff kept no NODELIST.205: $command"
  done
  if command -v systemd-analyze >/dev/null; then
    mkdir "$scratch/units"
    sed "s|/usr/bin/vlcreate|$prefix/bin/vlcreate|" "$examples/vlcreate.service" \
      >"$scratch/units/vlcreate.service"
    cp "$examples/vlcreate.timer" "$scratch/units/"
    sed "s|/usr/bin/vlcreate|$prefix/bin/vlcreate|" "$examples/vlcreate-nodediff.service" \
      >"$scratch/units/vlcreate-nodediff.service"
    cp "$examples/vlcreate-nodediff.timer" "$scratch/units/"
    systemd-analyze verify "$scratch/units/vlcreate.timer" "$scratch/units/vlcreate.service" \
      "$scratch/units/vlcreate-nodediff.timer" "$scratch/units/vlcreate-nodediff.service" ||
      fail "systemd-analyze verify refuses the example units"
  fi
}

case "$mode" in
install)
  cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
  check_tree "$scratch/prefix"
  ;;
package)
  (cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
  set -- "$scratch"/vesklist_*.deb
  [ "$#" -eq 1 ] && [ -e "$1" ] || fail "expected one vesklist_*.deb, got: $*"
  deb="$1"
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  [ "$(dpkg-deb -f "$deb" Package)" = vesklist ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the project's $version"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
  [ -n "$(dpkg-deb -f "$deb" Section)" ] || fail "no section"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
  for library in libtelnet2 libssl3; do
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -q "^ *$library\\b" ||
      fail "Depends lacks $library: $(dpkg-deb -f "$deb" Depends)"
  done
  # Debian's checker: not one error or warning (its informational notes may stand).
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian"; }
  # Installed and removed in a scratch root with a dpkg database of its own; the
  # runtime libraries of Depends are this machine's.
  root="$scratch/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  dpkg_root() {
    dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@" \
      >>"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg $*"; }
  }
  dpkg_root --install "$deb"
  check_tree "$root/usr"
  zcat "$root/usr/share/doc/vesklist/changelog.gz" | head -1 | grep -q "^vesklist ($version) " ||
    fail "the changelog's last entry is not version $version"
  # The copyright file names the licence and holds LICENSE's text in Debian's form.
  copyright="$root/usr/share/doc/vesklist/copyright"
  grep -qx 'Files: \*' "$copyright" && grep -qx 'License: Expat' "$copyright" ||
    fail "the copyright file does not give the files' licence as Expat"
  # The text: the lines after the stand-alone paragraph's "License: Expat", unindented.
  awk 'n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { n++ }' \
    "$copyright" >"$scratch/licence.txt"
  sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}' | cmp -s - "$scratch/licence.txt" ||
    fail "the copyright file's licence text is not LICENSE's"
  dpkg_root --remove vesklist
  left="$(cd "$root" && find . -path ./var -prune -o -type f -print)"
  [ -z "$left" ] || fail "removing the package left: $left"
  ;;
programs)
  # pkg-config sees libtelnet, libarchive and libcares alone, and GoogleTest and Google Benchmark are disabled, so a
  # search for any test library fails the configure (a REQUIRED one) or shows in the trace.
  # nlohmann-json and libcrypto are found through CMake's own package search.
  mkdir "$scratch/pkgconfig"
  cp "$(pkg-config --variable=pcfiledir libtelnet)/libtelnet.pc" "$scratch/pkgconfig/"
  cp "$(pkg-config --variable=pcfiledir libarchive)/libarchive.pc" "$scratch/pkgconfig/"
  cp "$(pkg-config --variable=pcfiledir libcares)/libcares.pc" "$scratch/pkgconfig/"
  PKG_CONFIG_LIBDIR="$scratch/pkgconfig" PKG_CONFIG_PATH="" \
    cmake -S "$source" -B "$scratch/build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      --trace-expand --trace-redirect="$scratch/trace" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure with BUILD_TESTING=OFF"; }
  if grep -Ei 'find_package\((GTest|GMock|benchmark)|pkg_check_modules\(.*vterm|GoogleTest' \
       "$scratch/trace"; then
    fail "a test library was looked for"
  fi
  cmake --build "$scratch/build" -j 4 >"$scratch/build.log" 2>&1 ||
    { tail -40 "$scratch/build.log" >&2; fail "build with BUILD_TESTING=OFF"; }
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$scratch/build/CMakeCache.txt")"
  [ "$("$scratch/build/door/vesklist" --version)" = "vesklist $version" ] || fail "vesklist --version"
  [ "$("$scratch/build/builder/vlcreate" --version)" = "vlcreate $version" ] || fail "vlcreate --version"
  [ "$("$scratch/build/vlexport/vlexport" --version)" = "vlexport $version" ] || fail "vlexport --version"
  if find "$scratch/build" -name '*_tests' -type f | grep .; then
    fail "test programs were built"
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
