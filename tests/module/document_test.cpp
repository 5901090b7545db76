// The tag document: one read, edits by everyday name or key under one set of rules, the
// preview of what a save stores, and the save itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "support.h"
#include "written_tag.h"

using namespace mdlID3;

namespace {

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Comment(const std::string& language, const std::string& description, const std::string& text) {
    return Concat({{0}, Str(language), Str(description), {0}, Str(text)});
}
Bytes FrameV(int version, const std::string& id, const Bytes& content) {
    return version == 4 ? Frame24(id, content) : Frame23(id, content);
}
Bytes Song() { return MpegFrames(6); }

TagDocument ReadDoc(const std::filesystem::path& path) {
    TagDocument d;
    Report report;
    EXPECT_TRUE(ReadDocument(path, d, report)) << Describe(report);
    return d;
}

// id=content of every frame of the file's leading tag.
std::vector<std::string> StoredFrames(const Bytes& file) {
    std::vector<std::string> out;
    for (const written::Frame& f : written::Frames(file)) out.push_back(f.id + "=" + std::string(f.content.begin(), f.content.end()));
    return out;
}
std::string ContentOf(const Bytes& file, const std::string& id) {
    for (const written::Frame& f : written::Frames(file))
        if (f.id == id) return std::string(f.content.begin(), f.content.end());
    return "(none)";
}

bool Set(TagDocument& d, const std::string& name, std::vector<Text> values) {
    std::string why;
    const bool ok = SetField(d, name, std::move(values), why);
    EXPECT_TRUE(ok) << name << ": " << why;
    return ok;
}

void Save(TagDocument& d) {
    Report report;
    EXPECT_TRUE(SaveDocument(d, report)) << Describe(report);
}

}  // namespace

// Each field stores one form per version, whoever asks: the genre by number in 2.3 and by
// name in 2.4, the year as TYER or TDRC, a list as a list (joined with "/" where 2.3 has
// no list), the comment in the comment without description.
TEST(TagDocument, StoresEachFieldInTheFormOfItsVersion) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const struct {
        int version;
        const char* name;
        std::vector<Text> values;
        const char* id;
        std::string content;
    } cases[] = {
        {3, "genre", {L"Jazz"}, "TCON", std::string("\0(8)Jazz\0", 9)},
        {4, "genre", {L"Jazz"}, "TCON", std::string("\0Jazz\0", 6)},
        {4, "genre", {L"(8)Jazz"}, "TCON", std::string("\0Jazz\0", 6)},
        {3, "year", {L"1999"}, "TYER", std::string("\0" "1999\0", 6)},
        {4, "year", {L"1999"}, "TDRC", std::string("\0" "1999\0", 6)},
        {3, "date", {L"1999-05-03"}, "TDAT", std::string("\0" "0305\0", 6)},
        {4, "artist", {L"A", L"B"}, "TPE1", std::string("\0A\0B\0", 5)},
        {3, "artist", {L"A", L"B"}, "TPE1", std::string("\0A/B\0", 5)},
        {3, "track", {L"3/12"}, "TRCK", std::string("\0" "3/12\0", 6)},
        {4, "composer", {L"\u00e9"}, "TCOM", std::string("\0\xe9\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in 2." + std::to_string(c.version));
        WriteFile(path, Concat({Tag(uint8_t(c.version), {FrameV(c.version, "TIT2", Latin1Text("T"))}, 256), Song()}));
        TagDocument d = ReadDoc(path);
        Set(d, c.name, c.values);
        Save(d);
        const Bytes after = ReadFile(path);
        EXPECT_EQ(ContentOf(after, c.id), c.content);
        EXPECT_EQ(ContentOf(after, "TIT2"), std::string("\0T", 2));
        EXPECT_EQ(ValuesOf(d, NormalFrameKey(Text(c.id, c.id + 4))).empty(), false);
    }
}

// The comment is the one without description: in the file's own language where it holds
// one, never a described one (iTunes keeps its gapless data in those).
TEST(TagDocument, TheCommentIsTheOneWithoutDescription) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("COMM", Comment("eng", "iTunSMPB", " 00000000 00000210")),
                                    Frame23("COMM", Comment("deu", "", "Kommentar"))}, 256),
                            Song()}));
    TagDocument d = ReadDoc(path);
    EXPECT_EQ(FieldValues(d, "comment"), std::vector<Text>{L"Kommentar"});
    Set(d, "comment", {L"Neu"});
    Save(d);
    EXPECT_EQ(StoredFrames(ReadFile(path)),
              (std::vector<std::string>{"COMM=" + std::string("\0engiTunSMPB\0 00000000 00000210", 31),
                                        "COMM=" + std::string("\0deu\0Neu\0", 9)}));

    WriteFile(path, Concat({Tag(3, {Frame23("COMM", Comment("eng", "iTunSMPB", " 00000000 00000210"))}, 256), Song()}));
    d = ReadDoc(path);
    EXPECT_TRUE(FieldValues(d, "comment").empty());
    Set(d, "comment", {L"mine"});
    Save(d);
    EXPECT_EQ(StoredFrames(ReadFile(path)),
              (std::vector<std::string>{"COMM=" + std::string("\0engiTunSMPB\0 00000000 00000210", 31),
                                        "COMM=" + std::string("\0eng\0mine\0", 10)}));
}

// A value the field cannot hold is refused with the field and the value named, the document
// as it was and the file untouched.
TEST(TagDocument, RefusesWhatTheFieldCannotHold) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(4, {Frame24("TRCK", Latin1Text("1"))}, 256), Song()});
    WriteFile(path, input);
    TagDocument d = ReadDoc(path);
    const struct {
        const char* name;
        Text value;
        const char* said;
    } cases[] = {
        {"track", L"Kitchen Sink Deluxe", "track: \"Kitchen Sink Deluxe\" is not a number"},
        {"disc", L"1 of 2", "disc: \"1 of 2\" is not a number"},
        {"year", L"99", "year: \"99\" is not a year of four digits"},
        {"date", L"1999-13-01", "date: \"1999-13-01\" is not a date"},
        {"bpm", L"fast", "bpm: \"fast\" is not a whole number"},
        {"genre", L"(999)", "genre: \"(999)\" is not a genre"},
        {"TXXX:a", Text(L"x\0y", 3), "TXXX:a: a value cannot hold a NUL character"},
        {"website", L"http://\u0436", "website: \"http://\u0436\" is not a URL"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(SetField(d, c.name, {c.value}, why)) << c.name;
        EXPECT_NE(why.find(std::string(c.said).substr(0, 20)), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(SetField(d, "no such name", {L"x"}, why));
    EXPECT_TRUE(d.Changes.empty());
    EXPECT_FALSE(HasEdits(d));
    Report report;
    EXPECT_TRUE(SaveDocument(d, report));
    EXPECT_EQ(ReadFile(path), input);
}

// Where the file has an ID3v1 block, the fields it holds follow the edits; a new ID3v2 tag
// on a file with only ID3v1 starts from the block's values, as other taggers do.
TEST(TagDocument, KeepsTheID3v1BlockInStep) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes block = V1Block({.title = "Old title", .artist = "Band", .album = "Album", .year = "1999",
                                 .comment = "", .track = 3, .genre = 8});
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("Old title"))}, 256), Song(), block}));
    TagDocument d = ReadDoc(path);
    Set(d, "album", {L"New album"});
    Set(d, "composer", {L"Someone"});
    Save(d);
    EXPECT_EQ(d.Read.V1.Album, L"New album");
    EXPECT_EQ(d.Read.V1.Title, L"Old title");
    EXPECT_EQ(d.Read.V1.Genre, L"Jazz");
    EXPECT_EQ(d.Read.V1.Track, L"3");

    TagDocument apart = ReadDoc(path);
    apart.V1InStep = false;
    Set(apart, "album", {L"Third"});
    Save(apart);
    EXPECT_EQ(apart.Read.V1.Album, L"New album");

    WriteFile(path, Concat({Song(), block}));
    TagDocument onlyV1 = ReadDoc(path);
    EXPECT_TRUE(FieldValues(onlyV1, "album").empty());
    EXPECT_EQ(MergedValues(onlyV1, "album"), std::vector<Text>{L"Album"});
    EXPECT_EQ(MergedValues(onlyV1, "date"), std::vector<Text>{L"1999"});
    Set(onlyV1, "comment", {L"A comment"});
    Save(onlyV1);
    const Bytes after = ReadFile(path);
    EXPECT_EQ(ContentOf(after, "TIT2"), std::string("\0Old title\0", 11));
    EXPECT_EQ(ContentOf(after, "TPE1"), std::string("\0Band\0", 6));
    EXPECT_EQ(ContentOf(after, "TALB"), std::string("\0Album\0", 7));
    EXPECT_EQ(ContentOf(after, "TYER"), std::string("\0" "1999\0", 6));
    EXPECT_EQ(ContentOf(after, "TRCK"), std::string("\0" "3\0", 3));
    EXPECT_EQ(ContentOf(after, "TCON"), std::string("\0(8)Jazz\0", 9));
    EXPECT_EQ(ContentOf(after, "COMM"), std::string("\0eng\0A comment\0", 15));
    EXPECT_EQ(onlyV1.Read.V1.Comment, L"A comment");
}

// The preview is what the save then writes, frame by frame; a value equal to the stored one
// is no edit at all.
TEST(TagDocument, PreviewsWhatTheSaveWrites) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("Old")), Frame23("TCON", Latin1Text("(8)Jazz")),
                                    Frame23("TPE1", Latin1Text("Gone")), Frame23("TALB", Latin1Text("Same"))}, 256),
                            Song()}));
    TagDocument d = ReadDoc(path);
    Set(d, "genre", {L"Jazz"});   // as stored in 2.3 already
    Set(d, "album", {L"Same"});
    EXPECT_FALSE(HasEdits(d));
    Set(d, "title", {L"New"});
    Set(d, "artist", {});
    Set(d, "composer", {L"C"});
    SavePreview preview;
    Report report;
    ASSERT_TRUE(PreviewSave(d, preview, report)) << Describe(report);
    EXPECT_TRUE(preview.Changes);
    ASSERT_EQ(preview.Frames.size(), 3u);
    EXPECT_EQ(preview.Frames[0].Change, FrameDiff::Kind::Changed);
    EXPECT_EQ(preview.Frames[0].Before->Values, std::vector<Text>{L"Old"});
    EXPECT_EQ(preview.Frames[0].After->Values, std::vector<Text>{L"New"});
    EXPECT_EQ(preview.Frames[1].Change, FrameDiff::Kind::Added);
    EXPECT_EQ(preview.Frames[1].Key, L"TCOM");
    EXPECT_EQ(preview.Frames[2].Change, FrameDiff::Kind::Removed);
    EXPECT_EQ(preview.Frames[2].Key, L"TPE1");
    Save(d);
    // What the file now holds is what the preview said, frame by frame.
    for (const FrameDiff& f : preview.Frames) {
        const mdlID3::Frame* now = FindFrame(d.Read.Tag, f.Key);
        if (f.After) {
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->Values, f.After->Values);
        } else {
            EXPECT_EQ(now, nullptr);
        }
    }
    ASSERT_TRUE(PreviewSave(d, preview, report));
    EXPECT_FALSE(preview.Changes);
}

// The stamp taken at the read is the one the save checks.
TEST(TagDocument, RefusesAFileChangedSinceTheRead) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("Old"))}, 256), Song()}));
    TagDocument d = ReadDoc(path);
    const Bytes other = Concat({Tag(3, {Frame23("TIT2", Latin1Text("Other program"))}, 512), Song()});
    WriteFile(path, other);
    Set(d, "title", {L"Mine"});
    Report report;
    EXPECT_FALSE(SaveDocument(d, report));
    EXPECT_EQ(report.status, Status::ChangedByOther);
    EXPECT_EQ(ReadFile(path), other);
}

// A caller that edits as soon as it has read opens the file once: read, edit and save under
// one open and one lock. An edit that declines writes nothing.
TEST(TagDocument, ReadsAndSavesUnderOneOpen) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(4, {Frame24("TIT2", Latin1Text("Old"))}, 256), Song()});
    WriteFile(path, input);
    int opens = 0;
    SetFileHook([&](FileOp op) { return opens += op == FileOp::Open, true; });
    Report report;
    std::vector<Text> seen;
    EXPECT_TRUE(EditDocument(path, [&](TagDocument& d) {
        seen = FieldValues(d, "title");
        std::string why;
        return SetField(d, "title", {L"New"}, why) && SetField(d, "genre", {L"Jazz"}, why);
    }, report)) << Describe(report);
    SetFileHook({});
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(seen, std::vector<Text>{L"Old"});
    const Bytes after = ReadFile(path);
    EXPECT_EQ(ContentOf(after, "TIT2"), std::string("\0New\0", 5));
    EXPECT_EQ(ContentOf(after, "TCON"), std::string("\0Jazz\0", 6));

    EXPECT_TRUE(EditDocument(path, [](TagDocument& d) {
        std::string why;
        EXPECT_FALSE(SetField(d, "track", {L"Kitchen Sink Deluxe"}, why));
        return false;
    }, report));
    EXPECT_EQ(ReadFile(path), after);
}

// A box's text is a list where the field's frame holds one; a comment, a link, a number or a
// date is the one value typed, "; " and all.
TEST(TagDocument, SplitsTypedTextWhereTheFieldHoldsAList) {
    const struct {
        const char* name;
        std::vector<Text> values;
    } cases[] = {
        {"artist", {L"A", L"B"}},       {"genre", {L"A", L"B"}}, {"comment", {L"A; B"}},
        {"lyrics", {L"A; B"}},          {"website", {L"A; B"}},       {"track", {L"A; B"}},
        {"date", {L"A; B"}},            {"bpm", {L"A; B"}},           {"TXXX:x", {L"A", L"B"}},
    };
    for (const auto& c : cases) {
        FieldKey key;
        std::string why;
        ASSERT_TRUE(ResolveFieldKey(c.name, key, why)) << why;
        EXPECT_EQ(TypedValues(key, L"A; B"), c.values) << c.name;
        EXPECT_TRUE(TypedValues(key, L"").empty()) << c.name;
    }
}
