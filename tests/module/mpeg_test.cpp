#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mdlID3/bytes.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "mdlID3/mpeg.h"
#include "support.h"

namespace {

using mdlID3::MpegInfo;

// A record whose every field holds a value the reader never produces, so that a field the
// reader did not reach shows.
MpegInfo Untouched() {
    MpegInfo m;
    m.Version = L"untouched";
    m.UsesCRC = true;
    m.Bitrate = -11;
    m.Frequency = -22;
    m.IsVBR = true;
    m.ChannelMode = L"untouched";
    m.Copyrighted = true;
    m.Original = true;
    m.Emphasis = true;
    m.Duration = -33;
    m.V1Version = -44;
    m.V2Version = -55;
    m.FileSize = -66;
    return m;
}

auto Fields(const MpegInfo& m) {
    return std::make_tuple(m.Version, m.UsesCRC, m.Bitrate, m.Frequency, m.IsVBR, m.ChannelMode, m.Copyrighted,
                           m.Original, m.Emphasis, m.Duration, m.V1Version, m.V2Version, m.FileSize);
}

// Bytes copied over bytes from offset on, growing the buffer when needed.
Bytes Put(Bytes b, size_t offset, const Bytes& what) {
    if (b.size() < offset + what.size()) b.resize(offset + what.size(), 0);
    std::copy(what.begin(), what.end(), b.begin() + std::ptrdiff_t(offset));
    return b;
}

// Xing/Info header: signature, flags (big-endian, byte 3 holds 1 frames, 2 bytes), frame
// count, byte count.
Bytes Xing(const std::string& signature, uint32_t flags, uint32_t frames, uint32_t bytes) {
    return Concat({Ascii(signature), Plain32(flags), Plain32(frames), Plain32(bytes)});
}
// VBRI header: signature, version, delay, quality (6 bytes), byte count, frame count.
Bytes Vbri(uint32_t bytes, uint32_t frames) {
    return Concat({Ascii("VBRI"), Bytes{0, 1, 0, 0, 0, 75}, Plain32(bytes), Plain32(frames)});
}

class MpegInfoTest : public ::testing::Test {
protected:
    bool Read(const Bytes& file, MpegInfo& info) {
        const auto path = dir_ / "audio.mp3";
        testutil::WriteFile(path, file);
        return mdlID3::ReadMpegInfo(path, info);
    }
    TempDir dir_;
};

// FF FB 90 64: MPEG-1 layer 3, no CRC, 128 kbit/s, 44100 Hz, joint stereo, original.
const Bytes kWorkedHeader = {0xFF, 0xFB, 0x90, 0x64};

TEST_F(MpegInfoTest, ReadsTheWorkedExampleHeader) {
    MpegInfo info = Untouched();
    ASSERT_TRUE(Read(Put(Bytes(40000, 0), 0, kWorkedHeader), info));
    EXPECT_EQ(Fields(info), Fields(MpegInfo{.Version = L"version 1 layer 3",
                                            .UsesCRC = false,
                                            .Bitrate = 128,
                                            .Frequency = 44100,
                                            .IsVBR = false,
                                            .ChannelMode = L"Joint stereo",
                                            .Copyrighted = false,
                                            .Original = true,
                                            .Emphasis = false,
                                            .Duration = 2,
                                            .V1Version = -1,
                                            .V2Version = -1,
                                            .FileSize = 40000}));
}

TEST_F(MpegInfoTest, ConstantBitrateLengthCountsFromTheFirstHeaderToTheEnd) {
    struct Case {
        const char* what;
        size_t before;     // zero bytes in front of the header
        size_t fromFrame;  // bytes from the header to the end, an ID3v1 tag included
        bool v1;
        int32_t duration;  // 128 kbit/s: 16000 bytes a second
    };
    const Case cases[] = {
        {"2.5 s rounds to 2", 0, 40000, false, 2},
        {"3.5 s rounds to 4", 0, 56000, false, 4},
        {"1.5 s rounds to 2", 0, 24000, false, 2},
        {"0.5 s rounds to 0", 0, 8000, false, 0},
        {"just above a half", 0, 8001, false, 1},
        {"junk in front is not counted", 100, 23960, false, 1},
        {"a trailing ID3v1 tag is counted", 0, 23950 + 128, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Put(Bytes(c.before + c.fromFrame, 0x11), c.before, kWorkedHeader);
        if (c.v1) file = Put(file, file.size() - 128, V1Block({.title = "t"}));
        MpegInfo info;
        ASSERT_TRUE(Read(file, info));
        EXPECT_EQ(info.Duration, c.duration);
        EXPECT_EQ(info.Bitrate, 128);
    }
}

TEST_F(MpegInfoTest, DerivesTheFiguresOfEveryVersionAndLayer) {
    struct Case {
        MpegFields header;
        const wchar_t* version;
        int32_t frequency;
        int32_t bitrate;
        const wchar_t* mode;
    };
    // versionBits 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5; layerBits 3: layer 1, 2: layer 2, 1: layer 3.
    const Case cases[] = {
        {{.versionBits = 3, .layerBits = 3, .bitrateIndex = 14, .sampleRateIndex = 1, .channelMode = 0},
         L"version 1 layer 1", 48000, 448, L"Stereo"},
        {{.versionBits = 3, .layerBits = 3, .bitrateIndex = 1, .sampleRateIndex = 2, .channelMode = 1},
         L"version 1 layer 1", 32000, 32, L"Joint stereo"},
        {{.versionBits = 3, .layerBits = 2, .bitrateIndex = 13, .sampleRateIndex = 2, .channelMode = 2},
         L"version 1 layer 2", 32000, 320, L"Dual channel"},
        {{.versionBits = 3, .layerBits = 2, .bitrateIndex = 2, .sampleRateIndex = 0, .channelMode = 3},
         L"version 1 layer 2", 44100, 48, L"Mono"},
        {{.versionBits = 3, .layerBits = 1, .bitrateIndex = 1, .sampleRateIndex = 0, .channelMode = 3},
         L"version 1 layer 3", 44100, 32, L"Mono"},
        {{.versionBits = 3, .layerBits = 1, .bitrateIndex = 14, .sampleRateIndex = 1, .channelMode = 0},
         L"version 1 layer 3", 48000, 320, L"Stereo"},
        {{.versionBits = 2, .layerBits = 3, .bitrateIndex = 9, .sampleRateIndex = 0, .channelMode = 0},
         L"version 2 layer 1", 22050, 144, L"Stereo"},
        {{.versionBits = 2, .layerBits = 3, .bitrateIndex = 14, .sampleRateIndex = 1, .channelMode = 1},
         L"version 2 layer 1", 24000, 256, L"Joint stereo"},
        {{.versionBits = 2, .layerBits = 2, .bitrateIndex = 14, .sampleRateIndex = 1, .channelMode = 1},
         L"version 2 layer 2", 24000, 160, L"Joint stereo"},
        {{.versionBits = 2, .layerBits = 1, .bitrateIndex = 1, .sampleRateIndex = 2, .channelMode = 3},
         L"version 2 layer 3", 16000, 8, L"Mono"},
        {{.versionBits = 0, .layerBits = 3, .bitrateIndex = 12, .sampleRateIndex = 0, .channelMode = 2},
         L"version 2.5 layer 1", 11025, 192, L"Dual channel"},
        {{.versionBits = 0, .layerBits = 2, .bitrateIndex = 4, .sampleRateIndex = 1, .channelMode = 0},
         L"version 2.5 layer 2", 12000, 32, L"Stereo"},
        {{.versionBits = 0, .layerBits = 1, .bitrateIndex = 8, .sampleRateIndex = 2, .channelMode = 1},
         L"version 2.5 layer 3", 8000, 64, L"Joint stereo"},
        // The reserved sample-rate index gives 0 Hz and is no error.
        {{.versionBits = 3, .layerBits = 1, .bitrateIndex = 9, .sampleRateIndex = 3, .channelMode = 1},
         L"version 1 layer 3", 0, 128, L"Joint stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version bits " << int(c.header.versionBits) << ", layer bits "
                                        << int(c.header.layerBits) << ", index " << int(c.header.bitrateIndex));
        MpegInfo info = Untouched();
        // Three seconds at the expected rate: a wrong table value shows in the length too.
        ASSERT_TRUE(Read(MpegFrame(c.header, size_t(c.bitrate) * 125 * 3), info));
        EXPECT_EQ(info.Version, c.version);
        EXPECT_EQ(info.Frequency, c.frequency);
        EXPECT_EQ(info.Bitrate, c.bitrate);
        EXPECT_EQ(info.ChannelMode, c.mode);
        EXPECT_EQ(info.Duration, 3);
        EXPECT_FALSE(info.IsVBR);
    }
}

TEST_F(MpegInfoTest, ReadsTheFlagBits) {
    struct Case {
        MpegFields header;
        bool crc, copyrighted, original, emphasis;
    };
    const Case cases[] = {
        {{.noCrc = true, .copyright = false, .original = false, .emphasis = 0}, false, false, false, false},
        {{.noCrc = false}, true, false, true, false},
        {{.copyright = true, .original = false}, false, true, false, false},
        {{.original = true}, false, false, true, false},
        {{.emphasis = 1}, false, false, true, true},
        {{.emphasis = 2}, false, false, true, true},
        {{.emphasis = 3}, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << testing::PrintToString(MpegHeader(c.header)));
        MpegInfo info = Untouched();
        ASSERT_TRUE(Read(MpegFrame(c.header, 1000), info));
        EXPECT_EQ(info.UsesCRC, c.crc);
        EXPECT_EQ(info.Copyrighted, c.copyrighted);
        EXPECT_EQ(info.Original, c.original);
        EXPECT_EQ(info.Emphasis, c.emphasis);
    }
}

// MPEG-1 layer 3, 44100 Hz, stereo: the Xing header at 4 + 32. The header's own index
// (5: 64 kbit/s) shows whenever the counts are not used.
TEST_F(MpegInfoTest, TakesTheAverageFromCompleteVbrCounts) {
    const MpegFields header{.bitrateIndex = 5, .channelMode = 0};
    constexpr size_t kSize = 20000;  // 2.5 s at 64 kbit/s: a constant rate reads 2 s
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, Bytes>> placed;
        bool vbr;
        int32_t bitrate, duration;
    };
    const Case cases[] = {
        // 1000 frames of 1152 samples at 44100 Hz, 417960 bytes: 128 kbit/s, 26.12 s.
        {"Xing with both counts", {{36, Xing("Xing", 3, 1000, 417960)}}, true, 128, 26},
        // LAME's mark of a constant rate: the frame header's rate, the length by the bytes.
        {"Info", {{36, Xing("Info", 3, 1000, 417960)}}, false, 64, 2},
        {"further flags", {{36, Xing("Xing", 15, 1000, 417960)}}, true, 128, 26},
        {"only the frame count", {{36, Xing("Xing", 1, 1000, 417960)}}, false, 64, 2},
        {"only the byte-count flag", {{36, Xing("Xing", 2, 1000, 417960)}}, false, 64, 2},
        {"zero frame count", {{36, Xing("Xing", 3, 0, 417960)}}, false, 64, 2},
        {"zero byte count", {{36, Xing("Xing", 3, 1000, 0)}}, false, 64, 2},
        {"flags outside their last byte", {{36, Xing("Xing", 0x03030300, 1000, 417960)}}, false, 64, 2},
        {"signature in lower case", {{36, Xing("xing", 3, 1000, 417960)}}, false, 64, 2},
        {"Xing one byte late", {{37, Xing("Xing", 3, 1000, 417960)}}, false, 64, 2},
        // VBRI stores the byte count first.
        {"VBRI", {{36, Vbri(417960, 1000)}}, true, 128, 26},
        {"VBRI one byte early", {{35, Vbri(417960, 1000)}}, false, 64, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = MpegFrame(header, kSize);
        for (const auto& [offset, bytes] : c.placed) file = Put(file, offset, bytes);
        MpegInfo info = Untouched();
        ASSERT_TRUE(Read(file, info));
        EXPECT_EQ(info.IsVBR, c.vbr);
        EXPECT_EQ(info.Bitrate, c.bitrate);
        EXPECT_EQ(info.Duration, c.duration);
    }
}

// An Info frame is written at the smallest rate that holds it, not always the stream's: the
// frame behind it gives the rate, when it is a frame of the same stream.
TEST_F(MpegInfoTest, TakesAConstantRateFromTheFrameBehindTheInfoFrame) {
    const MpegFields infoHeader{.bitrateIndex = 5, .channelMode = 0};  // 64 kbit/s: 208 bytes
    const Bytes infoFrame = Put(MpegFrame(infoHeader, 208), 36, Xing("Info", 3, 6, 2710));
    const struct {
        const char* what;
        Bytes behind;
        int32_t bitrate;
    } cases[] = {
        {"frames of the stream", MpegFrames(6), 128},
        {"junk", Bytes(2502, 0x11), 64},
        {"a frame of another sample rate", MpegFrame({.bitrateIndex = 9, .sampleRateIndex = 1}, 384), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Concat({infoFrame, c.behind});
        MpegInfo info = Untouched();
        ASSERT_TRUE(Read(file, info));
        EXPECT_FALSE(info.IsVBR);
        EXPECT_EQ(info.Bitrate, c.bitrate);
        EXPECT_EQ(info.Duration, int32_t(std::lround(double(file.size()) / (c.bitrate * 125))));
    }
}

// MPEG-2 layer 3, 22050 Hz, mono: Xing at 4 + 9, VBRI at 36, side by side.
TEST_F(MpegInfoTest, VbriCountsReplaceXingCounts) {
    const MpegFields header{.versionBits = 2, .bitrateIndex = 8, .channelMode = 3};  // 64 kbit/s
    constexpr size_t kSize = 16000;  // 2 s at 64 kbit/s
    // Xing: 1000 frames of 576 samples, 208980 bytes: 64 kbit/s, 26.12 s.
    // VBRI: 2000 frames, 835920 bytes: 128 kbit/s, 52.24 s.
    struct Case {
        const char* what;
        const char* xing;  // the signature of the Xing header
        Bytes vbri;
        bool vbr;
        int32_t bitrate, duration;
    };
    const Case cases[] = {
        {"no VBRI", "Xing", {}, true, 64, 26},
        {"VBRI wins", "Xing", Vbri(835920, 2000), true, 128, 52},
        {"VBRI with no frames", "Xing", Vbri(835920, 0), false, 64, 2},
        // The index (8) gives the same 64 kbit/s, but the length follows the bytes.
        {"Info alone", "Info", {}, false, 64, 2},
        {"VBRI beside Info", "Info", Vbri(835920, 2000), true, 128, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Put(MpegFrame(header, kSize), 13, Xing(c.xing, 3, 1000, 208980));
        if (!c.vbri.empty()) file = Put(file, 36, c.vbri);
        MpegInfo info = Untouched();
        ASSERT_TRUE(Read(file, info));
        EXPECT_EQ(info.IsVBR, c.vbr);
        EXPECT_EQ(info.Bitrate, c.bitrate);
        EXPECT_EQ(info.Duration, c.duration);
        EXPECT_EQ(info.Frequency, 22050);
    }
}

TEST_F(MpegInfoTest, LooksForXingBehindTheSideInformationOfVersionAndChannelMode) {
    struct Case {
        MpegFields header;
        size_t offset;       // where the Xing header must stand
        size_t otherOffset;  // where it stands for the other channel kind
    };
    const Case cases[] = {
        {{.versionBits = 3, .channelMode = 0}, 36, 21},
        {{.versionBits = 3, .channelMode = 1}, 36, 21},
        {{.versionBits = 3, .channelMode = 2}, 36, 21},
        {{.versionBits = 3, .channelMode = 3}, 21, 36},
        {{.versionBits = 2, .channelMode = 1}, 21, 13},
        {{.versionBits = 2, .channelMode = 3}, 13, 21},
        {{.versionBits = 0, .channelMode = 2}, 21, 13},
        {{.versionBits = 0, .channelMode = 3}, 13, 21},
        // Every layer, and a CRC after the header does not move it.
        {{.versionBits = 3, .layerBits = 3, .channelMode = 0}, 36, 21},
        {{.versionBits = 2, .layerBits = 2, .channelMode = 3}, 13, 21},
        {{.versionBits = 3, .noCrc = false, .channelMode = 3}, 21, 23},
        {{.versionBits = 2, .noCrc = false, .channelMode = 0}, 21, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << testing::PrintToString(MpegHeader(c.header)) << ", Xing at "
                                        << c.offset);
        MpegInfo info;
        ASSERT_TRUE(Read(Put(MpegFrame(c.header, 4000), c.offset, Xing("Xing", 3, 100, 40000)), info));
        EXPECT_TRUE(info.IsVBR);
        ASSERT_TRUE(Read(Put(MpegFrame(c.header, 4000), c.otherOffset, Xing("Xing", 3, 100, 40000)), info));
        EXPECT_FALSE(info.IsVBR);
    }
}

TEST_F(MpegInfoTest, CountsOutsideThePlainFormAreFaultsAndCloseTheFile) {
    const MpegFields header{.channelMode = 3};  // MPEG-1 mono: Xing at 21
    struct Case {
        const char* what;
        size_t offset;
        Bytes bytes;
        bool fault;
    };
    const Case cases[] = {
        {"Xing frame count", 21, Xing("Xing", 1, 0x80000000, 0), true},
        {"Xing byte count", 21, Xing("Xing", 3, 1000, 0xFFFFFFFF), true},
        {"VBRI byte count", 36, Vbri(0x80000000, 1000), true},
        {"VBRI frame count", 36, Vbri(1000, 0x80000000), true},
        // A count whose flag is clear is never read.
        {"Xing frames without their flag", 21, Xing("Xing", 2, 0xFFFFFFFF, 0xFFFFFFFF), false},
        {"Xing bytes without the frame flag", 21, Xing("Xing", 2, 0, 0xFFFFFFFF), false},
        {"Xing bytes without their flag", 21, Xing("Xing", 1, 1000, 0xFFFFFFFF), false},
        // A constant rate needs no counts: those of an Info header are not read.
        {"Info counts", 21, Xing("Info", 3, 0x80000000, 0xFFFFFFFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Put(MpegFrame(header, 4000), c.offset, c.bytes);
        const int openBefore = OpenDescriptors();
        MpegInfo info = Untouched();
        if (c.fault) {
            EXPECT_THROW(Read(file, info), mdlID3::OverflowFault);
        } else {
            EXPECT_TRUE(Read(file, info));
        }
        EXPECT_EQ(OpenDescriptors(), openBefore);
    }
}

TEST_F(MpegInfoTest, TheLargestCountsStayInRange) {
    // MPEG-1 layer 1, 48000 Hz, mono (Xing at 21): 384 samples a frame, the highest rate.
    const MpegFields header{.layerBits = 3, .sampleRateIndex = 1, .channelMode = 3};
    MpegInfo info;
    ASSERT_TRUE(Read(Put(MpegFrame(header, 4000), 21, Xing("Xing", 3, 1, 0x7FFFFFFF)), info));
    EXPECT_EQ(info.Bitrate, 2147483647);  // 2^31 - 1 bytes in 8 ms
    EXPECT_EQ(info.Duration, 0);
    // MPEG-2.5 layer 3, 8000 Hz: the longest frames at the lowest rate.
    const MpegFields slow{.versionBits = 0, .sampleRateIndex = 2, .channelMode = 3};
    ASSERT_TRUE(Read(Put(MpegFrame(slow, 4000), 13, Xing("Xing", 3, 0x7FFFFFFF, 0x7FFFFFFF)), info));
    EXPECT_EQ(info.Bitrate, 0);  // one byte a frame
    EXPECT_EQ(info.Duration, 154618823);
}

TEST_F(MpegInfoTest, ALeadingTagSizeOutsideThePlainFormIsAFault) {
    // Size bytes with bit 7 set are read in the plain form, whose first byte must stay below 0x80.
    const Bytes file = Concat({Ascii("ID3"), Bytes{3, 0, 0, 0x80, 0, 0, 0}, kWorkedHeader, Bytes(100, 0)});
    MpegInfo info = Untouched();
    EXPECT_THROW(Read(file, info), mdlID3::OverflowFault);
    EXPECT_EQ(Fields(info), Fields(Untouched()));
}

TEST_F(MpegInfoTest, ReservedVersionOrLayerAtTheFirstSyncEndsTheAnalysis) {
    const Bytes valid = MpegHeader({});
    struct Case {
        const char* what;
        Bytes front;
        const wchar_t* version;
    };
    const Case cases[] = {
        // FF EB: version bits 01, reserved; a valid header follows two bytes on.
        {"reserved version", {0xFF, 0xEB}, L"untouched"},
        // FF F9: MPEG-1, layer bits 00, reserved.
        {"reserved layer", {0xFF, 0xF9}, L"version 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegInfo info = Untouched();
        const Bytes file = Concat({c.front, valid, Bytes(994, 0)});
        EXPECT_FALSE(Read(file, info));
        MpegInfo expected = Untouched();
        expected.Version = c.version;
        expected.V1Version = -1, expected.V2Version = -1, expected.FileSize = 1000;
        EXPECT_EQ(Fields(info), Fields(expected));
    }
}

TEST_F(MpegInfoTest, BitrateIndexWithoutValueLeavesRateAndLengthAsPassed) {
    for (uint8_t index : {uint8_t(0), uint8_t(15)}) {
        SCOPED_TRACE(testing::Message() << "index " << int(index));
        MpegInfo info = Untouched();
        info.Bitrate = 0;  // as in a fresh record: no rate, so no length either
        ASSERT_TRUE(Read(Concat({V2Header(3, 0, 0), MpegFrame({.bitrateIndex = index, .copyright = true}, 32000)}), info));
        MpegInfo expected = Untouched();
        expected.Version = L"version 1 layer 3";
        expected.UsesCRC = false;
        expected.Bitrate = 0;
        expected.Frequency = 44100;
        expected.IsVBR = false;
        expected.ChannelMode = L"Joint stereo";
        expected.Copyrighted = true, expected.Original = true, expected.Emphasis = false;
        expected.V1Version = -1, expected.V2Version = 3, expected.FileSize = 32010;
        EXPECT_EQ(Fields(info), Fields(expected));
    }
}

TEST_F(MpegInfoTest, ConstantBitrateLengthUsesTheRecordsRateWhenTheIndexGivesNone) {
    MpegInfo info;
    info.Bitrate = 320;  // 40000 bytes a second
    ASSERT_TRUE(Read(MpegFrame({.bitrateIndex = 15}, 100000), info));
    EXPECT_EQ(info.Bitrate, 320);
    EXPECT_EQ(info.Duration, 2);
}

TEST_F(MpegInfoTest, SkipsJunkAndFalseSyncsBeforeTheFirstFrame) {
    // Xing at 4 + 32 from the true header: the file reads as VBR only when the scan stops there.
    const Bytes frame = Put(MpegFrame({.channelMode = 0}, 2000), 36, Xing("Xing", 3, 1000, 417960));
    const Bytes junk = {
        0x00, 0x12, 0x34,  // no 0xFF at all
        0xFF, 0x00,        // 0xFF not followed by the rest of the sync
        0xFF, 0xDF,        // 110 11111: one sync bit short
        0xFF, 0x1F,
    };
    MpegInfo info;
    ASSERT_TRUE(Read(Concat({junk, frame}), info));
    EXPECT_EQ(info.Version, L"version 1 layer 3");
    EXPECT_TRUE(info.IsVBR);
    EXPECT_EQ(info.Bitrate, 128);
}

TEST_F(MpegInfoTest, FirstSyncDecidesEvenWhenItIsNoRealFrame) {
    // FF E0: sync with version bits 00 (2.5) and layer bits 00 (reserved), in the junk.
    MpegInfo info = Untouched();
    EXPECT_FALSE(Read(Concat({Bytes{0x01, 0xFF, 0xE0, 0x00}, kWorkedHeader, Bytes(1000, 0)}), info));
    EXPECT_EQ(info.Version, L"version 2.5");
}

TEST_F(MpegInfoTest, SkipsOnlyTheLeadingTag) {
    // A sync inside a tag: MPEG-2.5 layer 3, 8 kbit/s, 8000 Hz, mono.
    const Bytes inTag = MpegHeader({.versionBits = 0, .bitrateIndex = 1, .sampleRateIndex = 2, .channelMode = 3});
    const Bytes audio = MpegFrame({}, 16000);
    // v2.4 tag of 4096 bytes: header 10, body 4076 with the sync at 100, footer 10.
    const Bytes firstTag =
        Concat({V2Header(4, 0x10, 4076), Put(Bytes(4076, 0), 100, inTag), V2Footer(0x10, 4076)});
    ASSERT_EQ(firstTag.size(), 4096u);
    const Bytes secondTag = Concat({V2Header(3, 0, 200), Put(Bytes(200, 0), 50, inTag)});

    MpegInfo info;
    ASSERT_TRUE(Read(Concat({firstTag, audio}), info));
    EXPECT_EQ(info.Version, L"version 1 layer 3");
    EXPECT_EQ(info.V2Version, 4);
    EXPECT_EQ(info.Duration, 1);

    info = MpegInfo{};
    ASSERT_TRUE(Read(Concat({firstTag, secondTag, audio}), info));
    EXPECT_EQ(info.Version, L"version 2.5 layer 3");
    EXPECT_EQ(info.ChannelMode, L"Mono");
    EXPECT_EQ(info.Frequency, 8000);
}

TEST_F(MpegInfoTest, FindsASyncAcrossTheEdgesOfTheScanBlocks) {
    // The first block is the small one; the edges after it lie a whole block apart.
    constexpr size_t kFirst = mdlID3::kSyncScanFirstBlock, kBlock = mdlID3::kSyncScanBlock;
    const Bytes frame = Put(MpegFrame({.channelMode = 0}, 1000), 36, Xing("Xing", 3, 1000, 417960));
    // No tag, a bare tag header, a tag with a body: the blocks are counted from where the
    // scan starts.
    const Bytes tags[] = {{}, V2Header(3, 0, 0), Concat({V2Header(3, 0, 1234), Bytes(1234, 0)})};
    for (const Bytes& tag : tags) {
        for (size_t junk : {kFirst - 2, kFirst - 1, kFirst, kFirst + 1, kFirst + kBlock - 1, kFirst + kBlock, kFirst + 2 * kBlock}) {
            SCOPED_TRACE(testing::Message() << "tag of " << tag.size() << " bytes, junk " << junk);
            MpegInfo info;
            const Bytes file = Concat({tag, Bytes(junk, 0xFE), frame});
            ASSERT_TRUE(Read(file, info));
            EXPECT_TRUE(info.IsVBR);  // only the exact position finds the Xing header
        }
    }
}

TEST_F(MpegInfoTest, ScansAMegabyteOfJunkInAFewReads) {
    const Bytes file = Concat({V2Header(3, 0, 0), Bytes(1 << 20, 0x00), kWorkedHeader, Bytes(1000, 0)});
    int reads = 0;
    mdlID3::SetFileHook([&](mdlID3::FileOp op) {
        reads += op == mdlID3::FileOp::Read;
        return true;
    });
    struct Unhook {
        ~Unhook() { mdlID3::SetFileHook({}); }
    } unhook;
    MpegInfo info;
    ASSERT_TRUE(Read(file, info));
    EXPECT_EQ(info.Duration, 0);  // 1004 bytes from the header
    // 1 MiB in a first small block and blocks of 64 KiB, and a few reads for the tag, the
    // header and the probes.
    EXPECT_LE(reads, 30);
}

TEST_F(MpegInfoTest, ExaminesTheStartEvenWithinTheLastThreeBytes) {
    const Bytes tag = V2Header(3, 0, 0);  // a 10-byte tag: the scan starts at 10
    struct Case {
        const char* what;
        Bytes file;
        bool found;
    };
    const Case cases[] = {
        // FF FB at the start, the header's last two bytes past the end read as zero.
        {"sync at the start, two bytes before the end", Concat({tag, Bytes{0xFF, 0xFB}}), true},
        {"sync at the start, three bytes before the end", Concat({tag, Bytes{0xFF, 0xFB, 0x90}}), true},
        {"0xFF as the last byte", Concat({tag, Bytes{0xFF}}), false},
        {"sync one byte after a start beyond size - 4", Concat({tag, Bytes{0x00, 0xFF, 0xFB}}), false},
        {"sync at size - 3 without a tag", Concat({Bytes(8, 0), Bytes{0xFF, 0xFB, 0x90}}), false},
        {"sync at size - 4", Concat({Bytes(7, 0), kWorkedHeader}), true},
        {"tag running past the end", Concat({V2Header(3, 0, 1000), kWorkedHeader}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegInfo info;
        EXPECT_EQ(Read(c.file, info), c.found);
        EXPECT_EQ(info.FileSize, int32_t(c.file.size()));
        if (c.found) {
            EXPECT_EQ(info.Version, L"version 1 layer 3");
        }
    }

    // The header FF FB 00 00: index 0, so rate and length stay as they were.
    MpegInfo info = Untouched();
    info.Bitrate = 0;
    ASSERT_TRUE(Read(Concat({tag, Bytes{0xFF, 0xFB}}), info));
    EXPECT_EQ(info.Frequency, 44100);
    EXPECT_EQ(info.ChannelMode, L"Stereo");
    EXPECT_EQ(info.Bitrate, 0);
    EXPECT_EQ(info.Duration, -33);
    EXPECT_FALSE(info.Original);
}

// The position-by-position scan that the block scan must match.
int32_t ScanByteByByte(const Bytes& file, int32_t start, int32_t size) {
    auto at = [&](int64_t i) { return i >= 0 && size_t(i) < file.size() ? file[size_t(i)] : uint8_t{0}; };
    for (int64_t p = start;;) {
        if (at(p) == 0xFF && at(p + 1) >= 0xE0) return int32_t(p);
        if (++p > size - 4) return -1;
    }
}

TEST(FrameSyncScan, MatchesTheByteByByteScanForEveryBlockSize) {
    const uint32_t seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Few byte values, so that syncs, near-syncs and lone 0xFF bytes are common.
    const uint8_t values[] = {0x00, 0xFF, 0xFF, 0xE0, 0xDF, 0xFB, 0x12};
    TempDir dir;
    const auto path = dir / "scan.bin";
    for (int round = 0; round < 300; ++round) {
        const size_t size = random() % 40;
        Bytes file(size);
        for (uint8_t& b : file) b = values[random() % std::size(values)];
        testutil::WriteFile(path, file);
        const auto opened = mdlID3::File::OpenRead(path);
        ASSERT_TRUE(opened);
        for (int32_t start = 0; start <= int32_t(size) + 3; ++start) {
            const int32_t expected = ScanByteByByte(file, start, int32_t(size));
            for (int32_t block : {1, 2, 3, 4, 5, 7, 64, mdlID3::kSyncScanBlock}) {
                ASSERT_EQ(mdlID3::FindFrameSync(*opened, start, int32_t(size), block), expected)
                    << "round " << round << ", file " << testing::PrintToString(file) << ", start " << start
                    << ", block " << block;
            }
        }
    }
}

TEST_F(MpegInfoTest, ProbesTheTagVersions) {
    const Bytes audio = MpegFrame({}, 1000);
    Bytes v10 = V1Block({.title = "t", .comment = "a comment of thirty characters"});
    Bytes zeroTrack = V1Block({.title = "t", .track = 0});
    Bytes noZero = V1Block({.title = "t", .track = 7});
    noZero[125] = 'x';
    Bytes short127 = V1Block({.track = 9});
    short127.pop_back();
    struct Case {
        const char* what;
        Bytes file;
        int32_t v1, v2;
    };
    const Case cases[] = {
        {"no tags", audio, -1, -1},
        {"ID3v2.3", Concat({V2Header(3, 0, 20), Bytes(20, 0), audio}), -1, 3},
        {"ID3v2.4", Concat({V2Header(4, 0, 20), Bytes(20, 0), audio}), -1, 4},
        {"any version byte", Concat({V2Header(0xFE, 0, 20), Bytes(20, 0), audio}), -1, 254},
        {"id3 in lower case", Concat({Ascii("id3"), Bytes{3, 0, 0, 0, 0, 0, 0}, audio}), -1, -1},
        {"ID3v1.1", Concat({audio, V1Block({.title = "t", .track = 7})}), 1, -1},
        {"ID3v1.0", Concat({audio, v10}), 0, -1},
        {"track byte 0", Concat({audio, zeroTrack}), 0, -1},
        {"no zero before the track", Concat({audio, noZero}), 0, -1},
        {"TAG not at size - 128", Concat({audio, V1Block({.track = 7}), Bytes{0}}), -1, -1},
        {"both", Concat({V2Header(2, 0, 0), audio, V1Block({.track = 1})}), 1, 2},
        {"a file of just 128 bytes", V1Block({.track = 9}), 1, -1},
        {"a file of 127 bytes starting with TAG", short127, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegInfo info = Untouched();
        Read(c.file, info);
        EXPECT_EQ(info.V1Version, c.v1);
        EXPECT_EQ(info.V2Version, c.v2);
        EXPECT_EQ(info.FileSize, int32_t(c.file.size()));
    }
}

TEST_F(MpegInfoTest, ProbesTheTagsEvenWhenNoFrameIsFound) {
    MpegInfo info = Untouched();
    EXPECT_FALSE(Read(Bytes(100, 0x20), info));
    MpegInfo expected = Untouched();
    expected.V1Version = -1, expected.V2Version = -1, expected.FileSize = 100;
    EXPECT_EQ(Fields(info), Fields(expected));

    info = Untouched();
    EXPECT_FALSE(Read(Concat({V2Header(3, 0, 90), Bytes(90, 0)}), info));
    expected.V2Version = 3;
    EXPECT_EQ(Fields(info), Fields(expected));
}

TEST_F(MpegInfoTest, LeavesTheRecordUntouchedWhenTheFileCannotBeReadOrIsTooShort) {
    MpegInfo info = Untouched();
    EXPECT_FALSE(mdlID3::ReadMpegInfo(dir_ / "missing.mp3", info));
    EXPECT_FALSE(mdlID3::ReadMpegInfo(dir_.path(), info));  // a folder
    for (const Bytes& file : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xFB, 0x90}, Ascii("ID3")}) {
        SCOPED_TRACE(testing::PrintToString(file));
        EXPECT_FALSE(Read(file, info));
    }
    EXPECT_EQ(Fields(info), Fields(Untouched()));

    ASSERT_TRUE(Read(kWorkedHeader, info));  // four bytes are enough
    EXPECT_EQ(info.FileSize, 4);
    EXPECT_EQ(info.Duration, 0);
}

// ---- Files made by an encoder (tests/data/make_mpeg_samples.sh) --------------------------

TEST(MpegSamples, AgreeWithWhatTheEncoderWrote) {
    struct Sample {
        const char* name;
        const wchar_t* version;
        int32_t frequency;
        const wchar_t* mode;
        bool vbr;
        int32_t minBitrate, maxBitrate;  // 0, 0: a variable rate, checked against the file's size
        int32_t v1, v2;
    };
    constexpr int32_t kSeconds = 2;  // of generated audio in every sample
    const Sample samples[] = {
        // LAME puts an Info header into a constant-rate file: the rate is the frame header's.
        {"cbr128_joint_stereo_info.mp3", L"version 1 layer 3", 44100, L"Joint stereo", false, 128, 128, -1, -1},
        {"cbr128_stereo_no_info.mp3", L"version 1 layer 3", 44100, L"Stereo", false, 128, 128, -1, -1},
        {"vbr_joint_stereo.mp3", L"version 1 layer 3", 44100, L"Joint stereo", true, 0, 0, -1, -1},
        {"vbr_mono_tagged.mp3", L"version 1 layer 3", 44100, L"Mono", true, 0, 0, 1, 3},
        {"mpeg2_cbr64_22050_no_info.mp3", L"version 2 layer 3", 22050, L"Joint stereo", false, 64, 64, -1, -1},
        {"mpeg25_vbr_mono_11025.mp3", L"version 2.5 layer 3", 11025, L"Mono", true, 0, 0, -1, -1},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const auto path = std::filesystem::path(TEST_DATA_DIR) / s.name;
        const auto size = int32_t(std::filesystem::file_size(path));
        MpegInfo info;
        ASSERT_TRUE(mdlID3::ReadMpegInfo(path, info));
        EXPECT_EQ(info.Version, s.version);
        EXPECT_EQ(info.Frequency, s.frequency);
        EXPECT_EQ(info.ChannelMode, s.mode);
        EXPECT_EQ(info.IsVBR, s.vbr);
        if (s.maxBitrate != 0) {
            EXPECT_GE(info.Bitrate, s.minBitrate);
            EXPECT_LE(info.Bitrate, s.maxBitrate);
        } else {
            // The average over the whole file, tags and all, in kbit/s.
            const double bySize = size * 8.0 / 1000 / kSeconds;
            EXPECT_NEAR(info.Bitrate, bySize, bySize / 10);
        }
        // The encoder pads the last frame, and a constant-rate file counts its Info frame.
        EXPECT_NEAR(info.Duration, kSeconds, 1);
        EXPECT_FALSE(info.UsesCRC);
        EXPECT_TRUE(info.Original);
        EXPECT_EQ(info.V1Version, s.v1);
        EXPECT_EQ(info.V2Version, s.v2);
        EXPECT_EQ(info.FileSize, size);
    }
}

}  // namespace
