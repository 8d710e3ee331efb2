# Shared by the windowed host scripts (source after host_processes.sh): an X server
# of the test's own (Xvfb, no window manager), so parallel tests never share a display.

# start_x_display WORK_DIR [WIDTHxHEIGHT]: starts it and exports DISPLAY.
start_x_display() {
  local work="$1" screen="${2:-1920x1200}"
  exec 5>"$work/display"
  start_process "$work/xvfb.log" Xvfb -displayfd 5 -screen 0 "${screen}x24" -nolisten tcp
  exec 5>&-
  wait_for 10 "X display" test -s "$work/display"
  export DISPLAY=":$(cat "$work/display")"
}
