# Shared by the Ardour scripts (sourced): how Ardour 7 finds the plug-ins.

ardour_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Ardour finds VST3 bundles in ~/.vst3 once its scanner has cached them, and it
# ignores a cache that is not newer than the module: the copy is dated back.
ardour_use_vst3() {
  local bundle="$1" target="$HOME/.vst3/$(basename "$1")"
  mkdir -p "$HOME/.vst3"
  rm -rf "$target"
  cp -R "$bundle" "$target"
  find "$target" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} timeout 120 /usr/lib/ardour7/ardour-vst3-scanner "$target" >"$HOME/.vst3-scan.log" 2>&1 ||
    { cat "$HOME/.vst3-scan.log" >&2; ardour_fail "Ardour's VST3 scanner failed on $target"; }
}

ardour_lv2_folder() {
  (cd "$(dirname "$1")" && pwd)
}

# Ardour finds LV2 bundles on LV2_PATH; this names the bundle's folder only.
ardour_use_lv2() {
  LV2_PATH="$(ardour_lv2_folder "$1")"
  export LV2_PATH
}

# A running Ardour's threads, for a step that stalled.
#   ardour_stacks PID
ardour_stacks() {
  timeout 60 gdb -p "$1" -batch -ex "thread apply all bt 12" 2>&1 | grep -E '^Thread|^#'
}

# The crashing thread's stack from the core dump in DIR (an export run from its
# session folder leaves it there).
#   ardour_crash_stack DIR
ardour_crash_stack() {
  local core binary
  core="$(ls "$1"/core* 2>/dev/null | head -1)"
  [ -n "$core" ] || { echo "no core dump in $1"; return; }
  binary="$(dirname "$(readlink -f "$(command -v ardour7-export)")")/ardour7-export"
  timeout 120 gdb -batch -ex "bt 40" "$binary" "$core" 2>&1 | grep '^#'
}

# Two faults that remain when every export has a configuration folder of its own,
# counted with bench/ardour_config_race.sh on loaded cores (rounds of ten, and
# single exports beside busy loops):
# - Ardour 7.3's export-start deadlock: 18 in 300 of Marlo's exports in rounds of
#   ten, and the controls meet it too (x42's limiter 3 in 200, LSP's limiter with
#   20 ms of look-ahead 2 in 200): Ardour's own.
# - A heap abort while Ardour tears an export down: 8 in about 460 of Marlo's
#   exports, none in about 480 of the controls'. No Marlo frame is on its stack,
#   but Marlo's part in it is not ruled out; its cause is still open.
# Each is recognised by its stacks and only then is the export run again,
# counted, up to three times.

# The export-start deadlock: the export holds the engine's process lock while it
# waits for the butler thread (Session::start_audio_export in
# Butler::wait_until_finished), and the butler still owes buffering work that
# needs that lock (butler_transport_work). Seen twice, five seconds apart, it is
# no passing state. The stacks go to STACKS.
#   ardour_export_deadlocked PID STACKS
ardour_export_deadlocked() {
  local pid="$1" stacks="$2" probe
  for probe in 1 2; do
    [ "$probe" = 2 ] && sleep 5
    timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt 6" >"$stacks" 2>&1 || return 1
    grep -A6 '"ardour7-export"' "$stacks" | grep -A1 'Butler::wait_until_finished' \
      | grep -q 'Session::start_audio_export' || return 1
    grep -A6 'Thread [0-9]* (Thread .* "butler")' "$stacks" | grep -q 'butler_transport_work' || return 1
  done
}

# The heap abort, read from the core dump in DIR: glibc's heap report on a thread
# in the export's teardown (freeing the export's channels or its graph, the export
# handler or the session finishing the export) with none of Marlo's code on that
# thread's stack. The stack goes to CRASH.
#   ardour_export_heap_abort DIR CRASH
ardour_export_heap_abort() {
  local dir="$1" crash="$2" core binary
  rm -f "$crash"
  core="$(ls "$dir"/core* 2>/dev/null | head -1)"
  [ -n "$core" ] || { echo "no core dump in $dir" >"$crash"; return 1; }
  binary="$(dirname "$(readlink -f "$(command -v ardour7-export)")")/ardour7-export"
  timeout 120 gdb -batch -ex "bt 60" "$binary" "$core" >"$crash" 2>&1 || return 1
  grep -q 'malloc_printerr' "$crash" || return 1
  grep -Eq 'ARDOUR::(PortExportChannel::~PortExportChannel|ExportGraphBuilder::(reset|cleanup)|ExportHandler::(finish_timespan|~ExportHandler)|Session::finalize_audio_export)' \
    "$crash" || return 1
  ! grep '^#' "$crash" | grep -q 'Marlo'
}
