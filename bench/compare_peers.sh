#!/usr/bin/env bash
# CPU time of marlo-render with every module on against the chains a user would
# build from ffmpeg and from sox for the same clean-up, on one ten-minute stereo
# 48 kHz voice fixture (espeak-ng sentences with pauses, room noise, a few clicks)
# made in a temporary folder. Prints the median of RUNS runs of each (user + sys
# CPU seconds) and Marlo's time as a ratio of each peer's.
#   bench/compare_peers.sh [path/to/marlo-render]    env: RUNS (default 3), SECONDS_LONG (default 600)
# ffmpeg is needed only here, so it is not in tools/install-deps.sh: when it is
# missing this script installs Debian's package with apt-get (as root, or with sudo).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$here/build/marlo-render}"
runs="${RUNS:-3}"
seconds="${SECONDS_LONG:-600}"
target="${TARGET:-podcast}"
case "$target" in
  podcast) lufs=-16; tp=-1 ;;
  commercial) lufs=-14; tp=-1 ;;
  promo) lufs=-12; tp=-0.8 ;;
  *) echo "compare_peers: TARGET is podcast, commercial or promo" >&2; exit 2 ;;
esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

need_package() {
  command -v "$1" >/dev/null && return 0
  echo "compare_peers: $1 is missing; installing Debian's $2 with apt-get" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2" >&2
}
need_package ffmpeg ffmpeg
need_package sox sox
need_package espeak-ng espeak-ng
[ -x "$render" ] || { echo "compare_peers: no marlo-render at $render (run tools/build.sh)" >&2; exit 1; }

#------------------------------------------------------------------------------
# The fixture: 4 s of room tone first (the stretch the noise is learnt from),
# then sentences with 0.6 s pauses, repeated to the length, over room noise,
# with a click every 37 s.
echo "Making a ${seconds} s stereo 48 kHz voice fixture in $work" >&2
sentences=(
  "The lighthouse keeper climbed the stairs every evening at dusk."
  "Nobody in the village remembered when the bell had last been rung."
  "She folded the letter twice and slipped it under the loose floorboard."
  "A cold wind came down from the hills and rattled the shutters."
  "He counted the coins again, slowly, as if they might multiply."
  "By morning the river had risen above the second stone."
)
parts=()
for i in "${!sentences[@]}"; do
  espeak-ng -v en-us -s 155 -w "$work/s$i.raw.wav" "${sentences[$i]}"
  sox "$work/s$i.raw.wav" -r 48000 -c 1 -b 24 "$work/s$i.wav" rate -h pad 0 0.6
  parts+=("$work/s$i.wav")
done
sox "${parts[@]}" "$work/round.wav"
round_len=$(soxi -D "$work/round.wav")
repeats=$(awk -v s="$seconds" -v r="$round_len" 'BEGIN { print int(s / r) + 1 }')
sox -n -r 48000 -c 1 -b 24 "$work/lead.wav" trim 0 4
sox "$work/lead.wav" "$work/round.wav" "$work/speech_long.wav" repeat "$repeats"
sox "$work/speech_long.wav" "$work/speech.wav" trim 0 "$seconds" gain -n -14 remix 1 1v0.93
sox -R -n -r 48000 -c 2 -b 24 "$work/room.wav" synth "$seconds" brownnoise synth "$seconds" pinknoise \
    mix gain -n -58 lowpass 6000
# Clicks: 1 ms bursts of full-band noise, one every 37 s.
sox -R -n -r 48000 -c 2 -b 24 "$work/tick.wav" synth 0.001 whitenoise gain -n -8 pad 0 36.999
sox "$work/tick.wav" "$work/clicks.wav" repeat $(( seconds / 37 + 1 )) trim 0 "$seconds"
sox -m "$work/speech.wav" "$work/room.wav" "$work/clicks.wav" -b 24 "$work/in.wav"
rm -f "$work"/s*.wav "$work/round.wav" "$work/lead.wav" "$work/speech_long.wav" "$work/speech.wav" \
      "$work/room.wav" "$work/tick.wav" "$work/clicks.wav"

#------------------------------------------------------------------------------
# CPU seconds (user + sys) of one command: bash's times in a subshell reports what
# that subshell's children (the command's processes) used.
cpu_seconds() {
  local line
  line=$( ( "$@" >/dev/null 2>"$work/cmd.err" || { cat "$work/cmd.err" >&2; exit 1; }; times ) | tail -1 )
  awk -v t="$line" 'function s(v,  m) { m = v; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", v); sub(/s$/, "", v); return m * 60 + v }
    BEGIN { split(t, x, " "); printf "%.3f\n", s(x[1]) + s(x[2]) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

every_module=(--set masterActive=on --set declickOn=on --set denoiseOn=on --set eqOn=on --set eqClean=on
              --set eqDeMud=on --set eqPresence=on --set eqAir=on --set auto=on --set gateOn=on
              --set deessOn=on --set outputOn=on)

marlo()  { "$render" "$work/in.wav" -o "$work/marlo.wav" "${every_module[@]}" --learn-noise 0.2:3.8 --block 512 -j 1 -q --force; }
ffmpeg_chain() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -filter_threads 1 -i "$work/in.wav" \
    -af "adeclick,afftdn,highpass=f=80,equalizer=f=2800:t=q:w=0.85:g=1.5,loudnorm=I=-16:TP=-1,agate,deesser,alimiter=limit=0.89" \
    -c:a pcm_s24le "$work/ffmpeg.wav"
}
sox_chain() { sox "$work/in.wav" -b 24 "$work/sox.wav" noisered "$work/room.prof" 0.21; }
sox_with_profile() { sox "$work/in.wav" -n trim 0 4 noiseprof "$work/room.prof" && sox_chain; }

declare -A med
for name in marlo ffmpeg_chain sox_with_profile; do
  : > "$work/$name.times"
  for r in $(seq 1 "$runs"); do
    cpu_seconds "$name" >> "$work/$name.times"
    rm -f "$work/marlo.wav" "$work/ffmpeg.wav" "$work/sox.wav"
  done
  med[$name]=$(median < "$work/$name.times")
  echo "  $name: $(tr '\n' ' ' < "$work/$name.times")s" >&2
done

#------------------------------------------------------------------------------
# Landing on a delivery target: Marlo finds its own room tone and renders a second pass
# when the first misses; ffmpeg measures in a first pass and normalises in a second.
marlo_exact() { "$render" "$work/in.wav" -o "$work/marlo-exact.wav" "${every_module[@]}" --mode "$target" \
                  --learn-noise auto --exact-loudness --block 512 -j 1 -q --force --report "$work/exact.json"; }
ffmpeg_loudnorm() {
  local stats
  stats=$(ffmpeg -nostdin -hide_banner -threads 1 -filter_threads 1 -i "$work/in.wav" \
            -af "loudnorm=I=$lufs:TP=$tp:LRA=11:print_format=json" -f null - 2>&1 | sed -n '/^{/,/^}/p')
  local mi mtp mlra mth off
  mi=$(jq -r .input_i <<<"$stats"); mtp=$(jq -r .input_tp <<<"$stats"); mlra=$(jq -r .input_lra <<<"$stats")
  mth=$(jq -r .input_thresh <<<"$stats"); off=$(jq -r .target_offset <<<"$stats")
  ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -filter_threads 1 -i "$work/in.wav" \
    -af "loudnorm=I=$lufs:TP=$tp:LRA=11:measured_I=$mi:measured_TP=$mtp:measured_LRA=$mlra:measured_thresh=$mth:offset=$off:linear=true" \
    -ar 48000 -c:a pcm_s24le "$work/ffmpeg-loudnorm.wav"
}
# Integrated loudness and true peak by ffmpeg's ebur128 filter: "I LUFS TP dBTP".
ebur128_of() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    awk '/Integrated loudness:/ { f = 1 } f && $1 == "I:" { i = $2 } /True peak:/ { t = 1 } t && $1 == "Peak:" { p = $2 }
         END { print i, p }'
}
need_package jq jq
for name in marlo_exact ffmpeg_loudnorm; do
  : > "$work/$name.times"
  for r in $(seq 1 "$runs"); do cpu_seconds "$name" >> "$work/$name.times"; done
  med[$name]=$(median < "$work/$name.times")
  echo "  $name: $(tr '\n' ' ' < "$work/$name.times")s" >&2
done
read -r marlo_i marlo_tp < <(ebur128_of "$work/marlo-exact.wav")
read -r ff_i ff_tp < <(ebur128_of "$work/ffmpeg-loudnorm.wav")
passes=$(jq '.files[0].exactLoudness.passes | length' "$work/exact.json")
room=$(jq -r '.files[0].noiseLearnedFrom | if . == null then "none" else "\(.start)-\(.end) s at \(.floor) dBFS" end' "$work/exact.json")

awk -v s="$seconds" -v m="${med[marlo]}" -v f="${med[ffmpeg_chain]}" -v x="${med[sox_with_profile]}" -v n="$runs" 'BEGIN {
  printf "CPU seconds (user+sys), median of %d runs, %d s stereo 48 kHz fixture:\n", n, s;
  printf "  marlo-render, every module, 512-sample blocks: %8.2f s  (%6.1fx real time)\n", m, s / m;
  printf "  ffmpeg chain (adeclick..alimiter):             %8.2f s  marlo/ffmpeg = %.3f  (ffmpeg/marlo = %.1fx)\n", f, m / f, f / m;
  printf "  sox noiseprof + noisered:                      %8.2f s  marlo/sox    = %.3f  (sox/marlo = %.1fx)\n", x, m / x, x / m;
}'
awk -v s="$seconds" -v m="${med[marlo_exact]}" -v f="${med[ffmpeg_loudnorm]}" -v mi="$marlo_i" -v mt="$marlo_tp" \
    -v fi="$ff_i" -v ft="$ff_tp" -v p="$passes" -v room="$room" -v l="$lufs" -v t="$tp" 'BEGIN {
  printf "Delivery to %s LUFS, %s dBTP (loudness and true peak by ffmpeg ebur128):\n", l, t;
  printf "  marlo-render --learn-noise auto --exact-loudness (%d passes, room tone %s):\n", p, room;
  printf "      %8.2f CPU s, %6.1f LUFS, %5.1f dBTP\n", m, mi, mt;
  printf "  ffmpeg two-pass loudnorm (linear):                %8.2f CPU s, %6.1f LUFS, %5.1f dBTP\n", f, fi, ft;
}'
