#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12), then configures and builds into
# build/. Safe to run again: it installs only what is missing and rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config dpkg-dev file
  nlohmann-json3-dev libcli11-dev help2man
  qt6-base-dev libgl-dev fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev zlib1g-dev
  clang libclang-rt-14-dev
  lame ffmpeg python3 python3-mutagen eyed3 id3v2
  desktop-file-utils xvfb xauth lintian man-db
  acl attr btrfs-progs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
