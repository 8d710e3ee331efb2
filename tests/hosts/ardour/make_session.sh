#!/usr/bin/env bash
# Makes an Ardour 7 session on the dummy backend: one track holding the given
# audio file from the start, the plug-in inserted before the fader, the session
# range over the audio. Export it with export_session.sh.
#
#   make_session.sh [options] DIR NAME [PARAMETER=VALUE ...]
#     --format LV2|VST3   plug-in format (default VST3)
#     --bundle PATH       the plug-in bundle (Marlo.vst3 or Marlo.lv2)
#     --plugin ID         VST3 plug-in name or LV2 URI (default: Marlo's)
#     --channels N        track channels, 1 or 2 (default: the file's)
#     --audio FILE        the audio (any rate sox reads; the session takes its rate)
#   PARAMETER=VALUE sets a plug-in parameter by its name, in the units Ardour
#   shows (VST3 parameters are 0..1).
#
# Ardour keeps its configuration and the VST3 scan cache under $HOME: run with
# HOME set to a temporary folder. DIR must not exist yet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"

format=VST3 bundle="" plugin="" channels="" audio=""
while [ $# -gt 0 ]; do
  case "$1" in
    --format) format="$2"; shift 2 ;;
    --bundle) bundle="$2"; shift 2 ;;
    --plugin) plugin="$2"; shift 2 ;;
    --channels) channels="$2"; shift 2 ;;
    --audio) audio="$2"; shift 2 ;;
    --) shift; break ;;
    -*) ardour_fail "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || ardour_fail "usage: make_session.sh [options] DIR NAME [PARAMETER=VALUE ...]"
dir="$1" name="$2"
shift 2
[ -n "$bundle" ] && [ -e "$bundle" ] || ardour_fail "no plug-in bundle given (--bundle)"
[ -n "$audio" ] && [ -f "$audio" ] || ardour_fail "no audio file given (--audio)"
[ ! -e "$dir" ] || ardour_fail "$dir exists already"

file_channels="$(soxi -c "$audio")"
channels="${channels:-$file_channels}"
case "$channels" in 1 | 2) ;; *) ardour_fail "the track takes 1 or 2 channels, not $channels" ;; esac
if [ "$file_channels" != "$channels" ] && [ "$file_channels" != 1 ]; then
  ardour_fail "$audio has $file_channels channels, the track $channels"
fi
rate="$(soxi -r "$audio")"
samples="$(soxi -s "$audio")"

case "$format" in
  VST3) plugin="${plugin:-Marlo}"; ardour_use_vst3 "$bundle" ;;
  LV2) plugin="${plugin:-https://fenwright.com/plugins/marlo}"; ardour_use_lv2 "$bundle" ;;
  *) ardour_fail "--format must be LV2 or VST3" ;;
esac

timeout 120 ardour7-lua "$here/make_session.lua" "$dir" "$name" "$rate" "$channels" "$samples" \
  "$format" "$plugin" "$@" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; ardour_fail "Ardour could not make the session"; }
grep -q "^plugin " "$dir.log" || { cat "$dir.log" >&2; ardour_fail "Ardour did not insert the plug-in"; }
rm -f "$dir.log"

# The silent region's files (one mono file per channel) take the audio.
sources="$dir/interchange/$name/audiofiles"
if [ "$channels" = 1 ]; then
  targets=("$sources/voice.wav")
else
  targets=("$sources/voice%L.wav" "$sources/voice%R.wav")
fi
for c in "${!targets[@]}"; do
  [ -f "${targets[$c]}" ] || ardour_fail "Ardour's region file ${targets[$c]} is missing"
  pick=$((c + 1))
  [ "$file_channels" = 1 ] && pick=1
  sox "$audio" -e floating-point -b 32 "${targets[$c]}" remix "$pick"
done
rm -rf "$dir/peaks"
[ "$format" = LV2 ] && ardour_lv2_folder "$bundle" >"$dir/lv2-path"
exit 0
