#!/usr/bin/env bash
# The batch soak (see bench/batch_soak.py): COUNT short real-voice files in mixed formats and
# rates, some damaged, one unreadable, rendered with -j at every core, --plot-dir and --report,
# killed with SIGKILL midway and run again; checks what is left and prints the figures.
#   bench/batch_soak.sh [path/to/marlo-render]    env: COUNT (1000), JOBS (every core), WORK, KEEP=1
# The suite runs a small one (COUNT=60, JOBS=4) as batch.soak_small.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec /usr/bin/python3 -B "$here/bench/batch_soak.py" "${1:-$here/build/marlo-render}"
