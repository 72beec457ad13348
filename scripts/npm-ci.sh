#!/usr/bin/env bash
# Installs the npm packages of the workspace (package.json: the page, its browser tests and its
# browser figures), as pinned in package-lock.json, when node_modules/ does not hold them yet.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f node_modules/.package-lock.json ] ||
   [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
