// Files tagged by public tools (tests/data/make_id3v2_samples.sh) read as those tools wrote
// them. The expected values are the ones the script writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/kept_frames.h"
#include "support.h"

using namespace mdlID3;

namespace {

const std::filesystem::path kData = TEST_DATA_DIR;

// Filled by position in Samples(), so the order of the members is part of the table's format.
struct Sample {
    const char* file;
    ID3v2Tag fields;                 // the fields the tool set; all others are empty
    // Must stand in ascending order, since the test sorts the ids it read and compares the two
    // lists whole; a frame that occurs twice would have to be listed twice.
    std::vector<std::string> kept;   // every frame of the tag, in its v2.3 name
    // Starts with the frame's encoding byte and is compared as a prefix, so bytes the tool stored
    // behind it do not matter.
    Bytes originalYear;              // the content of the kept TORY frame
    // Held apart from the encoding in originalYear because one tag can mix them: the eyeD3 v2.3
    // sample has 0x01 for its picture and 0x00 for TORY.
    uint8_t pictureEncoding;
};

ID3v2Tag MutagenFields(const wchar_t* year) {
    ID3v2Tag t;
    t.Title = L"Καλημέρα κόσμε";
    t.Artist = L"Sigur Rós";
    t.Album = L"日本語のアルバム";
    t.Year = year;
    t.Genre = L"Chiptune";
    t.Track = L"3/12";
    t.Comment = L"Comment ✓";  // behind a description holding a line feed and U+1F3B5
    t.UserText = L"calm";
    t.Link = L"http://example.com/a";
    t.ArtistURL = L"http://example.com/artist";
    // The comparison is exact, so the line break has to be CR LF here.
    t.Lyrics = L"la la\r\nla";
    return t;
}

ID3v2Tag EyeD3Fields() {
    ID3v2Tag t;
    t.Title = L"Песня";
    t.Artist = L"Сергей";
    t.Album = L"Альбом";
    t.Year = L"1999";
    t.Genre = L"Chiptune";
    t.Track = L"07";
    t.Composer = L"Чайковский";
    t.Comment = L"Комментарий";
    t.UserText = L"значение";
    t.Link = L"http://example.com/";
    t.ArtistURL = L"http://example.com/artist";
    t.Lyrics = L"la la\r\nla";
    return t;
}

const std::vector<Sample>& Samples() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // both tests.
    static const std::vector<Sample> samples = {
        {"mutagen_v24_utf8.mp3", MutagenFields(L"2001"),
         {"APIC", "COMM", "IPLS", "TALB", "TCON", "TDRC", "TIT2", "TORY", "TPE1", "TRCK", "TXXX", "USLT", "WOAR", "WXXX"},
         Concat({{0x03}, Ascii("1999")}), 0x03},
        {"mutagen_v23_utf16.mp3", MutagenFields(L"2001"),
         {"APIC", "COMM", "IPLS", "TALB", "TCON", "TDAT", "TIT2", "TORY", "TPE1", "TRCK", "TXXX", "TYER", "USLT", "WOAR", "WXXX"},
         {0x01, 0xFF, 0xFE, '1', 0, '9', 0, '9', 0, '9', 0, 0, 0}, 0x01},
        {"eyed3_v23_utf16.mp3", EyeD3Fields(),
         {"APIC", "COMM", "TALB", "TCOM", "TCON", "TDAT", "TIT2", "TORY", "TPE1", "TRCK", "TXXX", "TYER", "USLT", "WOAR", "WXXX"},
         Concat({{0x00}, Ascii("1990")}), 0x01},
        {"eyed3_v24_utf8.mp3", EyeD3Fields(),
         {"APIC", "COMM", "TALB", "TCOM", "TCON", "TDRC", "TIT2", "TORY", "TPE1", "TRCK", "TXXX", "USLT", "WOAR", "WXXX"},
         Concat({{0x00}, Ascii("1990")}), 0x03},
    };
    return samples;
}

// Cuts each wide character to one char, which is lossless for ASCII only: fit for frame ids, not
// for the field texts above.
std::string Narrow(const Text& t) { return std::string(t.begin(), t.end()); }

}  // namespace

TEST(SampleFiles, ReadAsTheToolsWroteThem) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.file);
        ID3v2Tag record;
        // No sample sets Band, so this text must be gone after the read; a reader that only filled
        // in the fields it found would fail the loop below.
        record.Band = L"left from an earlier file";
        ASSERT_TRUE(ReadID3v2(kData / s.file, record));
        // Both records go through the same getter, so a field the tool did not set is compared
        // too, as empty.
        for (int32_t i = 0; i < 58; ++i) {
            Text id, got, want;
            GetV2Field(i, record, id, got);
            GetV2Field(i, s.fields, id, want);
            EXPECT_EQ(got, want) << Narrow(id);
        }
    }
}

TEST(SampleFiles, CollectEveryFrameWithThePictureIntact) {
    const Bytes png = testutil::ReadFile(kData / "cover.png");
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.file);
        std::optional<File> file = File::OpenRead(kData / s.file);
        ASSERT_TRUE(file.has_value());
        std::vector<KeptFrame> kept;
        TagOutcome outcome;
        EXPECT_EQ(CollectTag(*file, 0, kept, outcome), -1);

        std::vector<std::string> ids;
        for (const KeptFrame& f : kept) ids.push_back(Narrow(f.ID));
        // Makes the check independent of the order in which each tool wrote its frames, while
        // duplicates still count.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, s.kept);

        for (const KeptFrame& f : kept) {
            // Size, not the length of Data, says where the content ends.
            const Bytes data(f.Data.begin(), f.Data.begin() + f.Size);
            if (f.ID == L"APIC") {
                // e, "image/png", 0, picture type 3 (front cover), description, picture
                const Bytes head = Concat({{s.pictureEncoding}, Ascii("image/png"), {0x00, 0x03}});
                // Strictly greater, because the description's terminator stands between the 12
                // bytes of head and the picture. It also keeps the two comparisons below inside
                // data.
                ASSERT_GT(data.size(), head.size() + png.size());
                EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
                // Compared backwards from the end: the picture comes last in the frame, so its
                // start need not be worked out from a description whose length differs by tool.
                EXPECT_TRUE(std::equal(png.rbegin(), png.rend(), data.rbegin()));
            }
            // The kept list holds the whole date; v2.3 output cuts it to the year.
            if (f.ID == L"TORY") EXPECT_EQ(Bytes(data.begin(), data.begin() + long(s.originalYear.size())), s.originalYear);
        }
    }
}
