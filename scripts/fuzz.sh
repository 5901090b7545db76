#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs each for a bounded time, all at once, on the committed seed
# corpus plus whatever new inputs they find (kept in a temporary folder, never in the
# repository). Fails on any finding: a crash, a sanitizer report, an input that takes
# longer than the time limit or allocates more than the memory limit.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default "read save frames tags request document names compressed")
#   FUZZ_FORK     worker processes per target (default 1)
# A finding's input is kept in build-fuzz/findings/; reproduce it with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/findings/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${FUZZ_SECONDS:-60}"
TARGETS="${FUZZ_TARGETS:-read save frames tags request document names compressed}"
FORK="${FUZZ_FORK:-1}"
BUILD=build-fuzz

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAGGER_FUZZ=ON -DTAGGER_GUI=OFF -DTAGGER_TESTS=OFF -DTAGGER_BENCH=OFF >/dev/null
fi
if ! built="$(cmake --build "$BUILD" 2>&1)"; then
  echo "$built" | tail -n 40
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tagger-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$BUILD/findings"

# Limits: 5 s per input; no single allocation above 64 MB and at most 512 MB in all, so a
# forged size in a file of at most 64 KiB cannot make the module allocate what it claims.
run_target() {
  local t="$1"
  mkdir -p "$work/$t"
  local fork_args=()
  # Each input of the compressed target inflates megabytes and lets them go: the address
  # sanitizer's quarantine of freed memory (256 MB by default) would fill the memory limit.
  local asan="${ASAN_OPTIONS:-}"
  [ "$t" = compressed ] && asan="${asan:+$asan:}quarantine_size_mb=32"
  [ "$FORK" -gt 1 ] && fork_args=(-fork="$FORK" -ignore_crashes=0)
  ASAN_OPTIONS="$asan" "$BUILD/fuzz/fuzz_$t" "${fork_args[@]}" \
    -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=512 -malloc_limit_mb=64 \
    -max_len=65536 -dict=fuzz/id3.dict -print_final_stats=1 \
    -artifact_prefix="$BUILD/findings/$t-" \
    "$work/$t" "fuzz/corpus/$t" >"$work/$t.log" 2>&1
}

declare -A pids
for t in $TARGETS; do
  FUZZ_TMPDIR="$work" run_target "$t" &
  pids[$t]=$!
done

failed=0
for t in $TARGETS; do
  if wait "${pids[$t]}"; then
    # One process prints its count at the end; with -fork the parent prints none, and its
    # last progress line ("#N: cov: ...") holds the count of all its workers.
    execs="$(awk '/stat::number_of_executed_units/ {s += $2; own = 1}
                  /^#[0-9]+: cov:/ {last = substr($1, 2) + 0}
                  END {print own ? s : last + 0}' "$work/$t.log")"
    echo "fuzz $t: ${SECONDS_EACH}s, $execs inputs, no finding"
  else
    failed=1
    echo "fuzz $t: FINDING (inputs kept in $BUILD/findings/)"
    grep -E 'FINDING|ERROR|SUMMARY|runtime error|Test unit written' "$work/$t.log" | head -20 || true
    grep -A12 -E "^==[0-9]+==ERROR|runtime error" "$work/$t.log" | head -30 || true
  fi
done
exit "$failed"
