#!/usr/bin/env bash
# Writes the compressed seeds of fuzz_audio_input (MP3, Ogg Vorbis, Opus and the
# corruptions the renderer refuses) with a built marlo-render and sox. Python's standard
# library has no encoder, so these are not made by make_corpus.py.
#   tests/fuzz/make_lossy_seeds.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
render="$1/marlo-render"
out="$here/corpus/fuzz_audio_input"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -n -r 48000 -c 1 "$work/mono.wav" synth 0.3 sine 440 vol 0.3
sox -n -r 44100 -c 2 "$work/stereo.wav" synth 0.3 pinknoise vol 0.2
"$render" -q "$work/mono.wav" -o "$out/mono.mp3" --mp3-bitrate 32
"$render" -q "$work/stereo.wav" -o "$out/stereo_vbr.mp3" --mp3-bitrate v9
"$render" -q "$work/stereo.wav" -o "$out/stereo.ogg"
"$render" -q "$work/mono.wav" -o "$out/mono.opus"
size() { stat -c %s "$1"; }
head -c $(( $(size "$out/mono.mp3") / 2 )) "$out/mono.mp3" > "$out/truncated.mp3"
head -c $(( $(size "$out/stereo.ogg") / 2 )) "$out/stereo.ogg" > "$out/truncated.ogg"
head -c $(( $(size "$out/mono.opus") / 2 )) "$out/mono.opus" > "$out/truncated.opus"
cat "$out/stereo.ogg" "$out/mono.opus" > "$out/chained.ogg"
{ head -c 4 "$out/mono.mp3"; head -c 2000 /dev/urandom; } > "$out/mp3_header_noise.mp3"
head -c 200 "$out/mono.opus" > "$out/opus_headers_only.opus"
