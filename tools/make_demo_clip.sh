#!/usr/bin/env bash
# Makes tools/demo/demo-voice.flac: about 12 s of synthetic narration (espeak-ng)
# in a quiet room (pink and hum noise) with a few mouth clicks, 44.1 kHz mono 16-bit.
# The result is deterministic for a given espeak-ng and sox (noise seeded).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/demo/demo-voice.flac"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rate=44100

text="Chapter one. The lighthouse keeper counted the ships every evening. \
Some nights there were none, and he listened to the sea. \
Then a small boat came in."

# The voice, a little slow, at the working rate, level about -20 dB RMS.
espeak-ng -v en-us -s 150 -p 45 -w "$work/voice-raw.wav" "$text"
sox "$work/voice-raw.wav" -r "$rate" -c 1 -b 32 -e floating-point "$work/voice.wav" \
    pad 0.8 0.6 highpass 70 gain -n -4
length="$(soxi -D "$work/voice.wav")"

# Room tone: pink noise near -52 dBFS plus a faint 60 Hz hum.
sox -R -n -r "$rate" -c 1 -b 32 -e floating-point "$work/room.wav" synth "$length" pinknoise vol 0.006
sox -R -n -r "$rate" -c 1 -b 32 -e floating-point "$work/hum.wav" synth "$length" sine 60 vol 0.0015

# Mouth clicks: a few 1.5 ms bursts of high-passed noise at chosen times.
sox -R -n -r "$rate" -c 1 -b 32 -e floating-point "$work/click.wav" synth 0.0015 whitenoise highpass 2500 vol 0.35 fade t 0 0.0015 0.0012
clicks=()
for at in 0.35 2.9 5.65 8.2 10.45; do
  sox "$work/click.wav" "$work/click-$at.wav" pad "$at"
  clicks+=("$work/click-$at.wav")
done

sox -m -v 1 "$work/voice.wav" -v 1 "$work/room.wav" -v 1 "$work/hum.wav" "${clicks[@]}" \
    -r "$rate" -c 1 -b 16 "$out" trim 0 "$length" dither -s
echo "$out: $(soxi -D "$out") s, $(du -k "$out" | cut -f1) KiB"
