// ReadMpegInfo on a file whose first frame stands behind a megabyte of junk, and on a file
// that starts with its first frame; beside them, one plain read of that megabyte, the
// least that any scan through it costs.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_util.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchutil::Bytes;

constexpr size_t kJunk = 1 << 20;
constexpr size_t kFrame = 417;  // MPEG-1 layer 3, 128 kbit/s, 44100 Hz, no padding

// Frames of FF FB 90 64 (128 kbit/s, joint stereo) with zero bodies.
Bytes Frames(size_t count) {
    Bytes b(count * kFrame, 0);
    for (size_t i = 0; i < b.size(); i += kFrame) b[i] = 0xFF, b[i + 1] = 0xFB, b[i + 2] = 0x90, b[i + 3] = 0x64;
    return b;
}

// Random bytes with no 0xFF among them, so no sync; seeded, the same in every run.
Bytes Junk(size_t n) {
    std::mt19937 random(1);
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random() % 255);
    return b;
}

struct Inputs {
    std::filesystem::path junkFirst, plain;
    Inputs() {
        const Bytes audio = Frames(2400);  // about a minute
        Bytes junky = Junk(kJunk);
        junky.insert(junky.end(), audio.begin(), audio.end());
        junkFirst = benchutil::WriteInput("junk_before_first_frame.mp3", junky);
        plain = benchutil::WriteInput("plain.mp3", audio);
    }
};
const Inputs& Files() {
    static const Inputs inputs;
    return inputs;
}

void ReadInfo(benchmark::State& state, const std::filesystem::path& path) {
    mdlID3::MpegInfo info;
    benchutil::CountReads(state, [&] { mdlID3::ReadMpegInfo(path, info); });
    for (auto _ : state) {
        info = mdlID3::MpegInfo{};
        benchmark::DoNotOptimize(mdlID3::ReadMpegInfo(path, info));
    }
}

void BM_MpegInfo_JunkBeforeFirstFrame(benchmark::State& state) {
    ReadInfo(state, Files().junkFirst);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJunk));
}
BENCHMARK(BM_MpegInfo_JunkBeforeFirstFrame);

void BM_MpegInfo_PlainFile(benchmark::State& state) { ReadInfo(state, Files().plain); }
BENCHMARK(BM_MpegInfo_PlainFile);

// Open, read the megabyte of junk in one call, close.
void BM_Baseline_ReadJunkOnce(benchmark::State& state) {
    const auto path = Files().junkFirst;
    Bytes buffer(kJunk);
    for (auto _ : state) {
        const auto file = mdlID3::File::OpenRead(path);
        benchmark::DoNotOptimize(file->ReadAt(0, buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJunk));
}
BENCHMARK(BM_Baseline_ReadJunkOnce);

}  // namespace
