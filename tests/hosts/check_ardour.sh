#!/usr/bin/env bash
# Marlo in an Ardour 7 session on the dummy backend: a track of the given
# channel count with a voice and the plug-in, saved, reloaded by
# ardour7-export and exported. The export must be processed (not the input,
# which is what Ardour exports without an error when it cannot find the plug-in),
# aligned with the input (Ardour compensates the latency) and close to
# marlo-render --block 1024 with the same settings: the difference at least
# 26 dB below the signal. Measured: 31 dB (LV2), 34 dB (VST3), a level that
# differs by 0.2 to 0.3 dB through the levelling; a latency off by one sample
# gives about 15 dB, the unprocessed input less than 0. For the VST3 a parameter is set in the session and
# must survive the reload: the render without it must differ.
# The voice starts after 8 s of silence: the levelling's state at the first word
# depends on how long silence came before (a fresh instance and one after 4.6 s
# of silence differ by 0.2 dB), and Ardour runs the plug-in before the export.
#   check_ardour.sh LV2|VST3 CHANNELS BUNDLE MARLO_RENDER
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
format="$1" channels="$2" bundle="$3" render="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/host_processes.sh"
rate=48000

work="$(mktemp -d)"
trap '[ -n "${MARLO_KEEP_HOST_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

espeak-ng -v en-us -s 165 -w "$work/speech.wav" \
  "Every host should hear the same voice. The quick brown fox jumps over the lazy dog, twice." \
  || fail "espeak-ng could not speak"
sox -q "$work/speech.wav" -r "$rate" -c "$channels" -e floating-point -b 32 "$work/voice.wav" \
  gain -n -18 pad 8 0.5 || fail "sox could not make the voice file"

# Output Trim -4 dB: Ardour takes a VST3 parameter as 0..1 over -6..+6 dB.
# Ardour's Lua sees an LV2's parameters (patch properties) not as controls, so
# the LV2 session keeps the defaults.
session_settings=() render_settings=()
if [ "$format" = VST3 ]; then
  session_settings=("Output Trim=0.166667")
  render_settings=(--set outputTrim=-4)
fi

# The session folder takes the session name: Ardour names its audio folder after the folder.
"$here/ardour/make_session.sh" --format "$format" --bundle "$bundle" --channels "$channels" \
  --audio "$work/voice.wav" "$work/voice" voice "${session_settings[@]}" \
  || fail "could not make the Ardour session"
# Ardour's export-start deadlock (recognised by its stacks, see
# ardour/ardour_env.sh, with its counts) meets a few single exports in a hundred
# on a loaded machine: only such an export runs again, up to three times.
for attempt in 1 2 3 4; do
  "$here/ardour/export_session.sh" --timeout 180 "$work/voice" voice "$work/export.wav"
  status=$?
  [ "$status" = 75 ] || break
  [ "$attempt" -lt 4 ] || fail "Ardour's export-start deadlock, four times in a row"
  echo "Ardour's export-start deadlock (attempt $attempt); run again" >&2
done
[ $status -eq 0 ] || { tail -n 40 "$work/export.wav.log" >&2; fail "ardour7-export failed with status $status"; }

sox -q "$work/voice.wav" -c 2 "$work/voice-stereo.wav" || fail "sox could not make the stereo voice"
"$render" -q --block 1024 --bits 32f "${render_settings[@]}" -o "$work/render.wav" "$work/voice-stereo.wav" \
  || fail "marlo-render failed"
"$render" -q --block 1024 --bits 32f -o "$work/render-defaults.wav" "$work/voice-stereo.wav" || fail "marlo-render failed"

# Ardour runs the plug-in's stereo layout on a mono track too: both inputs get
# the track's channel and the track goes on in stereo, its second output left
# unconnected in a session made by script. So a mono track's oracle is the
# left channel of the render of the voice as dual mono.
[ "$(soxi -c "$work/export.wav")" = 2 ] || fail "the export has $(soxi -c "$work/export.wav") channels, expected 2"
if [ "$channels" = 1 ]; then
  for f in export render render-defaults voice-stereo; do
    sox -q "$work/$f.wav" "$work/$f-left.wav" remix 1 && mv "$work/$f-left.wav" "$work/$f.wav" || fail "sox could not take the left channel"
  done
fi
[ "$(soxi -r "$work/export.wav")" = "$rate" ] || fail "the export is not at $rate Hz"
samples="$(soxi -s "$work/voice.wav")"
[ "$(soxi -s "$work/export.wav")" -ge "$samples" ] || fail "the export is shorter than the voice"

# below A B: how far the difference A - B lies below B, in dB (RMS).
below() {
  local difference level
  difference="$(sox -q -m -v 1 "$1" -v -1 "$2" -n trim 0 "${samples}s" stat 2>&1 | awk '/^RMS +amplitude/{print $3}')"
  level="$(sox -q "$2" -n trim 0 "${samples}s" stat 2>&1 | awk '/^RMS +amplitude/{print $3}')"
  awk -v d="$difference" -v l="$level" 'BEGIN{printf "%.1f", (d > 0 ? 20 * log(l / d) / log(10) : 999)}'
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a >= b)}'; }

to_render="$(below "$work/export.wav" "$work/render.wav")"
to_input="$(below "$work/export.wav" "$work/voice-stereo.wav")"
at_least "$to_render" 26 || fail "the export is only $to_render dB from marlo-render's (input: $to_input dB)"
at_least 10 "$to_input" || fail "the export is the input ($to_input dB from it): the plug-in did not run"
if [ "$format" = VST3 ]; then
  to_defaults="$(below "$work/export.wav" "$work/render-defaults.wav")"
  at_least 20 "$to_defaults" || fail "the export matches the default settings ($to_defaults dB): Output Trim was lost"
fi
echo "Ardour, $format, $channels channel(s): export $to_render dB from marlo-render, $to_input dB from the input"
