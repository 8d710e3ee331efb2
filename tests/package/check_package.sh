#!/usr/bin/env bash
# Makes the Debian package from a build and checks it without installing anything:
# its name and version, its layout, lintian, and the unpacked files at work: the
# unpacked marlo-render renders a recorded voice exactly as the build's does, lilv reads
# the unpacked LV2, Ardour's scanner reads the unpacked VST3, the desktop entry, the
# AppStream data, the icon, the man pages and the bash completion hold.
#   check_package.sh BUILD_DIR
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)"
. "$here/../hosts/host_processes.sh"
work="$(mktemp -d)"
trap '[ -n "${MARLO_KEEP_PACKAGE_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
# Everything that reads or writes per-user files does so in a home folder of its own.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LV2_PATH

version="$("$build/marlo-render" --version | sed -n 's/^marlo-render //p')"
[ -n "$version" ] || fail "the build's marlo-render gives no version"
deb="$build/marlo_${version}_amd64.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$build"/*.deb 2>/dev/null)"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = marlo ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] \
  || fail "the package calls itself $(field Package) $(field Version) $(field Architecture)"
# The linked libraries, as dpkg-shlibdeps found them, and the X libraries opened by name.
for dependency in libc6 libstdc++6 libsndfile1 libmpg123-0 libcurl3-gnutls libfreetype6 libasound2 libx11-6; do
  field Depends | tr ',' '\n' | grep -q "^ *$dependency\b" || fail "Depends lacks $dependency: $(field Depends)"
done

# The layout: every file, with its mode; nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 }' | sort >"$work/layout"
cat >"$work/expected" <<EOF
-rw-r--r-- root/root usr/lib/lv2/Marlo.lv2/dsp.ttl
-rw-r--r-- root/root usr/lib/lv2/Marlo.lv2/libMarlo.so
-rw-r--r-- root/root usr/lib/lv2/Marlo.lv2/manifest.ttl
-rw-r--r-- root/root usr/lib/lv2/Marlo.lv2/ui.ttl
-rw-r--r-- root/root usr/lib/vst3/Marlo.vst3/Contents/x86_64-linux/Marlo.so
-rw-r--r-- root/root usr/share/applications/com.fenwright.marlo.desktop
-rw-r--r-- root/root usr/share/bash-completion/completions/marlo-render
-rw-r--r-- root/root usr/share/doc/marlo/README.md
-rw-r--r-- root/root usr/share/doc/marlo/changelog.gz
-rw-r--r-- root/root usr/share/doc/marlo/copyright
-rw-r--r-- root/root usr/share/icons/hicolor/128x128/apps/com.fenwright.marlo.png
-rw-r--r-- root/root usr/share/icons/hicolor/256x256/apps/com.fenwright.marlo.png
-rw-r--r-- root/root usr/share/icons/hicolor/48x48/apps/com.fenwright.marlo.png
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/com.fenwright.marlo.svg
-rw-r--r-- root/root usr/share/man/man1/marlo-render.1.gz
-rw-r--r-- root/root usr/share/man/man1/marlo-snapshot.1.gz
-rw-r--r-- root/root usr/share/man/man1/marlo.1.gz
-rw-r--r-- root/root usr/share/metainfo/com.fenwright.marlo.metainfo.xml
-rwxr-xr-x root/root usr/bin/marlo
-rwxr-xr-x root/root usr/bin/marlo-render
-rwxr-xr-x root/root usr/bin/marlo-snapshot
EOF
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/layout" >&2 || fail "the package's files differ from the layout above (< expected, > packaged)"

# No error and no warning (lintian's informational notes are not failures).
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for program in marlo marlo-render marlo-snapshot; do
  binary="$root/usr/bin/$program"
  readelf -d "$binary" | grep -Eq 'RPATH|RUNPATH' && fail "$program keeps a library search path: $(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')"
  readelf -S "$binary" | grep -q '\.symtab' && fail "$program is not stripped"
done
[ "$("$root/usr/bin/marlo-render" --version)" = "marlo-render $version" ] || fail "the unpacked marlo-render gives another version"
[ "$("$root/usr/bin/marlo-snapshot" --version)" = "marlo-snapshot $version" ] || fail "the unpacked marlo-snapshot gives another version"

# A recorded voice through the unpacked renderer and through the build's: the same file.
sox "$build/test-voices/june-48000.wav" "$work/voice.wav" trim 0 20 || fail "sox could not cut the voice"
for renderer in "$build/marlo-render" "$root/usr/bin/marlo-render"; do
  out="$work/$([ "$renderer" = "$build/marlo-render" ] && echo build || echo unpacked).wav"
  "$renderer" -q --mode podcast --bits 24 -o "$out" --report "${out%.wav}.json" "$work/voice.wav" \
    || fail "$renderer could not render the voice"
done
cmp -s "$work/build.wav" "$work/unpacked.wav" || fail "the unpacked marlo-render renders differently from the build's"
[ "$(soxi -s "$work/unpacked.wav")" = "$(soxi -s "$work/voice.wav")" ] || fail "the render is not as long as the voice"
grep -q '"ok": true' "$work/unpacked.json" || fail "the render's report: $(cat "$work/unpacked.json")"

# The LV2 as lilv reads it (with LV2_PATH on the unpacked folder), its version the package's.
uri="$(sed -n 's/^<\([^>]*\)>$/\1/p' "$root/usr/lib/lv2/Marlo.lv2/manifest.ttl" | head -1)"
"$here/../hosts/check_lv2_bundle.sh" "$root/usr/lib/lv2" "$uri" || fail "lilv does not read the unpacked LV2"
ttl_version="$(awk '/lv2:minorVersion/ {minor = $2} /lv2:microVersion/ {micro = $2} END {print minor "." micro}' "$root/usr/lib/lv2/Marlo.lv2/dsp.ttl")"
[ "$ttl_version" = "${version#*.}" ] || fail "the LV2 says version x.$ttl_version, the package $version"

# The VST3 as Ardour's scanner reads it, with the package's version (the scan runs in a
# home folder of its own).
"$here/../hosts/check_ardour_vst3_scan.sh" "$root/usr/lib/vst3/Marlo.vst3" "$version" \
  || fail "Ardour's scanner does not read the unpacked VST3"

desktop-file-validate "$root/usr/share/applications/com.fenwright.marlo.desktop" || fail "the desktop entry does not validate"
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "the AppStream data do not validate"; }
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/com.fenwright.marlo.metainfo.xml" \
  || fail "the AppStream data name no release $version"

# The icon: the SVG drawn by librsvg looks like the framework's PNG of the same logo path;
# each PNG is the size its folder says.
icons="$root/usr/share/icons/hicolor"
for size in 48 128 256; do
  [ "$(identify -format '%wx%h' "$icons/${size}x$size/apps/com.fenwright.marlo.png")" = "${size}x$size" ] \
    || fail "the ${size}x$size icon is not that size"
done
rsvg-convert -w 256 -h 256 "$icons/scalable/apps/com.fenwright.marlo.svg" -o "$work/svg.png" || fail "librsvg cannot draw the SVG icon"
difference="$(compare -metric RMSE "$work/svg.png" "$icons/256x256/apps/com.fenwright.marlo.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')"
awk -v d="$difference" 'BEGIN { exit !(d < 0.02) }' || fail "the SVG and the PNG icon differ (RMSE $difference of full scale)"

# The man pages: one per program, the version the package's, every option of --help in it.
for program in marlo marlo-render marlo-snapshot; do
  page="$root/usr/share/man/man1/$program.1.gz"
  zcat "$page" | grep -q "$version" || fail "$program.1 does not name version $version"
done
for option in $("$root/usr/bin/marlo-render" --help | grep -o -- '--[a-z0-9-]*' | sort -u); do
  zcat "$root/usr/share/man/man1/marlo-render.1.gz" | sed 's/\\-/-/g' | grep -q -- "$option" || fail "marlo-render.1 lacks $option"
done

# The copyright file names every font file the build embeds.
for font in $(xargs -n1 basename <"$build/juce_binarydata_MarloFontData/JuceLibraryCode/input_file_list"); do
  grep -q "^ *\(Files: \)\?fonts/$font\$" "$root/usr/share/doc/marlo/copyright" || fail "the copyright file does not name the embedded $font"
done

# Bash completion as a shell would use it, with the unpacked marlo-render on the PATH.
complete_line() {
  PATH="$root/usr/bin:$PATH" bash -c '
    . /usr/share/bash-completion/bash_completion
    compopt() { :; } # readline options: only inside a real completion
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _marlo_render marlo-render "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/marlo-render" "$@"
}
expect_completion() {
  local expected="$1"; shift
  local got
  got="$(complete_line marlo-render "$@" | sort | tr '\n' '|')"
  [ "$got" = "$expected" ] || fail "completing \"marlo-render $*\" gave \"$got\", expected \"$expected\""
}
expect_completion "--mode|" --mo
expect_completion "acx|commercial|podcast|promo|" --mode ""
expect_completion "Podcast Host|" --preset Pod
expect_completion "deessAmount=|deessFreq=|deessListen=|deessOn=|deessWidth=|" --set dee
expect_completion "--version|" --vers
expect_completion "--manifest|" --man
expect_completion "--shard|--show-params|" --sh

echo "marlo_${version}_amd64.deb: layout, lintian, the unpacked renderer, LV2, VST3, desktop entry, AppStream data, icon, man pages and completion all hold"
