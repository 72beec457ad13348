#!/usr/bin/env bash
# The program in a web browser.
#   scripts/web.sh build    installs what is missing (Debian's emscripten) and builds the site
#                           into build-web/: index.html, fourstroke.js, fourstroke.wasm
#   scripts/web.sh          builds, then serves build-web/ on http://127.0.0.1:8000/
# The compiler's own build tree is build-emscripten/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
command="${1:-serve}"
case "$command" in
  build | serve) ;;
  *)
    echo "usage: scripts/web.sh [build]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh web
# The site bundles the npm packages pinned in web/package-lock.json (the QR encoder of the
# Share button).
if [ ! -f web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  npm ci --prefix web --no-audit --no-fund --loglevel=error
fi
# Emscripten's optimizer loads acorn from Debian's node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
if [ ! -f build-emscripten/CMakeCache.txt ]; then
  emcmake cmake -S . -B build-emscripten -DCMAKE_BUILD_TYPE=Release \
    -DFOURSTROKE_SITE_DIR="$root/build-web" >/dev/null
fi
cmake --build build-emscripten -j"$(nproc)"
echo "Built the site in build-web/: $(cd build-web && echo *)"

if [ "$command" = serve ]; then
  echo "Serving build-web/ on http://127.0.0.1:8000/ (Ctrl+C stops)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web
fi
