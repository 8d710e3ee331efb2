#!/usr/bin/env bash
# CPU of the Standalone app with its window open, as top would show it: the share of one
# core the whole process and each of its busy threads took over SECONDS, at the window
# sizes 1140x652 and 1680x960, idle (JACK running, no input) and fed (a voice played
# into it through JACK). "window" is the message thread (the editor's refresh and its
# painting); the JACK client's thread (the audio) carries the app's name. Each run has its own Xvfb display, JACK dummy server
# (48 kHz, 512-sample periods) and home folder.
#   bench/standalone_cpu.sh [BUILD_DIR] [SECONDS]
# The load of the machine is part of every figure: compare runs made side by side.
set -u
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-60}"
app="$build/Marlo_artefacts/Release/Standalone/Marlo"
playrec="$build/tests/marlo-jack-play-record"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/hosts" && pwd)"
. "$here/host_processes.sh"
. "$here/x_display.sh"
. "$here/jack_server.sh"
export MARLO_WEB_ROOT=http://127.0.0.1:9
[ -x "$app" ] && [ -x "$playrec" ] || fail "build the Standalone and marlo-jack-play-record first"

work="$(mktemp -d)"
trap 'stop_started_processes; rm -rf "$work"' EXIT
start_x_display "$work"

# A voice longer than the measurement (espeak-ng, repeated), as raw 32-bit float stereo.
espeak-ng -v en-us -s 160 -w "$work/speech.wav" \
  "Every window should cost less than the sound it shows. The quick brown fox jumps over the lazy dog." \
  || fail "espeak-ng could not speak"
repeats=$((seconds / 5 + 4))
sox -q "$work/speech.wav" -r 48000 -c 2 -e floating-point -b 32 -t f32 "$work/voice.f32" gain -n -18 repeat "$repeats" \
  || fail "sox could not make the voice"

# ticks_of PID: utime + stime of the process, in clock ticks.
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"

measure() {
  local width="$1" height="$2" fed="$3" home="$work/home-$1-$3"
  mkdir -p "$home/.config/Marlo"
  printf '{"editorWidth": %d, "editorHeight": %d, "showTooltips": true}\n' "$width" "$height" \
    >"$home/.config/Marlo/ui_settings.json"
  standalone_jack_settings "$home" 48000 512
  start_jack_dummy "$work/jackd-$1-$3.log" 48000 512
  HOME="$home" start_process "$work/app-$1-$3.log" "$app"
  local pid="${started_pids[-1]}"
  wait_for_marlo_window 30
  local player=""
  if [ "$fed" = fed ]; then
    "$playrec" "marlo-cpu-$$" "$work/voice.f32" "$work/out-$1.f32" 2 0 Marlo:in_1 Marlo:in_2 Marlo:out_1 Marlo:out_2 \
      >"$work/play-$1.log" 2>&1 &
    player=$!
  fi
  sleep 5 # the window's first paints and the start-up hold
  local before after
  before="$(ticks_of "$pid")"
  declare -A thread_before
  for t in /proc/"$pid"/task/*; do thread_before[${t##*/}]="$(ticks_of "$pid/task/${t##*/}")"; done
  sleep "$seconds"
  after="$(ticks_of "$pid")"
  local threads=""
  for t in /proc/"$pid"/task/*; do
    local id="${t##*/}" name used
    name="$(cat "$t/comm")"
    [ "$id" = "$pid" ] && name="window" # the message thread: the editor's refresh and painting
    used=$(($(ticks_of "$pid/task/$id") - ${thread_before[$id]:-0}))
    threads+="$(awk -v u="$used" -v hz="$hz" -v s="$seconds" -v n="$name" 'BEGIN{p = 100 * u / hz / s; if (p >= 0.2) printf " %s %.1f%%", n, p}')"
  done
  quit_standalone "$pid"
  printf '%sx%s %-4s process %5.1f %% of a core;%s\n' "$width" "$height" "$fed" \
    "$(awk -v u=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN{print 100 * u / hz / s}')" "$threads"
  stop_started_processes
  release_jack_server_name
  # The player ends with its server.
  [ -n "$player" ] && { kill "$player" 2>/dev/null; wait "$player" 2>/dev/null; }
  start_x_display "$work"
}

for size in "1140 652" "1680 960"; do
  for fed in idle fed; do
    # shellcheck disable=SC2086
    measure $size "$fed"
  done
done
