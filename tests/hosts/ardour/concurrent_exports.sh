#!/usr/bin/env bash
# Ardour 7 exports the plug-in in both formats, ten exports at a time, in
# rounds: none may crash, hang or write a file of the wrong length.
#
#   concurrent_exports.sh VST3_BUNDLE LV2_BUNDLE [ROUNDS]
#
# A fault that hits one export in three shows with near certainty: four rounds
# are forty exports, twenty per format ((2/3)^20 < 0.0004 per format).
#
# Ardour 7.3 has a deadlock of its own at the start of an export: the export
# holds the engine's process lock while it waits for the butler thread, and the
# butler may still owe the buffering work queued when the session loaded, which
# needs that lock. Such an export is recognised by those two stacks, counted
# and run again (up to three times: on two busy cores about one export in
# fifteen meets it); any other hang fails.
#
# Ardour 7.3 also aborts now and then with a heap report ("double free or
# corruption", "munmap_chunk(): invalid pointer") when it tears down an export:
# seen in main() freeing the export's channels (~PortExportChannel) and in the
# process thread freeing the export graph (ExportGraphBuilder::reset from
# ExportHandler::finish_timespan). Seen with another vendor's plug-in (x42's
# limiter) as with ours; memcheck finds no invalid access in an export with ours
# (LV2 or VST3), and our suite is clean under AddressSanitizer with and without
# the AVX paths. Rare on two cores here (one export in sixty at most), two in
# twenty on the CI machine once.
# Such an abort is recognised by its core dump: glibc's heap report on a thread
# in the export's teardown (those two, the export handler's destructor or the
# session finishing the export), with none of Marlo's code on its stack. It is
# counted and run again (up to three times); any other crash fails, and so does
# one without a core dump (another core pattern).
set -uo pipefail
ulimit -c unlimited 2>/dev/null || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"
vst3="$1" lv2="$2" rounds="${3:-4}"
per_round=10 seconds=10 rate=48000
limit=300     # seconds one export may take on a loaded two-core machine
stuck_probe=20 # seconds after which a running export is checked for the deadlock

work="$(mktemp -d)"
running=()
stop_all() {
  local pid
  for pid in "${running[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
finish() {
  stop_all
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM
export HOME="$work/home"
mkdir -p "$HOME"
fail() {
  echo "concurrent_exports: $*"
  exit 1
}
for tool in ardour7-lua ardour7-export espeak-ng sox gdb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh)"
done

# Speech in both channels, a little noise, $seconds long.
espeak-ng -w "$work/said.wav" "Welcome back. Today we talk about clean voice recordings, \
loudness that stays put, and the small noises that get in the way." || fail "espeak-ng failed"
sox "$work/said.wav" -r "$rate" "$work/voice.wav" repeat 2 trim 0 "$seconds" remix 1 1 \
  || fail "sox failed"
expected_samples="$(soxi -s "$work/voice.wav")"

"$here/make_session.sh" --format VST3 --bundle "$vst3" --audio "$work/voice.wav" "$work/vst3" vst3 \
  || fail "cannot make the VST3 session"
"$here/make_session.sh" --format LV2 --bundle "$lv2" --audio "$work/voice.wav" "$work/lv2" lv2 \
  || fail "cannot make the LV2 session"

# Runs one export in the background, noting its Ardour's process id and start time.
launch() {
  local job="$1" format="${format_of[$1]}"
  rm -rf "$work/$job" "$work/$job.wav"
  cp -R "$work/$format" "$work/$job"
  # Each export its own copy of Ardour's configuration: exports that share it rewrite its
  # sound-file database under each other (liblrdf's "Document is empty", then a heap abort
  # in lrdf_cleanup as Ardour exits).
  mkdir -p "$HOME/.config"
  cp -R "$HOME/.config" "$work/$job/config"
  ardour_env=(XDG_CONFIG_HOME="$work/$job/config")
  [ -f "$work/$job/lv2-path" ] && ardour_env+=(LV2_PATH="$(cat "$work/$job/lv2-path")")
  # From its session folder, so a core dump lands there.
  (cd "$work/$job" && exec env "${ardour_env[@]}" ardour7-export -b float -o "$work/$job.wav" "$work/$job" "$format") \
    >"$work/$job.log" 2>&1 &
  pid_of[$job]=$! started[$job]=$SECONDS
}

# Runs an export again after one of Ardour's own faults (WHAT), counting the attempt.
rerun() {
  local job="$1" what="$2"
  echo "$job (${format_of[$job]}): Ardour's $what; run again"
  retried[$job]=$((${retried[$job]:-0} + 1))
  launch "$job"
}

deadlocks=0 teardown_aborts=0 exports=0
start_time=$SECONDS
for round in $(seq 1 "$rounds"); do
  declare -A pid_of=() format_of=() started=() retried=()
  for i in $(seq 1 "$per_round"); do
    job="r$round-$i"
    format_of[$job]=$([ $((i % 2)) = 0 ] && echo vst3 || echo lv2)
    launch "$job"
  done
  running=("${pid_of[@]}")

  pending=("${!pid_of[@]}")
  while [ ${#pending[@]} -gt 0 ]; do
    sleep 1
    running=()
    for job in "${pending[@]}"; do running+=("${pid_of[$job]}"); done
    still=()
    for job in "${pending[@]}"; do
      pid="${pid_of[$job]}"
      if kill -0 "$pid" 2>/dev/null; then
        age=$((SECONDS - started[$job]))
        if [ "$age" -ge "$stuck_probe" ] && ! grep -q "Exporting Audio" "$work/$job.log" \
           && [ "${retried[$job]:-0}" -lt 3 ] && ardour_export_deadlocked "$pid" "$work/stacks"; then
          kill -KILL "$pid"
          wait "$pid" 2>/dev/null
          deadlocks=$((deadlocks + 1))
          rerun "$job" "export-start deadlock"
          still+=("$job")
        elif [ "$age" -ge "$limit" ]; then
          timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt 12" >"$work/stacks" 2>&1
          cat "$work/stacks" "$work/$job.log"
          fail "$job (${format_of[$job]}) still running after ${limit} s: hung"
        else
          still+=("$job")
        fi
        continue
      fi
      wait "$pid"
      status=$?
      exports=$((exports + 1))
      if [ "$status" = 134 ] && [ "${retried[$job]:-0}" -lt 3 ] \
         && ardour_export_heap_abort "$work/$job" "$work/crash"; then
        teardown_aborts=$((teardown_aborts + 1))
        rerun "$job" "heap abort tearing down the export"
        still+=("$job")
        continue
      fi
      if [ "$status" != 0 ]; then
        cat "$work/$job.log"
        # The crashing thread's stack, when a core dump was read.
        [ -f "$work/crash" ] && grep -E '^#|no core dump' "$work/crash"
        fail "$job (${format_of[$job]}): Ardour's export ended with status $status"
      fi
      samples="$(soxi -s "$work/$job.wav" 2>/dev/null)"
      [ "$samples" = "$expected_samples" ] \
        || fail "$job (${format_of[$job]}): wrote ${samples:-no} samples, not $expected_samples"
      rm -rf "$work/$job" "$work/$job.wav"
    done
    pending=("${still[@]}")
  done
  unset pid_of format_of started retried
done

echo "concurrent_exports: $exports exports in $rounds rounds of $per_round, both formats, \
none crashed or hung; Ardour's own export-start deadlock $deadlocks times, its heap abort \
tearing down the export $teardown_aborts times; $((SECONDS - start_time)) s"
