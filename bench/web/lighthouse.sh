#!/usr/bin/env bash
# Lighthouse's scores of the browser build (bench/web/lighthouse.mjs), mobile and desktop.
# Lighthouse comes from npm, pinned in bench/web/package-lock.json; the browser is Debian's.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh test
scripts/web.sh build >/dev/null
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
npm ci --prefix bench/web --no-audit --no-fund --loglevel=error
node bench/web/lighthouse.mjs
