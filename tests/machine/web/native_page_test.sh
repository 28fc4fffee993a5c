#!/usr/bin/env bash
# A page against its program's native build: records the native program with the script, then has the
# page (and its single file) record the same script in the browser and compares the bytes.
#   native_page_test.sh NATIVE_PROGRAM PAGE NODE PAGE_TEST RECORD_OPTIONS...
# Environment as page_test.mjs takes it (STREET_WEB_DIR, STREET_STREETKIT, STREET_CHROMIUM).
set -euo pipefail
program=$1; page=$2; node=$3; page_test=$4; shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$program" ] || { echo "FAIL: no native program $program" >&2; exit 1; }
(cd "$work" && "$program" --record "$work/native.raw" "$@") || { echo "FAIL: the native recording failed" >&2; exit 1; }
STREET_PAGE=$page STREET_PAGE_RECORD="$*" STREET_PAGE_EXPECTED=$work/native.raw "$node" "$page_test" recorded-page
