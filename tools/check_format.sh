#!/usr/bin/env bash
# Checks that every tracked C++ source file reads as clang-format writes it with the
# checked-in .clang-format; lists the files that do not and exits non-zero.
#   tools/check_format.sh          check
#   tools/check_format.sh --fix    reformat the files that differ, in place
# The style is written for Debian 12's clang-format 14; another version may format
# some constructs differently.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed (tools/install-deps.sh installs it)" >&2; exit 2; }
# A style this clang-format cannot read would otherwise show as every file differing.
clang-format --style=file --dump-config >/dev/null || { echo "check_format: clang-format cannot read .clang-format" >&2; exit 2; }

# The fuzz corpus holds inputs, not code; build folders are not tracked.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z -- '*.h' '*.cpp' ':!:tests/fuzz/corpus/**')
else
  while IFS= read -r -d '' f; do
    files+=("${f#./}")
  done < <(find source tests bench tools \( -path tests/fuzz/corpus -o -name 'build*' \) -prune -o \( -name '*.h' -o -name '*.cpp' \) -type f -print0 | sort -z)
fi

differing=()
while IFS= read -r f; do
  differing+=("$f")
done < <(printf '%s\0' "${files[@]}" \
  | xargs -0 -n 16 -P "$(nproc)" sh -c 'for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh \
  | sort)

if [ ${#differing[@]} -eq 0 ]; then
  echo "check_format: ${#files[@]} files match .clang-format"
  exit 0
fi

if [ "$fix" = 1 ]; then
  clang-format --style=file -i "${differing[@]}"
  printf '  reformatted %s\n' "${differing[@]}"
  echo "check_format: reformatted ${#differing[@]} of ${#files[@]} files"
  exit 0
fi

for f in "${differing[@]}"; do
  changes="$(clang-format --style=file "$f" | diff "$f" - || true)"
  echo "  $f: -$(grep -c '^<' <<<"$changes" || true) +$(grep -c '^>' <<<"$changes" || true) lines"
done
echo "check_format: ${#differing[@]} of ${#files[@]} files differ from .clang-format ($(clang-format --version | grep -o 'version [0-9.]*'))"
echo "check_format: tools/check_format.sh --fix reformats them"
exit 1
