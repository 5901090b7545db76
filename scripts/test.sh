#!/usr/bin/env bash
# Installs what the tests, the benchmarks and fuzzing need besides the program, builds them
# all, then runs every test group: the module and window tests, interop with other tools,
# packaging, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/fuzz.sh
