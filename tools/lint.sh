#!/usr/bin/env bash
# Lint: the C++ files against .clang-format, clang-tidy (.clang-tidy) over the desktop
# build's compile_commands.json, shellcheck over every shell script, and eslint
# (eslint.config.mjs) over the JavaScript of web/, tools/, tests/web and the browser
# platform. Prints every finding and exits 1 when there is one.
# Usage: tools/lint.sh [BUILD_DIR] (build-asan).
# A file's clean clang-tidy result is kept outside the clone (TORIVEL_LINT_CACHE,
# else ~/.cache/torivel/clang-tidy) under a hash of its compile command, the files
# it includes from the tree and the configuration, with the clone's own path left
# out: a second run, or a fresh clone of the same sources, checks only what changed.
# eslint keeps its clean results the same way, in TORIVEL_LINT_CACHE/eslint (else
# ~/.cache/torivel/eslint), under a hash of the file, its path and its configuration.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
root="$PWD"
build="${1:-build-asan}"
jobs="$(nproc)"
failed=()

# The same file list as tools/reformat.sh.
echo "lint: clang-format"
git ls-files -z -- '*.cpp' '*.h' ':!:build*/**' | xargs -0 clang-format --dry-run -Werror || failed+=(clang-format)

# clang-format reads an EM_JS body as C++ and mangles its JavaScript (=== to == =).
echo "lint: EM_JS bodies fenced from clang-format"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 awk '
  FNR == 1 { off = 0 }
  /\/\/ clang-format off/ { off = 1 }
  /\/\/ clang-format on/ { off = 0 }
  /^EM_JS\(/ && !off { printf "%s:%d: EM_JS outside // clang-format off ... on\n", FILENAME, FNR; bad = 1 }
  END { exit bad }' || failed+=(em-js-fence)

# An EM_JS body is a thin shim: longer JavaScript goes into a .js file linked with
# the program (game/platforms/web/*.js), where node --check reads it.
echo "lint: EM_JS bodies of at most 30 lines"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 awk '
  FNR == 1 { start = 0 }
  /^EM_JS\(/ && !/\}\);[[:space:]]*$/ { start = FNR }
  /^\}\);/ && start { if (FNR - start - 1 > 30) { printf "%s:%d: EM_JS body of %d lines (at most 30)\n", FILENAME, start, FNR - start - 1; bad = 1 } start = 0 }
  END { exit bad }' || failed+=(em-js-length)

echo "lint: node --check"
while IFS= read -r -d '' f; do
  node --check "$f" || failed+=("node-check:$f")
done < <(git ls-files -z -- 'game/*.js')

echo "lint: shellcheck"
scripts=()
while IFS= read -r -d '' f; do
  case "$f" in
    *.sh) scripts+=("$f") ;;
    *) head -n1 "$f" 2>/dev/null | grep -qE '^#!.*[/ ](ba|da|k)?sh( |$)' && scripts+=("$f") ;;
  esac
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}" || failed+=(shellcheck)

echo "lint: eslint"
# eslint's packages are pinned in tools/lint/package-lock.json, installed here like
# the build's npm folders.
lint_npm=tools/lint
if [ ! -f "$lint_npm/node_modules/.package-lock.json" ] || [ "$lint_npm/package-lock.json" -nt "$lint_npm/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$lint_npm" --no-audit --no-fund --loglevel=error >&2 || failed+=(eslint-install)
fi
if [ -f "$lint_npm/node_modules/.package-lock.json" ]; then
  eslint_cache="${TORIVEL_LINT_CACHE:+$TORIVEL_LINT_CACHE/eslint}"
  js=()
  while IFS= read -r -d '' f; do js+=("$f"); done < <(git ls-files -z -- eslint.config.mjs \
    'web/*.js' 'web/*.mjs' 'tools/*.js' 'tools/*.mjs' 'tests/web/*.js' 'tests/web/*.mjs' 'game/platforms/web/*.js')
  node "$lint_npm/eslint.mjs" "${eslint_cache:-$HOME/.cache/torivel/eslint}" "${js[@]}" || failed+=(eslint)
fi

echo "lint: clang-tidy"
# clang-tidy 22 (Debian 12 has it as clang-tidy-22) runs its checks on the project's
# own code only, not on the system headers under it: half the time of Debian's
# default clang-tidy 14 on a first run. tools/setup.sh lint installs it.
tidy="$(command -v clang-tidy-22 || command -v clang-tidy || echo clang-tidy)"
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "lint: no $db (cmake --preset desktop_asan && cmake --build $build)" >&2
  failed+=(clang-tidy)
else
  cache="${TORIVEL_LINT_CACHE:-$HOME/.cache/torivel/clang-tidy}"
  mkdir -p "$cache"
  config_hash="$( { "$tidy" --version; git ls-files -z -- '*.clang-tidy' | xargs -0 cat; } | sha1sum | cut -c1-40)"
  # One line per source file of the tree: file, then the hash of what decides its
  # result (the compile command and every file of the tree it includes, from the
  # build's depfile). A file the build has no depfile for is always checked.
  todo="$(python3 - "$db" "$root" "$config_hash" <<'EOF'
import hashlib, json, os, re, sys
db, root, config = sys.argv[1], sys.argv[2], sys.argv[3]
seen = set()
for e in json.load(open(db)):
    f = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if not f.startswith(root + "/") or "/build" in f[len(root):] or f in seen:
        continue
    seen.add(f)
    cmd = e.get("command") or " ".join(e.get("arguments", []))
    obj = re.search(r"(?:^|\s)-o\s+(\S+)", cmd)
    deps = [f]
    if obj and os.path.exists(os.path.join(e["directory"], obj.group(1) + ".d")):
        text = open(os.path.join(e["directory"], obj.group(1) + ".d")).read().replace("\\\n", " ")
        deps = sorted({os.path.realpath(os.path.join(e["directory"], d))
                       for d in text.split(":", 1)[1].split() if d.startswith(root + "/")} | {f})
        # Where the clone lies does not change a result.
        h = hashlib.sha1((config + "\0" + cmd.replace(root + "/", "@/")).encode())
        for d in deps:
            h.update(os.path.relpath(d, root).encode() + b"\0")
            with open(d, "rb") as fh:
                h.update(hashlib.sha1(fh.read()).digest())
        key = h.hexdigest()
    else:
        key = "-"
    print(f, key)
EOF
)" || { echo "lint: cannot read $db" >&2; exit 2; }
  # Each file's findings are printed whole, after its run; a clean result is kept.
  # shellcheck disable=SC2016  # the script is for sh -c, which expands it
  printf '%s\n' "$todo" | xargs -P "$jobs" -L 1 sh -c '
    tidy="$1" cache="$2" build="$3" f="$4" key="$5"
    [ "$key" != - ] && [ -f "$cache/$key" ] && exit 0
    if out="$("$tidy" -p "$build" --quiet "$f" 2>&1)"; then
      [ "$key" = - ] || : >"$cache/$key"
    else
      printf "%s\n" "$out" | grep -v "warnings\{0,1\} generated\.$"
      exit 1
    fi' sh "$tidy" "$cache" "$build" || failed+=(clang-tidy)
fi

if ((${#failed[@]})); then
  echo "lint: findings from ${failed[*]}" >&2
  exit 1
fi
echo "lint: clean"
