# Shared by the host scripts: host processes started in the background stay in
# the test's process group and are stopped by their ids when the script ends.
# Every step that waits on a host has a deadline of its own, so a stalled host
# fails the test with the step that stalled named ("jalv never showed its ports
# after 20 s"), well before ctest's own timeout, which would only say "Timeout".

started_pids=()
started_logs=()
stage_name=""
stage_start=$SECONDS
stage_times=()

# stage NAME: the step the script is in, for the timing line and failure messages.
stage() {
  [ -n "$stage_name" ] && stage_times+=("$stage_name $((SECONDS - stage_start)) s")
  stage_name="$1"
  stage_start=$SECONDS
}

# Prints how long each step took (on a loaded machine this shows which one was slow).
stage_summary() {
  local joined
  stage ""
  joined="$(printf '%s, ' "${stage_times[@]}")"
  echo "steps: ${joined%, }"
}

# Prints the hosts' last words with the reason.
fail() {
  local log
  echo "FAIL: $*" >&2
  [ -n "$stage_name" ] && echo "in step \"$stage_name\", $((SECONDS - stage_start)) s in; $(stage_summary)" >&2
  for log in "${started_logs[@]}"; do echo "--- $log" >&2; tail -n 15 "$log" >&2; done
  exit 1
}

# start_process LOG COMMAND...: runs COMMAND in the background with its output in LOG.
start_process() {
  local log="$1"; shift
  # Explicit, or a background job reads /dev/null instead of the caller's stdin.
  "$@" <&0 >"$log" 2>&1 &
  started_pids+=($!)
  started_logs+=("$log")
}

# Stops the started processes, last first: politely, then after 5 s for good.
stop_started_processes() {
  local pid i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    pid="${started_pids[$i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  started_pids=()
}

# within SECONDS WHAT COMMAND...: runs COMMAND (a program, not a function) and
# fails the test with "WHAT did not finish within SECONDS s" when it stalls;
# otherwise returns COMMAND's status.
within() {
  local seconds="$1" what="$2" status=0
  shift 2
  timeout -k 5 "$seconds" "$@" || status=$?
  { [ "$status" = 124 ] || [ "$status" = 137 ]; } && fail "$what did not finish within $seconds s"
  return "$status"
}

# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds, or fails the test
# with "WHAT after SECONDS s". Each try is bounded too: a client of a stalled
# server blocks rather than fails.
wait_for() {
  local seconds="$1" what="$2"; shift 2
  local deadline=$((SECONDS + seconds))
  until timeout -k 2 5 "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "$what after $seconds s"
    sleep 0.2
  done
}

# wav_data_to_raw WAV RAW: copies the samples of WAV's data chunk to RAW.
wav_data_to_raw() {
  local wav="$1" raw="$2" offset=12 id size total
  total="$(stat -c %s "$wav")"
  while [ $((offset + 8)) -le "$total" ]; do
    id="$(dd if="$wav" bs=1 skip="$offset" count=4 2>/dev/null)"
    size="$(od -An -tu4 -j $((offset + 4)) -N4 "$wav" | tr -d ' ')"
    if [ "$id" = data ]; then
      tail -c +$((offset + 9)) "$wav" | head -c "$size" >"$raw"
      return 0
    fi
    offset=$((offset + 8 + size + size % 2))
  done
  return 1
}
