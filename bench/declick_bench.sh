#!/usr/bin/env bash
# The de-clicker's figures on recorded voices, beside ffmpeg's adeclick from the same run:
#   bench/declick_bench.sh [BUILD_DIR]
# Voices: Debian's asterisk prompts (G.722, 16 kHz) of four speakers other than the tests'
# ("allison" English and "allisones" Spanish are one speaker), about four minutes of speech
# each with pauses, at 48 kHz, over room tone at -70 dBFS; the tests' voices "carlo" and
# "june" follow for comparison. On each: 80 clicks in pauses and 120 over speech, 0.1 to
# 1 ms, band-limited to 1.5 to 10 kHz, peaks -26 to -14 dBFS (bench/declick/DeClickerMeasure.cpp).
# Columns: counts/min (clean speech; adeclick counts none), changed events/min, 10-ms spots
# changed by more than -40 dB and by more than -20 dB of the voice in them, clicks fixed
# (residual over the click at most -10 dB) in pauses and over speech (%), residual of all
# clicks over speech and in pauses (dB), change outside the clicks (dB of the voice).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
measure="$build/bench/marlo_declick_measure"
[ -x "$measure" ] || { echo "declick_bench.sh: build marlo_declick_measure first (tools/build.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "declick_bench.sh: ffmpeg is missing; run tools/install-deps.sh" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

MARLO_VOICES="allison:en_US_f_Allison allisones:es_MX_f_Allison ivr:ru_RU_f_IvrvoiceRU carlo:it_IT_m_Carlo june:fr_CA_f_June" \
  MARLO_VOICE_SECONDS=240 MARLO_VOICE_RATES=48000 "$here/tools/make_test_voices.sh" "$work/voices"

# adeclick as it comes, and tuned: threshold 3 instead of 2 edits far fewer spots of clean
# speech (on "carlo" 54 instead of 6317 by more than -20 dB) and still finds most clicks in pauses.
peers=("adeclick" "adeclick=t=3")
printf 'voice\tmethod\tsetting\tminutes\tcounts/min\tevents/min\tspots-40\tspots-20\tfixed pauses\tfixed speech\tresidual speech\tresidual pauses\tcollateral\n'
for voice in allison allisones ivr carlo june; do
  dir="$work/$voice"
  "$measure" make "$work/voices/$voice-48000.wav" "$dir" >/dev/null
  "$measure" marlo "$dir" 0.2 0.5 0.55 0.8 1.0 | sed "s/^/$voice\t/"
  for peer in "${peers[@]}"; do
    ffmpeg -nostdin -v error -y -i "$dir/clean.wav" -af "$peer" -c:a pcm_f32le "$dir/peer-clean.wav"
    ffmpeg -nostdin -v error -y -i "$dir/clicked.wav" -af "$peer" -c:a pcm_f32le "$dir/peer-clicked.wav"
    "$measure" peer "$dir" "$peer" "$dir/peer-clean.wav" "$dir/peer-clicked.wav" | sed "s/^/$voice\t/"
  done
done
