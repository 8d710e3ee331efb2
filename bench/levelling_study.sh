#!/usr/bin/env bash
# The figures of the levelling and delivery study, as markdown tables on stdout:
#   bench/levelling_study.sh [BUILD_DIR]        env: PARTS (default "step sag formats noise makeup")
# Voices: Debian's asterisk-core-sounds en (Allison) and ru prompts, speakers the tests do
# not use, joined with digital silence (tools/make_test_voices.sh), 48 kHz mono.
#  step     a level drop of 10, 15, 20 dB and a rise at a phrase start (marlo_study step)
#  sag      phrases at -20 .. -45 dBFS, as recorded and with the micro-pauses closed
#  formats  every level mode x WAV, MP3, Ogg Vorbis, Opus x mono, stereo, by default and with
#           --exact-loudness, on 90 s of voice over room tone: the decoded file's level
#           (marlo-render's report and ffmpeg's ebur128) and true peak against the mode's aims
#  noise    the denoiser under speech: each voice over pink room tone and over a fan, 38 and 20 dB
#           under the speech, learned from 3 s of room tone before it; SNR during speech, the
#           speech level, the depth in pauses and musical noise (spectral kurtosis), against
#           the ideal Wiener gain and ffmpeg's afftdn (marlo_study denoise)
#  makeup   the levelling compressor's make-up over time in each level mode (marlo_study makeup)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
render="$build/marlo-render"
study="$build/bench/marlo_study"
parts="${PARTS:-step sag formats noise makeup}"
for tool in "$render" "$study"; do
  [ -x "$tool" ] || { echo "levelling_study: $tool is missing (tools/build.sh builds it)" >&2; exit 1; }
done
for p in ffmpeg sox; do command -v "$p" >/dev/null || { echo "levelling_study: $p is missing (tools/install-deps.sh)" >&2; exit 1; }; done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

MARLO_VOICES="allison:en_US_f_Allison ivr:ru_RU_f_IvrvoiceRU" "$here/tools/make_test_voices.sh" "$work/voices"
cd "$work/voices"
voices=(allison-48000.wav ivr-48000.wav)

if [[ " $parts " == *" step "* ]]; then
  echo "### A level drop or rise at a phrase start (default preset, PODCAST -16 LUFS)"
  echo
  "$study" step "${voices[@]}"
  echo
fi

if [[ " $parts " == *" sag "* ]]; then
  echo "### Quiet voices: loudness range in and out (default preset)"
  echo
  "$study" sag "${voices[@]}"
  echo
fi

if [[ " $parts " == *" makeup "* ]]; then
  echo "### The levelling compressor's make-up over time (default preset, each level mode)"
  echo
  "$study" makeup "${voices[@]}"
  echo
fi

if [[ " $parts " == *" noise "* ]]; then
  echo "### Noise under speech (Marlo: the voice and the noise through the gains of their sum; afftdn: by phase inversion)"
  echo
  "$study" denoise "${voices[@]}"
  echo
fi

if [[ " $parts " == *" formats "* ]]; then
  # 90 s of each voice at -26 LUFS over pink room tone at -62 dBFS; the stereo file is the
  # first voice as a spaced pair picks it up (the right side 1 dB lower, 0.3 ms later, over
  # its own room tone).
  sox -R -n -r 48000 -c 1 room.wav synth 90 pinknoise gain -n -62
  for v in allison ivr; do
    sox -R "$v-48000.wav" "$v-90.wav" trim 0 90
    lufs=$(ffmpeg -nostdin -hide_banner -i "$v-90.wav" -af ebur128 -f null - 2>&1 | sed -n 's/^ *I: *\(-[0-9.]*\) LUFS.*/\1/p' | tail -1)
    sox -R "$v-90.wav" "$v-26.wav" gain "$(awk -v l="$lufs" 'BEGIN { print -26 - l }')"
    sox -R -m "$v-26.wav" room.wav -e floating-point -b 32 "$v-mono.wav" trim 0 90
  done
  sox -R -n -r 48000 -c 1 room2.wav synth 90 pinknoise gain -n -62
  sox -R allison-26.wav right.wav gain -1 pad 0.0003 trim 0 90
  sox -R -m right.wav room2.wav right-room.wav
  sox -R -M allison-mono.wav right-room.wav -e floating-point -b 32 stereo.wav
  echo "### Delivered files by level mode, format and channels (decoded again; aims: ACX -20 dB RMS, -3 dBTP; PODCAST -16, COMMERCIAL -14 LUFS, -1 dBTP; PROMO -12 LUFS, -0.8 dBTP)"
  echo
  echo "| mode | format | channels | exact | level (report) | miss | level (ffmpeg) | true peak (report) | over ceiling | verdict |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for mode in acx podcast commercial promo; do
    case "$mode" in acx) aim=-20; ceil=-3 ;; podcast) aim=-16; ceil=-1 ;; commercial) aim=-14; ceil=-1 ;; promo) aim=-12; ceil=-0.8 ;; esac
    for input in allison-mono.wav stereo.wav; do
      channels=mono; [ "$input" = stereo.wav ] && channels=stereo
      for ext in wav mp3 ogg opus; do
        for exact in no yes; do
          flags=(--mode "$mode" --force -q --report "$work/r.json")
          [ "$exact" = yes ] && flags+=(--exact-loudness)
          out="$work/out.$ext"
          "$render" "$input" -o "$out" "${flags[@]}" || true
          python3 - "$work/r.json" "$mode" "$aim" "$ceil" "$ext" "$channels" "$exact" "$out" <<'PY'
import json, subprocess, sys, re
report, mode, aim, ceil, ext, channels, exact, out = sys.argv[1:]
f = json.load(open(report))["files"][0]
if not f["ok"]:
    print(f"| {mode} | {ext} | {channels} | {exact} | failed: {f['error']} |||||")
    sys.exit(0)
o = f["outputLevels"]
level = o["rmsDbfs"] if mode == "acx" else o["integratedLufs"]
verdict = [d for d in f["delivery"] if d["aimed"]][0]
# ffmpeg decodes the file itself (its own MP3, Vorbis and Opus decoders)
log = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", out, "-af", "ebur128=peak=true", "-f", "null", "-"],
                     capture_output=True, text=True).stderr
m = re.findall(r"I:\s+(-?[\d.]+) LUFS", log)
ff = float(m[-1]) if m else float("nan")
if mode == "acx":
    st = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", out, "-af", "astats=metadata=0", "-f", "null", "-"],
                        capture_output=True, text=True).stderr
    r = re.findall(r"RMS level dB:\s+(-?[\d.]+)", st)
    ff = float(r[-1]) if r else float("nan")
tp = o["truePeakDbtp"]
print(f"| {mode} | {ext} | {channels} | {exact} | {level:.2f} | {level - float(aim):+.2f} | {ff:.2f} | {tp:.2f} | "
      f"{'OVER' if tp > float(ceil) else 'no'} | {'pass' if verdict['pass'] else 'FAIL: ' + verdict.get('reason', '')} |")
PY
        done
      done
    done
  done
  echo
fi
