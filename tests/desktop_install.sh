#!/usr/bin/env bash
# `cmake --install` of the desktop build into a fresh folder: the program with
# everything it and its readers need beside it, and the research note the guide
# names (the build folder's copy and the installed one both the repository's).
#   usage: desktop_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmp -s "$build/RESEARCH_BASIS.md" "$source/RESEARCH_BASIS.md" \
  || fail "the build folder has no RESEARCH_BASIS.md beside the program, or not the repository's"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in torivel NotoSansKR-VF.ttf records.html RESEARCH_BASIS.md assets/icons/사과.png; do
  [ -s "$prefix/$f" ] || fail "the install lacks $f (it holds: $(find "$prefix" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '))"
done
[ -x "$prefix/torivel" ] || fail "the installed program is not executable"
cmp -s "$prefix/RESEARCH_BASIS.md" "$source/RESEARCH_BASIS.md" || fail "the installed RESEARCH_BASIS.md is not the repository's"
echo "installed: torivel, its font, pictures, records.html and RESEARCH_BASIS.md side by side"
