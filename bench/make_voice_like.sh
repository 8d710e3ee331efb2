#!/usr/bin/env bash
# make_voice_like.sh OUT.wav SECONDS : pink noise shaped into 4 Hz "syllables" with pauses,
# over faint room noise, 48 kHz stereo 24-bit; the benchmark scripts' input.
set -euo pipefail
out="$1"; seconds="$2"; tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sox -R -n -r 48000 -c 2 -b 24 "$tmp/voice.wav" synth "$seconds" pinknoise \
    synth "$seconds" sine amod 4.1 tremolo 0.29 90 gain -n -18
sox -R -n -r 48000 -c 2 -b 24 "$tmp/room.wav" synth "$seconds" pinknoise gain -n -60
sox -m "$tmp/voice.wav" "$tmp/room.wav" "$out"
