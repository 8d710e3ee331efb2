# Shared by the windowed host scripts (source after host_processes.sh): an X server
# of the test's own (Xvfb, no window manager), so parallel tests never share a display.

# start_x_display WORK_DIR [WIDTHxHEIGHT]: starts it and exports DISPLAY.
start_x_display() {
  local work="$1" screen="${2:-1920x1200}"
  exec 5>"$work/display"
  start_process "$work/xvfb.log" Xvfb -displayfd 5 -screen 0 "${screen}x24" -nolisten tcp
  exec 5>&-
  wait_for 10 "Xvfb never named its display" test -s "$work/display"
  export DISPLAY=":$(cat "$work/display")"
}

# wait_for_marlo_window SECONDS: until the app shows its window; sets `window` to its id.
wait_for_marlo_window() {
  wait_for "$1" "the app never showed its window" sh -c 'xdotool search --onlyvisible --name "^Marlo$"'
  window="$(timeout -k 2 10 xdotool search --onlyvisible --name '^Marlo$' | head -1)"
  [ -n "$window" ] || fail "xdotool lost the app's window"
}
