#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

tools/install-deps.sh
tools/build.sh

# The plug-in hosts' tests open no window but JUCE's GUI classes want a display.
cd build
xvfb-run -a ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 600
