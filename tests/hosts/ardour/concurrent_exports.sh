#!/usr/bin/env bash
# Ardour 7 exports the plug-in in both formats, ten exports at a time, in
# rounds: none may crash or hang, every file has the session's length and is
# processed (not the input, which is what Ardour exports without an error when
# it cannot find the plug-in).
#
#   concurrent_exports.sh VST3_BUNDLE LV2_BUNDLE [ROUNDS]
#
# A fault that hits one export in three shows with near certainty: four rounds
# are forty exports, twenty per format ((2/3)^20 < 0.0004 per format).
#
# Each export has a configuration folder of its own (XDG_CONFIG_HOME, a copy
# of the one the sessions were made with). Ardour processes that share
# ~/.config/ardour7 race on its files: each one reads and rewrites the
# sound-file database sfdb (parsed by liblrdf: "XML parser error: Document is
# empty", then heap aborts, e.g. in lrdf_cleanup), recent and
# plugin_metadata/scan_log. bench/ardour_config_race.sh counts what that does.
#
# Ardour runs without its AVX-512 routines, which overrun buffers (ardour_env.sh).
# One fault of Ardour's own remains, its export-start deadlock (ardour_env.sh,
# with its counts): it is recognised by its stacks, counted, and only such an
# export is run again (up to three times). Any crash fails the test.
#
# Each export has a deadline for loading its session (until Ardour prints
# "Exporting Audio") and one for rendering it; a stalled export is named with
# the step it stalled in, and its threads' stacks are printed.
set -uo pipefail
ulimit -c unlimited 2>/dev/null || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour_env.sh"
vst3="$1" lv2="$2" rounds="${3:-4}"
per_round=10 seconds=10 rate=48000
load_limit=180   # seconds an export may take to load its session on a loaded two-core machine
render_limit=180 # and to render it
stuck_probe=20   # seconds between checks of a loading export for Ardour's deadlock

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
cp -R "$HOME/.config" "$work/config"

# How far the difference between export A and the input lies below the input, in dB (RMS).
below_input() {
  local difference level
  difference="$(sox -q -m -v 1 "$1" -v -1 "$work/voice.wav" -n stat 2>&1 | awk '/^RMS +amplitude/{print $3}')"
  level="$(sox -q "$work/voice.wav" -n stat 2>&1 | awk '/^RMS +amplitude/{print $3}')"
  awk -v d="$difference" -v l="$level" 'BEGIN{printf "%.1f", (d > 0 ? 20 * log(l / d) / log(10) : 999)}'
}

# Runs one export in the background with a configuration folder of its own,
# noting its Ardour's process id and start time.
launch() {
  local job="$1" format="${format_of[$1]}" ardour_env=()
  cp -R "$work/$format" "$work/$job"
  cp -R "$work/config" "$work/$job.config"
  ardour_env=(XDG_CONFIG_HOME="$work/$job.config")
  [ -f "$work/$job/lv2-path" ] && ardour_env+=(LV2_PATH="$(cat "$work/$job/lv2-path")")
  # From its session folder, so a core dump lands there.
  (cd "$work/$job" && exec env "${ardour_env[@]}" ardour7-export -b float -o "$work/$job.wav" "$work/$job" "$format") \
    >"$work/$job.log" 2>&1 &
  pid_of[$job]=$! started[$job]=$SECONDS
}

# Runs an export again after Ardour's recognised deadlock (WHAT), counting the attempt.
rerun() {
  local job="$1" what="$2"
  echo "$job (${format_of[$job]}): Ardour's $what; run again"
  retried[$job]=$((${retried[$job]:-0} + 1))
  rm -rf "$work/$job" "$work/$job.wav" "$work/$job.config"
  unset "rendering[$job]" "probed[$job]"
  launch "$job"
}

# A stalled export: its threads' stacks, its output, and the step it stalled in.
stalled() {
  local job="$1" what="$2"
  ardour_stacks "${pid_of[$job]}"
  cat "$work/$job.log"
  fail "$job (${format_of[$job]}): $what"
}

exports=0 closest=-999 deadlocks=0
start_time=$SECONDS
for round in $(seq 1 "$rounds"); do
  declare -A pid_of=() format_of=() started=() rendering=() retried=() probed=()
  for i in $(seq 1 "$per_round"); do
    job="r$round-$i"
    format_of[$job]=$([ $((i % 2)) = 0 ] && echo vst3 || echo lv2)
    launch "$job"
  done
  running=("${pid_of[@]}")

  pending=("${!pid_of[@]}")
  while [ ${#pending[@]} -gt 0 ]; do
    sleep 1
    still=()
    for job in "${pending[@]}"; do
      pid="${pid_of[$job]}"
      if kill -0 "$pid" 2>/dev/null; then
        if [ -z "${rendering[$job]:-}" ]; then
          grep -q "Exporting Audio" "$work/$job.log" && rendering[$job]=$SECONDS
        fi
        if [ -z "${rendering[$job]:-}" ] && [ $((SECONDS - ${probed[$job]:-${started[$job]}})) -ge "$stuck_probe" ] \
           && [ "${retried[$job]:-0}" -lt 3 ] && probed[$job]=$SECONDS && ardour_export_deadlocked "$pid" "$work/stacks"; then
          kill -KILL "$pid"
          wait "$pid" 2>/dev/null
          deadlocks=$((deadlocks + 1))
          rerun "$job" "export-start deadlock"
        elif [ -z "${rendering[$job]:-}" ] && [ $((SECONDS - started[$job])) -ge "$load_limit" ]; then
          stalled "$job" "the session did not load within $load_limit s (no \"Exporting Audio\" yet)"
        elif [ -n "${rendering[$job]:-}" ] && [ $((SECONDS - rendering[$job])) -ge "$render_limit" ]; then
          stalled "$job" "the export did not finish within $render_limit s of starting to render"
        fi
        still+=("$job")
        continue
      fi
      wait "$pid"
      status=$?
      exports=$((exports + 1))
      if [ "$status" != 0 ]; then
        cat "$work/$job.log"
        ardour_crash_stack "$work/$job"
        fail "$job (${format_of[$job]}): Ardour's export ended with status $status"
      fi
      samples="$(soxi -s "$work/$job.wav" 2>/dev/null)"
      [ "$samples" = "$expected_samples" ] \
        || fail "$job (${format_of[$job]}): wrote ${samples:-no} samples, not $expected_samples"
      below="$(below_input "$work/$job.wav")"
      awk -v b="$below" 'BEGIN{exit !(b <= 10)}' \
        || fail "$job (${format_of[$job]}): the export is the input ($below dB from it): the plug-in did not run"
      closest="$(awk -v a="$closest" -v b="$below" 'BEGIN{print (b > a ? b : a)}')"
      rm -rf "$work/$job" "$work/$job.wav" "$work/$job.config"
    done
    pending=("${still[@]}")
    running=()
    for job in "${pending[@]}"; do running+=("${pid_of[$job]}"); done
  done
  unset pid_of format_of started rendering retried probed
done

echo "concurrent_exports: $exports exports in $rounds rounds of $per_round, both formats, each with a \
configuration folder of its own: none crashed or hung, each of the session's length and processed \
(each differs from the input, the difference at most $closest dB below it); Ardour's export-start \
deadlock $deadlocks times; $((SECONDS - start_time)) s"
