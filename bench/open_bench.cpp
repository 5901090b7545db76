// Opening a file as the window does: ReadID3v1, ReadID3v2 and ReadMpegInfo in turn, each
// opening and closing the file; and everything a program shows from one open
// (ReadFileTagsEx, without the pictures' bytes). Beside them, the least any reader can do
// (one open, one read of the leading tag and the first frame, one read of the ID3v1 block,
// one close), and TagLib opening the same file with average audio properties.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchinputs::Bytes;
using benchinputs::kKiB;
using benchinputs::kMiB;

struct Input {
    std::filesystem::path path;
    int64_t leading = 0;  // the tag and the first frame, which hold all the leading reads need
    int64_t size = 0;
};

Input Make(const std::string& name, const Bytes& tag) {
    Input in;
    in.path = benchutil::Folder() / name;
    in.size = 5 * kMiB;  // a tag of megabytes comes on top of the 5 MB
    if (tag.size() > kMiB) in.size += static_cast<int64_t>(tag.size());
    benchinputs::WriteMp3OfSize(in.path, tag, in.size);
    in.leading = static_cast<int64_t>(tag.size() + benchinputs::kFrameSize);
    return in;
}

const Input& Tag4K() {
    static const Input in = Make("open_tag4k.mp3", benchinputs::TagOfSize(benchinputs::TypicalFrames(), 4 * kKiB));
    return in;
}

// The typical frames with a picture of pictureBytes behind them, and 2 KB of padding.
Input WithPicture(const std::string& name, size_t pictureBytes) {
    std::vector<Bytes> frames = benchinputs::TypicalFrames();
    frames.push_back(benchinputs::Picture(pictureBytes));
    size_t used = 10;
    for (const Bytes& f : frames) used += f.size();
    return Make(name, benchinputs::TagOfSize(frames, used + 2 * kKiB));
}

const Input& Picture() {
    static const Input in = WithPicture("open_picture.mp3", 600 * kKiB);
    return in;
}

// A cover of 16 MB, the largest the window takes, and the same file without it: what a read
// that does not ask for the picture's bytes holds in memory is not to grow with it.
const Input& Cover16M() {
    static const Input in = WithPicture("open_cover16m.mp3", 16 * kMiB);
    return in;
}
const Input& NoCover() {
    static const Input in = [] {
        size_t used = 10;
        for (const Bytes& f : benchinputs::TypicalFrames()) used += f.size();
        return Make("open_nocover.mp3", benchinputs::TagOfSize(benchinputs::TypicalFrames(), used + 2 * kKiB));
    }();
    return in;
}

void OpenWithModule(const Input& in) {
    mdlID3::ID3v1Tag v1;
    mdlID3::ID3v2Tag v2;
    mdlID3::MpegInfo info;
    const bool ok = mdlID3::ReadID3v1(in.path, v1) & mdlID3::ReadID3v2(in.path, v2) & mdlID3::ReadMpegInfo(in.path, info);
    if (!ok || v2.Title.empty() || info.Duration == 0) throw std::runtime_error("open failed");
    benchmark::DoNotOptimize(v2);
    benchmark::DoNotOptimize(info);
}

void ReadAllAtOnce(const Input& in) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(in.path, tags, report) || !tags.HasV1 || !tags.HasV2 || !tags.HasAudio ||
        tags.V2.Title.empty() || tags.Tag.Frames.empty() || tags.Audio.Duration == 0)
        throw std::runtime_error("one-open read failed");
    benchmark::DoNotOptimize(tags);
}

// The tag document: the same read, with the frames kept for a preview and a save.
void ReadDocumentOf(const Input& in) {
    mdlID3::TagDocument document;
    mdlID3::Report report;
    if (!mdlID3::ReadDocument(in.path, document, report) || document.Read.Tag.Frames.empty() ||
        mdlID3::FieldValues(document, "title").empty())
        throw std::runtime_error("document read failed");
    benchmark::DoNotOptimize(document);
}

// Peak memory of one read in a fresh process (bench_util.h), for the two files above.
const int kChildRegistered = (benchutil::ChildOps()["read"] = [](const std::filesystem::path& path) { ReadAllAtOnce({path}); }, 0);

std::function<void(benchmark::State&)> PeakMemory() {
    return [](benchmark::State& state) {
        static const benchutil::Peak with = benchutil::PeakOfChild("read", Cover16M().path);
        static const benchutil::Peak without = benchutil::PeakOfChild("read", NoCover().path);
        state.counters["peak_MiB"] = with.peakMiB;
        // What the read holds more than the same read of the file without the cover: resident,
        // and allocated (bytes allocated and never touched are not resident).
        state.counters["above_MiB"] = (with.peakMiB - with.beforeMiB) - (without.peakMiB - without.beforeMiB);
        state.counters["heap_MiB"] = with.heapMiB;
        state.counters["heap_above_MiB"] = with.heapMiB - without.heapMiB;
    };
}

void OpenPlainly(const Input& in) {
    static Bytes buffer;
    buffer.resize(static_cast<size_t>(in.leading + 128));
    const int fd = ::open(in.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, buffer.data(), static_cast<size_t>(in.leading), 0) != in.leading ||
        ::pread(fd, buffer.data() + in.leading, 128, in.size - 128) != 128)
        throw std::runtime_error("read failed");
    ::close(fd);
    benchmark::ClobberMemory();
}

void OpenWithTagLib(const Input& in) {
    TagLib::MPEG::File file(in.path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.ID3v2Tag() || !file.ID3v1Tag() || !file.audioProperties())
        throw std::runtime_error("TagLib open failed");
    benchmark::DoNotOptimize(file.ID3v2Tag()->title());
    benchmark::DoNotOptimize(file.ID3v1Tag()->title());
    benchmark::DoNotOptimize(file.audioProperties()->lengthInMilliseconds());
}

void Register(const std::string& group, const Input& (*input)()) {
    auto setup = [input] { input(); };
    auto bytes = [input] { return input().leading + 128; };  // what the readers need
    benchutil::Case(group + "/baseline", bytes, {setup, {}, [input] { OpenPlainly(input()); }})->Unit(benchmark::kMicrosecond);
    benchutil::Case(group + "/TagLib", bytes, {setup, {}, [input] { OpenWithTagLib(input()); }})->Unit(benchmark::kMicrosecond);
    benchutil::Case(group + "/mdlID3", bytes, {setup, {}, [input] { OpenWithModule(input()); }},
                    {{"ratio", group + "/baseline"}, {"vs_taglib", group + "/TagLib"}})
        ->Unit(benchmark::kMicrosecond);
    std::vector<benchutil::Ratio> ratios = {{"ratio", group + "/baseline"}, {"vs_three_calls", group + "/mdlID3"}};
    // The picture is to cost nothing when its bytes are not asked for.
    if (group != "Open/Tag4K_5MB") ratios.push_back({"vs_tag4k", "Open/Tag4K_5MB/ReadFileTagsEx"});
    benchutil::Case(group + "/ReadFileTagsEx", bytes, {setup, {}, [input] { ReadAllAtOnce(input()); }}, ratios)
        ->Unit(benchmark::kMicrosecond);
    benchutil::Case(group + "/ReadDocument", bytes, {setup, {}, [input] { ReadDocumentOf(input()); }},
                    {{"ratio", group + "/baseline"}, {"vs_read", group + "/ReadFileTagsEx"}})
        ->Unit(benchmark::kMicrosecond);
}

void RegisterCover() {
    auto setup = [] { Cover16M(), NoCover(); };
    auto bytes = [] { return NoCover().leading + 128; };  // the picture's bytes are not read
    benchutil::Case("Open/NoCover_5MB/ReadFileTagsEx", bytes, {setup, {}, [] { ReadAllAtOnce(NoCover()); }})
        ->Unit(benchmark::kMicrosecond);
    benchutil::Case("Open/Cover16M_5MB/ReadFileTagsEx", bytes, {setup, {}, [] { ReadAllAtOnce(Cover16M()); }},
                    {{"vs_no_cover", "Open/NoCover_5MB/ReadFileTagsEx"}}, PeakMemory())
        ->Unit(benchmark::kMicrosecond);
}

const int kRegistered = (Register("Open/Tag4K_5MB", Tag4K), Register("Open/Picture600K_5MB", Picture), RegisterCover(), 0);

}  // namespace
