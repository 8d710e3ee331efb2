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

# Ardour 7.3 picks AVX-512 routines for its buffer arithmetic on a CPU that has
# AVX-512F, and they write up to seven samples past the end of the buffer when
# asked for fewer than eight and both pointers share a 16- or 32-byte alignment
# (their alignment preamble takes 4 or 8 samples whatever is left). An export's
# port channel meets that when its delay line wraps a few samples before the end
# of a block: the samples land on the next heap block's header, and glibc aborts
# later ("free(): invalid next size", "corrupted size vs. prev_size") in
# ExportGraphBuilder::reset or in ~PortExportChannel at exit. Where the delay
# lines wrap follows from how the latency pre-roll cuts the first cycles, and the
# alignments from where the heap put the buffers, so it comes and goes from run
# to run (bench/ardour_avx512_overrun.sh shows the routines' fault alone).
# Measured on two loaded cores, single 2-s exports of Marlo's LV2: 5 aborts in
# 100 with these routines, 0 in 200 without.
# ARDOUR_FPU_FLAGS is Ardour's own override of the CPU features it detects
# (PBD::FPU: 0x1 flush to zero, 0x2 denormals are zero, 0x4 SSE, 0x8 SSE2,
# 0x10 AVX, 0x40 FMA, 0x80 AVX-512F); without 0x80 it takes its AVX routines,
# which stay inside the buffer. A value already set is left alone.
ardour_avoid_avx512() {
  [ -z "${ARDOUR_FPU_FLAGS:-}" ] || return 0
  grep -qw avx512f /proc/cpuinfo 2>/dev/null || return 0
  local flags=$((0x1 | 0x2 | 0x4 | 0x8 | 0x10))
  grep -qw fma /proc/cpuinfo && flags=$((flags | 0x40))
  export ARDOUR_FPU_FLAGS="$flags"
}
ardour_avoid_avx512

# Ardour 7.3's export-start deadlock remains when every export has a
# configuration folder of its own: 18 in 300 of Marlo's exports in rounds of
# ten on loaded cores (bench/ardour_config_race.sh), and the controls meet it too
# (x42's limiter 3 in 200, LSP's limiter with 20 ms of look-ahead 2 in 200):
# Ardour's own. It is recognised by its stacks and only then is the export run
# again, counted, up to three times.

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
