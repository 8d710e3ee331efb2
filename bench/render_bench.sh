#!/usr/bin/env bash
# Real-time factor of marlo-render on a ten-minute stereo 48 kHz voice-like file
# with every module on: one file with -j 1, then COPIES copies with -j JOBS
# (default: one per core), and the scaling between the two.
#   bench/render_bench.sh [path/to/marlo-render]    env: JOBS, COPIES, SECONDS_LONG, TMPDIR
# Outputs are large (170 MB per copy): with TMPDIR=/dev/shm the disk drops out of the figures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$here/build/marlo-render}"
jobs="${JOBS:-$(nproc)}"
copies="${COPIES:-$jobs}"
seconds="${SECONDS_LONG:-600}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$here/bench/make_voice_like.sh" "$work/in.wav" "$seconds"

every_module=(--set masterActive=on --set declickOn=on --set denoiseOn=on --set eqOn=on --set eqDeMud=on
              --set eqPresence=on --set eqAir=on --set auto=on --set gateOn=on --set deessOn=on
              --set outputOn=on --set monoCheck=off)

now() { date +%s.%N; }

start=$(now)
"$render" "$work/in.wav" -o "$work/single.wav" "${every_module[@]}" -j 1 -q
single=$(echo "$(now) - $start" | bc -l)

inputs=()
for i in $(seq 1 "$copies"); do
  ln -s "$work/in.wav" "$work/copy$i.wav"
  inputs+=("$work/copy$i.wav")
done
mkdir "$work/out"
start=$(now)
"$render" "${inputs[@]}" --out-dir "$work/out" "${every_module[@]}" -j "$jobs" -q
parallel=$(echo "$(now) - $start" | bc -l)

awk -v s="$seconds" -v t1="$single" -v tn="$parallel" -v n="$copies" -v j="$jobs" 'BEGIN {
  rt1 = s / t1; rtn = s * n / tn;
  printf "one file, -j 1:           %6.2f s wall, %7.1fx real time\n", t1, rt1;
  printf "%d files, -j %d:          %6.2f s wall, %7.1fx real time in total\n", n, j, tn, rtn;
  printf "scaling:                  %6.2fx (ideal %d)\n", rtn / rt1, (n < j ? n : j);
}'
