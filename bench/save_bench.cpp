// Saving an ID3v2 tag into an 8 MiB file: in place (the new tag fits the old one's space),
// growing (the file is built anew beside the old one), and removing the tag. The "writes"
// column counts write calls and "block" the bytes of the copy buffer a save holds besides
// the tag: a save's memory does not follow the file's size.
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchutil::Bytes;

constexpr size_t kAudio = 8 << 20;

Bytes Audio() {
    Bytes b(kAudio);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

mdlID3::ID3v2Tag Record() {
    mdlID3::ID3v2Tag r;
    r.Title = L"A title";
    r.Artist = L"An artist";
    r.Album = L"\u30A2\u30EB\u30D0\u30E0";
    return r;
}

void CountWrites(benchmark::State& state, const std::function<void()>& work) {
    int64_t writes = 0;
    mdlID3::SetFileHook([&](mdlID3::FileOp op) {
        if (op == mdlID3::FileOp::Write) ++writes;
        return true;
    });
    work();
    mdlID3::SetFileHook({});
    state.counters["writes"] = static_cast<double>(writes);
}

void BM_Save_InPlace(benchmark::State& state) {
    const auto path = benchutil::WriteInput("in_place.mp3", Audio());
    const mdlID3::ID3v2Tag record = Record();
    mdlID3::WriteID3v2(path, record, 1, false, true);  // from here on the tag fits
    CountWrites(state, [&] { mdlID3::WriteID3v2(path, record, 1, false, true); });
    for (auto _ : state) benchmark::DoNotOptimize(mdlID3::WriteID3v2(path, record, 1, false, true));
}
BENCHMARK(BM_Save_InPlace)->Unit(benchmark::kMillisecond);

// The block size is the caller's scratch buffer: 64 KiB and 1 MiB.
void BM_Save_Growing(benchmark::State& state) {
    const Bytes audio = Audio();
    const mdlID3::ID3v2Tag record = Record();
    std::vector<uint8_t> block(static_cast<size_t>(state.range(0)));
    const auto path = benchutil::WriteInput("growing.mp3", audio);
    CountWrites(state, [&] { mdlID3::WriteID3v2(path, record, 1, false, true, block.data(), int32_t(block.size())); });
    for (auto _ : state) {
        state.PauseTiming();
        benchutil::WriteInput("growing.mp3", audio);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mdlID3::WriteID3v2(path, record, 1, false, true, block.data(), int32_t(block.size())));
    }
    state.counters["block"] = static_cast<double>(block.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAudio));
}
BENCHMARK(BM_Save_Growing)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_Remove(benchmark::State& state) {
    const auto path = benchutil::Folder() / "remove.mp3";
    const Bytes audio = Audio();
    for (auto _ : state) {
        state.PauseTiming();
        benchutil::WriteInput("remove.mp3", audio);
        mdlID3::WriteID3v2(path, Record(), 0, true, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mdlID3::RemoveID3v2(path, true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAudio));
}
BENCHMARK(BM_Remove)->Unit(benchmark::kMillisecond);

}  // namespace
