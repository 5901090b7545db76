#!/usr/bin/env bash
# Library-scale timings of tavrin-tag against mid3v2 (python3-mutagen), eyeD3 and kid3-cli,
# and against the physical floor of the same work (bench/library_baseline.cpp), whole
# processes timed by hyperfine. Not part of the tests.
#
#   bash bench/library.sh            # 10,000 small files, 1,000 of 5 MB
#   SMALL=2000 BIG=200 bash bench/library.sh
#
#   ONLY=goals bash bench/library.sh # the goals against mid3v2 alone, on GOALS=3000 files
#
# SMALL, BIG: the number of small (1 s, tagged) and 5 MB files. SLOW: how many of the small
# files the other tools are timed on (they take minutes for the whole library); their time is
# given per file beside ours. RUNS: hyperfine's runs per command. WORK: where the files go
# (SMALL * 20 KB + BIG * 5 MB; removed at the end unless KEEP=1). The results, as Markdown
# tables, are written into $WORK/results.md and printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

GOALS=${GOALS:-3000}
SMALL=${SMALL:-10000}
BIG=${BIG:-1000}
SLOW=${SLOW:-500}
RUNS=${RUNS:-5}
WORK=${WORK:-$(mktemp -d /tmp/tavrin-library.XXXXXX)}
CORES=$(nproc)
TAG=${TAG:-build/cli/tavrin-tag}
[ -x "$TAG" ] || cmake --build build --target tavrin-tag
TAG=$(realpath "$TAG")
mkdir -p "$WORK"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT

echo "== making the library in $WORK"
g++ -O2 -std=c++20 -pthread bench/library_baseline.cpp -o "$WORK/baseline"
# The floor of the goals: one thread that opens each file named in a list, one a line, reads
# its first 16 KiB and closes it.
g++ -O2 -std=c++20 -x c++ - -o "$WORK/floor16" <<'CPP'
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <string>
int main(int argc, char** argv) {
    static char buffer[16384];
    std::ifstream list(argc > 1 ? argv[1] : "/dev/stdin");
    for (std::string name; std::getline(list, name);) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, buffer, sizeof buffer, 0) < 0) return 1;
        ::close(fd);
    }
}
CPP
ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 128k "$WORK/seed.mp3"
[ "${ONLY:-}" = goals ] && BIG=0
cp "$WORK/seed.mp3" "$WORK/big.mp3"
cp "$WORK/seed.mp3" "$WORK/plain.mp3"  # untagged, for the library in real-world styles
[ "$BIG" -eq 0 ] || ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=131 -c:a libmp3lame -b:a 320k "$WORK/big.mp3"
# Tagged as Picard leaves a file: a few text frames, MusicBrainz ids, a small cover.
/usr/bin/python3 - "$WORK/seed.mp3" "$WORK/big.mp3" <<'PY'
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TDRC, TCON, TXXX, UFID, APIC
for path in sys.argv[1:]:
    t = ID3()
    for f in (TIT2(encoding=3, text="Seed"), TPE1(encoding=3, text="Artist"), TALB(encoding=3, text="Album"),
              TRCK(encoding=3, text="1/10"), TDRC(encoding=3, text="2001"), TCON(encoding=3, text="Rock"),
              TXXX(encoding=3, desc="MusicBrainz Album Id", text="0b3f5b8e-6a52-4d3c-9d4e-1a2b3c4d5e6f"),
              UFID(owner="http://musicbrainz.org", data=b"1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d"),
              APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=b"\xff\xd8" + bytes(2000))):
        t.add(f)
    t.save(path, v2_version=3)
PY
[ "${ONLY:-}" = goals ] && SMALL=$GOALS
[ "$SMALL" -ge "$GOALS" ] || SMALL=$GOALS
mkdir -p "$WORK/small" "$WORK/big" "$WORK/slow"
for ((i = 0; i < SMALL; i++)); do printf '%s/small/%05d.mp3\n' "$WORK" "$i"; done > "$WORK/small.list"
xargs -a "$WORK/small.list" -n 1000 -P "$CORES" sh -c 'for f; do cp "$0" "$f"; done' "$WORK/seed.mp3"
head -n "$SLOW" "$WORK/small.list" > "$WORK/slow.list"
for ((i = 0; i < BIG; i++)); do printf '%s/big/%04d.mp3\n' "$WORK" "$i"; done > "$WORK/big.list"
[ "$BIG" -eq 0 ] || xargs -a "$WORK/big.list" -n 100 -P "$CORES" sh -c 'for f; do cp "$0" "$f"; done' "$WORK/big.mp3"
sync

HF=(hyperfine --style basic --warmup 1 -N)
HFR=("${HF[@]}" --runs "$RUNS")
HF3=("${HF[@]}" --runs 3)
results="$WORK/results.md"
: > "$results"
section() { printf '\n### %s\n\n' "$1" | tee -a "$results"; }

# A save that would write what the file already holds writes nothing, so every timed set
# starts from files that hold another title.
reset() { printf '%s' "--prepare=$TAG set title=Before --files-from $WORK/$1"; }

# The goals, in one run on GOALS files in the styles of real libraries (bench/make_library.py:
# Picard, iTunes, foobar2000, Mp3tag, WMP, eyeD3, id3lib, ID3v1 alone, untagged; covers of
# noise, 40 to 300 KB), in a folder of their own for -r.
echo "goals: $(/usr/bin/python3 bench/make_library.py "$WORK/plain.mp3" "$WORK/goals" "$GOALS")"
ls "$WORK"/goals/*.mp3 > "$WORK/goals.list"
section "the goals: $GOALS files in real-world styles against mid3v2 (python3-mutagen), $CORES threads by default"
"${HF[@]}" --runs "${GOAL_RUNS:-10}" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag show -r" "$TAG show -r $WORK/goals" \
  -n "tavrin-tag show -r --json" "$TAG show -r --json $WORK/goals" \
  -n "tavrin-tag show -r -j 1" "$TAG show -r -j 1 $WORK/goals" \
  -n "tavrin-tag show -r -j 1 --json" "$TAG show -r -j 1 --json $WORK/goals" \
  -n "floor: open + 16 KiB read + close, one thread" "$WORK/floor16 $WORK/goals.list" \
  -n "mid3v2 --list" "sh -c 'mid3v2 --list $WORK/goals/*.mp3'" > /dev/null
cat "$WORK/t.md" | tee -a "$results"
# set: every file on the disk when the run returns (tavrin-tag flushes them; mid3v2 does
# not, so its row is also given with a sync after it).
# The library is saved once by tavrin-tag before the runs (its first save of a file tagged
# elsewhere may need a new file), and then before each run by the preparation.
"$TAG" set title=Before -r "$WORK/goals" > /dev/null
"${HF3[@]}" "$(reset goals.list)" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag set -j 1 title=…" "$TAG set -j 1 title=Benchmark -r $WORK/goals" \
  -n "mid3v2 -t" "sh -c 'mid3v2 -t Benchmark $WORK/goals/*.mp3'" \
  -n "mid3v2 -t, then sync" "sh -c 'mid3v2 -t Benchmark $WORK/goals/*.mp3 && sync'" > /dev/null
cat "$WORK/t.md" | tee -a "$results"
[ "${ONLY:-}" = goals ] && { cat "$results"; exit 0; }

section "show over $SMALL small files ($CORES threads)"
"${HFR[@]}" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag show --json" "$TAG show --json --files-from $WORK/small.list" \
  -n "read floor: open + 64 KiB read" "sh -c '$WORK/baseline read $CORES - < $WORK/small.list'" > /dev/null
cat "$WORK/t.md" | tee -a "$results"

section "show over the first $SLOW small files, against the other tools"
mapfile -t slow < "$WORK/slow.list"
kid3_get=() kid3_set=() eyed3_set=()
command -v kid3-cli > /dev/null && kid3_get=(-n "kid3-cli -c get" "kid3-cli -c get ${slow[*]}") &&
  kid3_set=(-n "kid3-cli -c 'set title'" "kid3-cli -c 'set title Benchmark' ${slow[*]}")
command -v eyeD3 > /dev/null && eyed3_set=(-n "eyeD3 -t" "eyeD3 --quiet -t Benchmark ${slow[*]}")
"${HF3[@]}" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag show --json" "$TAG show --json ${slow[*]}" \
  -n "mid3v2 --list" "mid3v2 --list ${slow[*]}" \
  "${kid3_get[@]}" > /dev/null
cat "$WORK/t.md" | tee -a "$results"


section "set title over $SMALL small files ($CORES threads)"
"${HFR[@]}" "$(reset small.list)" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag set title=…" "$TAG set title=Benchmark --files-from $WORK/small.list" \
  -n "write floor: 4 KiB pwrite + fsync" "sh -c '$WORK/baseline write $CORES - < $WORK/small.list'" > /dev/null
cat "$WORK/t.md" | tee -a "$results"

section "set title over the first $SLOW small files, against the other tools"
"${HF3[@]}" "$(reset slow.list)" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag set title=…" "$TAG set title=Benchmark ${slow[*]}" \
  -n "mid3v2 -t" "mid3v2 -t Benchmark ${slow[*]}" \
  "${eyed3_set[@]}" "${kid3_set[@]}" > /dev/null
cat "$WORK/t.md" | tee -a "$results"

section "set title over $BIG files of 5 MB ($CORES threads)"
"${HFR[@]}" "$(reset big.list)" --export-markdown "$WORK/t.md" \
  -n "tavrin-tag set title=…" "$TAG set title=Benchmark --files-from $WORK/big.list" \
  -n "write floor: 4 KiB pwrite + fsync" "sh -c '$WORK/baseline write $CORES - < $WORK/big.list'" > /dev/null
cat "$WORK/t.md" | tee -a "$results"

section "parallel speed-up: set title over $SMALL small files"
jobs_list=1
for j in 2 4 8 "$CORES"; do [ "$j" -le "$CORES" ] && jobs_list="$jobs_list,$j"; done
"${HFR[@]}" "$(reset small.list)" --export-markdown "$WORK/t.md" -L jobs "$jobs_list" \
  -n "tavrin-tag -j {jobs} set" "$TAG set -j {jobs} title=Benchmark --files-from $WORK/small.list" > /dev/null
cat "$WORK/t.md" | tee -a "$results"

section "parallel speed-up: show --json over $SMALL small files"
"${HFR[@]}" --export-markdown "$WORK/t.md" -L jobs "$jobs_list" \
  -n "tavrin-tag -j {jobs} show" "$TAG show -j {jobs} --json --files-from $WORK/small.list" > /dev/null
cat "$WORK/t.md" | tee -a "$results"
