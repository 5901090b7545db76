// Saving: WriteID3v2 in place on a 1 MB and a 100 MB file, and the same change through
// SaveFile, alone and with the ID3v1 block in the same request; a title of another length
// beside a 600 KB cover, on a file laid out as other taggers leave it (the cover behind the
// text frames) and on the same file saved once by the module; WriteID3v2 that grows the
// tag and RemoveID3v2, which build the file anew beside the old one, on 10 MB and 100 MB
// files; and both kinds of save of a file alone in its folder and beside 5,000 others.
// Beside them, what the machine needs at least: a 4 KB positioned write with flush; a copy
// of the file into a new file of the same folder with flush, through user space in blocks
// and made by the kernel; and the whole safe replacement
// done plainly (temporary file, copy, flush, rename, flush of the folder). And TagLib doing
// the same saves, each followed by a flush, since it does not flush what it writes.
//
// Every save starts from the same flushed file, put back before each run and not timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "bench_util.h"
#include "inputs.h"
#include "mdlID3/mdlID3.h"

namespace {

using benchinputs::Bytes;
using benchinputs::kKiB;
using benchinputs::kMiB;
namespace fs = std::filesystem;

constexpr size_t kBlock = 1 << 20;  // the module's own copy block when the caller gives none

fs::path In(const std::string& name) { return benchutil::Folder() / name; }

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// ---- In place ----------------------------------------------------------------------------

// The 4 KB tag of a typical file, with the room its padding leaves: a changed title fits.
const Bytes& PaddedTag() {
    static const Bytes tag = benchinputs::TagOfSize(benchinputs::TypicalFrames(), 4 * kKiB);
    return tag;
}

const fs::path& InPlaceFile(int64_t size, const std::string& who) {
    static std::map<std::string, fs::path> made;
    const std::string name = "in_place_" + std::to_string(size / kMiB) + "MB_" + who + ".mp3";
    auto it = made.find(name);
    if (it == made.end()) {
        benchinputs::WriteMp3OfSize(In(name), PaddedTag(), size);
        it = made.emplace(name, In(name)).first;
    }
    return it->second;
}

// Two titles of one length, taken in turn for each file, so that every save changes the
// file. One turn for all files would give a file the same title each time when the rows
// run in between flip it an odd number of times, and a save that finds its tag already
// there writes nothing.
const wchar_t* NextTitle(const fs::path& path) {
    static std::map<fs::path, bool> flips;
    bool& flip = flips[path];
    flip = !flip;
    return flip ? L"Morning Lights Over the Harbour" : L"Evening Lights Over the Harbour";
}

void SaveInPlaceWithModule(const fs::path& path) {
    mdlID3::ID3v2Tag record = benchinputs::RecordOf();
    record.Title = NextTitle(path);
    Check(mdlID3::WriteID3v2(path, record, 0, false, true), "in-place save failed");
}

// The same title change through the one request of both tag kinds; with both, the ID3v1
// title changes with it (the block holds its first 30 characters, which differ too).
void SaveRequestWithModule(const fs::path& path, bool withV1) {
    mdlID3::SaveRequest request;
    request.V2 = mdlID3::TagAction::Write;
    request.Record = benchinputs::RecordOf();
    request.Record->Title = NextTitle(path);
    request.MakeWritable = true;
    if (withV1) {
        request.V1 = mdlID3::TagAction::Write;
        request.V1Tag.Title = request.Record->Title;
        request.V1Tag.Artist = request.Record->Artist;
        request.V1Tag.Album = request.Record->Album;
        request.V1Tag.Year = request.Record->Year;
        request.V1Tag.Track = L"3";
        request.V1Tag.Genre = L"Rock";
    }
    mdlID3::Report report;
    Check(mdlID3::SaveFile(path, request, report), "save request failed");
}

void SaveInPlaceWithTagLib(const fs::path& path) {
    {
        TagLib::MPEG::File file(path.c_str(), false);
        Check(file.isValid() && file.ID3v2Tag(), "TagLib open failed");
        file.ID3v2Tag()->setTitle(TagLib::String(NextTitle(path)));
        Check(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate),
              "TagLib save failed");
    }
    benchutil::FlushPath(path);
}

// One write of 4 KB at the start of the file and a flush.
void WriteFourKilobytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    Check(fd >= 0 && ::pwrite(fd, PaddedTag().data(), PaddedTag().size(), 0) == static_cast<ssize_t>(PaddedTag().size()) &&
              ::fsync(fd) == 0,
          "positioned write failed");
    ::close(fd);
}

// ---- In place beside a cover -------------------------------------------------------------

// A 5 MB file whose tag holds the typical frames, then a 600 KB cover of seeded bytes (as
// incompressible as a real JPEG: shifted, hardly a byte stays the same), then 4 KB of
// padding: the layout other taggers leave, the text frames in front of the cover.
constexpr int64_t kCoverFileSize = 5 * kMiB;

const fs::path& CoverLast() {
    static const fs::path path = [] {
        std::vector<Bytes> frames = benchinputs::TypicalFrames();
        frames.push_back(benchinputs::Picture(600 * kKiB));
        const fs::path p = In("cover_last.mp3");
        benchinputs::WriteMp3OfSize(p, benchinputs::Tag(frames, 4 * kKiB), kCoverFileSize);
        return p;
    }();
    return path;
}

// Two titles of other lengths, taken in turn: each save moves every frame behind the title.
const wchar_t* NextTitleOfAnotherLength(const fs::path& path) {
    static std::map<fs::path, bool> flips;
    bool& flip = flips[path];
    flip = !flip;
    return flip ? L"Morning Lights" : L"Evening Lights Over the Harbour";
}

void SaveTitleOfAnotherLength(const fs::path& path) {
    mdlID3::ID3v2Tag record = benchinputs::RecordOf();
    record.Title = NextTitleOfAnotherLength(path);
    Check(mdlID3::WriteID3v2(path, record, 0, false, true), "title save beside the cover failed");
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    Check(::stat(path.c_str(), &st) == 0, "cannot stat");
    return st.st_ino;
}

// The same file saved once by the module, which put the cover in front: from then on a
// title save of another length is one write in place, checked here before the rows run.
const fs::path& CoverSavedOnce() {
    static const fs::path path = [] {
        const fs::path p = In("cover_saved_once.mp3");
        benchutil::CopyFlushed(CoverLast(), p);
        SaveTitleOfAnotherLength(p);
        const ino_t inode = InodeOf(p);
        SaveTitleOfAnotherLength(p);
        SaveTitleOfAnotherLength(p);
        Check(InodeOf(p) == inode, "a title save beside the cover in front went through a new file");
        return p;
    }();
    return path;
}

// ---- Moving the audio --------------------------------------------------------------------

// A tag that leaves no room, as a tagger that writes no padding leaves it: the typical
// frames and a 600 KB cover picture.
const Bytes& TightTag() {
    static const Bytes tag = [] {
        std::vector<Bytes> frames = benchinputs::TypicalFrames();
        frames.push_back(benchinputs::Picture(600 * kKiB));
        return benchinputs::Tag(frames, 0);
    }();
    return tag;
}

// The record of that file with two kilobytes of lyrics pasted in: the tag must grow.
const mdlID3::ID3v2Tag& GrowingRecord() {
    static const mdlID3::ID3v2Tag record = [] {
        mdlID3::ID3v2Tag r = benchinputs::RecordOf();
        r.Lyrics = benchinputs::PastedLyrics();
        return r;
    }();
    return record;
}

const fs::path& Original(int64_t size) {
    static std::map<int64_t, fs::path> made;
    auto it = made.find(size);
    if (it == made.end()) {
        const fs::path path = In("original_" + std::to_string(size / kMiB) + "MB.mp3");
        benchinputs::WriteMp3OfSize(path, TightTag(), size);
        it = made.emplace(size, path).first;
    }
    return it->second;
}

// The tag the module writes for GrowingRecord, which the plain replacement writes too.
const Bytes& GrownTag() {
    static const Bytes tag = [] {
        const fs::path scratch = In("grown_tag.mp3");
        benchutil::CopyFlushed(Original(10 * kMiB), scratch);
        Check(mdlID3::WriteID3v2(scratch, GrowingRecord(), 0, false, true), "growing save failed");
        Bytes head(10);
        const int fd = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
        Check(fd >= 0 && ::pread(fd, head.data(), 10, 0) == 10, "cannot read the grown tag");
        const size_t size = 10 + (size_t{head[6]} << 21 | size_t{head[7]} << 14 | size_t{head[8]} << 7 | head[9]);
        head.resize(size);
        Check(::pread(fd, head.data(), size, 0) == static_cast<ssize_t>(size), "cannot read the grown tag");
        ::close(fd);
        fs::remove(scratch);
        return head;
    }();
    return tag;
}

enum class Save { Grow, Remove };

void SaveWithModule(Save save, const fs::path& path) {
    if (save == Save::Grow) Check(mdlID3::WriteID3v2(path, GrowingRecord(), 0, false, true), "growing save failed");
    else Check(mdlID3::RemoveID3v2(path, true), "removal failed");
}

void SaveWithTagLib(Save save, const fs::path& path) {
    {
        TagLib::MPEG::File file(path.c_str(), false);
        Check(file.isValid() && file.ID3v2Tag(), "TagLib open failed");
        if (save == Save::Grow) {
            auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame();
            lyrics->setLanguage("eng");
            lyrics->setText(TagLib::String(GrowingRecord().Lyrics));
            file.ID3v2Tag()->addFrame(lyrics);
            Check(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate),
                  "TagLib save failed");
        } else {
            Check(file.strip(TagLib::MPEG::File::ID3v2), "TagLib strip failed");
        }
    }
    benchutil::FlushPath(path);
}

void CopyBlocks(int in, int64_t from, int out, int64_t to, int64_t count) {
    static Bytes block(kBlock);
    for (int64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count - done, kBlock));
        Check(::pread(in, block.data(), n, from + done) == static_cast<ssize_t>(n) &&
                  ::pwrite(out, block.data(), n, to + done) == static_cast<ssize_t>(n),
              "copy failed");
        done += static_cast<int64_t>(n);
    }
}

// Copy the whole file into a new file beside it, and flush.
void CopyPlainly(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Check(in >= 0 && out >= 0, "cannot open for the copy");
    CopyBlocks(in, 0, out, 0, static_cast<int64_t>(fs::file_size(from)));
    Check(::fsync(out) == 0, "flush failed");
    ::close(in);
    ::close(out);
}

// The same copy made by the kernel (copy_file_range), as cp makes it: the least a save
// that moves the audio can cost when no byte passes through user space.
void CopyInKernel(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Check(in >= 0 && out >= 0, "cannot open for the copy");
    for (int64_t left = static_cast<int64_t>(fs::file_size(from)); left > 0;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        Check(n > 0, "kernel copy failed");
        left -= n;
    }
    Check(::fsync(out) == 0, "flush failed");
    ::close(in);
    ::close(out);
}

// The safe replacement with nothing else: new head, the audio behind the old tag, flush,
// rename over the original, flush of the folder.
void ReplacePlainly(Save save, const fs::path& path) {
    const Bytes& head = save == Save::Grow ? GrownTag() : Bytes();
    const int64_t old = static_cast<int64_t>(TightTag().size());
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Check(in >= 0 && out >= 0, "cannot open for the replacement");
    Check(head.empty() || ::pwrite(out, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()), "write failed");
    CopyBlocks(in, old, out, static_cast<int64_t>(head.size()), static_cast<int64_t>(fs::file_size(path)) - old);
    Check(::fsync(out) == 0 && ::close(out) == 0, "flush failed");
    ::close(in);
    Check(::rename(temp.c_str(), path.c_str()) == 0, "rename failed");
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(folder >= 0 && ::fsync(folder) == 0, "folder flush failed");
    ::close(folder);
}

// The file that saves change: every such save puts the original back first, so one file
// of each size serves them all.
fs::path Working(int64_t size) { return In("working_" + std::to_string(size / kMiB) + "MB.mp3"); }

// Puts the original back, flushed, with the file system settled.
std::function<void()> Restore(int64_t size) {
    return [size] {
        benchutil::CopyFlushed(Original(size), Working(size));
        benchutil::SettleDisk();
    };
}

// ---- Peak memory -------------------------------------------------------------------------

const int kChildOps = [] {
    benchutil::ChildOps()["grow"] = [](const fs::path& path) { SaveWithModule(Save::Grow, path); };
    benchutil::ChildOps()["remove"] = [](const fs::path& path) { SaveWithModule(Save::Remove, path); };
    return 0;
}();

// Runs the save once in a fresh process; the figures stand beside the rows' timings.
std::function<void(benchmark::State&)> PeakMemory(Save save, int64_t size, const std::string& row) {
    return [save, size, row](benchmark::State& state) {
        static std::map<std::string, benchutil::Peak> measured;
        auto it = measured.find(row);
        if (it == measured.end()) {
            Restore(size)();
            it = measured.emplace(row, benchutil::PeakOfChild(save == Save::Grow ? "grow" : "remove", Working(size))).first;
        }
        const double tagMiB = static_cast<double>(save == Save::Grow ? GrownTag().size() : TightTag().size()) / kMiB;
        // The fresh process before the save (program, libraries) and its peak with the save.
        state.counters["start_MiB"] = it->second.beforeMiB;
        state.counters["peak_MiB"] = it->second.peakMiB;
        state.counters["limit_MiB"] = 8 + tagMiB;
    };
}

// ---- Rows --------------------------------------------------------------------------------

void RegisterInPlace() {
    const std::string group = "SaveInPlace";
    const int64_t tag = static_cast<int64_t>(PaddedTag().size());
    auto bytes = [tag] { return tag; };
    benchutil::Case(group + "/Write4KB/baseline", bytes,
                    {[] { InPlaceFile(kMiB, "plain"); }, {}, [] { WriteFourKilobytes(InPlaceFile(kMiB, "plain")); }})
        ->Unit(benchmark::kMillisecond);
    for (int64_t size : {kMiB, 100 * kMiB}) {
        const std::string mb = std::to_string(size / kMiB) + "MB";
        benchutil::Case(group + "/" + mb + "/TagLib", bytes,
                        {[size] { InPlaceFile(size, "taglib"); }, {}, [size] { SaveInPlaceWithTagLib(InPlaceFile(size, "taglib")); }})
            ->Unit(benchmark::kMillisecond);
        std::vector<benchutil::Ratio> ratios = {{"ratio", group + "/Write4KB/baseline"}, {"vs_taglib", group + "/" + mb + "/TagLib"}};
        if (size != kMiB) ratios.push_back({"vs_1MB", group + "/1MB/mdlID3"});
        benchutil::Case(group + "/" + mb + "/mdlID3", bytes,
                        {[size] { InPlaceFile(size, "module"); }, {}, [size] { SaveInPlaceWithModule(InPlaceFile(size, "module")); }},
                        ratios)
            ->Unit(benchmark::kMillisecond);
        // SaveFile with the ID3v2 change alone, and with the ID3v1 block written as well,
        // against WriteID3v2 above.
        for (const bool withV1 : {false, true}) {
            const std::string who = withV1 ? "request_both" : "request_v2";
            benchutil::Case(group + "/" + mb + "/SaveFile_" + (withV1 ? "both" : "v2"), bytes,
                            {[size, who] { InPlaceFile(size, who); }, {},
                             [size, who, withV1] { SaveRequestWithModule(InPlaceFile(size, who), withV1); }},
                            {{"vs_v2_alone", group + "/" + mb + "/mdlID3"}, {"ratio", group + "/Write4KB/baseline"}})
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// A title of another length on the file with the cover behind the text frames, put back
// before each run: the new file every such save built before large frames went in front
// (and the first save of such a file still builds); and the same save on the file saved
// once, the cover in front, which is written in place.
void RegisterInPlaceBesideCover() {
    const std::string group = "SaveInPlace/Cover600K_5MB/";
    auto bytes = [] { return kCoverFileSize; };
    const fs::path working = In("working_cover_last.mp3");
    benchutil::Case(group + "cover_last", bytes,
                    {[] { CoverLast(); },
                     [working] {
                         benchutil::CopyFlushed(CoverLast(), working);
                         benchutil::SettleDisk();
                     },
                     [working] { SaveTitleOfAnotherLength(working); }})
        ->Unit(benchmark::kMillisecond);
    benchutil::Case(group + "cover_in_front", bytes, {[] { CoverSavedOnce(); }, {}, [] { SaveTitleOfAnotherLength(CoverSavedOnce()); }},
                    {{"vs_cover_last", group + "cover_last"}, {"ratio", "SaveInPlace/Write4KB/baseline"}})
        ->Unit(benchmark::kMillisecond);
}

void RegisterMoves(Save save) {
    const std::string group = save == Save::Grow ? "SaveGrowing" : "RemoveTag";
    for (int64_t size : {10 * kMiB, 100 * kMiB}) {
        const std::string prefix = group + "/" + std::to_string(size / kMiB) + "MB/";
        auto bytes = [size] { return size; };
        auto made = [size, save] {
            Original(size);
            if (save == Save::Grow) GrownTag();
        };
        const std::string mb = std::to_string(size / kMiB) + "MB";
        const std::string copyRow = "CopyFile/" + mb;
        const std::string kernelCopyRow = "CopyFileInKernel/" + mb;
        if (save == Save::Grow) {  // one copy row of each kind serves both kinds of save
            const fs::path copied = In("copy_" + mb + ".mp3");
            auto removeCopy = [copied] {
                std::error_code ec;
                fs::remove(copied, ec);
                benchutil::SettleDisk();
            };
            benchutil::Case(copyRow, bytes, {made, removeCopy, [size, copied] { CopyPlainly(Original(size), copied); }})
                ->Unit(benchmark::kMillisecond);
            benchutil::Case(kernelCopyRow, bytes, {made, removeCopy, [size, copied] { CopyInKernel(Original(size), copied); }})
                ->Unit(benchmark::kMillisecond);
        }
        const fs::path working = Working(size);
        benchutil::Case(prefix + "safe_replacement", bytes, {made, Restore(size), [save, working] { ReplacePlainly(save, working); }})
            ->Unit(benchmark::kMillisecond);
        benchutil::Case(prefix + "TagLib", bytes, {made, Restore(size), [save, working] { SaveWithTagLib(save, working); }})
            ->Unit(benchmark::kMillisecond);
        benchutil::Case(prefix + "mdlID3", bytes, {made, Restore(size), [save, working] { SaveWithModule(save, working); }},
                        {{"ratio", prefix + "safe_replacement"},
                         {"vs_copy", copyRow},
                         {"vs_kernel_copy", kernelCopyRow},
                         {"vs_taglib", prefix + "TagLib"}},
                        PeakMemory(save, size, prefix + "mdlID3"))
            ->Unit(benchmark::kMillisecond);
    }
}

// ---- Saves beside many files ---------------------------------------------------------------

constexpr int kOthers = 5000;

// song.mp3 in a folder of its own in the run's folder, beside others other files.
fs::path SongBeside(int others) { return In("beside_" + std::to_string(others)) / "song.mp3"; }

// Makes that folder, the other files empty: what the folder's size changes is the count of
// its entries.
void MakeFolderBeside(int others) {
    const fs::path folder = SongBeside(others).parent_path();
    if (fs::exists(folder)) return;
    fs::create_directory(folder);
    for (int i = 0; i < others; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track %04d.mp3", i);
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        Check(fd >= 0, "cannot make the folder's files");
        ::close(fd);
    }
    benchutil::SettleDisk();
}

// The two saves of a 1 MB file: a title that fits the old tag's room, and lyrics that do
// not, so that the file is built anew beside the old one (each run puts the original back).
void RegisterBesideFiles() {
    const std::string group = "SaveBesideFiles";
    for (const bool grows : {false, true}) {
        const std::string kind = grows ? "/NewFile/" : "/InPlace/";
        for (const int others : {0, kOthers}) {
            const std::string row = group + kind + (others == 0 ? "alone" : "beside" + std::to_string(others));
            const fs::path song = SongBeside(others);
            auto made = [grows, others, song] {
                MakeFolderBeside(others);
                if (grows) Original(kMiB);
                else if (!fs::exists(song)) benchinputs::WriteMp3OfSize(song, PaddedTag(), kMiB);
            };
            auto restore = [grows, song] {
                if (!grows) return;
                benchutil::CopyFlushed(Original(kMiB), song);
                benchutil::SettleDisk();
            };
            auto save = [grows, song] {
                if (grows) SaveWithModule(Save::Grow, song);
                else SaveInPlaceWithModule(song);
            };
            std::vector<benchutil::Ratio> ratios;
            if (others != 0) ratios.push_back({"vs_alone", group + kind + "alone"});
            benchutil::Case(row, [] { return kMiB; }, {made, restore, save}, ratios)->Unit(benchmark::kMillisecond);
        }
    }
}

const int kRegistered = (RegisterInPlace(), RegisterInPlaceBesideCover(), RegisterMoves(Save::Grow), RegisterMoves(Save::Remove), RegisterBesideFiles(), 0);

}  // namespace
