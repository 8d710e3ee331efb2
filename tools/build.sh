#!/usr/bin/env bash
# Configures and builds Marlo with every core.
#   MARLO_BUILD_DIR      build folder (default: build/)
#   MARLO_BUILD_TARGETS  targets to build (default: all)
#   MARLO_BUILD_JOBS     parallel compile jobs (default: every core)
# Extra arguments are passed to CMake when the folder is first configured.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MARLO_BUILD_DIR:-$here/build}"

# ccache needs to ignore the absolute source path and juce_core's __DATE__.
export CCACHE_BASEDIR="$(dirname "$here")"
export CCACHE_SLOPPINESS=time_macros
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
fi
targets=()
for t in ${MARLO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${MARLO_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
