#!/usr/bin/env bash
# Sets up and builds, then runs the benchmarks (bench/README.md explains what they show).
# The inputs are generated into a temporary folder, about 700 MB at most, removed at the
# end. Arguments go to the benchmark binary, e.g. --benchmark_filter=Save to run the saves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all
work="$(mktemp -d "${TMPDIR:-/tmp}/mdlID3_bench_run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" build/bench/mdlID3_bench \
  --benchmark_min_time=0.5 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
