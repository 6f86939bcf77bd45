#!/usr/bin/env bash
# Runs the core browser tests (tests/web/engines/core.test.mjs) in every engine:
# Chromium, Firefox ESR and WebKitGTK, the last under LANG=C and under C.UTF-8
# (tests/web/engines/engines.mjs has the table). WebKitGTK's MiniBrowser gets a
# private Xvfb screen; the others run headless. Through tests/web/run.sh, so the
# same bundle checks apply. Screenshots land in build-web/test-shots/engines/.
#
# usage: tests/web/run-engines.sh [ENGINE...] [NODE_TEST_OPTION...]
#   ENGINE: chromium, firefox, webkit, webkit-C.UTF-8 (default: all of them)
#   e.g. tests/web/run-engines.sh firefox --test-name-pattern=offline
set -euo pipefail
cd "$(dirname "$0")"

engines=()
options=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    chromium | firefox | webkit | webkit-C.UTF-8) engines+=("$arg") ;;
    *) echo "run-engines.sh: no engine '$arg' (chromium, firefox, webkit, webkit-C.UTF-8)" >&2; exit 2 ;;
  esac
done
selected="${engines[*]:-chromium firefox webkit webkit-C.UTF-8}"
export TORIVEL_ENGINES="${selected// /,}"

missing=()
case " $selected " in *" firefox "*)
  [ -x /usr/bin/firefox-esr ] || [ -n "${TORIVEL_FIREFOX:-}" ] || missing+=(firefox-esr) ;;
esac
case " $selected " in *" webkit"*)
  command -v WebKitWebDriver >/dev/null 2>&1 || missing+=(webkit2gtk-driver)
  command -v Xvfb >/dev/null 2>&1 || missing+=(xvfb) ;;
esac
if ((${#missing[@]})); then
  echo "tests/web: no ${missing[*]} (tools/setup.sh engines installs them)" >&2
  exit 1
fi

xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -f "${fdfile:-}"
}
trap cleanup EXIT
case " $selected " in *" webkit"*)
  # A free display of its own: Xvfb picks the number and writes it to fd 3.
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "tests/web: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "tests/web: Xvfb gave no display" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  ;;
esac

bash ./run.sh "${options[@]}" engines/core.test.mjs
