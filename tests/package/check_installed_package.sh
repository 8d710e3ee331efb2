#!/usr/bin/env bash
# Installs the package for real (apt-get install ./marlo_....deb), meets it as a user
# would and removes it again: marlo-render from the PATH renders a recorded voice as the
# build's does, its man page is found, jalv loads the plug-in by its URI with no LV2_PATH,
# Ardour finds both formats in the system folders with nothing copied into the home
# folder, the desktop entry validates, and apt-get remove leaves no file behind.
# It changes the machine for about a minute: ./test.sh --all only, after
# check_package.sh has made the package.
#   check_installed_package.sh BUILD_DIR
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: check_installed_package.sh BUILD_DIR}" && pwd)"
. "$here/../hosts/host_processes.sh"
. "$here/../hosts/jack_server.sh"
# Marlo's update check goes to a closed local port: no test reaches the internet.
export MARLO_WEB_ROOT=http://127.0.0.1:9
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

version="$("$build/marlo-render" --version | sed -n 's/^marlo-render //p')"
deb="$build/marlo_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb: run check_package.sh first"
# A Marlo the user installed is theirs: this check would replace and then remove it.
dpkg-query -W -f='${Status}' marlo 2>/dev/null | grep -q 'install ok installed' \
  && fail "the package marlo is installed on this machine already; remove it to run this check"
for folder in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/vst3 /usr/local/lib/vst3; do
  ls -d "$folder"/Marlo.* >/dev/null 2>&1 && fail "$folder holds a Marlo bundle already: the hosts could find that one instead"
done

work="$(mktemp -d)"
installed=0
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=300 "$@"; }
cleanup() {
  stop_started_processes
  [ "$installed" = 1 ] && apt_get remove -y marlo >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LV2_PATH

apt_get install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "apt-get could not install $deb"; }
installed=1
dpkg -L marlo >"$work/files" || fail "dpkg lists no files of marlo"

# marlo-render from the PATH, with its man page.
[ "$(command -v marlo-render)" = /usr/bin/marlo-render ] || fail "marlo-render on the PATH is $(command -v marlo-render)"
[ "$(marlo-render --version)" = "marlo-render $version" ] || fail "the installed marlo-render gives $(marlo-render --version)"
[ "$(man -w marlo-render 2>/dev/null)" = /usr/share/man/man1/marlo-render.1.gz ] || fail "man does not find marlo-render's page"
sox "$build/test-voices/carlo-44100.wav" "$work/voice.wav" trim 0 20 || fail "sox could not cut the voice"
(cd "$work" && marlo-render -q voice.wav -o installed.wav --report installed.json) || fail "the installed marlo-render could not render"
"$build/marlo-render" -q "$work/voice.wav" -o "$work/build.wav" || fail "the build's marlo-render could not render"
cmp -s "$work/installed.wav" "$work/build.wav" || fail "the installed marlo-render renders differently from the build's"

# jalv on a JACK dummy server finds the plug-in by its URI alone.
uri="$(sed -n 's/^<\([^>]*\)>$/\1/p' /usr/lib/lv2/Marlo.lv2/manifest.ttl | head -1)"
start_jack_dummy "$work/jackd.log" 48000 512 --sync
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
start_process "$work/jalv.log" jalv -x -n marlo "$uri" <"$work/jalv.in"
wait_for 20 "jalv's ports for $uri" sh -c 'jack_lsp | grep -q "^marlo:audio_out_2$"'
stop_started_processes
exec 3>&-

# Ardour: a scan for new plug-ins (its scanner on the system folder's bundle, in place),
# then a session that inserts each format by its identifier.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner /usr/lib/vst3/Marlo.vst3 >"$work/scan.log" 2>&1 \
  || { cat "$work/scan.log" >&2; fail "Ardour's VST3 scanner failed on /usr/lib/vst3/Marlo.vst3"; }
timeout 120 ardour7-lua "$here/find_plugins.lua" "$work/session" "$uri" Marlo >"$work/ardour.log" 2>&1
grep -q '^found LV2 ' "$work/ardour.log" && grep -q '^found VST3 ' "$work/ardour.log" \
  || { cat "$work/ardour.log" >&2; fail "Ardour does not find both formats of the installed package"; }
for copy in .vst3 .lv2; do
  [ ! -e "$HOME/$copy" ] || fail "something was copied into the home folder: ~/$copy"
done

desktop-file-validate /usr/share/applications/com.fenwright.marlo.desktop || fail "the installed desktop entry does not validate"

apt_get remove -y marlo >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get could not remove marlo"; }
installed=0
# Every file is gone, and every folder that only the package used.
while read -r path; do
  [ -e "$path" ] || continue
  if [ -d "$path" ]; then
    [ -n "$(ls -A "$path")" ] || fail "apt-get remove left the empty folder $path"
  else
    fail "apt-get remove left $path"
  fi
done <"$work/files"

echo "marlo_${version}_amd64.deb installed: marlo-render on the PATH, jalv by URI, Ardour with both formats, desktop entry; removed without a trace"
