#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build, the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# every parser of outside input fuzzed for a short fixed time, the threading
# tests under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

run_all="${MARLO_TEST_ALL:-0}"
[ "${1:-}" = --all ] && run_all=1

tools/install-deps.sh

echo "== source format"
tools/check_format.sh

# JUCE's GUI classes (the plug-in hosts, the standalone app) want a display.
run_ctest() { (cd "$1" && shift && xvfb-run -a ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 900 "$@"); }

echo "== build and test"
tools/build.sh
run_ctest build

# --- the Debian package, made from the build above ---------------------------------
echo "== the Debian package"
tests/package/check_package.sh build
# Installing it changes the machine for a minute: scheduled runs only.
if [ "$run_all" = 1 ]; then
  echo "== the Debian package, installed and removed again"
  tests/package/check_installed_package.sh build
fi
# ------------------------------------------------------------------------------------

echo "== address and undefined-behaviour sanitizers"
MARLO_BUILD_DIR="$here/build-asan" tools/build.sh -DMARLO_SANITIZE=address,undefined -DMARLO_BUILD_BENCH=OFF
# print_suppressions=0: a used suppression must not add lines to what the renderer prints.
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-asan

echo "== fuzzing the parsers of outside input (10 s per target)"
MARLO_FUZZ_BUILD_JOBS="$(nproc)" tools/run_fuzzers.sh "$here/build-fuzz" 10

# ThreadSanitizer instruments all of JUCE: on a machine with fewer than four cores that
# build would take the whole run past an hour, so there it runs with --all (or
# MARLO_TEST_ALL=1) only, as a scheduled run.
if [ "$run_all" = 1 ] || [ "$(nproc)" -ge 4 ]; then
  echo "== thread sanitizer (threading tests)"
  MARLO_BUILD_DIR="$here/build-tsan" MARLO_BUILD_TARGETS="marlo_tests marlo_editor_tests" \
    tools/build.sh -DMARLO_SANITIZE=thread -DMARLO_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -R 'Thread|Concurrent|BatchRun|batch\.soak|batch\.shards'
else
  echo "== thread sanitizer: left out on this $(nproc)-core machine (./test.sh --all runs it)"
fi
