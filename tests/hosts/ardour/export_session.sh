#!/usr/bin/env bash
# Exports a session made by make_session.sh to a 32-bit float WAV through
# ardour7-export, bounded by a timeout.
#
#   export_session.sh [--timeout SECONDS] DIR NAME OUT.wav
#
# Exit status: 0 when the file was written, 124 when the export hung and was
# stopped, otherwise Ardour's own (128+signal when it crashed). Ardour's output
# goes to OUT.wav.log.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"

limit=300
if [ "${1:-}" = --timeout ]; then
  limit="$2"
  shift 2
fi
[ $# -eq 3 ] || ardour_fail "usage: export_session.sh [--timeout SECONDS] DIR NAME OUT.wav"
dir="$1" name="$2" out="$3"
[ -f "$dir/$name.ardour" ] || ardour_fail "no session $dir/$name.ardour"

# An LV2 session loads without its plug-in unless LV2_PATH names the bundle.
if [ -f "$dir/lv2-path" ]; then
  LV2_PATH="$(cat "$dir/lv2-path")"
  export LV2_PATH
fi

rm -f "$out"
status=0
timeout -k 10 "$limit" ardour7-export -b float -o "$out" "$dir" "$name" >"$out.log" 2>&1 || status=$?
if [ "$status" = 0 ] && [ ! -s "$out" ]; then
  echo "export_session.sh: Ardour wrote no $out" >>"$out.log"
  status=1
fi
exit "$status"
