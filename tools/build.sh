#!/usr/bin/env bash
# Configures and builds Marlo in build/ (or $MARLO_BUILD_DIR) with every core.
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
cmake --build "$build" --parallel "$(nproc)"
