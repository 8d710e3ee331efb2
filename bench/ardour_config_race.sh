#!/usr/bin/env bash
# Counts how concurrent Ardour 7 exports end when they share one configuration
# folder (~/.config/ardour7) and when each has a copy of its own
# (XDG_CONFIG_HOME), with Marlo's VST3, Marlo's LV2 and another maker's LV2 (x42's
# digital peak limiter) as a control: rounds of ten concurrent `ardour7-export`
# runs of a 20-s stereo session on the dummy backend, as the concurrent export
# test runs them.
#   bench/ardour_config_race.sh [BUILD_DIR]   env: ROUNDS (default 10), PER_ROUND (default 10), LIMIT (s, default 240),
#                                                  PLUGINS ("marlo-vst3 marlo-lv2 x42-dpl"),
#                                                  CONFIGS ("shared own"), KEEP (a folder for the
#                                                  logs, stacks and core dumps' stacks of the faults)
# Prints one line per plug-in and configuration: exports, clean ones, segfaults,
# aborts, hangs (still running after LIMIT s; their stacks are kept), other
# failures, and how many logs show liblrdf's "XML parser error".
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
rounds="${ROUNDS:-10}" limit="${LIMIT:-240}"
plugins="${PLUGINS:-marlo-vst3 marlo-lv2 x42-dpl}" configs="${CONFIGS:-shared own}"
per_round="${PER_ROUND:-10}" seconds=20 rate=48000
ulimit -c unlimited 2>/dev/null || true
source "$here/tests/hosts/ardour/ardour_env.sh"

work="$(mktemp -d)"
keep="${KEEP:-$work/keep}"
mkdir -p "$keep"
trap 'kill -KILL $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
export MARLO_WEB_ROOT=http://127.0.0.1:9

espeak-ng -w "$work/said.wav" "Welcome back. Today we talk about clean voice recordings, \
loudness that stays put, and the small noises that get in the way." || exit 1
sox "$work/said.wav" -r "$rate" "$work/voice.wav" repeat 4 trim 0 "$seconds" remix 1 1 || exit 1
expected="$(soxi -s "$work/voice.wav")"

# x42's limiter alone on LV2_PATH, as Marlo's bundle is: the other bundles in
# /usr/lib/lv2 would only lengthen every session load.
mkdir -p "$work/x42"
ln -s /usr/lib/lv2/dpl.lv2 "$work/x42/dpl.lv2"
make_session() {
  case "$1" in
    marlo-vst3) "$here/tests/hosts/ardour/make_session.sh" --format VST3 \
      --bundle "$build/Marlo_artefacts/Release/VST3/Marlo.vst3" --audio "$work/voice.wav" "$work/$1" "$1" ;;
    marlo-lv2) "$here/tests/hosts/ardour/make_session.sh" --format LV2 \
      --bundle "$build/Marlo_artefacts/Release/LV2/Marlo.lv2" --audio "$work/voice.wav" "$work/$1" "$1" ;;
    x42-dpl) "$here/tests/hosts/ardour/make_session.sh" --format LV2 --bundle "$work/x42/dpl.lv2" \
      --plugin "http://gareus.org/oss/lv2/dpl#stereo" --audio "$work/voice.wav" "$work/$1" "$1" ;;
  esac
}

# One export of session PLUGIN as job JOB, with the shared configuration or a copy.
launch() {
  local job="$1" plugin="$2" config="$3" env=()
  rm -rf "$work/$job" "$work/$job.wav" "$work/$job.config"
  cp -R "$work/$plugin" "$work/$job"
  [ -f "$work/$job/lv2-path" ] && env+=(LV2_PATH="$(cat "$work/$job/lv2-path")")
  if [ "$config" = own ]; then
    cp -R "$work/pristine-config" "$work/$job.config"
    env+=(XDG_CONFIG_HOME="$work/$job.config")
  fi
  (cd "$work/$job" && exec env "${env[@]}" ardour7-export -b float -o "$work/$job.wav" "$work/$job" "$plugin") \
    >"$work/$job.log" 2>&1 &
  pid_of[$job]=$!
}

printf '%-11s %-7s %7s %6s %9s %6s %5s %6s %11s\n' plugin config exports clean segfaults aborts hangs other lrdf_errors
for plugin in $plugins; do
  make_session "$plugin" >"$work/make-$plugin.log" 2>&1 || { cat "$work/make-$plugin.log"; exit 1; }
  # Every set of rounds starts from the configuration the session was made with.
  rm -rf "$work/pristine-config"
  cp -R "$HOME/.config" "$work/pristine-config"
  for config in $configs; do
    rm -rf "$HOME/.config"
    cp -R "$work/pristine-config" "$HOME/.config"
    declare -A count=([clean]=0 [segv]=0 [abort]=0 [hang]=0 [other]=0 [lrdf]=0)
    exports=0
    for round in $(seq 1 "$rounds"); do
      declare -A pid_of=()
      for i in $(seq 1 "$per_round"); do launch "r$round-$i" "$plugin" "$config"; done
      deadline=$((SECONDS + limit))
      for job in "${!pid_of[@]}"; do
        pid="${pid_of[$job]}"
        while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
        name="$plugin-$config-$job"
        exports=$((exports + 1))
        grep -q "XML parser error" "$work/$job.log" && count[lrdf]=$((count[lrdf] + 1))
        if kill -0 "$pid" 2>/dev/null; then
          count[hang]=$((count[hang] + 1))
          timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt 10" >"$keep/$name.hang-stacks" 2>&1
          kill -KILL "$pid"
          wait "$pid" 2>/dev/null
          cp "$work/$job.log" "$keep/$name.log"
          continue
        fi
        wait "$pid"
        status=$?
        samples="$(soxi -s "$work/$job.wav" 2>/dev/null)"
        case "$status" in
          0) kind=clean; [ "$samples" = "$expected" ] || kind=other ;;
          139) kind=segv ;;
          134) kind=abort ;;
          *) kind=other ;;
        esac
        count[$kind]=$((count[$kind] + 1))
        if [ "$kind" != clean ]; then
          { echo "status $status, ${samples:-no} samples"; ardour_crash_stack "$work/$job"; } >"$keep/$name.crash"
          cp "$work/$job.log" "$keep/$name.log"
        fi
        rm -rf "$work/$job" "$work/$job.wav" "$work/$job.config"
      done
      unset pid_of
    done
    printf '%-11s %-7s %7d %6d %9d %6d %5d %6d %11d\n' "$plugin" "$config" "$exports" "${count[clean]}" \
      "${count[segv]}" "${count[abort]}" "${count[hang]}" "${count[other]}" "${count[lrdf]}"
    unset count
  done
done
