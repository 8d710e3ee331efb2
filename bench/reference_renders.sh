#!/usr/bin/env bash
# Renders a fixed table of inputs and settings as 32-bit float, with JSON reports, so a
# change meant to leave the output alone (or to move it only by rounding) can be checked:
#   bench/reference_renders.sh OUT_DIR [path/to/marlo-render]
#   bench/reference_renders.sh --compare REFERENCE_DIR NEW_DIR
# The table: the demo clip and 60 s of espeak-ng voice over pink room noise, each at 48 kHz
# mono and 44.1 kHz stereo; every module on in the four level modes, blocks of 64 and 4096 samples, with
# and without a learned room tone; default settings; --show-params and --list-presets.
# --compare prints "compared N files, M differ" and how far the differing renders moved.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" = --compare ]; then
  ref="$2" new="$3" total=0 differ=0
  for f in "$ref"/*; do
    total=$((total + 1))
    cmp -s "$f" "$new/$(basename "$f")" || { differ=$((differ + 1)); echo "differs: $(basename "$f")"; }
  done
  echo "compared $total files, $differ differ"
  [ "$differ" = 0 ] || python3 "$here/bench/wav_difference.py" "$ref" "$new"
  exit 0
fi

out="${1:?usage: reference_renders.sh OUT_DIR [marlo-render] | --compare REF NEW}"
render="${2:-$here/build/marlo-render}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

espeak-ng -w "$work/speech.wav" -s 150 \
  "This is a reference narration. It has pauses, sibilant sounds such as stress and success, \
plosives like paper and baby, and quieter endings. The quick brown fox jumps over the lazy dog. \
She sells sea shells by the sea shore, and the shells she sells are surely sea shells."
# -R everywhere: the same noise and no dither, so two runs get the same inputs. Two seconds
# of room tone lead, for --learn-noise auto to find.
sox -R "$work/speech.wav" -r 48000 -c 1 "$work/speech48.wav" rate -v repeat 5 pad 2 trim 0 60
sox -R -n -r 48000 -c 1 "$work/room.wav" synth 60 pinknoise gain -n -55
sox -R -m "$work/speech48.wav" "$work/room.wav" -e floating-point -b 32 "$work/espeak-48.wav"
# The 44.1 kHz inputs are stereo: the right channel quieter, with its own room noise.
sox -R "$work/speech48.wav" -c 2 "$work/speech48-stereo.wav" remix 1 1v0.9
sox -R -n -r 48000 -c 2 "$work/room-stereo.wav" synth 60 pinknoise gain -n -55
sox -R -m "$work/speech48-stereo.wav" "$work/room-stereo.wav" -e floating-point -b 32 -r 44100 "$work/espeak-44.wav" rate -v
sox -R "$here/tools/demo/demo-voice.flac" -e floating-point -b 32 -r 48000 "$work/demo-48.wav" rate -v
sox -R "$here/tools/demo/demo-voice.flac" -e floating-point -b 32 -r 44100 "$work/demo-44.wav" rate -v remix 1 1v0.8

every_on=(--set declickOn=on --set denoiseOn=on --set eqOn=on --set auto=on --set gateOn=on
          --set deessOn=on --set outputOn=on)
for input in demo-48 demo-44 espeak-48 espeak-44; do
  "$render" "$work/$input.wav" -o "$out/$input-default.wav" --bits 32f --force -q \
    --report "$out/$input-default.json"
  for mode in acx podcast commercial promo; do
    for block in 64 4096; do
      for learn in none auto; do
        name="$input-$mode-$block-$learn"
        noise=()
        [ "$learn" = auto ] && noise=(--learn-noise auto)
        "$render" "$work/$input.wav" -o "$out/$name.wav" --bits 32f --force -q --mode "$mode" \
          --block "$block" "${every_on[@]}" "${noise[@]}" --report "$out/$name.json"
      done
    done
  done
done
# The reports name the temporary inputs and the output folder and time the run: keep
# them comparable.
sed -i -e "s|$work/|INPUTS/|g" -e "s|$out/|OUT/|g" -e '/"wallSeconds"/d' -e '/"speedTimesRealTime"/d' -e '/"outputModified"/d' "$out"/*.json
"$render" --show-params > "$out/show-params.txt"
"$render" --list-presets > "$out/list-presets.txt"
echo "rendered $(ls "$out" | wc -l) files into $out"
