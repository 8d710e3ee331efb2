#!/usr/bin/env bash
# The Standalone app on an X display of its own (Xvfb): it opens its window, a
# screenshot of the window shows the editor, clicks on the editor change
# parameters, and a click on the window's close button quits it cleanly with
# the parameters in its saved state.
#   check_standalone_window.sh STANDALONE_APP
# Optional: MARLO_SNAPSHOT_CMD, a command called as `CMD OUT.png WIDTH HEIGHT`
# that draws the editor as the app should show it; the screenshot is then
# compared with that picture. MARLO_HOST_ARTIFACTS: a folder that keeps the
# screenshots.
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
app="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
. "$here/host_processes.sh"
. "$here/x_display.sh"
[ -x "$app" ] || fail "no standalone app at $app"

# Where to click, in window pixels, and what the click must leave in the saved
# state: x y parameter value: the editor's "ACTIVE" pill and the "DE-CLICK"
# card title, below the app's title bar and its muted-input notice.
clicks=(
  "265 88 masterActive 0.0"
  "152 293 declickOn 0.0"
)
# Parameters the clicks must leave alone.
untouched=("eqOn 1.0" "denoiseOn 0.0")
close_from_right=21 close_y=16 # the title bar's close button

# screenshot FILE: the window's picture; import now and then finds the window
# mid-repaint and gives up, so it tries again.
screenshot() {
  local try
  for try in 1 2 3 4 5; do
    within 20 "import's screenshot" import -window "$window" "$1" 2>"$work/import.log" && return 0
    sleep 0.3
  done
  fail "no screenshot of the window: $(cat "$work/import.log")"
}

work="$(mktemp -d)"
trap 'stop_started_processes; rm -rf "$work"' EXIT
mkdir "$work/home"

stage "X display start"
start_x_display "$work" 1280x1024

stage "app start"
HOME="$work/home" start_process "$work/app.log" "$app"
app_pid="${started_pids[-1]}"
wait_for_marlo_window 30
sleep 1 # first paint

stage "screenshot"
within 10 "xdotool's geometry" xdotool getwindowgeometry "$window" >"$work/geometry"
geometry="$(awk '/Geometry/{print $2}' "$work/geometry")"
width="${geometry%x*}" height="${geometry#*x}"
screenshot "$work/window.png"
[ "$(identify -format '%wx%h' "$work/window.png")" = "$geometry" ] || fail "the screenshot is not the window's size $geometry"
spread="$(convert "$work/window.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN{exit !(s > 0.05)}' || fail "the window shows no editor (grey spread $spread)"

compare_with_snapshot() {
  within 60 "the snapshot command" "$MARLO_SNAPSHOT_CMD" "$work/expected.png" "$width" "$height" \
    || fail "the snapshot command failed"
  local rmse
  rmse="$(compare -metric RMSE "$work/window.png" "$work/expected.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')"
  awk -v e="$rmse" 'BEGIN{exit !(e < 0.02)}' || fail "the window differs from the snapshot (RMSE $rmse)"
  echo "the window matches the snapshot (RMSE $rmse)"
}
[ -n "${MARLO_SNAPSHOT_CMD:-}" ] && compare_with_snapshot

stage "clicks"
for click in "${clicks[@]}"; do
  read -r x y _ _ <<<"$click"
  within 10 "xdotool's click" xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 0.3
done
sleep 0.5
screenshot "$work/clicked.png"
changed="$(compare -metric AE "$work/window.png" "$work/clicked.png" null: 2>&1)"
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the clicks changed nothing in the window"
if [ -n "${MARLO_HOST_ARTIFACTS:-}" ]; then
  mkdir -p "$MARLO_HOST_ARTIFACTS" && cp "$work/window.png" "$work/clicked.png" "$MARLO_HOST_ARTIFACTS/"
fi

stage "quit"
within 10 "xdotool's click" xdotool mousemove --window "$window" $((width - close_from_right)) "$close_y" click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the app is still running 10 s after its close button was clicked"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "the app quit with status $status"

stage "saved state"
# The app keeps the plug-in's state in its settings as a framework base64 block
# (length, '.', six bits a character, low bits first) holding the state's XML
# after an 8-byte header, ending in a null.
settings="$work/home/.config/Marlo.settings"
[ -f "$settings" ] || fail "the app saved no settings"
state="$(perl -ne '
  next unless /name="filterState" val="(\d+)\.([^"]*)"/;
  my ($size, $text) = ($1, $2);
  my $alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
  my $bytes = "\0" x ($size + 1);
  my $bit = 0;
  for my $c (split //, $text) {
    my $v = index ($alphabet, $c);
    vec ($bytes, $bit++, 1) = ($v >> $_) & 1 for 0 .. 5;
  }
  print substr ($bytes, 8, $size - 8);' "$settings" | tr -d '\000')"
[ -n "$state" ] || fail "no plug-in state in the settings"
value_of() { echo "$state" | grep -o "<PARAM id=\"$1\" value=\"[^\"]*\"" | sed 's/.*value="\(.*\)"/\1/'; }
for expect in "${clicks[@]}" "${untouched[@]}"; do
  read -r a b c d <<<"$expect"
  id="${c:-$a}" wanted="${d:-$b}"
  [ "$(value_of "$id")" = "$wanted" ] || fail "saved state has $id=$(value_of "$id"), expected $wanted"
done
echo "standalone: window ${geometry}, clicks saved, quit cleanly"
stage_summary
