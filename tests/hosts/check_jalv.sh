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
. "$here/jack_server.sh"

work="$(mktemp -d)"
trap 'stop_started_processes; [ -n "${MARLO_KEEP_HOST_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

stage "voice and render"
# A voice from espeak-ng at the server's rate, as 32-bit float (what both hosts read).
within 30 "espeak-ng" espeak-ng -v en-us -s 165 -w "$work/speech.wav" \
  "Every host should hear the same voice. The quick brown fox jumps over the lazy dog, twice." \
  || fail "espeak-ng could not speak"
within 30 "sox" sox -q "$work/speech.wav" -r "$rate" -c "$channels" -e floating-point -b 32 "$work/voice.wav" \
  gain -n -18 pad "$lead_seconds" 0.5 || fail "sox could not make the voice file"
wav_data_to_raw "$work/voice.wav" "$work/voice.f32" || fail "no data chunk in voice.wav"

within 60 "marlo-render" "$render" -q --block "$period" --bits 32f -o "$work/render.wav" "$work/voice.wav" \
  || fail "marlo-render failed"
wav_data_to_raw "$work/render.wav" "$work/render.f32" || fail "no data chunk in render.wav"

stage "JACK server start"
# Every JACK client here has a name of this test's own (never jack_lsp's fixed
# "lsp"): JACK names a client's notification socket after the client alone, so
# two clients of one name on two servers at once (another test run on the same
# machine) take each other's notifications, and with the 10-s client timeout
# the server then stalls for 20 s at a time.
client="marlo-$$"
start_jack_dummy "$work/jackd.log" "$rate" "$period" --sync
within 20 "waiting for the JACK server" "$playrec" "$client" --check-server 2>"$work/check.err" \
  || fail "$(tail -1 "$work/check.err")"

stage "jalv start and play"
# jalv's console reads commands from stdin; a FIFO held open keeps it waiting.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
LV2_PATH="$lv2dir" start_process "$work/jalv.log" jalv -x -n "$client" "$uri" <"$work/jalv.in"
# The recorder waits for jalv's ports (20 s) and their latency (20 s), prints the
# latency they all carry, then plays the file through jalv; it stops when the
# server runs no cycle for 10 s.
within 120 "playing the voice through jalv" "$playrec" "$client" "$work/voice.f32" "$work/jalv.f32" "$channels" \
  "$period" "$client:audio_in_1" "$client:audio_in_2" "$client:audio_out_1" "$client:audio_out_2" \
  >"$work/play.out" 2>"$work/play.err" || fail "jalv: $(tail -1 "$work/play.err")"
latency="$(awk '$1 == "latency" {print $2}' "$work/play.out")"
[ -n "$latency" ] || fail "jalv's ports carry no single latency: $(cat "$work/play.out")"
echo "JACK reports a latency of $latency samples at $rate Hz"

stage "compare"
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
stage_summary
