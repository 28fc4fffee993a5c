#!/usr/bin/env bash
# A program of one's own on the installed packages, native and WebAssembly: installs both builds into
# scratch prefixes, copies the template into a folder of its own (outside the tree), builds it natively
# with find_package(street) and as a page with the web package's toolchain file, records it natively
# and requires the page's recording of the same script (and the single file's) to be the same bytes.
#   web_template_test.sh SOURCE_DIR WEB_BUILD_DIR NATIVE_BUILD_DIR NODE PAGE_TEST STREETKIT CHROMIUM
set -euo pipefail
src=$1; web_build=$2; native_build=$3; node=$4; page_test=$5; streetkit=$6; chromium=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
fail() { echo "FAIL: $*" >&2; exit 1; }
# The script that both builds record: the template's own frames, with a held key in them.
script=(--frames 30 --hold right:5-20)

[ -x "$native_build/bin/streetkit" ] || fail "no native build at $native_build"
cmake --install "$native_build" --prefix "$work/native" >/dev/null
cmake --install "$web_build" --prefix "$work/web" >/dev/null
toolchain=$work/web/lib/cmake/street/street-emscripten.cmake
[ -f "$toolchain" ] || fail "the web package has no toolchain file"
cp -r "$src/examples/template" "$work/myprog"
# A folder of its own for its data folder in the page: ASSETS names it, and only it goes in.
mkdir "$work/myprog/data"
echo "a line only this project's data holds" > "$work/myprog/data/greeting.txt"
sed -i 's|street_web_program(myprog SOURCES main.cpp myprog.cpp)|street_web_program(myprog SOURCES main.cpp myprog.cpp ASSETS data)|' \
  "$work/myprog/CMakeLists.txt"
grep -q "ASSETS data" "$work/myprog/CMakeLists.txt" || fail "the template's street_web_program line is not the one this test edits"

cmake -S "$work/myprog" -B "$work/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$work/native" \
  -DMYPROG_EXPECTED_FRAME="$work/unused.raw" >/dev/null || fail "native: configure failed"
cmake --build "$work/build" --target myprog >/dev/null || fail "native: the build failed"
(cd "$work" && "$work/build/myprog" --record "$work/native.raw" "${script[@]}") || fail "native: the recording failed"

# From another folder than the source's, as a person's project is.
cmake -S "$work/myprog" -B "$work/build-web" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "web: configure failed"
cmake --build "$work/build-web" >/dev/null || fail "web: the build failed"
for f in myprog.html myprog.js myprog.wasm myprog-single.html; do
  [ -f "$work/build-web/web/$f" ] || fail "web: no web/$f"
done
grep -q "a line only this project's data holds" "$work/build-web/web/myprog.wasm" || fail "web: ASSETS data is not in the page"
if grep -q -e "street\.pak" -e "run\.spr" "$work/build-web/web/myprog.wasm"; then
  fail "web: the page holds the demo's assets, which it did not name"
fi

STREET_WEB_DIR=$work/build-web/web STREET_STREETKIT=$streetkit STREET_CHROMIUM=$chromium \
STREET_PAGE=myprog STREET_PAGE_RECORD="${script[*]}" STREET_PAGE_EXPECTED=$work/native.raw \
  "$node" "$page_test" recorded-page
