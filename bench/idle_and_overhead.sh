#!/usr/bin/env bash
# CPU seconds (user+sys, median of RUNS) on one stereo 48 kHz voice-like file, side by side:
# marlo-render with default settings, with every module off, with the master off, measuring
# only (--analyze), and ffmpeg's ebur128=peak=true over the same file (one thread).
# The renderer's own work is read from the every-module-off run less the chain's own cost
# as BM_IdleModuleCost reports it; --analyze is the measuring part alone.
#   bench/idle_and_overhead.sh [path/to/marlo-render]    env: RUNS (3), SECONDS_LONG (240), TMPDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$here/build/marlo-render}"
runs="${RUNS:-3}"
seconds="${SECONDS_LONG:-240}"
command -v ffmpeg > /dev/null || { echo "ffmpeg is needed (apt-get install ffmpeg)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$here/bench/make_voice_like.sh" "$work/in.wav" "$seconds"

all_off=(--set declickOn=off --set denoiseOn=off --set eqOn=off --set auto=off --set gateOn=off
         --set deessOn=off --set outputOn=off)

cpu() { # median CPU seconds of RUNS runs of "$@"
  local times=()
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%U %S" -o "$work/t" "$@" > /dev/null 2>&1
    times+=("$(awk '{ printf "%.3f", $1 + $2 }' "$work/t")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

default=$(cpu "$render" "$work/in.wav" -o "$work/o.wav" --force -j 1 -q)
off=$(cpu "$render" "$work/in.wav" -o "$work/o.wav" --force -j 1 -q "${all_off[@]}")
master_off=$(cpu "$render" "$work/in.wav" -o "$work/o.wav" --force -j 1 -q --set masterActive=off)
analyze=$(cpu "$render" "$work/in.wav" --analyze -j 1 -q)
ffmpeg_peak=$(cpu ffmpeg -nostdin -threads 1 -i "$work/in.wav" -af ebur128=peak=true -f null -)

echo "file: ${seconds} s stereo 48 kHz, CPU s (median of $runs)"
printf '%-28s %8s\n' "marlo default" "$default" "marlo every module off" "$off" "marlo master off" "$master_off" \
  "marlo --analyze" "$analyze" "ffmpeg ebur128=peak=true" "$ffmpeg_peak"
echo "every module off / default: $(echo "$off / $default" | bc -l | cut -c1-5)"
echo "master off / master on:     $(echo "$master_off / $default" | bc -l | cut -c1-5)"
echo "--analyze / ffmpeg:         $(echo "$analyze / $ffmpeg_peak" | bc -l | cut -c1-5)"
echo "every module off / ffmpeg:  $(echo "$off / $ffmpeg_peak" | bc -l | cut -c1-5)"
