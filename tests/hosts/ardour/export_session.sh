#!/usr/bin/env bash
# Exports a session made by make_session.sh to a 32-bit float WAV through
# ardour7-export, with a deadline for loading the session (until Ardour prints
# "Exporting Audio") and one for rendering it.
#
#   export_session.sh [--timeout SECONDS] DIR NAME OUT.wav
#
# Exit status: 0 when the file was written; 75 when Ardour met its own
# export-start deadlock (recognised by its stacks, see ardour_env.sh: the caller
# may run it again); 124 when a step stalled (said in the log); otherwise
# Ardour's own (128+signal when it crashed, with the crashing stack in the log).
# Ardour's output goes to OUT.wav.log.
set -uo pipefail
ulimit -c unlimited 2>/dev/null || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"

limit=300
if [ "${1:-}" = --timeout ]; then
  limit="$2"
  shift 2
fi
[ $# -eq 3 ] || ardour_fail "usage: export_session.sh [--timeout SECONDS] DIR NAME OUT.wav"
dir="$(cd "$1" && pwd)" name="$2" out="$3"
[ -f "$dir/$name.ardour" ] || ardour_fail "no session $dir/$name.ardour"
stuck_probe=20 # seconds between checks of a loading export for Ardour's deadlock

# An LV2 session loads without its plug-in unless LV2_PATH names the bundle.
if [ -f "$dir/lv2-path" ]; then
  LV2_PATH="$(cat "$dir/lv2-path")"
  export LV2_PATH
fi

rm -f "$out" "$dir"/core*
# From the session folder, so a core dump lands there.
(cd "$dir" && exec ardour7-export -b float -o "$out" "$dir" "$name") >"$out.log" 2>&1 &
pid=$!
trap 'kill -KILL "$pid" 2>/dev/null' EXIT

stalled() {
  ardour_stacks "$pid" >>"$out.log"
  kill -KILL "$pid" 2>/dev/null
  echo "export_session.sh: $*" >>"$out.log"
  exit 124
}

started=$SECONDS probed=$SECONDS rendering=""
while kill -0 "$pid" 2>/dev/null; do
  [ -z "$rendering" ] && grep -q "Exporting Audio" "$out.log" && rendering=$SECONDS
  if [ -z "$rendering" ]; then
    if [ $((SECONDS - probed)) -ge "$stuck_probe" ]; then
      probed=$SECONDS
      if ardour_export_deadlocked "$pid" "$out.stacks"; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        exit 75
      fi
    fi
    [ $((SECONDS - started)) -ge "$limit" ] && stalled "the session did not load within $limit s (no \"Exporting Audio\" yet)"
  elif [ $((SECONDS - rendering)) -ge "$limit" ]; then
    stalled "the export did not finish within $limit s of starting to render"
  fi
  sleep 1
done
wait "$pid"
status=$?
if [ "$status" != 0 ]; then
  ardour_crash_stack "$dir" >>"$out.log"
elif [ ! -s "$out" ]; then
  echo "export_session.sh: Ardour wrote no $out" >>"$out.log"
  status=1
fi
exit "$status"
