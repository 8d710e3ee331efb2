#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build, the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# every parser of outside input fuzzed for a short fixed time, the threading
# tests under ThreadSanitizer. Prints how long each stage took.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

# Every stage runs on every machine. --all (or MARLO_TEST_ALL=1) adds what changes the
# machine: the Debian package installed and removed again.
run_all="${MARLO_TEST_ALL:-0}"
[ "${1:-}" = --all ] && run_all=1 && shift

tools/install-deps.sh

stage_name="" stage_start=$SECONDS stage_times=()
# stage NAME: ends the running stage (noting its time) and starts NAME.
stage() {
  [ -n "$stage_name" ] && stage_times+=("$stage_name $((SECONDS - stage_start)) s")
  stage_name="$1" stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}
report_times() {
  local status=$? joined
  stage ""
  joined="$(printf '%s, ' "${stage_times[@]}")"
  echo "== stage times: ${joined%, }; $SECONDS s in all$([ "$status" = 0 ] || echo ", stopped by a failure")"
}
trap report_times EXIT

stage "source format"
tools/check_format.sh

# JUCE's GUI classes (the plug-in hosts, the standalone app) want a display.
run_ctest() { (cd "$1" && shift && xvfb-run -a ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 900 "$@"); }

stage "build"
tools/build.sh
stage "test"
run_ctest build

stage "the Debian package, made from the build above"
tests/package/check_package.sh build
if [ "$run_all" = 1 ]; then
  stage "the Debian package, installed and removed again"
  tests/package/check_installed_package.sh build
fi

stage "address and undefined-behaviour sanitizers: build"
MARLO_BUILD_DIR="$here/build-asan" tools/build.sh -DMARLO_SANITIZE=address,undefined -DMARLO_BUILD_BENCH=OFF
stage "address and undefined-behaviour sanitizers: test"
# print_suppressions=0: a used suppression must not add lines to what the renderer prints.
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-asan

stage "fuzzing the parsers of outside input (10 s per target)"
MARLO_FUZZ_BUILD_JOBS="$(nproc)" tools/run_fuzzers.sh "$here/build-fuzz" 10

# ThreadSanitizer instruments all of JUCE; on two cores its build takes about six
# minutes, and the whole run stays well inside an hour.
stage "thread sanitizer (threading tests): build"
MARLO_BUILD_DIR="$here/build-tsan" MARLO_BUILD_TARGETS="marlo_tests marlo_editor_tests" \
  tools/build.sh -DMARLO_SANITIZE=thread -DMARLO_BUILD_BENCH=OFF
stage "thread sanitizer (threading tests): test"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -R 'Thread|Concurrent|BatchRun|batch\.soak|batch\.shards'
