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
# zbarimg; an existing node and npm (not always Debian's) are kept. npm reaches its registry
# over HTTPS, which needs the certificate authorities.
node_packages=(ca-certificates)
command -v node >/dev/null || node_packages+=(nodejs)
command -v npm >/dev/null || node_packages+=(npm)
# Chromium is Debian's package; a chromium or chromium-browser already on the PATH is kept (on
# Ubuntu, where the package of that name is chromium-browser, which installs Chromium's snap).
browser=()
command -v chromium >/dev/null || command -v chromium-browser >/dev/null || browser=(chromium)
if [ "${1:-run}" = "web" ]; then
  packages=(cmake make emscripten python3 "${node_packages[@]}")
elif [ "${1:-run}" = "test" ]; then
  # The screen-reader test runs Orca on Xvfb in a D-Bus session with the AT-SPI bus, its speech
  # through speech-dispatcher into a file (tests/orca/).
  packages+=(emscripten zbar-tools "${browser[@]}" "${node_packages[@]}"
             orca speech-dispatcher at-spi2-core python3-pyatspi dbus-daemon dbus-bin)
elif [ "${1:-run}" = "release" ]; then
  # The package is made by CPack, whose dependencies come from dpkg-shlibdeps (dpkg-dev), and
  # checked by lintian; the source archive by git, the site's by zip. The check installs the
  # package, reads its manual page, validates its menu entry and opens the site in Chromium.
  packages+=(dpkg-dev lintian file git zip unzip man-db desktop-file-utils
             emscripten python3 "${browser[@]}" "${node_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "scripts/install-deps.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}), or install sudo" >&2
      echo "and run this again as a user who may use it." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Ubuntu's chromium-browser package only installs Chromium's snap, which needs a working snapd.
if [ "${1:-run}" = test ] || [ "${1:-run}" = release ]; then
  if ! command -v chromium >/dev/null && [ -x /usr/bin/chromium-browser ] &&
     grep -qs snap /usr/bin/chromium-browser && [ ! -x /snap/bin/chromium ]; then
    echo "scripts/install-deps.sh: Chromium's snap is not installed, and the browser tests need" \
         "it: sudo snap install chromium" >&2
  fi
fi

# The page's tests and build scripts run on Node.js 18 or later (Debian 12 and Ubuntu 24.04
# have 18).
if [ "${1:-run}" != "run" ]; then
  major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
  if [ "$major" -lt 18 ]; then
    echo "scripts/install-deps.sh: Node.js 18 or later is needed, and the node on the PATH is" \
         "$(node --version 2>/dev/null || echo missing)" >&2
    exit 1
  fi
fi
