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
  libsndfile1-dev libmpg123-dev libsoxr-dev
  libfftw3-dev clang libclang-rt-14-dev clang-format
  fonts-inter fonts-b612
  ffmpeg asterisk-core-sounds-it-g722 asterisk-core-sounds-fr-g722
  # The batch soak (bench/batch_soak.py, and batch.soak_small in the suite) is Python.
  python3
  # The benchmarks' voices (levelling, de-clicker): speakers the tests do not use.
  asterisk-core-sounds-en-g722 asterisk-core-sounds-es-g722 asterisk-core-sounds-ru-g722
  # Real hosts (Ardour, jalv under JACK), other LV2 plug-ins beside ours as on a
  # user's machine, the tools that drive the Standalone app on Xvfb; gdb tells
  # Ardour's own export deadlock from a hang of ours.
  ardour x42-plugins lsp-plugins-lv2 gdb
  jalv jackd2 libjack-jackd2-dev xdotool imagemagick
  # The Debian package: its man page, icon, desktop and AppStream files, and their checks.
  dpkg-dev lintian help2man librsvg2-bin appstream desktop-file-utils bash-completion
  # A batch spread over shards by GNU parallel (the README's recipe and its test).
  parallel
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
