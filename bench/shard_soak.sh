#!/usr/bin/env bash
# The shard soak (see bench/shard_soak.py): COUNT short real-voice files in a manifest,
# rendered by one process and by each of the README's recipes (GNU parallel on one machine
# with one shard killed by SIGKILL midway and rerun, parallel -S, a Slurm array, a Kubernetes
# Indexed Job); every merged report must equal the single run's. Prints the figures.
#   bench/shard_soak.sh [path/to/marlo-render]    env: COUNT (200), WORK, KEEP=1
# The suite runs a small one (COUNT=24) as batch.shards_small.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec /usr/bin/python3 -B "$here/bench/shard_soak.py" "${1:-$here/build/marlo-render}"
