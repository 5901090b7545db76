// Compressed and encrypted frames of an old tag survive a save in either version: the
// stored bytes travel unchanged, announced by the flags of the version written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "mdlID3/mdlID3.h"
#include "support.h"

using namespace mdlID3;

namespace {

// Produces a complete zlib stream at level 9. The same input gives the same bytes within one run,
// which lets a test call this again and compare the result with what a file stored.
Bytes Deflate(const Bytes& plain) {
    // Used in both directions: compress2 takes it as the room in the buffer and sets it to the
    // length written. compressBound gives the worst case, so incompressible input fits too, and
    // the resize below trims the rest.
    uLongf n = compressBound(plain.size());
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, plain.data(), plain.size(), 9), Z_OK);
    out.resize(n);
    return out;
}

// Lower case, two digits a byte, high half first (0x4F becomes "4f"), because the result is
// compared with what Python's bytes.hex() prints.
std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) s += {digits[c >> 4], digits[c & 15]};
    return s;
}

// The subtitle frame's content before compression: UTF-16 text "Zu\u0308rich live",
// padded with a run that compresses well.
Bytes SubtitleContent() {
    // Encoding byte 1 means UTF-16 with a byte-order mark. FF FE announces little-endian, so the
    // loop below must put the low byte first.
    Bytes c = {1, 0xFF, 0xFE};
    const std::u16string text = u"Zu\u0308rich live, recorded 1999 ";
    // The text has 28 UTF-16 units, so eight rounds give 448 bytes; with the 3 in front and the
    // 2-byte terminator the content is 453 bytes. Being above 127, that size has different bytes
    // as a plain and as a synchsafe number, so a save that copied the size field unconverted would
    // fail.
    for (int i = 0; i < 8; ++i)
        for (char16_t u : text) c.insert(c.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
    c.insert(c.end(), {0, 0});
    return c;
}
// The same text as SubtitleContent in UTF-8, without byte-order mark or terminator; change the two
// together. CC 88 is U+0308, and the hex escape ends there because the "r" behind it is no hex
// digit.
const std::string kSubtitleUtf8 = [] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "Zu\xCC\x88rich live, recorded 1999 ";
    return s;
}();

// FF 00 and FF E0 are both sequences that unsynchronisation alters by inserting a zero byte, so a
// save that left the inserted bytes in, or added new ones, would change the content compared.
const Bytes kSecret = {0xFF, 0x00, 0x13, 0x37, 0xFF, 0xE0, 0x42};  // "encrypted" bytes, FF runs included
constexpr uint8_t kMethod = 0x81;

// mutagen's view of a file: the decompressed subtitle (UTF-8, hex) and the raw frames it
// keeps unread, encrypted ones among them. Empty when mutagen is not there.
std::vector<std::string> MutagenSees(const std::filesystem::path& file) {
    // The subtitle line is printed before the raw frames, and the caller relies on it being the
    // first. The script keeps to single quotes because the shell command wraps it in double
    // quotes.
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "t = ID3(sys.argv[1])\n"
        "print('TIT3', t['TIT3'].text[0].encode('utf-8').hex() if 'TIT3' in t else '-')\n"
        "for f in t.unknown_frames: print('RAW', f.hex())\n";
    // Standard error is merged into the output, so a Python traceback ends up among the returned
    // lines, where the caller's trace shows it.
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1";
    // The deleter closes the pipe and waits for the process on every return; unique_ptr does not
    // call it for a null pointer, so a failed popen needs no special care.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    if (!pipe) return lines;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        // fgets delivers at most 4095 characters at a time, so a longer line arrives in pieces.
        // They are joined here until the newline shows up.
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

// The exit status is 0 only if the interpreter starts and the import succeeds. It must be the same
// interpreter that MutagenSees runs.
bool MutagenAvailable() {
    return std::system("/usr/bin/python3 -c 'import mutagen.id3' >/dev/null 2>&1") == 0;
}

struct Source {
    const char* what;
    Bytes tag;
};

// Other tests pick entries by position, [0] as the v2.3 tag and [1] as the v2.4 one, so add new
// sources at the end. plainSize is the length before compression: 453 is stored as 00 00 01 C5 in
// v2.3 and as 00 00 03 45 in v2.4, where a byte carries seven bits.
std::vector<Source> Sources(const Bytes& compressed, uint32_t plainSize) {
    return {
        {"v2.3", Tag(3, {Frame23("TIT2", Latin1Text("title")),
                         Frame23("TIT3", Concat({Plain32(plainSize), compressed}), 0x80),  // compression, size
                         Frame23("PRIV", Concat({{kMethod}, kSecret}), 0x40)})},           // encryption, method
        {"v2.4", Tag(4, {Frame24("TIT2", Latin1Text("title")),
                         Frame24("TIT3", Concat({Synchsafe(plainSize), compressed}), 0x09),  // compression, indicator
                         Frame24("PRIV", Concat({{kMethod}, kSecret}), 0x04)})},             // encryption, method
        // The frames' own unsynchronisation is undone when they are kept; none is written.
        {"v2.4 unsynchronised frames",
         Tag(4, {Frame24("TIT2", Latin1Text("title")),
                 Frame24("TIT3", Concat({Synchsafe(plainSize), Unsynchronise(compressed)}), 0x0B),
                 Frame24("PRIV", Unsynchronise(Concat({{kMethod}, kSecret})), 0x06)})},
    };
}

class KeptFormats : public ::testing::Test {
protected:
    TempDir dir;
};

}  // namespace

TEST_F(KeptFormats, CompressedAndEncryptedFramesSurviveSavesInBothVersions) {
    const Bytes plain = SubtitleContent();
    const Bytes compressed = Deflate(plain);
    const uint32_t plainSize = uint32_t(plain.size());
    const bool mutagen = MutagenAvailable();
    if (!mutagen) std::cout << "mutagen is not installed for /usr/bin/python3: its reading is not checked\n";
    const Bytes audio = Audio(600);
    const auto song = dir / "song.mp3";

    for (const Source& source : Sources(compressed, plainSize)) {
        // The version argument of WriteID3v2: 0 writes v2.3 and 1 writes v2.4.
        for (int32_t version : {0, 1}) {
            SCOPED_TRACE(std::string(source.what) + " saved as " + (version == 0 ? "2.3" : "2.4"));
            // Written anew in each round, so that a save starts from the source tag and not from
            // the result of the round before.
            WriteFile(song, Concat({source.tag, audio}));
            ID3v2Tag record;
            ASSERT_TRUE(ReadID3v2(song, record));
            EXPECT_EQ(record.Subtitle, L"");  // a compressed frame is not read
            record.Title = Text(2100, L'n');  // the tag grows: the audio moves
            // Subtitle goes back as empty as it was read. The save must not take that for a wish
            // to remove the kept TIT3.
            ASSERT_TRUE(WriteID3v2(song, record, version, false, true));

            const Bytes file = ReadFile(song);
            // Compared from the end of the file, since the length of the new tag is not known
            // here.
            EXPECT_EQ(Bytes(file.end() - static_cast<long>(audio.size()), file.end()), audio);
            // Only the size in front changes its form with the version; the deflated bytes behind
            // it must be the ones the source held.
            const Bytes subtitle = version == 0 ? Concat({Plain32(plainSize), compressed})
                                                : Concat({Synchsafe(plainSize), compressed});
            const Bytes secret = Concat({{kMethod}, kSecret});
            // The checks in the loop say nothing when a frame is missing, so its presence is
            // recorded and checked separately.
            bool sawSubtitle = false, sawSecret = false;
            for (const written::Frame& f : Frames(file)) {
                if (f.id == "TIT3") {
                    sawSubtitle = true;
                    // 0x09 is compression (0x08) plus data length indicator (0x01). The exact
                    // comparison also proves that the unsynchronisation bit 0x02 of the third
                    // source is gone.
                    EXPECT_EQ(f.formatFlags, version == 0 ? 0x80 : 0x09);
                    EXPECT_EQ(f.content, subtitle);
                } else if (f.id == "PRIV") {
                    sawSecret = true;
                    EXPECT_EQ(f.formatFlags, version == 0 ? 0x40 : 0x04);
                    EXPECT_EQ(f.content, secret);
                }
            }
            EXPECT_TRUE(sawSubtitle && sawSecret);

            if (mutagen) {
                const std::vector<std::string> seen = MutagenSees(song);
                std::ostringstream all;
                for (const std::string& l : seen) all << l << '\n';
                SCOPED_TRACE("mutagen: " + all.str());
                // Must be fatal: the next line reads the first element.
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen[0], "TIT3 " + Hex(Bytes(kSubtitleUtf8.begin(), kSubtitleUtf8.end())));
                // The whole PRIV frame as mutagen keeps it: identifier, size, status flags 0,
                // format flags, content. The content is 8 bytes, the method byte and seven of
                // kSecret, so both size forms read 00 00 00 08 here.
                const Bytes raw = Concat({Ascii("PRIV"), version == 0 ? Plain32(uint32_t(secret.size())) : Synchsafe(uint32_t(secret.size())),
                                          {0, uint8_t(version == 0 ? 0x40 : 0x04)}, secret});
                EXPECT_NE(std::find(seen.begin(), seen.end(), "RAW " + Hex(raw)), seen.end());
            }
        }
    }
}

// Carried from one version to the other and back, the stored bytes never change.
TEST_F(KeptFormats, SurviveRepeatedSavesAcrossVersions) {
    const Bytes plain = SubtitleContent();
    const Bytes compressed = Deflate(plain);
    const auto song = dir / "song.mp3";
    WriteFile(song, Concat({Sources(compressed, uint32_t(plain.size()))[0].tag, Audio(100)}));
    // The baseline is the file after a first v2.3 save, not the input, so that two files laid out
    // by the same writer are compared. EXPECT is used because a fatal ASSERT cannot stand in a
    // function that returns a value.
    const Bytes first = [&] {
        EXPECT_TRUE(WriteID3v2(song, ID3v2Tag{}, 0, false, true));
        return ReadFile(song);
    }();
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 1, false, true));
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 0, false, true));
    EXPECT_EQ(ReadFile(song), first);
}

// A compressed or encrypted kept frame that a changed field was read from is replaced, in
// its place, like any other.
TEST_F(KeptFormats, GiveWayToAWrittenFieldOfTheirIdentifier) {
    const Bytes plain = SubtitleContent();
    const auto song = dir / "song.mp3";
    WriteFile(song, Concat({Sources(Deflate(plain), uint32_t(plain.size()))[1].tag, Audio(100)}));
    ID3v2Tag record;
    // The record is not read from the file: its other fields are empty, and TIT2 and PRIV must
    // survive that.
    record.Subtitle = L"plain now";
    ASSERT_TRUE(WriteID3v2(song, record, 1, false, true));
    const Bytes file = ReadFile(song);
    std::vector<std::string> ids;
    for (const written::Frame& f : Frames(file)) {
        ids.push_back(f.id);
        // No format flags: the new text is stored neither compressed nor with a data length
        // indicator, although the frame it replaces had both.
        if (f.id == "TIT3") EXPECT_EQ(f.formatFlags, 0);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"TIT2", "TIT3", "PRIV"}));
}

// A grouped frame keeps its group identifier byte, announced by each version's flag and
// standing where each version puts it: v2.3 behind the decompressed size and the method
// byte, v2.4 in front of them.
TEST_F(KeptFormats, GroupedFramesKeepTheirGroupInBothVersions) {
    const Bytes text = Latin1Text("sub");
    const Bytes zlib = Deflate(text);
    const uint8_t group = 0x07;
    // The flags are sums of bits. v2.3 has compression 0x80, encryption 0x40 and grouping 0x20, so
    // 0xA0 and 0x60; v2.4 has grouping 0x40, compression 0x08, encryption 0x04 and data length
    // 0x01, so 0x49 and 0x44. Note that 0x40 means encryption in one version and grouping in the
    // other.
    const struct {
        const char* what;
        Bytes frame;
        Bytes v23, v24;  // flags byte, then what stands behind the frame header
    } cases[] = {
        {"v2.3 grouped", Frame23("TIT3", Concat({{group}, text}), 0x20), Concat({{0x20, group}, text}),
         Concat({{0x40, group}, text})},
        {"v2.4 grouped", Frame24("TIT3", Concat({{group}, text}), 0x40), Concat({{0x20, group}, text}),
         Concat({{0x40, group}, text})},
        {"v2.3 compressed and grouped", Frame23("TIT3", Concat({Plain32(uint32_t(text.size())), {group}, zlib}), 0xA0),
         Concat({{0xA0}, Plain32(uint32_t(text.size())), {group}, zlib}),
         Concat({{0x49, group}, Synchsafe(uint32_t(text.size())), zlib})},
        {"v2.4 encrypted and grouped", Frame24("PRIV", Concat({{group, kMethod}, kSecret}), 0x44),
         Concat({{0x60, kMethod, group}, kSecret}), Concat({{0x44, group, kMethod}, kSecret})},
    };
    const auto song = dir / "song.mp3";
    for (const auto& c : cases) {
        for (int32_t version : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + " saved as " + (version == 0 ? "2.3" : "2.4"));
            // The label decides the tag version and the kind of TIT2 frame: one that does not
            // start with "v2.3" is built as v2.4, so a new case must be named accordingly.
            WriteFile(song, Concat({Tag(std::string(c.what).starts_with("v2.3") ? 3 : 4,
                                        {std::string(c.what).starts_with("v2.3") ? Frame23("TIT2", Latin1Text("t"))
                                                                                 : Frame24("TIT2", Latin1Text("t")),
                                         c.frame}),
                                    Audio(100)}));
            ID3v2Tag record;
            ASSERT_TRUE(ReadID3v2(song, record));
            record.Title = L"new";
            ASSERT_TRUE(WriteID3v2(song, record, version, false, true));
            const std::vector<written::Frame> frames = Frames(ReadFile(song));
            ASSERT_EQ(frames.size(), 2u);
            const written::Frame& grouped = frames[frames[0].id == "TIT2" ? 1 : 0];  // a PRIV stands in front
            // The flags byte is put in front of the content to match the layout of v23 and v24, so
            // one comparison covers both.
            EXPECT_EQ(Concat({{grouped.formatFlags}, grouped.content}), version == 0 ? c.v23 : c.v24);
        }
    }
}

// A compressed frame is told apart by its key as any other: found, replaced and removed by
// it, and a compressed picture by its type.
TEST_F(KeptFormats, CompressedFramesAreChangedByTheirKey) {
    // Encoding 0, MIME type, zero, picture type 3, description "cover", zero, then the picture
    // data. The type is what the picture requests below go by, the description what the key shows.
    const Bytes picture = Concat({{0}, Ascii("image/png"), {0, 3}, Ascii("cover"), {0, 0x89, 'P', 'N', 'G'}});
    const Bytes comment = Concat({{0}, Ascii("eng"), Ascii("d"), {0}, Ascii("compressed note")});
    const Bytes user = Concat({{0}, Ascii("MusicBrainz Album Id"), {0}, Ascii("old-id")});
    const auto compressed = [](const std::string& id, const Bytes& plain) {
        return Frame23(id, Concat({Plain32(uint32_t(plain.size())), Deflate(plain)}), 0x80);
    };
    const Bytes input = Concat({Tag(3, {Frame23("TIT2", Latin1Text("t")), compressed("APIC", picture),
                                        compressed("COMM", comment), compressed("TXXX", user)}, 64),
                                MpegFrames(6)});
    const auto song = dir / "song.mp3";
    WriteFile(song, input);
    FileTags tags;
    Report report;
    ASSERT_TRUE(ReadFileTagsEx(song, tags, report));
    std::vector<Text> keys;
    for (const mdlID3::Frame& f : tags.Tag.Frames) keys.push_back(f.Key);
    // Description and language are only legible after decompression, so these keys show that the
    // content was unpacked to build them.
    EXPECT_EQ(keys, (std::vector<Text>{L"TIT2", L"APIC:cover", L"COMM:d:eng", L"TXXX:MusicBrainz Album Id"}));

    // Restores the input before each save, so the requests do not build on each other. The result
    // lists the identifiers in file order, with "*" for a frame whose format flags are not zero,
    // here one still compressed.
    const auto save = [&](SaveRequest request) {
        WriteFile(song, input);
        request.V2 = TagAction::Write;
        Report r;
        EXPECT_TRUE(SaveFile(song, request, r)) << Describe(r);
        std::vector<std::string> out;
        for (const written::Frame& f : Frames(ReadFile(song))) out.push_back(f.id + (f.formatFlags ? "*" : ""));
        return out;
    };
    SaveRequest set;
    // A frame given with an empty list of values is removed, which is why COMM is missing from the
    // result; the rewritten TXXX comes out uncompressed.
    set.Frames = {{L"TXXX:MusicBrainz Album Id", {L"new-id"}}, {L"COMM:d:eng", {}}};
    EXPECT_EQ(save(set), (std::vector<std::string>{"TIT2", "APIC*", "TXXX"}));
    ASSERT_TRUE(ReadFileTagsEx(song, tags, report));
    ASSERT_NE(FindFrame(tags.Tag, L"TXXX:MusicBrainz Album Id"), nullptr);
    EXPECT_EQ(FindFrame(tags.Tag, L"TXXX:MusicBrainz Album Id")->Values, std::vector<Text>{L"new-id"});

    SaveRequest removeCover;
    removeCover.RemovePictures = {3};
    EXPECT_EQ(save(removeCover), (std::vector<std::string>{"TIT2", "COMM*", "TXXX*"}));
    SaveRequest newCover;
    // The description is empty while the stored picture has "cover"; the old one is still replaced
    // in its place, because type 3 is what matches.
    newCover.SetPictures = {{"image/jpeg", 3, L"", {0xFF, 0xD8}}};
    EXPECT_EQ(save(newCover), (std::vector<std::string>{"TIT2", "APIC", "COMM*", "TXXX*"}));
}

// ID3v2.3 has no UTF-8: a compressed frame that holds some is decompressed and re-encoded,
// and written uncompressed; one in an encoding v2.3 has stays compressed as stored.
TEST_F(KeptFormats, CompressedUtf8IsReencodedForV23) {
    // Encoding 3 is UTF-8. The value C3 A9 is U+00E9, which fits Latin-1, so the v2.3 frame is
    // expected with encoding 0 and the single byte E9.
    const Bytes utf8 = Concat({{3}, Ascii("d"), {0, 0xC3, 0xA9}});
    const Bytes latin1 = Concat({{0}, Ascii("x"), {0}, Ascii("plain")});
    const auto compressed = [](const Bytes& plain) { return Concat({Synchsafe(uint32_t(plain.size())), Deflate(plain)}); };
    const auto song = dir / "song.mp3";
    WriteFile(song, Concat({Tag(4, {Frame24("TXXX", compressed(utf8), 0x09), Frame24("TXXX", compressed(latin1), 0x09)}),
                            Audio(100)}));
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 0, false, true));
    const std::vector<written::Frame> frames = Frames(ReadFile(song));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].formatFlags, 0);
    EXPECT_EQ(frames[0].content, Concat({{0}, Ascii("d"), {0, 0xE9}}));
    EXPECT_EQ(frames[1].formatFlags, 0x80);
    // The size turns from synchsafe to plain. Deflating the text again yields the bytes the v2.4
    // frame was built with, so this compares against the stored stream.
    EXPECT_EQ(frames[1].content, Concat({Plain32(uint32_t(latin1.size())), Deflate(latin1)}));
}
