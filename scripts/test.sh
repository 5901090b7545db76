#!/usr/bin/env bash
# Sets up and builds, then runs every test group: the module and window tests, interop
# with other tools, packaging, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
