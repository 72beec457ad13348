#!/usr/bin/env bash
# Lighthouse's scores of the browser build (bench/web/lighthouse.mjs), mobile and desktop.
# Lighthouse comes from npm, pinned in the workspace's package-lock.json (installed by
# scripts/web.sh); the browser is Debian's.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh test
scripts/web.sh build >/dev/null
node bench/web/lighthouse.mjs
