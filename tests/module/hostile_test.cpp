// Crafted files that try to make the module crash, read out of bounds, loop, allocate what a
// forged size claims, or damage the audio while saving. One table: each row is a file and
// what each operation must give for it. Every row is opened as the window opens a file
// and saved in every way the window can save, with the rules of save_checks.h: a failed
// save changes nothing, a successful one keeps every byte behind the old tag, and the file
// reads again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "save_checks.h"
#include "support.h"

using savecheck::Reads;
using savecheck::Result;
using savecheck::Save;

// ---- the largest single allocation -----------------------------------------------------------
// Memory must follow the file, not what its headers claim. Every allocation of this test
// binary goes through these, and while a probe is open the largest request is noted. The
// global operator new and delete are the whole program's, so this file is a binary of its
// own (hostile_tests) and no other test runs under the probe.

namespace {
std::atomic<bool> gProbing{false};
std::atomic<size_t> gLargest{0};

void Note(size_t n) {
    if (!gProbing.load(std::memory_order_relaxed)) return;
    size_t seen = gLargest.load(std::memory_order_relaxed);
    while (n > seen && !gLargest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}
void* Allocate(size_t n) {
    Note(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// The largest allocation that call makes.
template <class F>
size_t LargestAllocation(F&& call) {
    gLargest = 0;
    gProbing = true;
    call();
    gProbing = false;
    return gLargest;
}
}  // namespace

namespace savecheck {
void PrintTo(Result r, std::ostream* os) { *os << Name(r); }
}  // namespace savecheck

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// ---- fixtures ----------------------------------------------------------------------------------

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// A v2.4 tag with a seek frame of the given value after a title frame.
Bytes SeekTag(const std::string& title, uint32_t seek) {
    return Tag(4, {Frame24("TIT2", Latin1Text(title)), Frame24("SEEK", Plain32(seek))});
}
// Header 10 + title frame 10 + 1 + title + seek frame 14.
uint32_t SeekTagSize(const std::string& title) { return uint32_t(35 + title.size()); }

// The bytes of frame id with the given content, as a v2.3 writer lays them out, occur in after.
bool HoldsFrame23(const Bytes& after, const std::string& id, const Bytes& content) {
    const Bytes f = Frame23(id, content);
    return std::search(after.begin(), after.end(), f.begin(), f.end()) != after.end();
}

// ---- the table ---------------------------------------------------------------------------------

constexpr Result T = Result::True, F = Result::False, Fault = Result::Fault;

struct HostileFile {
    const char* name;
    Bytes (*build)();
    Result v1, v2, mpeg;  // ReadID3v1, ReadID3v2, ReadMpegInfo
    Result write;         // WriteID3v2 keeping the old frames, as 2.3 and as 2.4
    Result writeClear;    // WriteID3v2 discarding them, as 2.3 and as 2.4
    Result remove;        // RemoveID3v2. WriteID3v1 always succeeds, RemoveID3v1 on 128 bytes or more
    void (*read)(const Reads&) = nullptr;  // what the reads found
    void (*kept)(const Bytes&) = nullptr;  // the file after WriteID3v2(2.3) keeping old frames
};

void PrintTo(const HostileFile& f, std::ostream* os) { *os << f.name; }

const HostileFile kHostileFiles[] = {
    // Header size 7F 7F 7F 7F: 256 MB claimed by a 100-byte file. The title frame inside it is
    // read; the writers cannot know where the audio starts and leave the file alone.
    {"TagSize7F7F7F7FInA100ByteFile",
     [] {
         Bytes b = Concat({V2Header(3, 0, 0x0FFFFFFF), Frame23("TIT2", Latin1Text("Claimed"))});
         b.resize(100, 0);
         return b;
     },
     F, T, F, F, F, F, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Claimed"); }},

    // Header size FF FF FF FF is no synchsafe integer, and as a plain one it overflows.
    {"TagSizeFFFFFFFF",
     [] {
         Bytes h = V2Header(3, 0, 0);
         std::fill(h.begin() + 6, h.end(), 0xFF);
         return Concat({h, MpegFrames(2)});
     },
     F, Fault, Fault, Fault, Fault, Fault},

    // A tag of size 0 has no data to read: an empty read, which must not touch its buffer.
    {"TagOfSizeZero", [] { return Concat({V2Header(3, 0, 0), MpegFrames(2)}); }, F, T, T, T, T, T},

    // Frame size FF FF FF FF overflows; what was read before it stays.
    {"FrameSizeFFFFFFFF",
     [] {
         return Concat({Tag(3, {Frame23("TPE1", Latin1Text("Before")),
                                FrameWithSizeBytes("TIT2", {0xFF, 0xFF, 0xFF, 0xFF}, Latin1Text("x"))}),
                        MpegFrames(2)});
     },
     F, Fault, T, Fault, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Artist, L"Before"); }},

    // v2.3 extended header of 4096 bytes in a 37-byte tag: no frame is read, the record is cleared.
    {"ExtendedHeaderLargerThanTheTagV23",
     [] {
         Bytes body = Concat({Plain32(4096), Zeros(6), Frame23("TIT2", Latin1Text("Hidden")), Zeros(10)});
         return Concat({V2Header(3, 0x40, uint32_t(body.size())), body, MpegFrames(2)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L""); }},

    // v2.4 extended header whose synchsafe size is the largest there is.
    {"ExtendedHeaderLargerThanTheTagV24",
     [] {
         Bytes body = Concat({Synchsafe(0x0FFFFFFF), Bytes{1, 0}, Frame24("TIT2", Latin1Text("Hidden"))});
         return Concat({V2Header(4, 0x40, uint32_t(body.size())), body, MpegFrames(2)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L""); }},

    // v2.3 extended header size 7F FF FF FF: the first frame would stand past 2^31.
    {"ExtendedHeaderSizeOverflowing",
     [] {
         Bytes body = Concat({Plain32(0x7FFFFFFF), Zeros(6), Frame23("TIT2", Latin1Text("Hidden"))});
         return Concat({V2Header(3, 0x40, uint32_t(body.size())), body, MpegFrames(2)});
     },
     F, Fault, T, Fault, T, T},

    // Whole-tag unsynchronisation whose data, and the file, end in FF: nothing follows to drop.
    {"UnsyncTagEndingInFFAtTheBufferEnd",
     [] {
         Bytes body = Concat({Frame23("TIT2", Latin1Text("ab")), Bytes{0xFF}});
         return Concat({V2Header(3, 0x80, uint32_t(body.size())), body});
     },
     F, T, F, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"ab"); }},

    // v2.4 frame with its own unsynchronisation flag, last in the tag and in the file, ending in FF.
    {"UnsyncFrameEndingInFFAtTheBufferEnd",
     [] { return Tag(4, {Frame24("TPE1", Latin1Text("x")), Frame24("TIT2", {0x00, 'a', 0xFF}, 0x02)}); },
     F, T, F, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"a\u00FF"); }},

    // Seek frames. A seek value is a plain size integer counted from the end of its tag, so one
    // that would point back at its own tag or at an earlier one has its top bit set: a fault.
    {"SeekPointingAtItsOwnTag",
     [] { return Concat({SeekTag("Own", uint32_t(-int64_t(SeekTagSize("Own")))), MpegFrames(2)}); },
     F, Fault, T, Fault, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Own"); }},
    {"SeekPointingBackAtTheTagBeforeIt",
     [] {
         const uint32_t both = SeekTagSize("First") + SeekTagSize("Second");
         return Concat({SeekTag("First", 0), SeekTag("Second", uint32_t(-int64_t(both))), MpegFrames(2)});
     },
     F, Fault, T, Fault, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Second"); }},
    {"SeekPointingDirectlyBehindItsTagAtAudio",
     [] { return Concat({SeekTag("Only", 0), MpegFrames(2)}); },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Only"); }},
    {"SeekPointingBeyondTheEnd",
     [] { return Concat({SeekTag("Only", 1000000), MpegFrames(2)}); },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Only"); }},
    {"SeekOverflowing32Bits",
     [] { return Concat({SeekTag("Only", 0x7FFFFFF0), MpegFrames(2)}); },
     F, Fault, T, Fault, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Only"); }},

    // 10,000 tags, each pointing at the next: read and collected without recursion or a
    // revisit, only the first replaced by a write.
    {"SeekChainOf10000Tags",
     [] {
         Bytes b;
         for (int i = 0; i < 9999; ++i) {
             const Bytes t = Tag(4, {Frame24("SEEK", Plain32(0))});
             b.insert(b.end(), t.begin(), t.end());
         }
         return Concat({b, Tag(4, {Frame24("TIT2", Latin1Text("Last"))}), MpegFrames(2)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Last"); }},

    // v2.2 picture and link frames shorter than the format and identifier that their conversion
    // reads: kept unchanged.
    {"PicAndLnkShorterThanTheirConversionReads",
     [] {
         return Concat({Tag(2, {Frame22("TT2", Latin1Text("t")), Frame22("PIC", {0x00, 'P'}),
                                Frame22("LNK", {'T', 'T'})}),
                        MpegFrames(2)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"t"); },
     [](const Bytes& after) {
         EXPECT_TRUE(HoldsFrame23(after, "APIC", {0x00, 'P'}));
         EXPECT_TRUE(HoldsFrame23(after, "LINK", {'T', 'T'}));
     }},
    // v2.4 original release time shorter than a year: kept with its own length.
    {"TdorShorterThanTheYear",
     [] { return Concat({Tag(4, {Frame24("TDOR", Latin1Text("20"))}), MpegFrames(2)}); },
     F, T, T, T, T, T, nullptr, [](const Bytes& after) { EXPECT_TRUE(HoldsFrame23(after, "TORY", Latin1Text("20"))); }},

    // Frames of size 0 and frames of only their encoding byte read as empty texts, and the
    // walk goes on behind them.
    {"ZeroSizeFramesAndFramesOfOnlyTheEncodingByte",
     [] {
         return Concat({Tag(3, {Frame23("TIT2", {}), Frame23("TPE1", {0}), Frame23("TALB", {1}),
                                Frame23("COMM", {0}), Frame23("TXXX", {3}), Frame23("WXXX", {0}),
                                Frame23("USLT", {}), Frame23("TRCK", Latin1Text("5"))}),
                        MpegFrames(2)});
     },
     F, T, T, T, T, T,
     [](const Reads& r) {
         EXPECT_EQ(r.v2Tag.Title, L"");
         EXPECT_EQ(r.v2Tag.Artist, L"");
         EXPECT_EQ(r.v2Tag.Album, L"");
         EXPECT_EQ(r.v2Tag.Comment, L"");
         EXPECT_EQ(r.v2Tag.UserText, L"");
         EXPECT_EQ(r.v2Tag.Link, L"");
         EXPECT_EQ(r.v2Tag.Track, L"5");
     }},

    // UTF-16 of odd length without a terminator, the last frame of the tag and of the file:
    // the odd byte is dropped. A UTF-16 comment description without a terminator swallows the rest.
    {"Utf16OfOddLengthWithoutTerminator",
     [] {
         return Tag(3, {Frame23("TPE1", {0x02, 0x00, 'H', 0x00, 'i', 0x00}),
                        Frame23("COMM", {0x01, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0x00, 'x'}),
                        Frame23("TIT2", {0x01, 0xFF, 0xFE, 'H', 0x00, 'i', 0x00, '!'})});
     },
     F, T, F, T, T, T,
     [](const Reads& r) {
         EXPECT_EQ(r.v2Tag.Title, L"Hi");
         EXPECT_EQ(r.v2Tag.Artist, L"Hi");
         EXPECT_EQ(r.v2Tag.Comment, L"");
     }},

    // Encoding bytes 0x80 and above name no encoding: the texts are empty.
    {"EncodingByteOf0x80OrMore",
     [] {
         return Concat({Tag(3, {Frame23("TIT2", {0x80, 'A', 'B'}), Frame23("TPE1", {0xFF, 'A'}),
                                Frame23("TXXX", {0x80, 'd', 0x00, 'v'}),
                                Frame23("COMM", {0x90, 'e', 'n', 'g', 0x00, 'x'})}),
                        MpegFrames(2)});
     },
     F, T, T, T, T, T,
     [](const Reads& r) {
         EXPECT_EQ(r.v2Tag.Title, L"");
         EXPECT_EQ(r.v2Tag.Artist, L"");
         EXPECT_EQ(r.v2Tag.UserText, L"");
         EXPECT_EQ(r.v2Tag.Comment, L"");
     }},

    // Half a million one-byte frames: time and memory follow the file, and a save keeps them all.
    {"HalfAMillionOneByteFrames",
     [] {
         const Bytes one = Frame23("PRIV", {'A'});
         Bytes body;
         body.reserve(500000 * one.size() + 100);
         for (int i = 0; i < 500000; ++i) body.insert(body.end(), one.begin(), one.end());
         const Bytes title = Frame23("TIT2", Latin1Text("End"));
         body.insert(body.end(), title.begin(), title.end());
         return Concat({V2Header(3, 0, uint32_t(body.size())), body, MpegFrames(2)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"End"); }},

    // A mono MPEG-1 frame cut short after the Xing frame count and two bytes of the byte
    // count; the missing bytes read as zero: 1000 frames, 0x00060000 bytes.
    {"XingHeaderInATinyFrameAtTheEndOfTheFile",
     [] {
         MpegFields m;
         m.channelMode = 3;
         return Concat({MpegHeader(m), Zeros(17), Ascii("Xing"), Plain32(3), Plain32(1000), Bytes{0x00, 0x06}});
     },
     F, F, T, T, T, T,
     [](const Reads& r) {
         EXPECT_TRUE(r.info.IsVBR);
         EXPECT_EQ(r.info.Bitrate, 120);  // 393216 / 1000 / 1152 / 125 * 44100 = 120.4
         EXPECT_EQ(r.info.Duration, 26);  // 1000 / 44100 * 1152 = 26.1
     }},

    // v2.2 frame header whose three size bytes are the last bytes of the tag data.
    {"V22SizeBytesAtTheEndOfTheTagData",
     [] {
         Bytes body = Concat({Frame22("TT2", Latin1Text("ab")), Ascii("TP1"), Bytes{0x00, 0x00, 0x05}});
         return Concat({V2Header(2, 0, uint32_t(body.size())), body, MpegFrames(2)});
     },
     F, T, T, T, T, T,
     [](const Reads& r) {
         EXPECT_EQ(r.v2Tag.Title, L"ab");
         EXPECT_EQ(r.v2Tag.Artist, L"");
     }},
    // The same where the file ends inside those size bytes: the tag is larger than the file.
    {"V22SizeBytesCutByTheEndOfTheFile",
     [] {
         Bytes body = Concat({Frame22("TT2", Latin1Text("ab")), Ascii("TP1"), Bytes{0x00}});
         return Concat({V2Header(2, 0, uint32_t(body.size() + 2)), body});
     },
     F, T, F, F, F, F, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"ab"); }},

    // A footer in front of the ID3v1 block whose size reaches before the start of the file.
    {"FooterPointingBeforeTheStartOfTheFile",
     [] { return Concat({MpegFrames(2), V2Footer(0x10, 100000), V1Block({.title = "v1"})}); },
     T, F, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v1Tag.Title, L"v1"); }},

    // The only tag appended at the end, whole: a write carries its frames to the front and
    // takes it out; one whose header does not match its footer stays where it is.
    {"OnlyAnAppendedTag",
     [] {
         const Bytes frames = Frame24("TIT2", Latin1Text("Appended"));
         const uint32_t n = uint32_t(frames.size());
         return Concat({MpegFrames(2), V2Header(4, 0x10, n), frames, V2Footer(0x10, n)});
     },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L"Appended"); }},
    {"AppendedFooterWithoutItsHeader",
     [] {
         const Bytes frames = Frame24("TIT2", Latin1Text("Appended"));
         const uint32_t n = uint32_t(frames.size());
         return Concat({MpegFrames(2), V2Header(4, 0x00, n), frames, V2Footer(0x10, n)});
     },
     F, T, T, T, T, T},

    // A footer whose size field overflows: reading the appended tag is a fault.
    {"FooterSizeFFFFFFFF",
     [] {
         Bytes footer = V2Footer(0x10, 0);
         std::fill(footer.begin() + 6, footer.end(), 0xFF);
         return Concat({MpegFrames(2), footer});
     },
     F, Fault, T, T, T, T},

    // A header of a version the parser does not know, with the footer bit: the file has a
    // tag (true) that fills nothing, and its space, footer included, is what a save replaces.
    {"UnknownVersionWithFooterBit",
     [] { return Concat({V2Header(5, 0x10, 20), Frame24("TIT2", Latin1Text("Five")), Zeros(15), MpegFrames(2)}); },
     F, T, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.v2Tag.Title, L""); }},

    {"OneByte", [] { return Bytes{0xFF}; }, F, F, F, T, T, T},
    {"OnlyFFBytes", [] { return Bytes(1000, 0xFF); },
     F, F, T, T, T, T, [](const Reads& r) { EXPECT_EQ(r.info.Version, L"version 1 layer 1"); }},
    {"OnlyZeroBytes", [] { return Zeros(1000); }, F, F, F, T, T, T},
};

class Hostile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(Hostile, FileIsReadAndSavedAsItMustBe) {
    const HostileFile& row = GetParam();
    testutil::TempDir dir;
    const auto path = dir / "hostile.mp3";
    const Bytes input = row.build();
    // Memory follows the file: a forged size never makes the module allocate what it claims.
    // A read holds at most the file; a save also the kept frames, a few dozen bytes apiece.
    const size_t readBound = input.size() + (size_t{1} << 20);
    const size_t saveBound = 16 * input.size() + (size_t{4} << 20);

    savecheck::WriteBytes(path, input);
    Reads reads;
    EXPECT_LE(LargestAllocation([&] { reads = savecheck::ReadAll(path); }), readBound);
    EXPECT_EQ(savecheck::ReadViolation(reads, input.size()), "");
    EXPECT_EQ(reads.v1.result, row.v1) << "ReadID3v1 " << reads.v1.what;
    EXPECT_EQ(reads.v2.result, row.v2) << "ReadID3v2 " << reads.v2.what;
    EXPECT_EQ(reads.mpeg.result, row.mpeg) << "ReadMpegInfo " << reads.mpeg.what;
    if (row.read) row.read(reads);

    for (Save s : savecheck::kAllSaves) {
        SCOPED_TRACE(savecheck::Name(s));
        savecheck::SaveRun run;
        EXPECT_LE(LargestAllocation([&] { run = savecheck::CheckSave(s, input, path); }), saveBound);
        EXPECT_EQ(run.violation, "");
        const Result expected = s == Save::WriteV23 || s == Save::WriteV24             ? row.write
                                : s == Save::WriteV23Clear || s == Save::WriteV24Clear ? row.writeClear
                                : s == Save::RemoveV2                                  ? row.remove
                                : s == Save::RemoveV1 && input.size() < 128            ? Result::False
                                                                                       : Result::True;
        EXPECT_EQ(run.outcome.result, expected) << run.outcome.what;
        if (s == Save::WriteV23 && row.kept && run.outcome.result == Result::True) row.kept(run.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
