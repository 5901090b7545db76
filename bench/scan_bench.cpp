// ReadMpegInfo on a file whose first frame stands behind a megabyte of junk, and on a file
// that starts with its first frame; beside them, one plain read of that megabyte, the
// least that any scan through it costs.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench_util.h"
#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchinputs::Bytes;
using benchinputs::kMiB;

struct Inputs {
    std::filesystem::path junkFirst, plain;
    Inputs() {
        // Seeded bytes with no 0xFF among them, so no sync.
        Bytes junk(kMiB);
        benchinputs::Random random(1);
        for (uint8_t& x : junk) x = static_cast<uint8_t>(random.Next() % 255);
        junkFirst = benchutil::Folder() / "mpeg_junk_before_first_frame.mp3";
        plain = benchutil::Folder() / "mpeg_plain.mp3";
        benchinputs::WriteMp3(junkFirst, junk, kMiB, benchinputs::V1Block());  // about a minute of audio
        benchinputs::WriteMp3(plain, {}, kMiB, benchinputs::V1Block());
    }
};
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
    benchutil::Case("MpegInfo/PlainFile/mdlID3", [] { return int64_t{0}; }, {setup, {}, [] { ReadInfo(Files().plain); }}, {},
                    [](benchmark::State& s) { CountReadsOf(Files().plain, s); })
        ->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace
