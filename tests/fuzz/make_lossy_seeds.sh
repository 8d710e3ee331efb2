#!/usr/bin/env bash
# Writes the compressed seeds of fuzz_audio_input (MP3, Ogg Vorbis, Opus and the
# corruptions the renderer refuses) with a built marlo-render and sox, and tagged files
# of every format with ffmpeg (and marlo-render's tagged outputs). Python's standard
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
"$render" -q --force "$work/mono.wav" -o "$out/mono.mp3" --mp3-bitrate 64
"$render" -q --force "$work/stereo.wav" -o "$out/stereo_vbr.mp3" --mp3-bitrate v9
"$render" -q --force "$work/stereo.wav" -o "$out/stereo.ogg"
"$render" -q --force "$work/mono.wav" -o "$out/mono.opus"
size() { stat -c %s "$1"; }
head -c $(( $(size "$out/mono.mp3") / 2 )) "$out/mono.mp3" > "$out/truncated.mp3"
head -c $(( $(size "$out/stereo.ogg") / 2 )) "$out/stereo.ogg" > "$out/truncated.ogg"
head -c $(( $(size "$out/mono.opus") / 2 )) "$out/mono.opus" > "$out/truncated.opus"
cat "$out/stereo.ogg" "$out/mono.opus" > "$out/chained.ogg"
{ head -c 4 "$out/mono.mp3"; head -c 2000 /dev/urandom; } > "$out/mp3_header_noise.mp3"
head -c 200 "$out/mono.opus" > "$out/opus_headers_only.opus"
# Tags as ffmpeg writes them (odd RIFF INFO entries, Vorbis DESCRIPTION, ID3v2.4 TXXX,
# an AIFF ID3 chunk) and as marlo-render writes them (INFO after the audio, an ID3v2.4
# tag in front of an MP3, AIFF's NAME/AUTH/ANNO and ID3 chunks).
tags=(-metadata "title=Zoë Müller" -metadata "artist=Zoë" -metadata album=Rooms -metadata comment=take
      -metadata date=2024 -metadata track=3 -metadata genre=Podcast)
ff() { ffmpeg -nostdin -v error -y -i "$work/mono.wav" "${tags[@]}" "$@"; }
ff "$out/tagged.wav"
ff "$out/tagged.flac"
ff -b:a 32k "$out/tagged.mp3"
ff -c:a libvorbis "$out/tagged.ogg"
ff -c:a libopus "$out/tagged.opus"
ff -write_id3v2 1 "$out/tagged_id3.aiff"
"$render" -q --force "$out/tagged.wav" -o "$out/tagged_marlo.mp3" --mp3-bitrate 64
"$render" -q --force "$out/tagged.wav" -o "$out/tagged_marlo.aiff"
"$render" -q --force "$out/tagged.flac" -o "$out/tagged_marlo.wav"
head -c $(( $(size "$out/tagged.flac") / 2 )) "$out/tagged.flac" > "$out/truncated.flac"
