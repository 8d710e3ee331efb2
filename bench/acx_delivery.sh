#!/usr/bin/env bash
# --deliver acx on long chapters: peak memory and time for a short and a long chapter of the
# same recorded voice (memory must not grow with the length), and each MP3's head and tail as
# ffmpeg's silencedetect measures them.
#   bench/acx_delivery.sh [path/to/marlo-render]    env: MINUTES (default "10 60"), TMPDIR
# A chapter: 4 s of room tone, the test voice (tools/make_test_voices.sh) repeated to MINUTES,
# 0.2 s after the last word, pink room noise (peak -50 dBFS, about -63 dBFS RMS) under all of it, 48 kHz mono 24-bit.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$here/build/marlo-render}"
voice="$here/build/test-voices/june-48000.wav"
[ -f "$voice" ] || { echo "acx_delivery.sh: $voice is missing; build the tests first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf "%-8s %10s %10s %12s %8s %8s  %s\n" minutes wall_s rss_MB realtime_x head_s tail_s checklist
for minutes in ${MINUTES:-10 60}; do
  seconds=$((minutes * 60))
  repeats=$(( seconds / 149 + 1 ))
  sox "$voice" "$work/voice.wav" repeat "$repeats" trim 0 "$seconds" pad 4 0.2
  length=$(soxi -D "$work/voice.wav")
  sox -R -n -r 48000 -c 1 -b 32 -e floating-point "$work/room.wav" synth "$length" pinknoise gain -n -50
  sox -m "$work/voice.wav" "$work/room.wav" -b 24 "$work/chapter$minutes.wav"
  rm -f "$work/voice.wav" "$work/room.wav"

  /usr/bin/time -f "%e %M" -o "$work/time" "$render" "$work/chapter$minutes.wav" --deliver acx --learn-noise auto \
      --out-dir "$work/upload" --report "$work/report.json" -q --force
  read -r wall rss <"$work/time"
  mp3="$work/upload/chapter$minutes-marlo.mp3"
  log="$(ffmpeg -nostdin -hide_banner -i "$mp3" -af silencedetect=noise=-60dB:d=0.25 -f null - 2>&1)"
  head=$(awk '/silence_start: 0$/ { getline; for (i = 1; i <= NF; ++i) if ($i == "silence_end:") print $(i + 1); exit }' <<<"$log")
  last=$(awk '/silence_start:/ { for (i = 1; i <= NF; ++i) if ($i == "silence_start:") s = $(i + 1) } END { print s }' <<<"$log")
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp3")
  tail=$(echo "$duration - $last" | bc -l)
  verdict=$(python3 -c "import json,sys; a=json.load(open(sys.argv[1]))['files'][0]['acx']; print(('pass' if a['pass'] else 'FAIL') + ' ' + ' '.join(i['item'] + '=' + i['measured'] for i in a['items'][1:]))" "$work/report.json")
  printf "%-8s %10.1f %10.1f %12.1f %8.2f %8.2f  %s\n" "$minutes" "$wall" "$(echo "$rss / 1024" | bc -l)" \
      "$(echo "$length / $wall" | bc -l)" "${head:-0}" "$tail" "$verdict"
  rm -rf "$work/upload" "$work/chapter$minutes.wav"
done
