#!/usr/bin/env bash
# The Standalone app's popovers and dialogs through its real window (Xvfb, no window
# manager, xdotool's keyboard and mouse), each in a fresh process, where the faults
# showed on the first try:
# - one click on the gear while the preset browser is open opens the settings (the
#   window then looks as marlo-snapshot draws it with the settings open);
# - in the save dialog, a typed name and Return save the preset under that name;
# - the noise-profile chooser opens inside the window, Escape closes it, and the
#   editor takes the next click.
#   check_standalone_dialogs.sh STANDALONE_APP MARLO_SNAPSHOT
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
app="$1" snapshot="$2"
here="$(dirname "${BASH_SOURCE[0]}")"
. "$here/host_processes.sh"
. "$here/x_display.sh"

# Places in the editor at its default size, 1140 x 652 (the window's layout).
preset_field="532 28" gear="1108 28" active_pill="262 28"
save_as_user_preset="532 594" # the browser's footer button, below the factory presets (a fresh home has no user presets)
flip_button="990 591" load_profile="212 592"

work="$(mktemp -d)"
trap 'stop_started_processes; rm -rf "$work"' EXIT
start_x_display "$work"

# start_app NAME: a fresh app with its own home; sets window, x0 and y0 (the editor's
# top-left corner in the window: the frame is as wide on each side as below).
app_pid=""
start_app() {
  if [ -n "$app_pid" ]; then kill -TERM "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
  home="$work/$1"
  mkdir -p "$home/.config"
  HOME="$home" start_process "$work/$1.log" "$app"
  app_pid="${started_pids[-1]}"
  wait_for_marlo_window 20
  xdotool windowmove "$window" 0 0
  local size
  size="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')"
  x0=$(((${size% *} - 1140) / 2))
  y0=$((${size#* } - 652 - x0))
  sleep 1
}
click() { xdotool mousemove --window "$window" $((x0 + $1)) $((y0 + $2)) click 1; sleep 0.5; }
editor_shot() { import -window "$window" -crop "1140x652+$x0+$y0" +repage "$1" || fail "no screenshot"; }

# Gear while the browser is open.
start_app gear
# shellcheck disable=SC2086
click $preset_field
# shellcheck disable=SC2086
click $gear
sleep 0.3
editor_shot "$work/settings.png"
"$snapshot" -o "$work/expected.png" --size 1140x652 --overlay settings >/dev/null || fail "marlo-snapshot failed"
rmse="$(compare -metric RMSE "$work/settings.png" "$work/expected.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')"
awk -v e="$rmse" 'BEGIN{exit !(e < 0.02)}' \
  || fail "one click on the gear with the browser open did not open the settings (RMSE $rmse against the snapshot)"
echo "gear with the browser open: the settings are open (RMSE $rmse)"

# Save dialog: type a name at once and press Return.
start_app save
# shellcheck disable=SC2086
click $preset_field
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $((x0 + ${save_as_user_preset% *})) $((y0 + ${save_as_user_preset#* })) click 1
wait_for 10 "the save dialog never opened" sh -c 'xdotool search --onlyvisible --name "^Save User Preset$"'
xdotool type --delay 10 "Morning Read"
xdotool key Return
preset="$home/.config/Marlo/Presets/Morning Read.mrlpreset"
wait_for 5 "no preset saved as \"Morning Read\" ($(ls "$home/.config/Marlo/Presets" 2>/dev/null | tr '\n' ' '))" test -s "$preset"
sleep 0.5
xdotool search --onlyvisible --name "^Save User Preset$" >/dev/null && fail "the save dialog is still open"
echo "save dialog: Return saved \"Morning Read\""

# Noise-profile chooser: inside the window, closed by Escape, then the editor works.
start_app chooser
# shellcheck disable=SC2086
click $flip_button
editor_shot "$work/before.png"
# shellcheck disable=SC2086
click $load_profile
sleep 0.5
xdotool search --name "Load Noise Profile" >/dev/null && fail "the chooser opened as a window of its own"
editor_shot "$work/chooser.png"
changed="$(compare -metric AE "$work/before.png" "$work/chooser.png" null: 2>&1)"
[ "${changed%% *}" -gt 100000 ] 2>/dev/null || fail "no chooser in the window ($changed pixels changed)"
xdotool key Escape
sleep 0.7
editor_shot "$work/closed.png"
# shellcheck disable=SC2086
click $active_pill
sleep 0.3
editor_shot "$work/bypassed.png"
crop="100x30+$((${active_pill% *} - 50))+$((${active_pill#* } - 15))"
convert "$work/closed.png" -crop "$crop" +repage "$work/pill-before.png"
convert "$work/bypassed.png" -crop "$crop" +repage "$work/pill-after.png"
pill_changed="$(compare -metric AE "$work/pill-before.png" "$work/pill-after.png" null: 2>&1)"
[ "${pill_changed%% *}" -gt 100 ] 2>/dev/null || fail "after the chooser closed the editor ignored a click on ACTIVE"
echo "noise-profile chooser: inside the window, closed by Escape, the editor takes clicks again"
