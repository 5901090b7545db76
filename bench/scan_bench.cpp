// ReadMpegInfo on a file whose first frame stands behind a megabyte of junk, and on a file
// that starts with its first frame; the one-open read (with the audio verdict) behind plain
// junk and behind junk of free-format headers; beside them, one plain read of that megabyte,
// the least that any scan through it costs.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "bench_util.h"
#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchinputs::Bytes;
using benchinputs::kMiB;

// Junk of free-format headers (bit-rate index 0) of every stream, four bytes apart, placed
// so that no three of a stream stand at equal distances: a free-format run never forms, and
// each header sends the verdict looking for the next of its stream.
Bytes FreeFormatLookalikes(size_t size) {
    Bytes junk(size, 0xFF);
    benchinputs::Random random(2);
    constexpr uint8_t kVersionBits[] = {0, 2, 3};
    std::vector<std::vector<int64_t>> at(27);
    const auto evenlySpaced = [&](int s, int64_t x) {
        for (const int64_t y : at[s])
            for (const int64_t z : at[s])
                if (y - z == x - y) return true;
        return false;
    };
    for (size_t p = 0; p + 4 <= size; p += 4) {
        int s = 0, tries = 0;
        do s = static_cast<int>(random.Next() % 27);
        while (evenlySpaced(s, static_cast<int64_t>(p)) && ++tries < 100);
        if (tries == 100) continue;  // left as 0xFF bytes: the forbidden bit-rate index
        at[s].push_back(static_cast<int64_t>(p));
        if (at[s].size() > 48) at[s].erase(at[s].begin());
        const int layerBits = 1 + (s / 3) % 3;
        junk[p + 1] = static_cast<uint8_t>(0xE1 | kVersionBits[s / 9] << 3 | layerBits << 1);
        junk[p + 2] = static_cast<uint8_t>((s % 3) << 2);
        junk[p + 3] = 0;
    }
    return junk;
}

struct Inputs {
    std::filesystem::path junkFirst, plain, shortJunk, freeLookalikes;
    Inputs() {
        // Seeded bytes with no 0xFF among them, so no sync.
        Bytes junk(kMiB);
        benchinputs::Random random(1);
        for (uint8_t& x : junk) x = static_cast<uint8_t>(random.Next() % 255);
        junkFirst = benchutil::Folder() / "mpeg_junk_before_first_frame.mp3";
        plain = benchutil::Folder() / "mpeg_plain.mp3";
        benchinputs::WriteMp3(junkFirst, junk, kMiB, benchinputs::V1Block());  // about a minute of audio
        benchinputs::WriteMp3(plain, {}, kMiB, benchinputs::V1Block());
        // Within the verdict's megabyte: the audio behind is found.
        shortJunk = benchutil::Folder() / "mpeg_junk_within_the_search_span.mp3";
        benchinputs::WriteMp3(shortJunk, Bytes(junk.begin(), junk.end() - 64 * 1024), kMiB, benchinputs::V1Block());
        freeLookalikes = benchutil::Folder() / "mpeg_free_format_lookalikes_first.mp3";
        benchinputs::WriteMp3(freeLookalikes, FreeFormatLookalikes(kMiB - 64 * 1024), kMiB, benchinputs::V1Block());
    }
};

// The one-open read, whose verdict finds the audio behind the junk.
void ReadAll(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report) || !tags.IsMpegAudio) throw std::runtime_error("no audio found");
    benchmark::DoNotOptimize(tags);
}
const Inputs& Files() {
    static const Inputs inputs;
    return inputs;
}

void ReadInfo(const std::filesystem::path& path) {
    mdlID3::MpegInfo info;
    if (!mdlID3::ReadMpegInfo(path, info) || info.Duration == 0) throw std::runtime_error("no audio found");
    benchmark::DoNotOptimize(info);
}

// Open, read the megabyte of junk in one call, close.
void ReadJunkOnce() {
    static Bytes buffer(kMiB);
    const auto file = mdlID3::File::OpenRead(Files().junkFirst);
    if (!file || !file->ReadAt(0, buffer)) throw std::runtime_error("read failed");
    benchmark::ClobberMemory();
}

void CountReadsOf(const std::filesystem::path& path, benchmark::State& state) {
    benchutil::CountReads(state, [&] { ReadInfo(path); });
}

const int kRegistered = [] {
    auto setup = [] { Files(); };
    auto junk = [] { return kMiB; };
    benchutil::Case("MpegInfo/Junk1MB/baseline", junk, {setup, {}, ReadJunkOnce})->Unit(benchmark::kMicrosecond);
    benchutil::Case("MpegInfo/Junk1MB/mdlID3", junk, {setup, {}, [] { ReadInfo(Files().junkFirst); }},
                    {{"ratio", "MpegInfo/Junk1MB/baseline"}}, [](benchmark::State& s) { CountReadsOf(Files().junkFirst, s); })
        ->Unit(benchmark::kMicrosecond);
    benchutil::Case("Verdict/Junk960KB/mdlID3", junk, {setup, {}, [] { ReadAll(Files().shortJunk); }},
                    {{"ratio", "MpegInfo/Junk1MB/baseline"}})
        ->Unit(benchmark::kMicrosecond);
    benchutil::Case("Verdict/FreeFormatLookalikes960KB/mdlID3", junk, {setup, {}, [] { ReadAll(Files().freeLookalikes); }},
                    {{"ratio", "MpegInfo/Junk1MB/baseline"}})
        ->Unit(benchmark::kMicrosecond);
    benchutil::Case("MpegInfo/PlainFile/mdlID3", [] { return int64_t{0}; }, {setup, {}, [] { ReadInfo(Files().plain); }}, {},
                    [](benchmark::State& s) { CountReadsOf(Files().plain, s); })
        ->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace
