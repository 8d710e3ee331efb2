#!/usr/bin/env bash
# Installs what is missing, builds if needed and runs marlo-render.
# With no arguments: renders the bundled demo clip and says where the result went.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/tools/install-deps.sh"
"$here/tools/build.sh" >/dev/null

render="$here/build/marlo-render"
if [ $# -gt 0 ]; then
  exec "$render" "$@"
fi

out="$here/build/demo/demo-voice-marlo.wav"
mkdir -p "$(dirname "$out")"
"$render" "$here/tools/demo/demo-voice.flac" -o "$out" --force --plot "${out%.wav}.png"
echo "Demo output: $out"
