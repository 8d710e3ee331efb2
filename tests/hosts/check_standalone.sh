#!/usr/bin/env bash
# The standalone app starts, opens its window and keeps running until stopped.
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
app="$1"
[ -x "$app" ] || { echo "no standalone app at $app"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 1; }
home="$(mktemp -d)"
HOME="$home" timeout -s TERM -k 10 4 "$app" >"$home/log" 2>&1
rc=$?
rm -rf "$home"
# 124: still running when the timeout stopped it, which is what an app should do.
[ $rc -eq 124 ] && { echo "standalone ran until stopped"; exit 0; }
[ $rc -eq 137 ] && { echo "standalone did not quit within 10 s of being asked to (SIGTERM)"; exit 1; }
echo "standalone exited early with $rc"
exit 1
