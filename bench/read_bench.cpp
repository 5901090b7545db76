// ReadID3v2 of a megabyte tag: one of 2,000 small frames, where the cost is per frame, and
// one unsynchronised as a whole, where it is per byte. Beside each, one open, one read of
// the tag's bytes and one close.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "bench_util.h"
#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchinputs::Bytes;
using benchinputs::kKiB;
using benchinputs::kMiB;

struct Input {
    std::filesystem::path path;
    // Length in bytes of the leading tag: the baseline reads exactly this much from offset 0, and
    // both rows of a group give it as their byte count.
    int64_t tag = 0;
};

Input Make(const std::string& name, const Bytes& tag) {
    Input in{benchutil::Folder() / name, static_cast<int64_t>(tag.size())};
    benchinputs::WriteMp3(in.path, tag, 256 * kKiB, benchinputs::V1Block());
    return in;
}

const Input& SmallFrames() {
    // Built on the first call only, so later calls, timed ones included, just return the
    // reference.
    static const Input in = Make("read_small_frames.mp3", benchinputs::TagOfSmallFrames(2000, kMiB));
    return in;
}

const Input& Unsynchronised() {
    static const Input in = Make("read_unsynchronised.mp3", benchinputs::UnsynchronisedTag(kMiB));
    return in;
}

void ReadWithModule(const Input& in) {
    mdlID3::ID3v2Tag record;
    // A read that reports success but yields neither title nor user text also throws, so an empty
    // result cannot pass for a fast one.
    if (!mdlID3::ReadID3v2(in.path, record) || (record.Title.empty() && record.UserText.empty())) throw std::runtime_error("read failed");
    benchmark::DoNotOptimize(record);
}

void ReadPlainly(const Input& in) {
    // Kept between calls: once grown to the larger tag, resize allocates nothing more.
    static Bytes buffer;
    buffer.resize(static_cast<size_t>(in.tag));
    const int fd = ::open(in.path.c_str(), O_RDONLY | O_CLOEXEC);
    // A short read counts as a failure too.
    if (fd < 0 || ::pread(fd, buffer.data(), buffer.size(), 0) != in.tag) throw std::runtime_error("read failed");
    ::close(fd);
    benchmark::ClobberMemory();
}

void Register(const std::string& group, const Input& (*input)()) {
    // The lambdas hold the function, not its result, so registering a row writes no file.
    auto setup = [input] { input(); };
    auto bytes = [input] { return input().tag; };
    benchutil::Case(group + "/baseline", bytes, {setup, {}, [input] { ReadPlainly(input()); }})->Unit(benchmark::kMicrosecond);
    benchutil::Case(group + "/mdlID3", bytes, {setup, {}, [input] { ReadWithModule(input()); }}, {{"ratio", group + "/baseline"}})
        ->Unit(benchmark::kMicrosecond);
}

// The comma operator runs both registrations in order during static initialisation; the 0 only
// supplies a value.
const int kRegistered = (Register("ReadID3v2/SmallFrames2000_1MB", SmallFrames), Register("ReadID3v2/Unsynchronised_1MB", Unsynchronised), 0);

}  // namespace
