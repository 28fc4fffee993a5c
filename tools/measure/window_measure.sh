#!/usr/bin/env bash
# tools/measure/window_measure.sh PROGRAM [SECONDS [TITLE]]: runs PROGRAM in its window (under the current DISPLAY) for
# SECONDS (10), then reports its processor time over that span (from /proc/<pid>/stat, utime + stime),
# the rate of presented frames, and the rate of new pictures, from the window's frame log. The program is
# ended with Esc through its window (xdotool), as a person would end it.
set -euo pipefail
program=$1
seconds=${2:-10}
title=${3:-$(basename "$program")}
log=$(mktemp /tmp/street-frames-XXXXXX)
STREET_FRAME_LOG=$log "$program" > /dev/null &
pid=$!
sleep 3  # start-up: tables, first frames
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start_ticks=$(ticks); start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(ticks); end_ns=$(date +%s%N)
hz=$(getconf CLK_TCK)
awk -v t0="$start_ticks" -v t1="$end_ticks" -v n0="$start_ns" -v n1="$end_ns" -v hz="$hz" \
  'BEGIN { printf "cpu: %.2f%% of one core over %.2f s\n", 100 * (t1 - t0) / hz / ((n1 - n0) / 1e9), (n1 - n0) / 1e9 }'
window=$(xdotool search --name "^${title}\$" | head -1 || true)
if [ -n "$window" ]; then
  xdotool mousemove --window "$window" 10 10 key Escape || true
fi
wait "$pid" || true
# Rates between the measured span's first and last event of each kind.
awk -v n0="$start_ns" -v n1="$end_ns" '
  $1 == "renderer" { print "renderer:", $2 }
  $1 == "pacing-own-clock" || $1 == "pacing-vsync" { print "pacing:", $1 }
  { t = $NF }
  $1 == "present" { p[++np] = t }
  $1 == "present" || $1 == "idle" { s[++ns] = t }
  $1 == "frame" { f[++nf] = t }
  END {
    if (ns > 1) printf "frames started: %d, %.3f per second over the run\n", ns, (ns - 1) / ((s[ns] - s[1]) / 1e9)
    if (np > 1) printf "presents: %d, %.3f per second over the run\n", np, (np - 1) / ((p[np] - p[1]) / 1e9)
    if (nf > 1) printf "new pictures: %d, %.3f per second over the run\n", nf, (nf - 1) / ((f[nf] - f[1]) / 1e9)
  }' "$log"
echo "frame log: $log"
