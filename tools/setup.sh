#!/usr/bin/env bash
# Installs what building and testing Torivel needs on Debian 12, and nothing when
# all of it is present. Usage: tools/setup.sh [desktop|test|web|windows|lint|engines]...
set -euo pipefail

want_desktop=(build-essential cmake pkg-config python3 python3-fonttools pngquant
              libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev)
want_test=(libgtest-dev libbenchmark-dev fonts-dejavu-core fonts-dejavu-extra xvfb xauth imagemagick strace)
want_web=(emscripten dpkg-dev chromium python3-brotli)
want_windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev googletest
              nsis imagemagick wine64 wine xvfb xauth xdotool x11-utils)
# eslint (tools/lint.sh installs its pinned npm packages with npm ci) needs Node.js
# 18.18 or later and npm, asked for below with every part.
want_lint=(clang-format clang-tidy-22 shellcheck)
# The browser tests' other engines (tests/web/run-engines.sh): Firefox ESR, and
# WebKitGTK's WebKitWebDriver, which brings MiniBrowser with libwebkit2gtk-4.1
# and runs it on an Xvfb screen.
want_engines=(firefox-esr webkit2gtk-driver xvfb)

packages=("${want_desktop[@]}")
for part in "$@"; do
  case "$part" in
    desktop) ;;
    test) packages+=("${want_test[@]}") ;;
    web) packages+=("${want_web[@]}") ;;
    windows) packages+=("${want_windows[@]}") ;;
    lint) packages+=("${want_lint[@]}") ;;
    engines) packages+=("${want_engines[@]}") ;;
    *) echo "setup.sh: unknown part '$part' (desktop, test, web, windows, lint, engines)" >&2; exit 2 ;;
  esac
done
# Node.js may come from elsewhere than Debian; only ask for Debian's when none is on PATH.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "setup.sh: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  # The lock may be held for a while by another apt run; wait for it rather than fail.
  "${as_root[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
