#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seed corpus.
#   tools/run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
# BUILD_DIR is configured with clang and MARLO_BUILD_FUZZERS=ON on first use and the
# fuzzers are (re)built. Exits non-zero when any target finds a crash, a leak or a
# failed check; the input that did it is kept in BUILD_DIR/fuzz-findings/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR SECONDS_PER_TARGET [TARGET...]" >&2; exit 2; }
build="$(mkdir -p "$1" && cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_state fuzz_noise_profile fuzz_user_preset fuzz_ui_settings fuzz_render_cli fuzz_audio_input)

export CCACHE_BASEDIR="$(dirname "$here")"
export CCACHE_SLOPPINESS=time_macros
# Leaks inside system libraries that the project cannot mend (listed there) do not stop a run.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/sanitizers/lsan.supp}"
# The fuzz build carries debug information, whose folder ccache would otherwise hash:
# without this, every new build folder compiles JUCE again.
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DMARLO_BUILD_FUZZERS=ON -DMARLO_BUILD_TESTS=OFF -DMARLO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" --parallel "${MARLO_FUZZ_BUILD_JOBS:-8}"

work="$(mktemp -d "${TMPDIR:-/tmp}/marlo-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
  corpus="$work/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  cp "$here/tests/fuzz/corpus/$target/"* "$corpus/"
  echo "== $target: ${seconds} s" >&2
  # Leak checks stay on; a finding is written into $findings and stops the run.
  if ! (cd "$findings" && ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
          -print_final_stats=1 "$corpus" >"$work/$target.log" 2>&1); then
    failed+=("$target")
    tail -n 60 "$work/$target.log" >&2
    echo "== $target FAILED; see $findings" >&2
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$work/$target.log" | tail -n 2 >&2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings in ${#targets[@]} targets (${seconds} s each)" >&2
