#!/usr/bin/env bash
# The LV2 under jalv on a JACK dummy server at one rate and period: JACK reports
# the plug-in's latency, and the output, shifted by that latency, matches
# marlo-render's with the period as block size once the voice has run for a
# second. The file starts with four seconds of silence, so jalv's instance (which
# has been running on silence before the file) and the render's fresh one meet
# the voice in the same state (renders after 4, 4.5 or 6 s of silence are
# identical).
# Tolerance: runs are often identical to the render, but not always: repeated
# runs of the same file through jalv differ from each other from a random point
# a fraction of a second into the voice by a slowly growing gain of up to
# 0.25 dB (-31 dB as a difference). The test allows a difference 26 dB below the
# render's level; a latency off by one sample already gives about -15 dB on speech.
#   check_jalv.sh LV2_DIR URI MARLO_RENDER PLAY_RECORD RATE PERIOD
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
lv2dir="$(cd "$1" && pwd)"; uri="$2"; render="$3"; playrec="$4"; rate="$5"; period="$6"
channels=2
settle_seconds=1
lead_seconds=4
compare_seconds=3
here="$(dirname "${BASH_SOURCE[0]}")"
. "$here/host_processes.sh"

work="$(mktemp -d)"
trap 'stop_started_processes; [ -n "${MARLO_KEEP_HOST_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

# A voice from espeak-ng at the server's rate, as 32-bit float (what both hosts read).
espeak-ng -v en-us -s 165 -w "$work/speech.wav" \
  "Every host should hear the same voice. The quick brown fox jumps over the lazy dog, twice." \
  || fail "espeak-ng could not speak"
sox -q "$work/speech.wav" -r "$rate" -c "$channels" -e floating-point -b 32 "$work/voice.wav" \
  gain -n -18 pad "$lead_seconds" 0.5 || fail "sox could not make the voice file"
wav_data_to_raw "$work/voice.wav" "$work/voice.f32" || fail "no data chunk in voice.wav"

"$render" -q --block "$period" --bits 32f -o "$work/render.wav" "$work/voice.wav" || fail "marlo-render failed"
wav_data_to_raw "$work/render.wav" "$work/render.f32" || fail "no data chunk in render.wav"

export JACK_DEFAULT_SERVER="marlo-jalv-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
start_process "$work/jackd.log" jackd -n "$JACK_DEFAULT_SERVER" --no-realtime --sync --timeout 10000 -d dummy -r "$rate" -p "$period"
wait_for 10 "JACK server" jack_lsp

# jalv's console reads commands from stdin; a FIFO held open keeps it waiting.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
LV2_PATH="$lv2dir" start_process "$work/jalv.log" jalv -x -n marlo "$uri" <"$work/jalv.in"
wait_for 20 "jalv's ports" sh -c 'jack_lsp | grep -q "^marlo:audio_out_2$"'
# The latency reaches JACK after the plug-in's first cycles.
wait_for 20 "latency on jalv's ports" sh -c 'jack_lsp -l marlo:audio_out_1 | grep -q "latency = \[ [1-9]"'

# jalv publishes the plug-in's latency on its ports; every port must carry the same figure.
latencies="$(jack_lsp -l marlo | grep -o 'latency = \[ [0-9]* [0-9]* \]' | awk '{print $4; print $5}' | sort -un | grep -v '^0$')"
[ "$(echo "$latencies" | wc -l)" -eq 1 ] && [ -n "$latencies" ] \
  || { jack_lsp -l marlo; fail "JACK reports no single latency for jalv's ports: $latencies"; }
latency="$latencies"
echo "JACK reports a latency of $latency samples at $rate Hz"

timeout 60 "$playrec" "$work/voice.f32" "$work/jalv.f32" "$channels" "$((latency + period))" \
  marlo:audio_in_1 marlo:audio_in_2 marlo:audio_out_1 marlo:audio_out_2 \
  || fail "playing through jalv failed or hung (jalv log: $(tail -3 "$work/jalv.log"))"

# Bytes of frame F onwards, for F from the settle time on.
frame_bytes=$((4 * channels))
from=$(((lead_seconds + settle_seconds) * rate))
count=$((compare_seconds * rate * frame_bytes))
tail -c +$(((from + latency) * frame_bytes + 1)) "$work/jalv.f32" | head -c "$count" >"$work/jalv.cmp"
tail -c +$((from * frame_bytes + 1)) "$work/render.f32" | head -c "$count" >"$work/render.cmp"
[ "$(stat -c %s "$work/render.cmp")" -eq "$count" ] || fail "the render is shorter than expected"
raw=(-t f32 -r "$rate" -c "$channels")
# sox_stat NAME RAW_OPTIONS_AND_FILES...: one figure of sox's stat.
sox_stat() {
  local name="$1"; shift
  sox -q "$@" -n stat 2>&1 | awk -v name="$name" 'index($0, name) == 1 {print $NF}'
}
if cmp -s "$work/jalv.cmp" "$work/render.cmp"; then
  match="identical to"
else
  difference="$(sox_stat "RMS     amplitude" -m "${raw[@]}" -v 1 "$work/jalv.cmp" "${raw[@]}" -v -1 "$work/render.cmp")"
  level="$(sox_stat "RMS     amplitude" "${raw[@]}" "$work/render.cmp")"
  below="$(awk -v d="$difference" -v l="$level" 'BEGIN{printf "%.1f", (d > 0 ? 20 * log(l / d) / log(10) : 999)}')"
  awk -v b="$below" 'BEGIN{exit !(b >= 26)}' \
    || fail "jalv's output differs from marlo-render --block $period: the difference is only $below dB below the signal (RMS $difference of $level)"
  match="the difference $below dB below the signal of"
fi
peak="$(sox_stat "Maximum amplitude" "${raw[@]}" "$work/jalv.cmp")"
awk -v p="$peak" 'BEGIN{exit !(p > 0.01)}' || fail "jalv's output is silent (peak $peak)"
echo "jalv at $rate Hz, period $period: $match marlo-render --block $period (${compare_seconds} s compared)"
