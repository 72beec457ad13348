#!/usr/bin/env bash
# What the timing diagram costs the page (bench/web/diagram_figures.mjs).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh build >/dev/null
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
node bench/web/diagram_figures.mjs
