#!/usr/bin/env bash
# Builds, then writes docs/window.png: the window with a sample file and its cover opened,
# the cover's buttons under it; and docs/library.png: the library view with an album's folder,
# its songs selected and a new cover set. Drawn on Qt's offscreen platform (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGGER_TESTS=ON >/dev/null
cmake --build build --target window_screenshot library_screenshot
mkdir -p docs
build/tests/window/window_screenshot docs/window.png
build/tests/window/library_screenshot docs/library.png
echo "Wrote docs/window.png and docs/library.png"
