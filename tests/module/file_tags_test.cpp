/*
 * Writes small audio files built in memory to a temporary folder and reads them back with
 * ReadFileTagsEx, which fills one FileTags record with both kinds of tag, the frame list and the
 * audio description. The first test holds that record against ReadID3v1, ReadID3v2,
 * ReadID3v2Frames and ReadMpegInfo on the same path, through the ExpectSame overloads. Two empty
 * results agree as well, so a second test checks literal values. The others cover where the
 * combined read and ReadMpegInfo differ, how often the file is opened, and which status a failure
 * reports; for the last two a FailFileOp makes a chosen file operation fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"
#include "support.h"

using namespace mdlID3;

namespace {

void ExpectSame(const ID3v1Tag& a, const ID3v1Tag& b) {
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.Artist, b.Artist);
    EXPECT_EQ(a.Album, b.Album);
    EXPECT_EQ(a.Year, b.Year);
    EXPECT_EQ(a.Comment, b.Comment);
    EXPECT_EQ(a.Track, b.Track);
    EXPECT_EQ(a.Genre, b.Genre);
}

// Walks the fields by index through GetV2Field, 0 to 57, so a field numbered higher would go
// uncompared. The values alone are compared; the identifier from the first record names the field
// in a failure message.
void ExpectSame(const ID3v2Tag& a, const ID3v2Tag& b) {
    for (int32_t i = 0; i < 58; ++i) {
        Text idA, valueA, idB, valueB;
        GetV2Field(i, a, idA, valueA);
        GetV2Field(i, b, idB, valueB);
        EXPECT_EQ(valueA, valueB) << std::string(idA.begin(), idA.end());
    }
}

void ExpectSame(const MpegInfo& a, const MpegInfo& b) {
    EXPECT_EQ(a.Version, b.Version);
    EXPECT_EQ(a.UsesCRC, b.UsesCRC);
    EXPECT_EQ(a.Bitrate, b.Bitrate);
    EXPECT_EQ(a.Frequency, b.Frequency);
    EXPECT_EQ(a.IsVBR, b.IsVBR);
    EXPECT_EQ(a.ChannelMode, b.ChannelMode);
    EXPECT_EQ(a.Copyrighted, b.Copyrighted);
    EXPECT_EQ(a.Original, b.Original);
    EXPECT_EQ(a.Emphasis, b.Emphasis);
    EXPECT_EQ(a.Duration, b.Duration);
    EXPECT_EQ(a.V1Version, b.V1Version);
    EXPECT_EQ(a.V2Version, b.V2Version);
    EXPECT_EQ(a.FileSize, b.FileSize);
}

// The sizes are asserted because the loop indexes both lists. ASSERT_EQ returns from this helper
// alone, so the calling test goes on to its next comparison. No payload bytes are compared, just
// their Size.
void ExpectSame(const std::vector<ID3v2Frame>& a, const std::vector<ID3v2Frame>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ID, b[i].ID);
        EXPECT_EQ(a[i].Description, b[i].Description);
        EXPECT_EQ(a[i].Language, b[i].Language);
        EXPECT_EQ(a[i].Size, b[i].Size);
        EXPECT_EQ(a[i].Modelled, b[i].Modelled);
    }
}

// Content of a COMM frame in encoding 0: the language, the description up to a zero byte, then the
// text, which runs to the end of the frame without a terminator.
Bytes Comment(const std::string& description, const std::string& text) {
    return Concat({{0x00}, Ascii("eng"), Ascii(description), {0x00}, Ascii(text)});
}

Bytes UserText(const std::string& description, const std::string& text) {
    return Concat({{0x00}, Ascii(description), {0x00}, Ascii(text)});
}

// A v2.4 tag with a footer, as appended at the end of a file.
Bytes AppendedTag(const std::string& title) {
    // Header and footer both give the size of the frames alone. For the title "at the end" that is
    // 21 bytes (frame header 10, encoding byte 1, characters 10) in a tag of 41. Flag 0x10
    // announces the footer.
    const Bytes body = Frame24("TIT2", Latin1Text(title));
    return Concat({V2Header(4, 0x10, uint32_t(body.size())), body, V2Footer(0x10, uint32_t(body.size()))});
}

}  // namespace

TEST(ReadFileTagsEx, GivesWhatTheSeparateReadsGive) {
    const Bytes audio = MpegFrames(8);
    const Bytes v1 = V1Block({"One", "Two", "Three", "1999", "note", 7, 17});
    // The comment has exactly 30 characters and so fills the whole ID3v1.0 field. ID3v1.1 puts a
    // zero byte and the track number into the last two of those bytes, so this block can hold no
    // track, hence the -1.
    const Bytes v10 = V1Block({"Old", "Layout", "", "", "thirty bytes of comment here..", -1, 255});
    const Bytes v23 = Tag(3, {Frame23("TIT2", Latin1Text("Title")), Frame23("TPE1", Latin1Text("Artist")),
                              Frame23("COMM", Comment("", "a comment")), Frame23("TXXX", UserText("MusicBrainz Album Id", "x")),
                              Frame23("PRIV", Concat({Ascii("owner"), {0x00}, Ascii("data")}))},
                          64);
    const Bytes v24 = Tag(4, {Frame24("TIT2", Latin1Text("Four")), Frame24("TDRC", Latin1Text("2004"))});
    const Bytes v22 = Tag(2, {Frame22("TT2", Latin1Text("Two two")), Frame22("TP1", Latin1Text("Old artist"))});
    // Tags stand in front, behind, on both sides or nowhere. "three bytes" has the start of a tag
    // header but not its ten bytes.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no tag", audio},
        {"ID3v1.1 only", Concat({audio, v1})},
        {"ID3v1.0 only", Concat({audio, v10})},
        {"ID3v2.3 only", Concat({v23, audio})},
        {"ID3v2.4 and ID3v1", Concat({v24, audio, v1})},
        {"ID3v2.2", Concat({v22, audio})},
        {"appended ID3v2.4 before ID3v1", Concat({audio, AppendedTag("at the end"), v1})},
        {"two leading tags", Concat({v23, v24, audio})},
        {"not MPEG audio", Concat({Ascii("RIFF\x24\x00\x00\x00WAVEfmt "), Bytes(2000, 0x11)})},
        {"tags without audio", Concat({v23, Bytes(300, 0), v1})},
        {"three bytes", Ascii("ID3")},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "a.mp3";
        WriteFile(path, c.file);

        FileTags tags;
        // Starts as a fault, so the Done checked below must have been set by the call.
        Report report{Status::Fault, 1};
        // Finding nothing is no failure: the empty file has to give true and Done as well.
        ASSERT_TRUE(ReadFileTagsEx(path, tags, report));
        EXPECT_EQ(report.status, Status::Done);

        // Fresh records: where a separate read finds nothing, the combined record must equal
        // whatever that read leaves in them.
        ID3v1Tag v1Tag;
        ID3v2Tag v2Tag;
        std::vector<ID3v2Frame> frames;
        MpegInfo info;
        EXPECT_EQ(tags.HasV1, ReadID3v1(path, v1Tag));
        EXPECT_EQ(tags.HasV2, ReadID3v2(path, v2Tag));
        ReadID3v2Frames(path, frames);
        EXPECT_EQ(tags.HasAudio, ReadMpegInfo(path, info));
        ExpectSame(tags.V1, v1Tag);
        ExpectSame(tags.V2, v2Tag);
        ExpectSame(tags.Frames, frames);
        ExpectSame(tags.Audio, info);
    }
}

TEST(ReadFileTagsEx, FindsEachKindInTheFixtures) {
    // The comparison above holds for reads that find nothing too; this shows they find.
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("Title"))}), MpegFrames(8),
                            V1Block({"One", "", "", "", "", 7, 17})}));
    FileTags tags;
    Report report;
    ASSERT_TRUE(ReadFileTagsEx(path, tags, report));
    EXPECT_TRUE(tags.HasV1 && tags.HasV2 && tags.HasAudio);
    // The two titles differ, so a value taken from the wrong tag would show.
    EXPECT_EQ(tags.V1.Title, L"One");
    EXPECT_EQ(tags.V2.Title, L"Title");
    ASSERT_EQ(tags.Frames.size(), 1u);
    EXPECT_EQ(tags.Frames[0].ID, L"TIT2");
    EXPECT_EQ(tags.Audio.Bitrate, 128);
    EXPECT_EQ(tags.Audio.V2Version, 3);
    EXPECT_EQ(tags.Audio.V1Version, 1);
}

TEST(ReadFileTagsEx, DescribesTheAudioFromTheFramesTheVerdictFound) {
    // Stray sync-like bytes in front of the frames: the pinned ReadMpegInfo describes them,
    // the one-open read the run of frames that makes the file MPEG audio. Free-format frames
    // of 1044 bytes at 44100 Hz are 320 kbit/s.
    const Bytes tag = Tag(3, {Frame23("TIT2", Latin1Text("Title"))});
    // A frame holds 1152 samples, so 320 kbit/s at 44100 Hz gives 144 * 320000 / 44100 = 1044.9,
    // cut to 1044 bytes. Bitrate index 0 states no rate; it has to be worked out from the frame
    // length.
    Bytes free;
    for (int i = 0; i < 8; ++i) free = Concat({free, MpegFrame({.bitrateIndex = 0}, 1044)});
    const struct {
        const char* name;
        Bytes file;
        const wchar_t* pinnedVersion;  // nullptr: the pinned read finds no audio
        // Expected from ReadFileTagsEx. Of the pinned read just the result and Version are
        // compared, so its bitrate may differ.
        int32_t bitrate;
    } cases[] = {
        {"a stray layer I sync", Concat({tag, MpegHeader({.layerBits = 3}), MpegFrames(8)}), L"version 1 layer 1", 128},
        {"a stray sync of a reserved rate", Concat({tag, MpegHeader({.sampleRateIndex = 3}), MpegFrames(8)}),
         L"version 1 layer 3", 128},
        {"a stray sync of a reserved layer", Concat({tag, MpegHeader({.layerBits = 0}), MpegFrames(8)}), nullptr, 128},
        {"free-format frames", Concat({tag, free}), L"version 1 layer 3", 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "a.mp3";
        WriteFile(path, c.file);
        FileTags tags;
        Report report;
        ASSERT_TRUE(ReadFileTagsEx(path, tags, report));
        EXPECT_TRUE(tags.IsMpegAudio && tags.HasAudio);
        EXPECT_EQ(tags.Audio.Version, L"version 1 layer 3");
        EXPECT_EQ(tags.Audio.Frequency, 44100);
        EXPECT_EQ(tags.Audio.Bitrate, c.bitrate);
        EXPECT_EQ(tags.Audio.V2Version, 3);
        MpegInfo pinned;
        EXPECT_EQ(ReadMpegInfo(path, pinned), c.pinnedVersion != nullptr);
        // A null pointer cannot be compared as a string, hence the guard.
        if (c.pinnedVersion) EXPECT_EQ(pinned.Version, c.pinnedVersion);
    }
}

TEST(ReadFileTagsEx, OpensTheFileOnce) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("Title"))}), MpegFrames(8), V1Block({"One"})}));
    // Set up after WriteFile, so the count covers the read alone.
    FailFileOp count(FileOp::Open, 2);  // any open after the first fails
    FileTags tags;
    Report report;
    EXPECT_TRUE(ReadFileTagsEx(path, tags, report));
    EXPECT_EQ(count.seen(), 1);
    EXPECT_TRUE(tags.HasV1 && tags.HasV2 && tags.HasAudio);
}

TEST(ReadFileTagsEx, SaysWhyAFileCannotBeRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    WriteFile(dir.path() / "a.mp3", Concat({Tag(3, {Frame23("TIT2", Latin1Text("Title"))}), MpegFrames(8)}));
    const struct {
        const char* name;
        std::filesystem::path path;
        FileOp failing;
        Status status;
    } cases[] = {
        // No read renames: these fail on their own, and say so from the call that failed.
        {"missing", dir.path() / "missing.mp3", FileOp::Rename, Status::CannotOpen},
        {"a folder", dir.path() / "folder", FileOp::Rename, Status::NotRegularFile},
        {"open fails", dir.path() / "a.mp3", FileOp::Open, Status::IOError},
        {"reads fail", dir.path() / "a.mp3", FileOp::Read, Status::IOError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In force until the end of this round, so the next case starts without it.
        FailFileOp fail(c.failing);
        FileTags tags;
        // A failed read must leave the caller's record as it was; this marker would be lost if the
        // record were cleared first or partly filled.
        tags.V2.Title = L"before";
        Report report;
        EXPECT_FALSE(ReadFileTagsEx(c.path, tags, report));
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(tags.V2.Title, L"before");
        EXPECT_FALSE(tags.HasV2);
    }
}
