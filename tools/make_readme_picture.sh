#!/usr/bin/env bash
# Regenerates the README's pictures, drawn sharp (2x) by marlo-snapshot at the default size:
# docs/marlo-editor.png after the demo clip has run through the "Podcast Host" preset, and
# docs/marlo-presets.png and docs/marlo-settings.png with the preset browser and the
# settings popover open.
#   MARLO_BUILD_DIR  build folder holding marlo-snapshot (default: build/; built if missing)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MARLO_BUILD_DIR:-$here/build}"
snapshot="$build/marlo-snapshot"
if [ ! -x "$snapshot" ]; then
  MARLO_BUILD_DIR="$build" MARLO_BUILD_TARGETS=marlo-snapshot "$here/tools/build.sh"
fi

# A fresh HOME, so that a stored window size or user preset of this machine plays no part.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$here/docs"
HOME="$home" "$snapshot" -o "$here/docs/marlo-editor.png" --scale 2 \
  --preset "Podcast Host" --feed "$here/tools/demo/demo-voice.flac"
HOME="$home" "$snapshot" -o "$here/docs/marlo-presets.png" --scale 2 --preset "Podcast Host" --overlay presets
HOME="$home" "$snapshot" -o "$here/docs/marlo-settings.png" --scale 2 --preset "Podcast Host" --overlay settings
echo "wrote docs/marlo-editor.png, docs/marlo-presets.png and docs/marlo-settings.png"
