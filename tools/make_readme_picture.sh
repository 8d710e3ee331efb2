#!/usr/bin/env bash
# Regenerates the README's pictures, drawn sharp (2x) by marlo-snapshot at the default size
# after the demo clip has run through the processor:
#   docs/marlo-editor.png             simple view, "Podcast Host" preset
#   docs/marlo-editor-fine.png        fine-tune view, "Podcast Host" preset
#   docs/marlo-editor-noisy-room.png  simple view, "Noisy Room Rescue" with the room noise
#                                     learned from the clip's first 0.75 s of room tone
#   docs/marlo-presets.png, docs/marlo-settings.png  the preset browser (with two user presets) and
#                                     the settings popover
#   MARLO_BUILD_DIR  build folder holding marlo-snapshot and marlo-render (default: build/; built if missing)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MARLO_BUILD_DIR:-$here/build}"
snapshot="$build/marlo-snapshot"
render="$build/marlo-render"
if [ ! -x "$snapshot" ] || [ ! -x "$render" ]; then
  MARLO_BUILD_DIR="$build" MARLO_BUILD_TARGETS="marlo-snapshot marlo-render" "$here/tools/build.sh"
fi

# A fresh HOME, so that a stored window size or user preset of this machine plays no part.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
demo="$here/tools/demo/demo-voice.flac"
mkdir -p "$here/docs"

"$snapshot" -o "$here/docs/marlo-editor.png" --scale 2 --preset "Podcast Host" --feed "$demo"
"$snapshot" -o "$here/docs/marlo-editor-fine.png" --scale 2 --preset "Podcast Host" --feed "$demo" --view fine

"$render" --learn-noise 0:0.75 --save-noise-profile "$work/room.mrlnoise" -o "$work/learned.wav" "$demo" >/dev/null
"$snapshot" -o "$here/docs/marlo-editor-noisy-room.png" --scale 2 --preset "Noisy Room Rescue" \
  --noise-profile "$work/room.mrlnoise" --feed "$demo"
"$snapshot" -o "$here/docs/marlo-presets.png" --scale 2 --preset "Podcast Host" --overlay presets \
  --user-preset "Morning Read" --user-preset "Interview Guest"
"$snapshot" -o "$here/docs/marlo-settings.png" --scale 2 --preset "Podcast Host" --overlay settings
echo "wrote docs/marlo-editor.png, docs/marlo-editor-fine.png, docs/marlo-editor-noisy-room.png, docs/marlo-presets.png, docs/marlo-settings.png"
