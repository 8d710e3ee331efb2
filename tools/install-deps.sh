#!/usr/bin/env bash
# Installs the Debian packages Marlo needs to build, test and render; does
# nothing when they are all present. The one list of the project's packages.
set -euo pipefail

PACKAGES=(
  build-essential pkg-config cmake ninja-build ccache
  juce-modules-source juce-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  lilv-utils xvfb xauth
  libebur128-dev espeak-ng sox flac
  libfftw3-dev clang libclang-rt-14-dev
  # A real host, and other LV2 plug-ins beside ours as on a user's machine;
  # gdb tells the host's own deadlock from a hang of ours.
  ardour x42-plugins lsp-plugins-lv2 gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
