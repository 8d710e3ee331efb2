#!/usr/bin/env bash
# A host resizes the window it gives the editor, to sizes of other shapes than the
# editor's: the whole editor stays inside the window (no column cut off), keeps its
# aspect and fills the window's width or height (up to its largest size).
#   check_host_resize.sh jalv LV2_DIR URI   (jalv.gtk3 on a JACK dummy server)
#   check_host_resize.sh standalone APP     (the Standalone app)
# On an X display of the test's own without a window manager, so the host's own
# sizing rules decide; MARLO_HOST_ARTIFACTS keeps the screenshots.
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
mode="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
. "$here/host_processes.sh"
. "$here/x_display.sh"
. "$here/jack_server.sh"

# Requested window sizes: wider than the editor's shape, taller, larger than its
# largest size, and the default shape.
sizes=("1400 850" "1800 900" "1300 1000" "2000 1300" "1140 652")
aspect=1.7484662576687116 max_width=1680 max_height=960

work="$(mktemp -d)"
trap 'stop_started_processes; rm -rf "$work"' EXIT
mkdir "$work/home"
export HOME="$work/home"
start_x_display "$work" 2200x1400

case "$mode" in
  jalv)
    lv2dir="$(cd "$2" && pwd)" uri="$3"
    start_jack_dummy "$work/jackd.log" 48000 1024
    LV2_PATH="$lv2dir" start_process "$work/host.log" jalv.gtk3 -n "marlo-resize-$$" "$uri"
    ;;
  standalone)
    start_process "$work/host.log" "$2"
    ;;
  *) fail "unknown host $mode" ;;
esac
wait_for_marlo_window 30
sleep 2 # past the editor's start-up hold, so a size now is the host's

window_size() { xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'; }
# The Standalone's window follows its editor: its frame (title bar, notice) is
# what the window has beyond the editor it opened with.
read -r start_width start_height <<<"$(window_size)"
frame_width=$((start_width - 1140)) frame_height=$((start_height - 652))

# editor_box PNG: "width height" of the editor in a jalv screenshot: jalv's plug-in
# window is black where the editor does not cover it.
editor_box() {
  convert "$1" -depth 8 rgb:- | python3 -c '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
data = sys.stdin.buffer.read()
right = bottom = 0
for y in range(h):
    lit = len(data[y * w * 3:(y + 1) * w * 3].rstrip(b"\0"))
    if lit:
        right, bottom = max(right, (lit + 2) // 3), y + 1
print(right, bottom)' "$(identify -format %w "$1")" "$(identify -format %h "$1")"
}

for size in "${sizes[@]}"; do
  read -r want_width want_height <<<"$size"
  xdotool windowmove "$window" 0 0 windowsize "$window" "$want_width" "$want_height"
  sleep 1.5
  read -r got_width got_height <<<"$(window_size)"
  if [ "$mode" = jalv ]; then
    import -window "$window" "$work/shot.png" || fail "no screenshot of the window at $size"
    read -r editor_width editor_height <<<"$(editor_box "$work/shot.png")"
    space_width=$got_width space_height=$got_height
  else
    # The window may not be larger than asked for; the editor is what is inside its frame.
    [ "$got_width" -le "$want_width" ] && [ "$got_height" -le "$want_height" ] \
      || fail "asked for a ${want_width}x${want_height} window, the app made it ${got_width}x${got_height}"
    editor_width=$((got_width - frame_width)) editor_height=$((got_height - frame_height))
    space_width=$((want_width - frame_width)) space_height=$((want_height - frame_height))
  fi
  [ -n "${MARLO_HOST_ARTIFACTS:-}" ] && mkdir -p "$MARLO_HOST_ARTIFACTS" \
    && import -window "$window" "$MARLO_HOST_ARTIFACTS/resize-$mode-${want_width}x${want_height}.png"
  echo "window ${want_width}x${want_height} -> ${got_width}x${got_height}, editor ${editor_width}x${editor_height}"
  awk -v w="$editor_width" -v h="$editor_height" -v sw="$space_width" -v sh="$space_height" -v a="$aspect" \
    -v mw="$max_width" -v mh="$max_height" 'BEGIN {
      if (w > sw || h > sh) { print "the editor is larger than its window"; exit 1 }
      if (h <= 0 || (w / a - h) > 1 || (h - w / a) > 1) { print "the editor is cut off or lost its shape"; exit 1 }
      fills = (sw - w <= 2) || (sh - h <= 2) || (w == mw && h == mh)
      if (! fills) { print "the editor does not use the window"; exit 1 }
    }' || fail "at a ${want_width}x${want_height} window the editor is ${editor_width}x${editor_height} in ${space_width}x${space_height}"
done
echo "$mode: the whole editor is inside the window at every size"
