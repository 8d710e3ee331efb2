#!/usr/bin/env bash
# Ardour's VST3 scanner on the built bundle: it finds Marlo with its vendor,
# categories, version and stereo in and out, and caches what it found.
#   check_ardour_vst3_scan.sh BUNDLE VERSION
set -u
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
bundle="$1" version="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/host_processes.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
. "$here/ardour/ardour_env.sh"
ardour_use_vst3 "$bundle"

cache="$(find "$HOME/.cache/ardour7/vst" -name '*.v3i' 2>/dev/null | head -1)"
[ -n "$cache" ] || { cat "$HOME/.vst3-scan.log"; fail "the scanner cached nothing"; }
info="$(grep -o '<VST3Info [^>]*>' "$cache")"
attribute() { echo "$info" | grep -o " $1=\"[^\"]*\"" | sed 's/.*="\(.*\)"/\1/'; }
expect() { [ "$(attribute "$1")" = "$2" ] || fail "the scanner saw $1=\"$(attribute "$1")\", expected \"$2\""; }
expect name Marlo
expect vendor Fenwright
expect category "Fx|Restoration"
expect version "$version"
expect email "mailto:support@fenwright.com"
expect n_inputs 2
expect n_outputs 2
expect n_midi_inputs 0
echo "Ardour's scanner: $(attribute name) $(attribute version) by $(attribute vendor), $(attribute category)"
