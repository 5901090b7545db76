// The system calls of opening a file as the window does (ReadID3v1, ReadID3v2, ReadMpegInfo
// in turn), counted by running this under strace:
//
//   open_path_syscalls make FOLDER          writes tag4k.mp3, picture.mp3, cover16m.mp3 and
//                                           nocover.mp3 into FOLDER
//   strace -c -f open_path_syscalls open FILE [N] [v1|v2|mpeg|all|tags|plain]
//
// The second form runs the calls N times (default 1000), so that each count in strace's
// table is N times the calls' own plus the few of the program's start. "tags" is the read
// of everything from one open (ReadFileTagsEx, without the pictures' bytes) instead;
// "plain" the benchmark's baseline: one open, one read of the leading tag and the first
// frame, one read of the ID3v1 block, one close.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

// The frames in a tag with 2 KB of padding behind them.
benchinputs::Bytes Padded(const std::vector<benchinputs::Bytes>& frames) {
    size_t used = 10;
    for (const benchinputs::Bytes& f : frames) used += f.size();
    return benchinputs::TagOfSize(frames, used + 2 * benchinputs::kKiB);
}

int Make(const std::filesystem::path& folder) {
    using namespace benchinputs;
    WriteMp3OfSize(folder / "tag4k.mp3", TagOfSize(TypicalFrames(), 4 * kKiB), 5 * kMiB);
    std::vector<Bytes> frames = TypicalFrames();
    frames.push_back(Picture(600 * kKiB));
    WriteMp3OfSize(folder / "picture.mp3", Padded(frames), 5 * kMiB);
    // A 16 MB cover, and the same file without it, for the memory of a read (heaptrack).
    frames.back() = Picture(16 * kMiB);
    const Bytes cover = Padded(frames);
    WriteMp3OfSize(folder / "cover16m.mp3", cover, static_cast<int64_t>(cover.size()) + 5 * kMiB);
    frames.pop_back();
    const Bytes plain = Padded(frames);
    WriteMp3OfSize(folder / "nocover.mp3", plain, static_cast<int64_t>(plain.size()) + 5 * kMiB);
    return 0;
}

// What the benchmark's baseline reads: the leading tag with the first frame behind it and
// the ID3v1 block, their places known beforehand.
struct Plain {
    size_t leading = 0;
    off_t size = 0;
};

Plain Measure(const std::filesystem::path& path) {
    Plain p;
    uint8_t header[10] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::pread(fd, header, sizeof header, 0) == sizeof header) {
        p.leading = 10 + (size_t{header[6]} << 21 | size_t{header[7]} << 14 | size_t{header[8]} << 7 | header[9]) +
                    benchinputs::kFrameSize;
        p.size = ::lseek(fd, 0, SEEK_END);
    }
    if (fd >= 0) ::close(fd);
    return p;
}

bool OpenPlainly(const std::filesystem::path& path, const Plain& p, std::vector<uint8_t>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::pread(fd, buffer.data(), p.leading, 0) == static_cast<ssize_t>(p.leading) &&
                    ::pread(fd, buffer.data() + p.leading, 128, p.size - 128) == 128;
    return ::close(fd) == 0 && ok;
}

int Open(const std::filesystem::path& path, long count, const std::string& which) {
    const bool all = which == "all";
    if (which == "plain") {
        const Plain p = Measure(path);
        std::vector<uint8_t> buffer(p.leading + 128);
        for (long i = 0; i < count; ++i)
            if (p.leading == 0 || !OpenPlainly(path, p, buffer)) return 1;
        return 0;
    }
    if (which == "tags") {
        for (long i = 0; i < count; ++i) {
            mdlID3::FileTags tags;
            mdlID3::Report report;
            if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
                std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), mdlID3::Describe(report).c_str());
                return 1;
            }
        }
        return 0;
    }
    for (long i = 0; i < count; ++i) {
        mdlID3::ID3v1Tag v1;
        mdlID3::ID3v2Tag v2;
        mdlID3::MpegInfo info;
        bool ok = true;
        if (all || which == "v1") ok &= mdlID3::ReadID3v1(path, v1);
        if (all || which == "v2") ok &= mdlID3::ReadID3v2(path, v2);
        if (all || which == "mpeg") ok &= mdlID3::ReadMpegInfo(path, info);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return Open(argv[2], argc >= 4 ? std::atol(argv[3]) : 1000, argc >= 5 ? argv[4] : "all");
    std::fprintf(stderr, "usage: %s make FOLDER | open FILE [COUNT] [v1|v2|mpeg|all|tags|plain]\n", argv[0]);
    return 2;
}
