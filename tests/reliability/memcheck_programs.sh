#!/usr/bin/env bash
# tests/reliability/memcheck_programs.sh STREETKIT: each program headless for 300 frames under
# valgrind's memcheck, once with trans.dat read and once with it built and written; every run must
# end with status 0, no memcheck error and its frame saved.
set -euo pipefail
kit=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$kit" assets . >/dev/null
failed=0
run() {  # label, record arguments...
  local label=$1; shift
  rm -f frame.raw
  local status=0
  valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes -q --log-file=memcheck.log \
    "$kit" record "$@" --out frame.raw >/dev/null 2>stderr.log || status=$?
  if [ "$status" -ne 0 ] || [ -s memcheck.log ] || [ "$(stat -c %s frame.raw 2>/dev/null)" != 64768 ]; then
    echo "FAILED: $label (status $status)"
    cat stderr.log memcheck.log
    failed=1
  else
    echo "ok: $label"
  fi
}
for program in streetmodes streettimed streetsync; do
  extra=()
  [ "$program" = streetmodes ] && extra=(--keys 60,120,180,240 --mouse 250,170)
  rm -f trans.dat
  run "$program, trans.dat built" "$program" --frames 300 "${extra[@]}"
  if [ ! -s trans.dat ]; then
    echo "FAILED: $program wrote no trans.dat"
    failed=1
  fi
  run "$program, trans.dat read" "$program" --frames 300 "${extra[@]}"
done
exit "$failed"
