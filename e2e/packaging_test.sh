#!/bin/sh
# What a sysop gets from the build: the installed files, the Debian package, and a build of
# the two programs alone on a machine without the test libraries.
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
  echo share/man/man1/vesklist.1
  echo share/man/man1/vlcreate.1
  echo share/doc/vesklist/README.md
  echo share/doc/vesklist/SYSOP.md
  echo share/doc/vesklist/LOCATE.RPT
}

case "$mode" in
install)
  cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
  expected_files | sort >"$scratch/expected"
  (cd "$scratch/prefix" && find . -type f | sed 's|^\./||' | sort) >"$scratch/installed"
  diff -u "$scratch/expected" "$scratch/installed" || fail "installed files differ from the list"
  for program in vesklist vlcreate; do
    [ -x "$scratch/prefix/bin/$program" ] || fail "bin/$program is not executable"
  done
  cmp "$source/examples/LOCATE.RPT" "$scratch/prefix/share/doc/vesklist/LOCATE.RPT" ||
    fail "the sample report was changed on its way"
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
  dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -q '^ *libtelnet2\b' ||
    fail "Depends lacks libtelnet2: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ {print $NF}' | sed 's|^\./usr/||' |
    sort >"$scratch/packaged"
  expected_files | sort >"$scratch/expected"
  diff -u "$scratch/expected" "$scratch/packaged" || fail "packaged files differ from the list"
  ;;
programs)
  # pkg-config sees libtelnet alone, and GoogleTest and Google Benchmark are disabled, so a
  # search for any test library fails the configure (a REQUIRED one) or shows in the trace.
  mkdir "$scratch/pkgconfig"
  cp "$(pkg-config --variable=pcfiledir libtelnet)/libtelnet.pc" "$scratch/pkgconfig/"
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
  if find "$scratch/build" -name '*_tests' -type f | grep .; then
    fail "test programs were built"
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
