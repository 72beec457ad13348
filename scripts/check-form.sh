#!/usr/bin/env bash
# Checks the form of the code, as CI does (scripts/test.sh runs it first):
#   clang-format 14, with the project's .clang-format, over the C++ (src/, tests/, bench/,
#     tools/): the one version, since another may lay the same code out differently
#   ESLint (eslint.config.js: its recommended rules) over the page (web/), its browser tests
#     (tests/web/) and its browser figures (bench/web/)
#   TypeScript's type check of the same JavaScript (tsconfig.json, web/tsconfig.json,
#     web/tsconfig.worker.json)
#   ShellCheck over the shell scripts (scripts/, bench/, tests/, .ci/run)
#   pyflakes over the Python files
#   the relative links of README.md and docs/*.md (scripts/check-docs.py): each names a file of
#     the clone, and each #anchor a heading of the page it points to
# Every check runs; each finding names its file and line. The exit status is 1 when any check
# found something. The tools come from scripts/install-deps.sh test (the packages
# clang-format-14, shellcheck and pyflakes3) and from npm (scripts/npm-ci.sh: ESLint, TypeScript).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in clang-format-14 shellcheck pyflakes3 python3 npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "scripts/check-form.sh: $tool is missing (scripts/install-deps.sh test installs it)" >&2
    exit 1
  fi
done
scripts/npm-ci.sh

failed=()
check() {
  local name="$1"
  shift
  if ! "$@"; then
    failed+=("$name")
  fi
}

# The files of each language, outside the build trees and the npm packages:
#   files DIR... -- TEST...   (find's tests, such as -name '*.sh')
files() {
  local dirs=()
  while [ "$1" != "--" ]; do
    dirs+=("$1")
    shift
  done
  shift
  find "${dirs[@]}" \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
       -type f \( "$@" \) -print0 | sort -z
}
mapfile -d '' cxx < <(files src tests bench tools -- -name '*.cpp' -o -name '*.h')
mapfile -d '' shell < <(files scripts bench tests -- -name '*.sh')
shell+=(.ci/run)
mapfile -d '' python < <(files . -- -name '*.py')

echo "== clang-format: ${#cxx[@]} C++ files"
check clang-format clang-format-14 --dry-run --Werror "${cxx[@]}"
echo "== ESLint"
check ESLint node_modules/.bin/eslint --max-warnings 0 .
echo "== TypeScript's type check"
for project in tsconfig.json web/tsconfig.json web/tsconfig.worker.json; do
  check "tsc -p $project" node_modules/.bin/tsc --noEmit --pretty false -p "$project"
done
echo "== ShellCheck: ${#shell[@]} shell scripts"
check ShellCheck shellcheck -f gcc "${shell[@]}"
echo "== pyflakes: ${#python[@]} Python files"
check pyflakes pyflakes3 "${python[@]}"
echo "== the docs' links: README.md and docs/*.md"
check check-docs python3 scripts/check-docs.py

if [ ${#failed[@]} -gt 0 ]; then
  echo "The code's form: ${failed[*]} found what is above." >&2
  exit 1
fi
echo "The code's form is clean."
