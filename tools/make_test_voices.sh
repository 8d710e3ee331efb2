#!/usr/bin/env bash
# Makes the recorded voices the end-to-end tests listen to, from Debian's
# asterisk-core-sounds-*-g722 prompts (professional recordings, G.722 at 16 kHz):
# per voice, about two minutes of prompts decoded, resampled and joined with
# pauses of digital silence, as mono 32-bit float WAV at 48 and 44.1 kHz.
#   tools/make_test_voices.sh OUTPUT_DIR
# Files: OUTPUT_DIR/<voice>-<rate>.wav for voice in carlo (Italian, male) and
# june (Canadian French, female). Does nothing when they are already there.
# The benchmarks choose other voices, lengths and rates:
#   MARLO_VOICES="name:sounds_folder ..."  MARLO_VOICE_SECONDS=120  MARLO_VOICE_RATES="48000 44100"
set -euo pipefail

out="${1:?usage: make_test_voices.sh OUTPUT_DIR}"
sounds=/usr/share/asterisk/sounds
read -r -a voices <<<"${MARLO_VOICES:-carlo:it_IT_m_Carlo june:fr_CA_f_June}"
read -r -a rates <<<"${MARLO_VOICE_RATES:-48000 44100}"
speech_bytes=$((${MARLO_VOICE_SECONDS:-120} * 8000))
version=1 # bump when the selection or the joining changes (and the stamp's name in tests/CMakeLists.txt)

stamp="$out/voices-$version.stamp"
if [ -f "$stamp" ]; then
  touch "$stamp" # newer than this script: the build sees the voices as up to date
  exit 0
fi

for tool in ffmpeg sox; do
  command -v "$tool" >/dev/null || { echo "make_test_voices.sh: $tool is missing; run tools/install-deps.sh" >&2; exit 1; }
done

mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for entry in "${voices[@]}"; do
  name="${entry%%:*}" dir="$sounds/${entry#*:}"
  [ -d "$dir" ] || { echo "make_test_voices.sh: $dir is missing; run tools/install-deps.sh" >&2; exit 1; }

  # Spoken prompts of 3 to 10 s (G.722 is 8000 bytes a second), in name order, without the
  # tones and beeps, until about two minutes of speech.
  parts=()
  total=0
  index=0
  while IFS= read -r file; do
    size=$(stat -c %s "$file")
    [ "$size" -ge 24000 ] && [ "$size" -le 80000 ] || continue
    case "$(basename "$file")" in *tone* | beep* | *dtmf*) continue ;; esac
    raw="$work/$name-$index.raw"
    ffmpeg -nostdin -hide_banner -loglevel error -f g722 -i "$file" -f f32le -ac 1 -ar 16000 "$raw"
    parts+=("$raw")
    # Pauses of 0.6, 1.0 and 1.4 s in turn, digital silence as in edited audio.
    gap=$(( (index % 3) * 6400 + 9600 ))
    head -c $((gap * 4)) /dev/zero >"$work/$name-$index-gap.raw"
    parts+=("$work/$name-$index-gap.raw")
    total=$((total + size))
    index=$((index + 1))
    [ "$total" -ge "$speech_bytes" ] && break
  done < <(find "$dir" -maxdepth 1 -name '*.g722' | LC_ALL=C sort)

  cat "${parts[@]}" >"$work/$name.raw"
  for rate in "${rates[@]}"; do
    sox -t raw -r 16000 -e floating-point -b 32 -c 1 "$work/$name.raw" \
        -e floating-point -b 32 "$work/$name-$rate.wav" rate -v "$rate"
    mv "$work/$name-$rate.wav" "$out/$name-$rate.wav"
  done
done
touch "$stamp"
