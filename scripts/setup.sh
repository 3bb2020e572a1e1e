#!/usr/bin/env bash
# Installs every Debian package the native build, the Windows cross-build and
# the tests need. Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  # native build and tests
  build-essential cmake ninja-build pkg-config python3 clang-format
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libstb-dev libmojoshader-dev
  # the example scene's sounds
  sox lame
  # Windows cross-build
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  # running the Windows programs
  wine wine64 xvfb x11-utils xauth fonts-wine
  libgl1 libglx-mesa0 libgl1-mesa-dri
  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1
  libxinerama1 libxxf86vm1 libxfixes3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
