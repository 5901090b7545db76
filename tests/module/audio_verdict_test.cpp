// Whether a file holds MPEG audio at all: other formats by their signatures, and runs of
// frames that line up behind the tags.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "file_faults.h"
#include "mdlID3/file.h"
#include "mdlID3/frame_iter.h"
#include "mdlID3/mpeg.h"
#include "support.h"

namespace {

using mdlID3::AudioVerdict;

// count frames of length bytes with the header of m, back to back.
Bytes Frames(const MpegFields& m, size_t length, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const Bytes frame = MpegFrame(m, length);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// The default frame of the builders: MPEG-1 layer 3, 128 kbit/s, 44100 Hz, 417 bytes.
constexpr size_t kFrame = 417;

// An APE tag of no items: header and footer, each "APETAGEX", version 2000, the size of
// the items and the footer (32), no items, flags (bit 31 on both: the tag has a header;
// bit 29 on the header: this is the header), eight reserved bytes.
Bytes ApeTag() {
    auto part = [](uint8_t flagsTop) {
        return Concat({Ascii("APETAGEX"), Bytes{0xD0, 0x07, 0, 0}, Bytes{32, 0, 0, 0}, Bytes(4, 0),
                       Bytes{0, 0, 0, flagsTop}, Bytes(8, 0)});
    };
    return Concat({part(0xA0), part(0x80)});
}
// A Lyrics3 v2 block: "LYRICSBEGIN", a field, the size of both in six digits, "LYRICS200".
Bytes Lyrics3() {
    const Bytes body = Concat({Ascii("LYRICSBEGIN"), Ascii("IND00002"), Ascii("11")});
    const std::string size = std::to_string(body.size());
    return Concat({body, Ascii(std::string(6 - size.size(), '0') + size), Ascii("LYRICS200")});
}

// A tar member's 512-byte header: the name at 0 and the format's magic at 257.
Bytes TarHeader(std::string_view magic) {
    Bytes header = Ascii("song.mp3");
    header.resize(257, 0);
    header.insert(header.end(), magic.begin(), magic.end());
    header.resize(512, 0);
    return header;
}

class AudioVerdictTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const Bytes& bytes) {
        const auto path = dir_ / "file.bin";
        testutil::WriteFile(path, bytes);
        return path;
    }
    AudioVerdict Examine(const Bytes& bytes) {
        const auto file = mdlID3::File::OpenRead(Write(bytes));
        if (!file) throw std::runtime_error("cannot open the fixture");
        return mdlID3::ExamineAudioFrom(*file);
    }
    TempDir dir_;
};

TEST_F(AudioVerdictTest, NamesOtherFormatsByTheirSignatureEvenWithFramesBehind) {
    // Every fixture is followed by frames that alone would make it MPEG audio: the signature
    // decides.
    const Bytes audio = MpegFrames(4);
    struct Case {
        const char* what;
        Bytes front;
        const char* looksLike;
    };
    const Case cases[] = {
        {"PNG", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "a PNG image"},
        // A JPEG's first marker, APP0 (FF E0), looks like a frame sync.
        {"JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}, "a JPEG image"},
        {"GIF", Ascii("GIF89a"), "a GIF image"},
        {"RIFF/WAVE", Concat({Ascii("RIFF"), Bytes{0x24, 0x10, 0, 0}, Ascii("WAVEfmt ")}), "a WAV file"},
        {"FORM/AIFF", Concat({Ascii("FORM"), Bytes{0, 0, 0x10, 0x24}, Ascii("AIFFCOMM")}), "an AIFF file"},
        {"FORM/AIFC", Concat({Ascii("FORM"), Bytes{0, 0, 0x10, 0x24}, Ascii("AIFCFVER")}), "an AIFF file"},
        {"fLaC", Concat({Ascii("fLaC"), Bytes{0x80, 0, 0, 0x22}}), "a FLAC file"},
        {"fLaC behind an ID3v2 tag", Concat({Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 20), Ascii("fLaC")}),
         "a FLAC file"},
        {"fLaC behind two tags and zeros", Concat({V2Header(4, 0, 0), Bytes(7, 0), V2Header(3, 0, 4), Bytes(4, 0),
                                                   Bytes(100, 0), Ascii("fLaC")}),
         "a FLAC file"},
        {"OggS", Concat({Ascii("OggS"), Bytes{0, 2}}), "an Ogg file"},
        {"MP4", Concat({Bytes{0, 0, 0, 0x20}, Ascii("ftypM4A ")}), "an MP4 file"},
        {"PDF", Ascii("%PDF-1.4\n"), "a PDF document"},
        {"ZIP", Concat({Ascii("PK"), Bytes{3, 4, 20, 0}}), "a ZIP archive"},
        // Containers that hold MPEG audio frames as they are: tagging one breaks it.
        {"RIFF/RMP3", Concat({Ascii("RIFF"), Bytes{0x24, 0x10, 0, 0}, Ascii("RMP3data"), Bytes{0, 0x10, 0, 0}}),
         "a RIFF file"},
        {"RIFF/AVI", Concat({Ascii("RIFF"), Bytes{0x24, 0x10, 0, 0}, Ascii("AVI LIST")}), "a RIFF file"},
        {"ustar", TarHeader("ustar\0" "00"), "a tar archive"},
        {"GNU tar", TarHeader("ustar  \0"), "a tar archive"},
        {"CAF", Concat({Ascii("caff"), Bytes{0, 1, 0, 0}, Ascii("desc")}), "a Core Audio file"},
        {"Matroska", Bytes{0x1A, 0x45, 0xDF, 0xA3, 0xA3, 0x42, 0x86, 0x81, 0x01}, "a Matroska file"},
        {"CAF behind an ID3v2 tag", Concat({Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 20), Ascii("caff")}),
         "a Core Audio file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AudioVerdict v = Examine(Concat({c.front, audio}));
        EXPECT_FALSE(v.mpeg);
        EXPECT_EQ(v.looksLike, c.looksLike);
    }
}

TEST_F(AudioVerdictTest, TakesARunOfFramesForAudioAndNothingLess) {
    const MpegFields reservedRate{.sampleRateIndex = 3};
    std::mt19937 random(4242);
    Bytes noise(3000);
    for (uint8_t& b : noise) b = uint8_t(random() % 0xFF);  // no 0xFF but the stray one below
    noise[1000] = 0xFF, noise[1001] = 0xFB;
    struct Case {
        const char* what;
        Bytes file;
        bool mpeg;
        const char* looksLike;
    };
    const Case cases[] = {
        {"empty", {}, false, "an empty file"},
        {"random bytes with a stray sync", noise, false, ""},
        {"a stray valid header", Concat({noise, MpegHeader({}), noise}), false, ""},
        {"three frames", MpegFrames(3), true, ""},
        {"three frames after junk", Concat({noise, MpegFrames(3)}), true, ""},
        {"three frames behind a tag", Concat({Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 100), MpegFrames(3)}), true,
         ""},
        {"three frames behind two tags and zeros",
         Concat({V2Header(4, 0, 0), Bytes(7, 0), V2Header(3, 0, 4), Bytes(4, 0), Bytes(100, 0), MpegFrames(3)}), true,
         ""},
        {"two frames, then junk", Concat({MpegFrames(2), Bytes(1000, 0x20)}), false, ""},
        {"two frames ending at the end", MpegFrames(2), true, ""},
        {"two frames one byte short of the end", Concat({MpegFrames(2), Bytes{0}}), false, ""},
        {"one frame ending at the end", MpegFrames(1), true, ""},
        {"one frame cut short", MpegFrame({}, kFrame - 1), false, ""},
        {"one frame, then an ID3v1 tag", Concat({MpegFrames(1), V1Block({.title = "t"})}), true, ""},
        {"two frames, then an ID3v1 tag", Concat({MpegFrames(2), V1Block({.title = "t"})}), true, ""},
        {"two frames, then an APE tag", Concat({MpegFrames(2), ApeTag()}), true, ""},
        {"one frame, an APE tag and an ID3v1 tag", Concat({MpegFrames(1), ApeTag(), V1Block({.track = 2})}), true,
         ""},
        {"one frame, a Lyrics3 block and an ID3v1 tag", Concat({MpegFrames(1), Lyrics3(), V1Block({.track = 2})}),
         true, ""},
        {"one frame, then junk and an ID3v1 tag", Concat({MpegFrames(1), Bytes{1}, V1Block({.track = 2})}), false, ""},
        {"frames of a reserved sample rate", Frames(reservedRate, kFrame, 4), false, ""},
        // A free-format stream keeps one length, a padded frame a byte longer.
        {"free-format frames", Frames({.bitrateIndex = 0}, kFrame, 4), true, ""},
        {"free-format frames, the first padded",
         Concat({Frames({.bitrateIndex = 0, .padding = true}, 1045, 1), Frames({.bitrateIndex = 0}, 1044, 2),
                 Frames({.bitrateIndex = 0, .padding = true}, 1045, 1)}),
         true, ""},
        {"free-format frames of unsteady length",
         Concat({Frames({.bitrateIndex = 0}, kFrame, 1), Frames({.bitrateIndex = 0}, kFrame + 9, 1),
                 Frames({.bitrateIndex = 0}, kFrame, 1), Frames({.bitrateIndex = 0}, kFrame + 9, 1), Bytes(1000, 0x20)}),
         false, ""},
        {"two free-format frames ending at the end", Frames({.bitrateIndex = 0}, kFrame, 2), true, ""},
        {"one free-format frame", Frames({.bitrateIndex = 0}, kFrame, 1), false, ""},
        {"free-format, then fixed-rate frames",
         Concat({Frames({.bitrateIndex = 0}, kFrame, 1), Frames({}, kFrame, 1), Bytes(1000, 0x20)}), false, ""},
        {"frames of the forbidden bit-rate index", Frames({.bitrateIndex = 15}, kFrame, 4), false, ""},
        {"frames of a reserved version", Frames({.versionBits = 1}, kFrame, 4), false, ""},
        {"frames of a reserved layer", Frames({.layerBits = 0}, kFrame, 4), false, ""},
        // 44100 Hz, then 48000 Hz: 417 bytes at 128 kbit/s, 384 bytes.
        {"a frame of another stream in the run",
         Concat({MpegFrames(2), Frames({.sampleRateIndex = 1}, 384, 1), Bytes(500, 0x20)}), false, ""},
        {"a tag holding a signature's bytes where a tar archive has its own",
         Concat({Tag(3, {Frame23("TIT2", Latin1Text(std::string(236, 'x') + "ustar"))}, 100), MpegFrames(3)}), true, ""},
        {"only a tag", Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 100), false, ""},
        {"only an ID3v1 tag", V1Block({.title = "t"}), false, ""},
        {"a tag that claims more than the file", Concat({V2Header(3, 0, 5000), MpegFrames(3)}), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AudioVerdict v = Examine(c.file);
        EXPECT_EQ(v.mpeg, c.mpeg);
        EXPECT_EQ(v.looksLike, c.looksLike);
    }
}

// A run lines up only when each frame is exactly as long as its header says, so a length
// one byte off either way is no audio.
TEST_F(AudioVerdictTest, FrameLengthsFollowEveryVersionLayerRateAndPadding) {
    struct Case {
        MpegFields header;
        size_t length;
    };
    // versionBits 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5; layerBits 3: layer 1, 2: layer 2, 1: layer 3.
    const Case cases[] = {
        {{}, 417},  // 144 x 128000 / 44100 = 417.96
        {{.padding = true}, 418},
        {{.bitrateIndex = 14, .sampleRateIndex = 2}, 1440},  // 144 x 320000 / 32000
        {{.layerBits = 2, .bitrateIndex = 14, .sampleRateIndex = 2}, 1728},  // 144 x 384000 / 32000
        {{.layerBits = 3, .bitrateIndex = 1}, 32},  // 4 x (12 x 32000 / 44100 = 8.7)
        {{.layerBits = 3, .bitrateIndex = 1, .padding = true}, 36},
        {{.layerBits = 3, .bitrateIndex = 14, .sampleRateIndex = 1}, 448},  // 4 x 12 x 448000 / 48000
        {{.versionBits = 2, .bitrateIndex = 8}, 208},  // 72 x 64000 / 22050 = 208.98
        {{.versionBits = 2, .bitrateIndex = 8, .padding = true}, 209},
        {{.versionBits = 2, .layerBits = 2, .bitrateIndex = 8}, 417},  // 144 x 64000 / 22050
        {{.versionBits = 2, .layerBits = 3, .bitrateIndex = 9, .sampleRateIndex = 1}, 288},  // 4 x 12 x 144000 / 24000
        {{.versionBits = 0, .bitrateIndex = 4}, 208},  // 72 x 32000 / 11025
        {{.versionBits = 0, .bitrateIndex = 1, .sampleRateIndex = 1}, 48},  // 72 x 8000 / 12000
        // The shortest: MPEG-2 layer 3 at 8 kbit/s and 24000 Hz.
        {{.versionBits = 2, .bitrateIndex = 1, .sampleRateIndex = 1}, 24},
        // The longest: layer 2 at 160 kbit/s and 8000 Hz, padded.
        {{.versionBits = 0, .layerBits = 2, .bitrateIndex = 14, .sampleRateIndex = 2, .padding = true}, 2881},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << testing::PrintToString(MpegHeader(c.header)) << ", "
                                        << c.length << " bytes");
        const Bytes tail(200, 0x20);
        EXPECT_TRUE(Examine(Concat({Frames(c.header, c.length, 3), tail})).mpeg);
        EXPECT_FALSE(Examine(Concat({Frames(c.header, c.length + 1, 3), tail})).mpeg);
        EXPECT_FALSE(Examine(Concat({Frames(c.header, c.length - 1, 3), tail})).mpeg);
    }
}

TEST_F(AudioVerdictTest, LooksForTheFirstFrameAMegabyteBehindTheTagsAndNoFurther) {
    const Bytes tag = Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 50);
    constexpr size_t kSpan = mdlID3::kAudioSearchSpan;
    for (const Bytes& front : {Bytes{}, tag}) {
        SCOPED_TRACE(testing::Message() << "tag of " << front.size() << " bytes");
        EXPECT_TRUE(Examine(Concat({front, Bytes(kSpan - 1, 0x20), MpegFrames(3)})).mpeg);
        EXPECT_FALSE(Examine(Concat({front, Bytes(kSpan, 0x20), MpegFrames(3)})).mpeg);
    }
}

TEST_F(AudioVerdictTest, FindsARunAcrossTheEdgesOfTheScanBlocks) {
    constexpr size_t kFirst = mdlID3::kSyncScanFirstBlock, kBlock = mdlID3::kSyncScanBlock;
    // The longest frames, so that the run reaches furthest past a block's last position.
    const MpegFields longest{.versionBits = 0, .layerBits = 2, .bitrateIndex = 14, .sampleRateIndex = 2, .padding = true};
    for (const Bytes& run : {MpegFrames(3), Frames(longest, 2881, 3)}) {
        for (size_t junk : {kFirst - 1, kFirst, kFirst + 1, kFirst + kBlock - 1, kFirst + kBlock}) {
            SCOPED_TRACE(testing::Message() << "frames of " << run.size() / 3 << " bytes, junk " << junk);
            EXPECT_TRUE(Examine(Concat({Bytes(junk, 0x20), run, Bytes(100, 0x20)})).mpeg);
            // The first frame alone where the second should be: the run is broken.
            Bytes broken = Concat({Bytes(junk, 0x20), run, Bytes(100, 0x20)});
            broken[junk + run.size() / 3] = 0x20;
            EXPECT_FALSE(Examine(broken).mpeg);
        }
    }
}

// 2 GiB less a byte, the largest file the module opens: random bytes in front of a sparse
// rest. The search stops a megabyte in, so the verdict takes a few reads, not 2 GiB of them.
TEST_F(AudioVerdictTest, ExaminesALargeFileOfJunkInAFewReads) {
    const uint32_t seed = 777;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Bytes junk(4 << 20);
    for (uint8_t& b : junk) b = uint8_t(random());
    const auto path = dir_ / "large.bin";
    if (!MakeSparseFile(path, mdlID3::kMaxFileSize - 1)) GTEST_SKIP() << "no sparse file here";
    ASSERT_TRUE(testutil::WriteAt(path, 0, junk));
    const auto file = mdlID3::File::OpenRead(path);
    ASSERT_TRUE(file);
    int reads = 0;
    mdlID3::SetFileHook([&](mdlID3::FileOp op) {
        reads += op == mdlID3::FileOp::Read;
        return true;
    });
    struct Unhook {
        ~Unhook() { mdlID3::SetFileHook({}); }
    } unhook;
    const AudioVerdict v = mdlID3::ExamineAudioFrom(*file);
    EXPECT_FALSE(v.mpeg);
    EXPECT_EQ(v.looksLike, "");
    // A megabyte in a first small block and blocks of 64 KiB, and the signature, the tags
    // and the trailing tags.
    EXPECT_LE(reads, 30);
}

// Every read of the verdict, failed in turn: each failure is a ReadFault, never a verdict
// of "no audio" drawn from bytes that were not read.
TEST_F(AudioVerdictTest, AFailedReadIsAFaultNotAFileWithoutAudio) {
    const Bytes files[] = {
        Concat({V2Header(3, 0, 20), Bytes(20, 0), Bytes(300, 0), Bytes(70000, 0x20), MpegFrames(3),
                V1Block({.title = "t"})}),
        Concat({V2Header(3, 0, 20), Bytes(20, 0), Ascii("fLaC"), Bytes(100, 0)}),
        Concat({Bytes(10, 0x20), MpegFrames(1), ApeTag(), V1Block({.title = "t"})}),
    };
    for (const Bytes& bytes : files) {
        const auto path = Write(bytes);
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "file of " << bytes.size() << " bytes, read " << n << " fails");
            const auto file = mdlID3::File::OpenRead(path);
            ASSERT_TRUE(file);
            FailFileOp fail(mdlID3::FileOp::Read, n, 1);
            bool faulted = false;
            try {
                mdlID3::ExamineAudioFrom(*file);
            } catch (const mdlID3::ReadFault&) {
                faulted = true;
            }
            if (fail.seen() < n) {
                EXPECT_FALSE(faulted);  // the verdict made fewer reads: every one has failed once
                EXPECT_GT(n, 2);
                break;
            }
            EXPECT_TRUE(faulted);
        }
    }
}

}  // namespace
