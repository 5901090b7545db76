#!/usr/bin/env bash
# Installs what is missing (Debian 12), then configures and builds into build/. Safe to run
# again: it installs only what is missing and rebuilds what changed.
#
#   setup.sh         what building and running the program needs; builds the program alone
#   setup.sh --all   and what the tests, the benchmarks and fuzzing need; builds them too
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac

# The programs: a C++20 compiler, CMake and Ninja, the command-line tool's JSON and argument
# libraries and zlib (frames stored compressed), help2man for the manual pages, Qt 6 Widgets
# and the window's font.
PROGRAM_PACKAGES=(
  g++ cmake ninja-build
  nlohmann-json3-dev libcli11-dev zlib1g-dev help2man
  qt6-base-dev libgl-dev fonts-liberation2
)
# The checks: GoogleTest and zlib (test fixtures), the tools the interop tests make and
# read files with, what the desktop tests validate and package with (and XTest, which the
# real-display tests type with), what the save tests
# set up real file systems with (ACLs, extended attributes, btrfs), Doxygen (the module's
# reference, which a test builds); Google Benchmark and
# TagLib (the benchmarks' yardstick), hyperfine (bench/library.sh); clang with its sanitizer
# and fuzzer runtime.
CHECK_PACKAGES=(
  libgtest-dev libgmock-dev zlib1g-dev
  lame ffmpeg python3 python3-mutagen eyed3 id3v2
  desktop-file-utils dpkg-dev file xvfb xauth libxtst6 lintian man-db
  acl attr btrfs-progs
  libbenchmark-dev libtag1-dev pkg-config hyperfine doxygen
  clang libclang-rt-14-dev
)

packages=("${PROGRAM_PACKAGES[@]}")
((all)) && packages+=("${CHECK_PACKAGES[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The checks are turned on for --all and off again without it, so that a plain setup
# builds the programs alone, whatever ran before it.
checks=OFF
((all)) && checks=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGGER_TESTS=$checks -DTAGGER_BENCH=$checks >/dev/null
cmake --build build
