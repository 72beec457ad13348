#!/usr/bin/env bash
# Installs the Debian packages fourstroke needs, if any is missing.
#   scripts/install-deps.sh run     to build and run the program
#   scripts/install-deps.sh test    also to build and run the tests and benchmarks
#   scripts/install-deps.sh web     only to build and serve the browser version
#   scripts/install-deps.sh release also to make the releases (scripts/release.sh) and check them
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev)
if [ "${1:-run}" = "test" ]; then
  # The window tests run the program under Xvfb and type into it with xdotool; the fuzz targets
  # need clang and its runtime libraries (libFuzzer, the sanitizers); the checks of the code's
  # form (scripts/check-form.sh) need clang-format (version 14 on every system), ShellCheck and
  # pyflakes.
  packages+=(libgtest-dev libexpat1-dev libbenchmark-dev xvfb xauth xdotool clang libclang-rt-dev
             clang-format-14 shellcheck pyflakes3)
fi
# The browser version: Emscripten builds it, with an npm package in its site, and Python serves
# it. Its test drives headless Chromium from Node and reads the Share button's QR code with
# zbarimg; an existing node and npm (not always Debian's) are kept.
if [ "${1:-run}" = "web" ]; then
  packages=(cmake make emscripten python3)
  command -v npm >/dev/null || packages+=(npm)
elif [ "${1:-run}" = "test" ]; then
  # The screen-reader test runs Orca on Xvfb in a D-Bus session with the AT-SPI bus, its speech
  # through speech-dispatcher into a file (tests/orca/).
  packages+=(emscripten chromium zbar-tools orca speech-dispatcher at-spi2-core python3-pyatspi
             dbus-daemon dbus-bin)
  command -v node >/dev/null || packages+=(nodejs npm)
elif [ "${1:-run}" = "release" ]; then
  # The package is made by CPack, whose dependencies come from dpkg-shlibdeps (dpkg-dev), and
  # checked by lintian; the source archive by git, the site's by zip. The check installs the
  # package, reads its manual page, validates its menu entry and opens the site in Chromium.
  packages+=(dpkg-dev lintian file git zip unzip man-db desktop-file-utils
             emscripten python3 chromium)
  command -v node >/dev/null || packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
