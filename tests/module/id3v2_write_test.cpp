// The tag writer and the remover: what a save puts into the file and what it keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <random>

#include "mdlID3/file.h"
#include "mdlID3/frame_table.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/tag_location.h"
#include "mdlID3/id3v2_write.h"
#include "mdlID3/kept_frames.h"
#include "mdlID3/mdlID3.h"
#include "mdlID3/save.h"
#include "support.h"

using namespace mdlID3;

namespace {

class Writer : public ::testing::Test {
protected:
    void TearDown() override { SetFileHook(nullptr); }

    // The file after the tag at its start.
    static Bytes AfterTag(const Bytes& file) { return Bytes(file.begin() + static_cast<long>(TagSize(file)), file.end()); }

    TempDir dir;
    const std::filesystem::path song = dir / "song.mp3";
};

ID3v2Tag TitleOnly(const Text& title) {
    ID3v2Tag r;
    r.Title = title;
    return r;
}

// Comment content in encoding 0: encoding, language, description, text.
Bytes Comment(const std::string& lang, const std::string& description, const std::string& text) {
    return Concat({{0}, Ascii(lang), Ascii(description), {0}, Ascii(text)});
}

}  // namespace

TEST_F(Writer, AddsAPaddedTagInFrontOfAFileWithoutOne) {
    const Bytes audio = Audio(3000);
    WriteFile(song, audio);
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"Hello"), 0, false, true));
    const Bytes file = ReadFile(song);
    // "ID3" 3.0, no flags, size 2048 (synchsafe 00 00 10 00); TIT2 of 17 bytes; padding.
    Bytes expected = Concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0x10, 0}, Frame23("TIT2", Concat({Latin1Text("Hello"), {0}}))});
    expected.resize(2058, 0);
    EXPECT_EQ(file, Concat({expected, audio}));
}

TEST_F(Writer, WritesAnEmptyRecordAsHeaderAndPadding) {
    WriteFile(song, Audio(10));
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 1, false, true));
    Bytes expected = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0};
    expected.resize(2058, 0);
    EXPECT_EQ(ReadFile(song), Concat({expected, Audio(10)}));
}

// A second save whose content fits is one positioned write of the tag region: no new file,
// no other write, the length unchanged.
TEST_F(Writer, RewritesInPlaceWhenTheContentFits) {
    const Bytes audio = Audio(5000);
    WriteFile(song, audio);
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"Hello"), 0, false, true));
    const size_t length = ReadFile(song).size();

    std::vector<FileOp> ops;
    SetFileHook([&](FileOp op) { return ops.push_back(op), true; });
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"Another title"), 0, false, true));
    SetFileHook(nullptr);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::Write), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::Create), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::SetEnd), 0);

    const Bytes file = ReadFile(song);
    EXPECT_EQ(file.size(), length);
    EXPECT_EQ(AfterTag(file), audio);
    EXPECT_EQ(ContentsOf(file, "TIT2"), std::vector<Bytes>{Concat({Latin1Text("Another title"), {0}})});
}

TEST_F(Writer, NeverShrinksATag) {
    const Bytes audio = Audio(100);
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", Latin1Text("old"))}, 4096 - 14), audio}));  // 4106 bytes
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(Text(280, L'x')), 0, false, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(TagSize(file), 4106u);
    EXPECT_EQ(AfterTag(file), audio);
}

// The old size includes the footer; the new tag, without one, fills the same space.
TEST_F(Writer, FillsTheSpaceOfAV24TagWithFooter) {
    const Bytes audio = Audio(64);
    const Bytes body = Concat({Frame24("TIT2", Latin1Text("old")), Bytes(200, 0)});
    WriteFile(song, Concat({builders::V2Header(4, 0x10, uint32_t(body.size())), body,
                            builders::V2Footer(0x10, uint32_t(body.size())), audio}));
    const size_t oldSize = 10 + body.size() + 10;
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"new"), 1, false, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(file.size(), oldSize + audio.size());
    EXPECT_EQ(file[5], 0);  // no footer flag
    EXPECT_EQ(TagSize(file), oldSize);
    EXPECT_EQ(AfterTag(file), audio);
}

TEST_F(Writer, ClearOldDropsTheOldFramesButReusesTheSpace) {
    const Bytes picture = Concat({{0}, Ascii("image/png"), {0, 3, 0}, Bytes(50, 0xAB)});
    WriteFile(song, Concat({Tag(3, {Frame23("APIC", picture), Frame23("TIT2", Latin1Text("old"))}, 500), Audio(10)}));
    const size_t oldSize = TagSize(ReadFile(song));

    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"new"), 0, true, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(TagSize(file), oldSize);
}

// A changed field replaces only the frame it was read from (a comment: the one with an
// empty description), in its place and with its language; every other frame stays,
// repeats of one identifier included.
TEST_F(Writer, ReplacesOnlyTheFrameTheFieldWasReadFrom) {
    WriteFile(song, Concat({Tag(3, {Frame23("COMM", Comment("eng", "", "one")), Frame23("COMM", Comment("deu", "desc", "two")),
                                    Frame23("TXXX", {0, 'a', 0, '1'}), Frame23("TXXX", {0, 'b', 0, '2'}),
                                    Frame23("PRIV", Concat({Ascii("owner"), {0, 'x'}})), Frame23("PRIV", Ascii("other")),
                                    Frame23("TIT2", Latin1Text("kept title"))}),
                            Audio(20)}));
    ID3v2Tag r;
    r.Comment = L"new comment";  // Title and UserText stay empty
    ASSERT_TRUE(WriteID3v2(song, r, 0, false, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"PRIV", "PRIV", "TXXX", "TXXX", "COMM", "COMM", "TIT2"}));
    EXPECT_EQ(ContentsOf(file, "COMM"),
              (std::vector<Bytes>{Concat({Comment("eng", "", "new comment"), {0}}), Comment("deu", "desc", "two")}));
    // An emptied field writes no frame, so the old one is carried over.
    EXPECT_EQ(ContentsOf(file, "TIT2"), std::vector<Bytes>{Latin1Text("kept title")});
    EXPECT_EQ(AfterTag(file), Audio(20));
}

// Year goes out as TYER in v2.3 and TDRC in v2.4. A written year also replaces an old frame
// of the other name: kept frames follow the written ones and the later year frame wins on
// reading, so keeping it would bring the old year back.
TEST_F(Writer, WritesYearUnderTheNameOfTheVersionAndDropsTheOtherName) {
    ID3v2Tag r;
    r.Year = L"2004";
    WriteFile(song, Concat({Tag(3, {Frame23("TYER", Latin1Text("1999")), Frame23("TIT2", Latin1Text("t"))}), Audio(8)}));
    ASSERT_TRUE(WriteID3v2(song, r, 1, false, true));
    Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TDRC", "TIT2"}));
    EXPECT_EQ(ContentsOf(file, "TDRC"), std::vector<Bytes>{Concat({Latin1Text("2004"), {0}})});
    ID3v2Tag back;
    ASSERT_TRUE(ReadID3v2(song, back));
    EXPECT_EQ(back.Year, L"2004");

    WriteFile(song, Concat({Tag(4, {Frame24("TDRC", Latin1Text("2001-05-04"))}), Audio(8)}));
    ASSERT_TRUE(WriteID3v2(song, r, 0, false, true));
    file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TYER"}));
    ASSERT_TRUE(ReadID3v2(song, back));
    EXPECT_EQ(back.Year, L"2004");

    // Without a year to write, the old date is carried over whole, in the frames of the
    // version written: v2.3 has TYER and TDAT (DDMM) for it.
    r.Year.clear();
    WriteFile(song, Concat({Tag(4, {Frame24("TDRC", Latin1Text("2001-05-04"))}), Audio(8)}));
    ASSERT_TRUE(WriteID3v2(song, r, 0, false, true));
    file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TYER", "TDAT"}));
    EXPECT_EQ(ContentsOf(file, "TDAT"), std::vector<Bytes>{Concat({Latin1Text("0405"), {0}})});
}

// Kept frames are held under their v2.3 names; v2.4 output gives TORY and IPLS their v2.4
// names back, and TDOR keeps its whole date; v2.3 output cuts it to the year.
TEST_F(Writer, RenamesOriginalYearAndInvolvedPeopleForV24) {
    const Bytes people = Concat({{0}, Ascii("mix"), {0}, Ascii("Ann"), {0}});
    const Bytes original = Concat({Tag(4, {Frame24("TDOR", Latin1Text("2001-05-06")), Frame24("TIPL", people)}), Audio(8)});
    WriteFile(song, original);
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 1, false, true));
    Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TDOR", "TIPL"}));
    EXPECT_EQ(ContentsOf(file, "TDOR"), std::vector<Bytes>{Latin1Text("2001-05-06")});
    EXPECT_EQ(ContentsOf(file, "TIPL"), std::vector<Bytes>{people});

    WriteFile(song, original);
    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 0, false, true));
    file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TORY", "IPLS"}));
    EXPECT_EQ(ContentsOf(file, "TORY"), std::vector<Bytes>{Latin1Text("2001")});
    EXPECT_EQ(ContentsOf(file, "IPLS"), std::vector<Bytes>{people});
}

// A save in two stages: frames added between them in the kept list's form (v2.3 names, any
// encoding) take the output version's form like the old frames do.
TEST_F(Writer, FramesAddedBetweenTheStagesTakeTheVersionsForm) {
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", Latin1Text("t"))}), Audio(8)}));
    std::vector<KeptFrame> old;
    {
        std::optional<File> file = File::OpenRead(song);
        ASSERT_TRUE(file.has_value());
        CollectLeadingTags(*file, old);
    }
    const ID3v2Tag record = TitleOnly(L"t");
    const Bytes date = Concat({{3}, Ascii("2001-05-06")});
    const Bytes people = Concat({{3}, Ascii("mix"), {0, 0xC3, 0xA9}});  // "mix" and an e with acute, in UTF-8
    for (int32_t version : {0, 1}) {
        SCOPED_TRACE(version);
        std::vector<KeptFrame> frames = ApplyRecord(old, record, version, false, {});
        ASSERT_EQ(frames.size(), 1u);  // the unchanged title's frame, as stored
        AddKeptFrame(frames, L"TDOR", date);
        AddKeptFrame(frames, L"TIPL", people);
        const std::vector<uint8_t> tag = LayOutTag(frames, version, 0);
        const Bytes bytes(tag.begin(), tag.end());
        if (version == 0) {
            EXPECT_EQ(Ids(bytes), (std::vector<std::string>{"TORY", "IPLS", "TIT2"}));  // no field reads them
            EXPECT_EQ(ContentsOf(bytes, "TORY"), std::vector<Bytes>{Latin1Text("2001")});
            EXPECT_EQ(ContentsOf(bytes, "IPLS"), std::vector<Bytes>{Concat({Latin1Text("mix"), {0, 0xE9}})});
        } else {
            EXPECT_EQ(Ids(bytes), (std::vector<std::string>{"TDOR", "TIPL", "TIT2"}));
            EXPECT_EQ(ContentsOf(bytes, "TDOR"), std::vector<Bytes>{date});
            EXPECT_EQ(ContentsOf(bytes, "TIPL"), std::vector<Bytes>{people});
        }
        EXPECT_EQ(BuildTag(old, record, version, 0), LayOutTag(ApplyRecord(old, record, version, false, {}), version, 0));
    }
}

TEST_F(Writer, CarriesAV22PictureOverAsApic) {
    // PIC: encoding 0, format "PNG", picture type 3, empty description, 100 bytes of data.
    const Bytes pic = Concat({{0}, Ascii("PNG"), {3, 0}, Bytes(100, 0x5A)});
    WriteFile(song, Concat({Tag(2, {Frame22("TT2", Latin1Text("old")), Frame22("PIC", pic)}), Audio(30)}));
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"new"), 0, false, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(file[3], 3);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"APIC", "TIT2"}));
    EXPECT_EQ(ContentsOf(file, "APIC"), std::vector<Bytes>{Concat({{0}, Ascii("image/png"), {0, 3, 0}, Bytes(100, 0x5A)})});
    EXPECT_EQ(ContentsOf(file, "TIT2"), std::vector<Bytes>{Concat({Latin1Text("new"), {0}})});
    EXPECT_EQ(AfterTag(file), Audio(30));
}

// A tag built anew puts the large frames (pictures, objects, private data, anything over
// 1 KiB) first, then the small frames no field reads, then the fields' frames, each part in
// its own order; but never a frame in front of one whose order against it a reader tells:
// one of its identifier or of the kinds its field is read from, so every field reads what
// it read before. The title grows the tag: the save builds it anew.
TEST_F(Writer, BuildsATagLargeFramesFirstAndTheFieldsFramesLast) {
    const std::string long2k(2000, 'w');
    const auto apic = [](const std::string& description) {
        return Frame23("APIC", Concat({{0}, Ascii("image/png"), {0, 3}, Ascii(description), {0, 0x89, 'P'}}));
    };
    const Bytes tit2 = Frame23("TIT2", Latin1Text("t"));
    const struct {
        const char* what;
        std::vector<Bytes> frames;
        std::vector<std::string> expected;
    } cases[] = {
        {"pictures, objects and private data go in front",
         {tit2, Frame23("TPE1", Latin1Text("a")), apic(""), Frame23("PRIV", Concat({Ascii("o"), {0, 'x'}})),
          Frame23("GEOB", Concat({{0}, Ascii("a/b"), {0}, Ascii("f"), {0, 0}, Ascii("d")}))},
         {"APIC", "PRIV", "GEOB", "TIT2", "TPE1"}},
        {"so does any frame over 1 KiB; the others keep their order",
         {tit2, Frame23("TPE1", Latin1Text("a")), Frame23("COMM", Comment("eng", "", long2k)), Frame23("TALB", Latin1Text("b"))},
         {"COMM", "TIT2", "TPE1", "TALB"}},
        {"frames no field reads go in front of the fields' frames",
         {tit2, Frame23("TXXX", Concat({{0}, Ascii("MusicBrainz Album Id"), {0}, Ascii("id")})),
          Frame23("TPE1", Latin1Text("a")), Frame23("UFID", Concat({Ascii("http://musicbrainz.org"), {0}, Ascii("u")}))},
         {"TXXX", "UFID", "TIT2", "TPE1"}},
        {"a described comment stays behind the plain one: the field reads the plain one",
         {Frame23("COMM", Comment("eng", "", "plain")), tit2, Frame23("COMM", Comment("eng", "iTunNORM", " 0000"))},
         {"COMM", "TIT2", "COMM"}},
        {"two pictures keep their order", {tit2, apic("a"), Frame23("TPE1", Latin1Text("a")), apic("b")},
         {"APIC", "APIC", "TIT2", "TPE1"}},
        {"long lyrics stay behind other lyrics: the field reads the later one",
         {Frame23("USLT", Comment("deu", "", "kurz")), tit2, Frame23("USLT", Comment("eng", "", long2k))},
         {"USLT", "TIT2", "USLT"}},
        {"a long TXXX stays behind one of its key",
         {Frame23("TXXX", Concat({{0}, Ascii("k"), {0}, Ascii("short")})), tit2,
          Frame23("TXXX", Concat({{0}, Ascii("k"), {0}, Ascii(long2k)}))},
         {"TXXX", "TXXX", "TIT2"}},
        {"a long chapter stays behind a short one: players list them as they stand",
         {Frame23("CHAP", Concat({Ascii("c1"), Bytes(17, 0)})), tit2, Frame23("CHAP", Concat({Ascii("c2"), Bytes(2017, 0)}))},
         {"CHAP", "CHAP", "TIT2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(song, Concat({Tag(3, c.frames), Audio(50)}));
        ID3v2Tag before;
        ASSERT_TRUE(ReadID3v2(song, before));
        ID3v2Tag record = before;
        record.Title = L"a title that makes the tag grow";
        ASSERT_TRUE(WriteID3v2(song, record, 0, false, true));
        const Bytes file = ReadFile(song);
        EXPECT_EQ(Ids(file), c.expected);
        EXPECT_EQ(AfterTag(file), Audio(50));
        ID3v2Tag after;
        ASSERT_TRUE(ReadID3v2(song, after));
        EXPECT_EQ(after.Title, record.Title);
        EXPECT_EQ(after.Lyrics, before.Lyrics);
        EXPECT_EQ(after.UserText, before.UserText);
        EXPECT_EQ(after.Comment, before.Comment);
        EXPECT_EQ(after.Artist, before.Artist);
    }
}

// Whatever the frames, the order of a tag built anew gives every field the value the frames
// in their own order give it: random tags of frames that fill fields, with and without
// descriptions, small and over 1 KiB, beside frames that fill none.
TEST_F(Writer, ATagBuiltAnewReadsAsItsFramesInTheirOwnOrder) {
    const uint32_t seed = 20270104;
    std::mt19937 random(seed);
    const auto text = [&](size_t n) {
        std::string t;
        while (t.size() < n) t += char('a' + random() % 26);
        return t;
    };
    const auto frame = [&]() -> Bytes {
        const std::string value = text(random() % 3 == 0 ? 1100 : 1 + random() % 12);
        const std::string description = random() % 2 ? "" : text(1 + random() % 2);
        switch (random() % 9) {
            case 0: return Frame23("TIT2", Latin1Text(value));
            case 1: return Frame23("TPE1", Latin1Text(value));
            case 2: return Frame23("COMM", Comment(random() % 2 ? "eng" : "deu", description, value));
            case 3: return Frame23("USLT", Comment("eng", description, value));
            case 4: return Frame23("TXXX", Concat({{0}, Ascii(description), {0}, Ascii(value)}));
            case 5: return Frame23(random() % 2 ? "TYER" : "TDAT", Latin1Text(std::to_string(1000 + random() % 9000)));
            case 6: return Frame23("APIC", Concat({{0}, Ascii("image/png"), {0, 3}, Ascii(description), {0}, Ascii(value)}));
            case 7: return Frame23("PRIV", Concat({Ascii(description), {0}, Ascii(value)}));
            default: return Frame23("WXXX", Concat({{0}, Ascii(description), {0}, Ascii("http://" + value)}));
        }
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        std::vector<Bytes> frames(1 + random() % 8);
        for (Bytes& f : frames) f = frame();
        WriteFile(song, Concat({Tag(3, frames), Audio(8)}));
        std::vector<KeptFrame> old;
        {
            std::optional<File> file = File::OpenRead(song);
            ASSERT_TRUE(file.has_value());
            CollectLeadingTags(*file, old);
        }
        const std::vector<KeptFrame> written = FramesAsWritten(old, 0);
        ID3v2Tag asGiven, built;
        WriteFile(song, Concat({Bytes(EncodeTag(written, OrderAsGiven(written), 0, 0)), Audio(8)}));
        ASSERT_TRUE(ReadID3v2(song, asGiven));
        WriteFile(song, Concat({Bytes(EncodeTag(written, OrderBuiltAnew(written), 0, 0)), Audio(8)}));
        ASSERT_TRUE(ReadID3v2(song, built));
        for (const FieldRow& row : kFrameTable) EXPECT_EQ(built.*(row.field), asGiven.*(row.field)) << row.id;
    }
}

// The frames of every tag along the seek chain are collected, but only the first tag's
// space is replaced: the later tag stays where it was, behind the new one.
TEST_F(Writer, CollectsSeekChainedTagsAndReplacesOnlyTheFirst) {
    const Bytes gap = Audio(5);
    const Bytes second = Tag(4, {Frame24("PRIV", Ascii("second")), Frame24("TALB", Latin1Text("album"))});
    const Bytes first = Tag(4, {Frame24("TIT2", Latin1Text("t")), Frame24("SEEK", builders::Plain32(uint32_t(gap.size())))});
    const Bytes tail = Audio(40);
    WriteFile(song, Concat({first, gap, second, tail}));

    ASSERT_TRUE(WriteID3v2(song, ID3v2Tag{}, 1, false, true));
    const Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"PRIV", "TIT2", "TALB"}));  // no SEEK: its offset would be wrong
    EXPECT_EQ(AfterTag(file), Concat({gap, second, tail}));
}

// A comment of an earlier tag along the chain is carried, though no field is read from it
// (the later tag takes the place of the earlier ones); once the frames stand in one tag it
// shows, so a comment written anew goes behind it and is what the field reads.
TEST_F(Writer, AFieldWrittenAnewReadsBackBesideAFrameNoFieldWasReadFrom) {
    const Bytes gap = Audio(5);
    const Bytes second = Tag(4, {Frame24("TIT2", Latin1Text("second"))});
    const Bytes first = Tag(4, {Frame24("COMM", Concat({{0}, Ascii("deu"), {0}, Ascii("hidden")})),
                                Frame24("SEEK", builders::Plain32(uint32_t(gap.size())))});
    WriteFile(song, Concat({first, gap, second, Audio(40)}));
    ID3v2Tag record;
    ASSERT_TRUE(ReadID3v2(song, record));
    ASSERT_EQ(record.Comment, L"");
    record.Comment = L"Note";
    ASSERT_TRUE(WriteID3v2(song, record, 1, false, true));
    EXPECT_EQ(Ids(ReadFile(song)), (std::vector<std::string>{"COMM", "COMM", "TIT2"}));
    ID3v2Tag back;
    ASSERT_TRUE(ReadID3v2(song, back));
    EXPECT_EQ(back.Comment, L"Note");
}

// A tag appended at the end behind a leading one joins it: its frames move into the new
// leading tag, and the audio moves up to where the appended tag stood.
TEST_F(Writer, CarriesAnAppendedTagIntoAGrowingLeadingOne) {
    const Bytes appendedBody = Frame24("TALB", Latin1Text("appended"));
    const Bytes audio = Audio(700);
    const Bytes v1 = builders::V1Block({.title = "v1 title"});
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", Latin1Text("lead"))}), audio,
                            builders::V2Header(4, 0x10, uint32_t(appendedBody.size())), appendedBody,
                            builders::V2Footer(0x10, uint32_t(appendedBody.size())), v1}));
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(Text(2100, L'n')), 0, false, true));  // grows
    const Bytes file = ReadFile(song);
    EXPECT_EQ(Ids(file), (std::vector<std::string>{"TIT2", "TALB"}));  // a title of 2,100 characters is a large frame
    EXPECT_EQ(AfterTag(file), Concat({audio, v1}));
}

// A run of saves and removals that grows, rewrites in place and removes, in both
// versions: the audio behind the tag stays byte for byte what it was.
TEST_F(Writer, KeepsTheAudioIdenticalThroughEverySave) {
    const Bytes audio = Concat({Audio(9000), builders::V1Block({.title = "x"})});
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", Latin1Text("start")), Frame23("APIC", Bytes(40, 7))}), audio}));
    std::vector<uint8_t> scratch(3);  // a caller's block of three bytes
    struct Step {
        const char* what;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"grow v2.3", [&] { return WriteID3v2(song, TitleOnly(L"a"), 0, false, true); }},
        {"in place v2.4", [&] { return WriteID3v2(song, TitleOnly(L"b"), 1, false, true); }},
        {"grow v2.4", [&] { return WriteID3v2(song, TitleOnly(Text(3000, L'c')), 1, false, true, scratch.data(), 3); }},
        {"in place v2.3", [&] { return WriteID3v2(song, TitleOnly(L"\u0434"), 0, true, true); }},
        {"remove", [&] { return RemoveID3v2(song, true, scratch.data(), 3); }},
        {"remove nothing", [&] { return RemoveID3v2(song, true); }},
        {"add again", [&] { return WriteID3v2(song, TitleOnly(L"e"), 0, false, true); }},
        {"remove with own block", [&] { return RemoveID3v2(song, true); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.run());
        EXPECT_EQ(AfterTag(ReadFile(song)), audio);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
    }
    EXPECT_EQ(ReadFile(song), audio);
}

// Text that the single-byte code page cannot carry is read back as it was written.
TEST_F(Writer, RoundTripsNonLatinTextInBothVersions) {
    ID3v2Tag r;
    r.Title = L"\u041F\u0440\u0438\u0432\u0435\u0442";       // Cyrillic
    r.Artist = L"\u5742\u672C \u9F8D\u4E00";                   // CJK with a space
    r.Album = L"Caf\u00E9 \u00BD";                              // Latin-1 only: encoding 0
    r.Comment = L"line one\r\n\u00E9\u20AC \U0001F3B5";        // multi-line, euro, outside the BMP
    r.UserText = L"\u03B1\u03B2\u03B3";
    r.Lyrics = L"\u05E9\u05DC\u05D5\u05DD";
    r.Composer = L"\u0081";  // a code point the code page maps a byte to, but not ISO-8859-1
    r.Link = L"http://example.org/";
    for (int32_t version : {0, 1}) {
        SCOPED_TRACE(version);
        WriteFile(song, Audio(100));
        ASSERT_TRUE(WriteID3v2(song, r, version, false, true));
        ID3v2Tag back;
        ASSERT_TRUE(ReadID3v2(song, back));
        EXPECT_EQ(back.Title, r.Title);
        EXPECT_EQ(back.Artist, r.Artist);
        EXPECT_EQ(back.Album, r.Album);
        EXPECT_EQ(back.Comment, r.Comment);
        EXPECT_EQ(back.UserText, r.UserText);
        EXPECT_EQ(back.Lyrics, r.Lyrics);
        EXPECT_EQ(back.Composer, r.Composer);
        EXPECT_EQ(back.Link, r.Link);
        const Bytes file = ReadFile(song);
        EXPECT_EQ(ContentsOf(file, "TALB").at(0).at(0), 0);  // Latin-1 text keeps encoding 0
        EXPECT_EQ(ContentsOf(file, "TIT2").at(0).at(0), version == 0 ? 1 : 3);

        // Written again unchanged, the tag comes back byte for byte.
        ASSERT_TRUE(WriteID3v2(song, back, version, false, true));
        EXPECT_EQ(ReadFile(song), file);
    }
}

// A UTF-16 title read from another program's tag survives a save that changes another field.
TEST_F(Writer, WritesBackAUnicodeTitleItRead) {
    const Bytes title = {1, 0xFF, 0xFE, 0x1F, 0x04, 0x30, 0x04, 0, 0};  // UTF-16 "\u041F\u0430"
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", title)}, 100), Audio(10)}));
    ID3v2Tag r;
    ASSERT_TRUE(ReadID3v2(song, r));
    ASSERT_EQ(r.Title, L"\u041F\u0430");
    r.Artist = L"someone";
    for (int32_t version : {0, 1}) {
        ASSERT_TRUE(WriteID3v2(song, r, version, false, true));
        ID3v2Tag back;
        ASSERT_TRUE(ReadID3v2(song, back));
        EXPECT_EQ(back.Title, r.Title);
        EXPECT_EQ(back.Artist, L"someone");
    }
}

// A genre of the table goes out in its numbered form, any other as it was typed.
TEST_F(Writer, WritesAListedGenreWithItsNumber) {
    ID3v2Tag r;
    r.Genre = L"Rock";
    WriteFile(song, Audio(10));
    ASSERT_TRUE(WriteID3v2(song, r, 0, false, true));
    EXPECT_EQ(ContentsOf(ReadFile(song), "TCON"), std::vector<Bytes>{Concat({Latin1Text("(17)Rock"), {0}})});
    EXPECT_EQ(r.Genre, L"Rock");  // the caller's record is left as it was

    r.Genre = L"Chiptune polka";
    ASSERT_TRUE(WriteID3v2(song, r, 0, false, true));
    EXPECT_EQ(ContentsOf(ReadFile(song), "TCON"), std::vector<Bytes>{Concat({Latin1Text("Chiptune polka"), {0}})});
}

// When the header gives the tag more bytes than the file has, where the audio starts is
// unknown: nothing is changed.
TEST_F(Writer, LeavesAFileWithADamagedHeaderAlone) {
    const Bytes damaged = Concat({builders::V2Header(3, 0, 5000), Frame23("TIT2", Latin1Text("t")), Audio(100)});
    WriteFile(song, damaged);
    EXPECT_FALSE(WriteID3v2(song, TitleOnly(Text(3000, L'x')), 0, false, true));  // would grow
    EXPECT_FALSE(WriteID3v2(song, TitleOnly(L"x"), 0, false, true));             // would fit
    EXPECT_FALSE(RemoveID3v2(song, true));
    EXPECT_EQ(ReadFile(song), damaged);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(Writer, LeavesTheNewTagAloneWhenNothingFollowsTheOldOne) {
    WriteFile(song, Tag(3, {Frame23("TIT2", Latin1Text("t"))}));
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"longer title"), 0, false, true));
    Bytes file = ReadFile(song);
    EXPECT_EQ(file.size(), 2058u);
    EXPECT_EQ(TagSize(file), 2058u);

    WriteFile(song, {});
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"t"), 0, false, true));
    EXPECT_EQ(ReadFile(song).size(), 2058u);
}

TEST_F(Writer, GivesFalseForAMissingFileAndCreatesNothing) {
    EXPECT_FALSE(WriteID3v2(dir / "missing.mp3", TitleOnly(L"t"), 0, false, true));
    EXPECT_FALSE(RemoveID3v2(dir / "missing.mp3", true));
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST_F(Writer, MakesAReadOnlyFileWritableAndChangesIt) {
    WriteFile(song, Concat({Tag(3, {Frame23("TIT2", Latin1Text("t"))}), Audio(50)}));
    ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
    if (::geteuid() != 0) {  // the superuser may write whatever the permission bits say
        EXPECT_FALSE(WriteID3v2(song, TitleOnly(Text(3000, L'x')), 0, false, false));
        EXPECT_FALSE(RemoveID3v2(song, false));
    }
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(Text(3000, L'x')), 0, false, true));
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(AfterTag(ReadFile(song)), Audio(50));

    ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
    ASSERT_TRUE(RemoveID3v2(song, true));
    EXPECT_EQ(ReadFile(song), Audio(50));
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The new file beside the old one takes its owner, group and permission bits.
TEST_F(Writer, KeepsOwnerAndPermissionsWhenTheAudioMoves) {
    WriteFile(song, Audio(50));
    ASSERT_EQ(::chmod(song.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(song.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(WriteID3v2(song, TitleOnly(L"t"), 0, false, true));
    ASSERT_TRUE(RemoveID3v2(song, true));
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// ---- Removal ------------------------------------------------------------------------------

using Remover = Writer;

TEST_F(Remover, LeavesAFileWithoutTagAsItWas) {
    const Bytes audio = Audio(300);
    WriteFile(song, audio);
    std::vector<FileOp> ops;
    SetFileHook([&](FileOp op) { return ops.push_back(op), true; });
    EXPECT_TRUE(RemoveID3v2(song, true));
    SetFileHook(nullptr);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::Write), 0);
    EXPECT_EQ(ReadFile(song), audio);
}

TEST_F(Remover, TakesOffAV24TagWithItsFooter) {
    const Bytes body = Concat({Frame24("TIT2", Latin1Text("t")), Bytes(30, 0)});
    const Bytes audio = Concat({Audio(500), builders::V1Block({.title = "v1"})});
    WriteFile(song, Concat({builders::V2Header(4, 0x10, uint32_t(body.size())), body, builders::V2Footer(0x10, uint32_t(body.size())), audio}));
    ASSERT_TRUE(RemoveID3v2(song, true));
    EXPECT_EQ(ReadFile(song), audio);
}

// Of two chained tags only the first goes; the second then leads the file and goes next.
TEST_F(Remover, RemovesOneTagAtATime) {
    const Bytes second = Tag(3, {Frame23("TALB", Latin1Text("two"))});
    const Bytes first = Tag(4, {Frame24("SEEK", builders::Plain32(0))});
    const Bytes audio = Audio(77);
    WriteFile(song, Concat({first, second, audio}));
    ASSERT_TRUE(RemoveID3v2(song, true));
    EXPECT_EQ(ReadFile(song), Concat({second, audio}));
    ASSERT_TRUE(RemoveID3v2(song, true));
    EXPECT_EQ(ReadFile(song), audio);
}

TEST_F(Remover, LeavesAnEmptyFileWhenNothingFollowsTheTag) {
    WriteFile(song, Tag(3, {Frame23("TIT2", Latin1Text("t"))}, 20));
    ASSERT_TRUE(RemoveID3v2(song, true));
    EXPECT_TRUE(ReadFile(song).empty());
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}

// ---- Moving the data inside the file ------------------------------------------------------

// Every small block size against remainders shorter and longer than the distance moved,
// so that the overlap of old and new places and each block boundary are crossed.
TEST(InsideFile, GrowsAndCutsWhateverTheBlockSize) {
    TempDir dir;
    const auto path = dir / "f";
    for (size_t block = 1; block <= 3; ++block) {
        for (size_t remainder : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{11}}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", remainder " + std::to_string(remainder));
            const Bytes oldTag(4, 0x11), newTag(7, 0x22);
            const Bytes rest = Audio(remainder + 4);
            const Bytes tail(rest.begin() + 4, rest.end());
            Bytes buffer(block);

            WriteFile(path, Concat({oldTag, tail}));
            {
                auto f = File::OpenReadWrite(path);
                ASSERT_TRUE(GrowInsideFile(*f, newTag, 4, int32_t(4 + remainder), buffer));
            }
            EXPECT_EQ(ReadFile(path), Concat({newTag, tail}));
            {
                auto f = File::OpenReadWrite(path);
                ASSERT_TRUE(CutInsideFile(*f, 7, int32_t(7 + remainder), buffer));
            }
            EXPECT_EQ(ReadFile(path), tail);
        }
    }
}

// The remainder reaches its new place, on disk, before the tag overwrites the old one.
TEST(InsideFile, WritesTheRemainderBeforeTheTag) {
    TempDir dir;
    const auto path = dir / "f";
    WriteFile(path, Concat({Bytes(4, 0x11), Audio(9)}));
    auto f = File::OpenReadWrite(path);
    std::vector<std::pair<FileOp, int64_t>> ops;
    int64_t writes = 0;
    SetFileHook([&](FileOp op) {
        if (op == FileOp::Write) ++writes;
        ops.push_back({op, writes});
        return true;
    });
    Bytes buffer(2);
    const Bytes tag(6, 0x22);
    const bool grown = GrowInsideFile(*f, tag, 4, 13, buffer);
    SetFileHook(nullptr);
    ASSERT_TRUE(grown);
    // Blocks of the remainder (9 bytes in 2-byte blocks: 5 writes), a flush, then the tag.
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops.back().first, FileOp::Sync);
    EXPECT_EQ(ops[ops.size() - 2], std::make_pair(FileOp::Write, int64_t{6}));
    EXPECT_EQ(ops[ops.size() - 3], std::make_pair(FileOp::Sync, int64_t{5}));
}
