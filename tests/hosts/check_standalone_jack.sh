#!/usr/bin/env bash
# The Standalone app plays through JACK: on a JACK dummy server, with JACK chosen in
# its audio settings as a user chooses it, the app shows up as a JACK client with two
# inputs and two outputs, and a voice played into it comes out processed: shifted by
# the plug-in's latency (3024 samples at 48 kHz), it matches marlo-render's output
# with the period as block size, within the tolerance the jalv test explains.
#   check_standalone_jack.sh STANDALONE_APP MARLO_RENDER PLAY_RECORD
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
app="$1" render="$2" playrec="$3"
rate=48000 period=512 latency=3024 channels=2
lead_seconds=4 settle_seconds=1 compare_seconds=3
here="$(dirname "${BASH_SOURCE[0]}")"
. "$here/host_processes.sh"
. "$here/x_display.sh"
. "$here/jack_server.sh"

work="$(mktemp -d)"
trap 'stop_started_processes; [ -n "${MARLO_KEEP_HOST_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

espeak-ng -v en-us -s 165 -w "$work/speech.wav" "The standalone app should play through JACK like any other host. The quick brown fox jumps over the lazy dog, twice." \
  || fail "espeak-ng could not speak"
sox -q "$work/speech.wav" -r "$rate" -c "$channels" -e floating-point -b 32 "$work/voice.wav" \
  gain -n -18 pad "$lead_seconds" 0.5 || fail "sox could not make the voice file"
wav_data_to_raw "$work/voice.wav" "$work/voice.f32" || fail "no data chunk in voice.wav"
"$render" -q --block "$period" --bits 32f -o "$work/render.wav" "$work/voice.wav" || fail "marlo-render failed"
wav_data_to_raw "$work/render.wav" "$work/render.f32" || fail "no data chunk in render.wav"

start_jack_dummy "$work/jackd.log" "$rate" "$period"
standalone_jack_settings "$work/home" "$rate" "$period"
start_x_display "$work"
HOME="$work/home" start_process "$work/app.log" "$app"
app_pid="${started_pids[-1]}"
# The app opens its audio device before its window: with the window its ports are there.
wait_for_marlo_window 30

timeout 60 "$playrec" "marlo-standalone-$$" "$work/voice.f32" "$work/app.f32" "$channels" "$((latency + period))" \
  Marlo:in_1 Marlo:in_2 Marlo:out_1 Marlo:out_2 >"$work/play.log" 2>&1 \
  || fail "playing through the app failed or hung: $(tail -3 "$work/play.log")"
quit_standalone "$app_pid"

frame_bytes=$((4 * channels))
from=$(((lead_seconds + settle_seconds) * rate))
count=$((compare_seconds * rate * frame_bytes))
tail -c +$(((from + latency) * frame_bytes + 1)) "$work/app.f32" | head -c "$count" >"$work/app.cmp"
tail -c +$((from * frame_bytes + 1)) "$work/render.f32" | head -c "$count" >"$work/render.cmp"
[ "$(stat -c %s "$work/app.cmp")" -eq "$count" ] || fail "the recording is shorter than expected"
raw=(-t f32 -r "$rate" -c "$channels")
rms() { sox -q "$@" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $NF}'; }
level="$(rms "${raw[@]}" "$work/render.cmp")"
difference="$(rms -m "${raw[@]}" -v 1 "$work/app.cmp" "${raw[@]}" -v -1 "$work/render.cmp")"
below="$(awk -v d="$difference" -v l="$level" 'BEGIN{printf "%.1f", (d > 0 ? 20 * log(l / d) / log(10) : 999)}')"
awk -v l="$level" -v b="$below" 'BEGIN{exit !(l > 0.001 && b >= 26)}' \
  || fail "the app's output is not marlo-render's: the difference is $below dB below the signal (RMS $difference of $level)"
echo "standalone on JACK at $rate Hz, period $period: the difference $below dB below marlo-render's output"
