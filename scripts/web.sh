#!/usr/bin/env bash
# The program in a web browser.
#   scripts/web.sh build          installs what is missing (Debian's emscripten) and builds the
#                                 site into build-web/: index.html, fourstroke.js,
#                                 fourstroke.wasm, the manifest, the icon, the service worker,
#                                 and fourstroke.html, the whole program in one file
#   scripts/web.sh                builds, then serves build-web/ on http://127.0.0.1:8000/
#   scripts/web.sh --lan          builds, then serves build-web/ to the room's network as well,
#                                 and prints the address to open on the other machines
#   --port N                      serves on port N instead of 8000
# The compiler's own build tree is build-emscripten/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

usage() {
  echo "usage: scripts/web.sh [build] | scripts/web.sh [--lan] [--port N]" >&2
  exit 2
}
command=serve
lan=0
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    build) command=build ;;
    --lan) lan=1 ;;
    --port)
      [ $# -ge 2 ] || usage
      port="$2"
      shift
      ;;
    --port=*) port="${1#--port=}" ;;
    *) usage ;;
  esac
  shift
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "scripts/web.sh: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi

scripts/install-deps.sh web
# The workspace's npm packages: esbuild bundles the page's modules with the QR encoder of the
# Share button; the browser tests, the figures and the checks of the code's form use the rest.
scripts/npm-ci.sh
# Emscripten's optimizer loads acorn from Debian's node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
if [ ! -f build-emscripten/CMakeCache.txt ]; then
  emcmake cmake -S . -B build-emscripten -DCMAKE_BUILD_TYPE=Release \
    -DFOURSTROKE_SITE_DIR="$root/build-web" >/dev/null
fi
cmake --build build-emscripten -j"$(nproc)"
echo "Built the site in build-web/: $(cd build-web && echo *)"
[ "$command" = build ] && exit 0

if [ "$lan" = 0 ]; then
  echo "Serving build-web/ on http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
fi

# The machine's own IPv4 addresses on its networks (not the loopback).
addresses=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9]+(\.[0-9]+){3}$' || true)
if [ -z "$addresses" ]; then
  echo "scripts/web.sh: this machine has no network address to serve the room on" >&2
  exit 1
fi
echo "Serving build-web/ to the network (Ctrl+C stops). Open on the other machines:"
for address in $addresses; do
  echo "  http://$address:$port/"
done
echo "and here http://127.0.0.1:$port/. Over plain http from another machine the page runs but"
echo "is not kept for offline use (browsers allow that only over https or on the machine itself);"
echo "build-web/fourstroke.html, copied to each machine, runs with no server at all."
exec python3 -m http.server "$port" --bind 0.0.0.0 --directory build-web
