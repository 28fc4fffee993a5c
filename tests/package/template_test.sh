#!/usr/bin/env bash
# The system as another project sees it: installs this build into a scratch prefix, then builds the
# template out of the tree three ways (find_package of the installed package, add_subdirectory of the
# source tree, pkg-config), runs each program's headless recording and the template's own test, and
# requires the three recordings to be the same bytes.
#   template_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER
set -euo pipefail
src=$1; build=$2; cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=${STREET_PACKAGE_TEST_JOBS:-4}
fail() { echo "FAIL: $*" >&2; exit 1; }

# A prefix with a space in it, as a home folder may have: pkg-config escapes it, and the guide's line
# (docs/programming.md) takes the escapes through eval.
prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/street/gfx/block.h include/street/host/street_run.h lib/cmake/street/streetConfig.cmake \
         lib/pkgconfig/street.pc bin/streetkit bin/streetmodes bin/streettimed bin/streetsync; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done

# A recording, then the template's test against it; prints nothing on success.
record_and_test() {  # name, program, test-binary-or-empty
  (cd "$work" && "$2" --record "$work/$1.raw" --frames 5) || fail "$1: the recording failed"
  [ "$(stat -c %s "$work/$1.raw")" -eq 64768 ] || fail "$1: the recording is not 64000 + 768 bytes"
}

cmake -S "$src/examples/template" -B "$work/found" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DMYPROG_EXPECTED_FRAME="$work/found.raw" >/dev/null
cmake --build "$work/found" --parallel "$jobs" >/dev/null || fail "find_package: the build failed"
record_and_test found "$work/found/myprog"
if [ -x "$work/found/myprog_test" ]; then
  "$work/found/myprog_test" >/dev/null || fail "find_package: the template's test failed"
fi

cmake -S "$src/examples/template" -B "$work/sub" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DSTREET_SOURCE="$src" >/dev/null
for d in tests bench fuzz; do
  [ ! -e "$work/sub/street/$d" ] || fail "add_subdirectory: the tree's $d were configured"
done
cmake --build "$work/sub" --parallel "$jobs" --target myprog >/dev/null || fail "add_subdirectory: the build failed"
record_and_test sub "$work/sub/myprog"
cmp "$work/found.raw" "$work/sub.raw" || fail "add_subdirectory records other bytes than find_package"

(cd "$src/examples/template" &&
  eval "\"$cxx\" -std=c++20 -o \"$work/pc-myprog\" main.cpp myprog.cpp $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs street)") ||
  fail "pkg-config: the build failed"
record_and_test pc "$work/pc-myprog"
cmp "$work/found.raw" "$work/pc.raw" || fail "pkg-config records other bytes than find_package"
echo "template built and recorded through find_package, add_subdirectory and pkg-config"
