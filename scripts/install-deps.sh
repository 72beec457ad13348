#!/usr/bin/env bash
# Installs the Debian packages fourstroke needs to build, run and test, if any is missing.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libgtest-dev libbenchmark-dev
          xvfb xdotool)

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
