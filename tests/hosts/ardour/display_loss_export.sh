#!/usr/bin/env bash
# An Ardour export with the plug-in, in both formats, goes on to the end when
# the X server it was started with goes away in the middle: the plug-in opens
# that display on loading, and losing it must not end the host.
#
#   display_loss_export.sh VST3_BUNDLE LV2_BUNDLE
set -uo pipefail
ulimit -c unlimited 2>/dev/null || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"
vst3="$1" lv2="$2"

work="$(mktemp -d)"
children=()
finish() {
  local pid
  for pid in "${children[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM
export HOME="$work/home"
mkdir -p "$HOME"
fail() {
  echo "display_loss_export: $*"
  exit 1
}
for tool in ardour7-lua ardour7-export Xvfb sox gdb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh)"
done

sox -n -r 48000 -c 2 "$work/tone.wav" synth 20 sine 220 sine 330 gain -12 || fail "sox failed"
expected_samples="$(soxi -s "$work/tone.wav")"
"$here/make_session.sh" --format VST3 --bundle "$vst3" --audio "$work/tone.wav" "$work/vst3" vst3 \
  || fail "cannot make the VST3 session"
"$here/make_session.sh" --format LV2 --bundle "$lv2" --audio "$work/tone.wav" "$work/lv2" lv2 \
  || fail "cannot make the LV2 session"

# One export under a display of its own that goes away once the export renders.
# Returns 2 when Ardour met its export-start deadlock (ardour_env.sh).
export_losing_display() {
  local format="$1" xvfb export_pid display status samples waited
  # A display of its own, on a number the server picks.
  Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  children+=("$xvfb")
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb named no display within 10 s"
  display=":$(cat "$work/display")"
  : >"$work/display"

  lv2_env=()
  [ -f "$work/$format/lv2-path" ] && lv2_env=(LV2_PATH="$(cat "$work/$format/lv2-path")")
  rm -f "$work/$format"/core*
  # From its session folder, so a core dump lands there.
  (cd "$work/$format" && exec env "${lv2_env[@]}" DISPLAY="$display" ardour7-export -b float -o "$work/$format.wav" \
    "$work/$format" "$format") >"$work/$format.log" 2>&1 &
  export_pid=$!
  children+=("$export_pid")

  # The X server goes once the export renders (the plug-in has its display by then).
  # A loaded two-core machine may take a minute or more to load the session.
  for waited in $(seq 1 1800); do
    grep -q "Exporting Audio" "$work/$format.log" && break
    kill -0 "$export_pid" 2>/dev/null || break
    if [ $((waited % 200)) = 0 ] && ardour_export_deadlocked "$export_pid" "$work/stacks"; then
      kill -KILL "$export_pid" "$xvfb" 2>/dev/null
      wait "$export_pid" "$xvfb" 2>/dev/null
      return 2
    fi
    sleep 0.1
  done
  if ! grep -q "Exporting Audio" "$work/$format.log"; then
    kill -0 "$export_pid" 2>/dev/null && ardour_stacks "$export_pid"
    cat "$work/$format.log"
    fail "$format: the export did not start rendering within 180 s of starting"
  fi
  kill -0 "$export_pid" 2>/dev/null || fail "$format: the export ended before its display went; nothing shown"
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null

  for _ in $(seq 1 1200); do kill -0 "$export_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$export_pid" 2>/dev/null; then
    ardour_stacks "$export_pid"
    cat "$work/$format.log"
    fail "$format: the export did not end within 120 s of losing the display"
  fi
  wait "$export_pid"
  status=$?
  if [ "$status" != 0 ]; then
    cat "$work/$format.log"
    ardour_crash_stack "$work/$format"
    fail "$format: Ardour ended with status $status after losing the display"
  fi
  samples="$(soxi -s "$work/$format.wav" 2>/dev/null)"
  [ "$samples" = "$expected_samples" ] || fail "$format: wrote ${samples:-no} samples, not $expected_samples"
}

for format in vst3 lv2; do
  for attempt in 1 2 3 4; do
    export_losing_display "$format"
    outcome=$?
    [ "$outcome" = 0 ] && break
    [ "$attempt" -lt 4 ] || fail "$format: Ardour's export-start deadlock, four times in a row"
    echo "display_loss_export: $format: Ardour's export-start deadlock; run again"
  done
  echo "display_loss_export: $format export finished after its X server went away"
done
