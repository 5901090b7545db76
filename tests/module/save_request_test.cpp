// The tag as frames: every frame read by its key, and the one save request that changes
// frames by key, pictures and both tag kinds under one open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"
#include "mdlID3/file.h"
#include "mdlID3/id3v1.h"
#include "support.h"
#include "written_tag.h"

using namespace mdlID3;

namespace {

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Content of the described kinds in encoding 0.
Bytes UserText(const std::string& description, const std::string& value) {
    return Concat({{0}, Str(description), {0}, Str(value)});
}
Bytes Comment(const std::string& language, const std::string& description, const std::string& text) {
    return Concat({{0}, Str(language), Str(description), {0}, Str(text)});
}
Bytes PictureContent(uint8_t type, const std::string& description, const Bytes& data) {
    return Concat({{0}, Str("image/png"), {0}, {type}, Str(description), {0}, data});
}
Bytes FrameV(int version, const std::string& id, const Bytes& content) {
    return version == 4 ? Frame24(id, content) : Frame23(id, content);
}

// Real audio as far as the save's check goes: a run of whole frames.
Bytes Song() { return MpegFrames(6); }

std::vector<Bytes> TagFrames(int version) {
    return {
        FrameV(version, "TIT2", Latin1Text("Title")),
        FrameV(version, "TXXX", UserText("MusicBrainz Album Id", "album-id")),
        FrameV(version, "TXXX", UserText("MusicBrainz Artist Id", "artist-id")),
        FrameV(version, "COMM", Comment("eng", "iTunNORM", " 0000")),
        FrameV(version, "COMM", Comment("deu", "", "Kommentar")),
        FrameV(version, "COMM", Comment("eng", "", "comment")),
        FrameV(version, "PRIV", Concat({Str("owner"), {0}, {1, 2, 3}})),
    };
}

struct Saved {
    bool ok = false;
    Report report;
    Bytes before, after;
};

Saved Save(const std::filesystem::path& path, const Bytes& input, const SaveRequest& request) {
    WriteFile(path, input);
    Saved s;
    s.before = input;
    s.ok = SaveFile(path, request, s.report);
    s.after = ReadFile(path);
    return s;
}

SaveRequest Changes(int32_t version, std::vector<FrameChange> changes) {
    SaveRequest r;
    r.V2 = TagAction::Write;
    r.Version = version;
    r.Frames = std::move(changes);
    return r;
}

std::vector<std::string> IdsAndContents(const Bytes& file) {
    std::vector<std::string> out;
    for (const written::Frame& f : written::Frames(file)) out.push_back(f.id + "=" + std::string(f.content.begin(), f.content.end()));
    return out;
}

FileTags ReadTags(const std::filesystem::path& path, bool pictures = false) {
    FileTags tags;
    Report report;
    EXPECT_TRUE(ReadFileTagsEx(path, tags, report, ReadOptions{.Pictures = pictures})) << Describe(report);
    return tags;
}

}  // namespace

// One key changes one frame: every other frame stays byte for byte where it stood, and a new
// frame goes behind them.
TEST(SaveFile, ChangesTheFrameOfOneKeyAlone) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    for (int version : {3, 4}) {
        const int32_t out = version == 4 ? 1 : 0;
        const Bytes input = Concat({Tag(version, TagFrames(version), 512), Song()});
        const std::vector<std::string> old = IdsAndContents(input);
        const struct {
            const char* what;
            FrameChange change;
            size_t at;             // the frame that changes; old.size() for one added
            std::string expected;  // its id and content; "" when it goes
        } cases[] = {
            {"a described TXXX", {L"TXXX:MusicBrainz Artist Id", {L"new-id"}}, 2,
             "TXXX=" + std::string("\0MusicBrainz Artist Id\0new-id\0", 30)},
            {"the plain comment", {L"COMM::eng", {L"new"}}, 5, "COMM=" + std::string("\0eng\0new\0", 9)},
            {"the German comment goes", {L"COMM::deu", {}}, 4, ""},
            {"iTunNORM goes", {L"COMM:iTunNORM:eng", {}}, 3, ""},
            {"a new TXXX", {L"TXXX:Added", {L"v"}}, 7, "TXXX=" + std::string("\0Added\0v\0", 9)},
            {"the title", {L"TIT2", {L"New"}}, 0, "TIT2=" + std::string("\0New\0", 5)},
            {"PRIV by owner goes", {L"PRIV:owner", {}}, 6, ""},
            {"a frame that is not there goes: nothing changes", {L"TPE1", {}}, 99, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", v2." + std::to_string(version));
            const Saved s = Save(path, input, Changes(out, {c.change}));
            ASSERT_TRUE(s.ok) << Describe(s.report);
            std::vector<std::string> expected = old;
            if (c.at == 99) {
            } else if (c.expected.empty()) {
                expected.erase(expected.begin() + static_cast<long>(c.at));
            } else if (c.at == old.size()) {
                expected.push_back(c.expected);
            } else {
                expected[c.at] = c.expected;
            }
            EXPECT_EQ(IdsAndContents(s.after), expected);
            const Bytes song = Song();
            EXPECT_TRUE(std::equal(song.begin(), song.end(), s.after.end() - static_cast<long>(song.size())));
        }
    }
}

// A request is a fixed point: run again on what it wrote, it changes nothing. A key removed
// and set again within it stays where its frame stood, and a comment keyed with an empty
// language ("COMM:d:", stored as three zero bytes) is found by that key again, so a second
// change of it replaces the first rather than adding a frame.
TEST(SaveFile, ARequestRunAgainChangesNothing) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const struct {
        const char* what;
        std::vector<FrameChange> changes;
    } cases[] = {
        {"a title removed, then set", {{L"TIT2", {}}, {L"TIT2", {L"New"}}}},
        {"a described TXXX removed, then set", {{L"TXXX:MusicBrainz Album Id", {}}, {L"TXXX:MusicBrainz Album Id", {L"x"}}}},
        {"a comment without language, twice", {{L"COMM:d:", {L"one"}}, {L"COMM:d:", {L"two"}}}},
    };
    for (int version : {3, 4}) {
        const Bytes input = Concat({Tag(version, TagFrames(version), 512), Song()});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", v2." + std::to_string(version));
            const SaveRequest request = Changes(version == 4 ? 1 : 0, c.changes);
            const Saved once = Save(path, input, request);
            ASSERT_TRUE(once.ok) << Describe(once.report);
            const Saved twice = Save(path, once.after, request);
            ASSERT_TRUE(twice.ok) << Describe(twice.report);
            EXPECT_EQ(twice.after, once.after);
            const std::vector<std::string> old = IdsAndContents(input), now = IdsAndContents(once.after);
            if (c.changes[0].Key == L"TIT2") EXPECT_EQ(now[0], "TIT2=" + std::string("\0New\0", 5));
            if (c.changes[0].Key.starts_with(L"TXXX"))
                EXPECT_EQ(now[1], "TXXX=" + std::string("\0MusicBrainz Album Id\0x\0", 24));
            if (c.changes[0].Key == L"COMM:d:") {
                EXPECT_EQ(now.size(), old.size() + 1);
                const FileTags tags = ReadTags(path);
                const mdlID3::Frame* f = FindFrame(tags.Tag, L"COMM:d:");
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->Values, std::vector<Text>{L"two"});
            }
        }
        // A tag built anew (a cover in front, the record's fields behind) and the same request
        // over it, whose frames come in another order: the tag as built stands.
        SCOPED_TRACE("the old frames cleared, a record and a cover, v2." + std::to_string(version));
        SaveRequest anew = Changes(version == 4 ? 1 : 0, {});
        anew.ClearOld = true;
        anew.Record = ID3v2Tag{};
        anew.Record->Title = L"Title";
        anew.Record->Genre = L"Rock";
        anew.SetPictures = {Picture{"image/png", 3, L"", Bytes(3000, 0x5a)}};
        const Saved once = Save(path, Song(), anew);
        ASSERT_TRUE(once.ok) << Describe(once.report);
        const Saved twice = Save(path, once.after, anew);
        ASSERT_TRUE(twice.ok) << Describe(twice.report);
        EXPECT_EQ(twice.after, once.after);
    }
}

// A key given several values is a list: separate strings in ID3v2.4, one string joined with
// "/" in ID3v2.3, which has no lists; read back, the two give what was set.
TEST(SaveFile, WritesAListAsTheVersionHasIt) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(4, {Frame24("TIT2", Latin1Text("T"))}, 64), Song()});
    Saved s = Save(path, input, Changes(1, {{L"TPE1", {L"Artist", L"Guest"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::ContentsOf(s.after, "TPE1"), std::vector<Bytes>{Concat({{0}, Str("Artist"), {0}, Str("Guest"), {0}})});
    const FileTags v24 = ReadTags(path);
    ASSERT_NE(FindFrame(v24.Tag, L"TPE1"), nullptr);
    EXPECT_EQ(FindFrame(v24.Tag, L"TPE1")->Values, (std::vector<Text>{L"Artist", L"Guest"}));

    s = Save(path, input, Changes(0, {{L"TPE1", {L"Artist", L"Guest"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    const FileTags v23 = ReadTags(path);
    EXPECT_EQ(v23.Tag.Version, 3);
    ASSERT_NE(FindFrame(v23.Tag, L"TPE1"), nullptr);
    EXPECT_EQ(FindFrame(v23.Tag, L"TPE1")->Values, std::vector<Text>{L"Artist/Guest"});
}

// A list an ID3v2.3 tag holds as separate strings (eyeD3 writes such) stays as it is stored
// when another frame changes: only a v2.4 list is joined for a v2.3 tag.
TEST(SaveFile, KeepsTheListOfAnOlderTagAsStored) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes list = Concat({Latin1Text("A"), {0}, Str("B")});
    const Bytes input = Concat({Tag(3, {Frame23("TPE1", list), Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    const Saved s = Save(path, input, Changes(0, {{L"TIT2", {L"New"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::ContentsOf(s.after, "TPE1"), std::vector<Bytes>{list});
}

// A frame ID3v2.3 lacks is set by its key all the same: the tag holds it in the TXXX that
// carries it, which the key finds, changes and removes.
TEST(SaveFile, SetsAFrameTheVersionLacksInTheTxxxThatCarriesIt) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    Saved s = Save(path, input, Changes(0, {{L"TMOO", {L"calm"}}, {L"TPE1", {L"A"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(IdsAndContents(s.after), (std::vector<std::string>{"TIT2=" + std::string("\0T", 2),
                                                                 "TXXX=" + std::string("\0MOOD\0calm\0", 11),
                                                                 "TPE1=" + std::string("\0A\0", 3)}));
    const FileTags read = ReadTags(path);
    ASSERT_NE(FindFrame(read.Tag, L"TMOO"), nullptr);
    EXPECT_EQ(FindFrame(read.Tag, L"TMOO")->Values, std::vector<Text>{L"calm"});
    // The same request again changes nothing; a removal by either key takes it.
    const Bytes once = s.after;
    s = Save(path, once, Changes(0, {{L"TMOO", {L"calm"}}, {L"TPE1", {L"A"}}}));
    EXPECT_EQ(s.after, once);
    s = Save(path, once, Changes(0, {{L"TMOO", {}}}));
    EXPECT_EQ(written::Ids(s.after), (std::vector<std::string>{"TIT2", "TPE1"}));
}

// A full date stays whole in ID3v2.4 and becomes year, day and time in ID3v2.3; setting it
// replaces the date frames of the other version rather than standing beside them.
TEST(SaveFile, SetsAFullDateInEachVersionsFrames) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(3, {Frame23("TYER", Latin1Text("1990")), Frame23("TDAT", Latin1Text("0101"))}, 64), Song()});
    Saved s = Save(path, input, Changes(1, {{L"TDRC", {L"2001-02-03"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::Ids(s.after), std::vector<std::string>{"TDRC"});
    EXPECT_EQ(FindFrame(ReadTags(path).Tag, L"TDRC")->Values, std::vector<Text>{L"2001-02-03"});

    s = Save(path, input, Changes(0, {{L"TDRC", {L"2001-02-03"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    const FileTags v23 = ReadTags(path);
    EXPECT_EQ(v23.V2.Year, L"2001");
    ASSERT_NE(FindFrame(v23.Tag, L"TDAT"), nullptr);
    EXPECT_EQ(FindFrame(v23.Tag, L"TDAT")->Values, std::vector<Text>{L"0302"});
    EXPECT_EQ(FindFrame(v23.Tag, L"TDRC"), nullptr);

    // The day alone changes the day alone: the year it belongs to stays.
    s = Save(path, input, Changes(0, {{L"TDAT", {L"3112"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(IdsAndContents(s.after), (std::vector<std::string>{"TYER=" + std::string("\0" "1990", 5),
                                                                 "TDAT=" + std::string("\0" "3112\0", 6)}));
}

// A key that names no frame, or a value its frame cannot hold, is refused with the reason,
// and nothing is written: not even the changes of the same request that were fine.
TEST(SaveFile, RefusesABadKeyAndWritesNothing) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(4, TagFrames(4), 64), Song()});
    const struct {
        const char* what;
        FrameChange change;
        const char* reason;
    } cases[] = {
        {"three characters", {L"ABC", {L"x"}}, "four characters"},
        {"lower case", {L"tit2", {L"x"}}, "four characters"},
        {"a description on a text frame", {L"TIT2:x", {L"x"}}, "no description"},
        {"a language of seven letters", {L"COMM:x:english", {L"x"}}, "three letters"},
        {"a picture by key", {L"APIC:", {L"x"}}, "pictures"},
        {"a URL frame with two URLs", {L"WOAR", {L"a", L"b"}}, "one URL"},
        {"a kind without text", {L"MCDI", {L"x"}}, "cannot be set"},
        // A NUL is shown, never the end of the words.
        {"a NUL in the identifier", {Text(L"TI\0T2", 5), {L"x"}}, "\"TI\\x00T2\" names no frame"},
        {"a NUL in a key of a kind without description", {Text(L"TIT2:\0x", 7), {L"x"}}, "\"TIT2:\\x00x\" names no frame"},
        {"a NUL in a value", {Text(L"TXXX:a\0b", 8), {Text(L"v\0", 2)}}, "\"TXXX:a\\x00b\" cannot be set: a value cannot hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Saved s = Save(path, input, Changes(1, {{L"TIT2", {L"fine"}}, c.change}));
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.report.status, Status::BadRequest);
        EXPECT_NE(Describe(s.report).find(c.reason), std::string::npos) << Describe(s.report);
        EXPECT_EQ(s.report.detail.find('\0'), std::string::npos);
        EXPECT_EQ(s.after, s.before);
    }
    FrameKey key;
    std::string why;
    ASSERT_TRUE(ParseFrameKey(L"COMM:a:b:deu", key, why));
    EXPECT_EQ(key, (FrameKey{L"COMM", L"a:b", L"deu"}));
    ASSERT_TRUE(ParseFrameKey(L"TXXX", key, why));
    EXPECT_EQ(key, (FrameKey{L"TXXX", L"", L""}));
}

// id3lib writes a comment's language as three zero bytes: such a comment is set, copied and
// removed by the key it is read under, and by the key with an empty language.
TEST(SaveFile, ChangesACommentWhoseLanguageIsThreeZeroBytesByItsKey) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes zeros = {0, 0, 0};
    const Bytes input = Concat({Tag(3, {Frame23("COMM", Concat({{0}, zeros, Str("d"), {0}, Str("old")})),
                                        Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    WriteFile(path, input);
    const FileTags read = ReadTags(path);
    ASSERT_EQ(read.Tag.Frames.size(), 2u);
    const Text key = read.Tag.Frames[0].Key;
    EXPECT_EQ(key, Text(L"COMM:d:\0\0\0", 10));
    for (const Text& asked : {key, Text(L"COMM:d:")}) {
        SCOPED_TRACE(std::string(asked.begin(), asked.end()));
        Saved s = Save(path, input, Changes(0, {{asked, {L"new"}}}));
        ASSERT_TRUE(s.ok) << Describe(s.report);
        EXPECT_EQ(written::ContentsOf(s.after, "COMM"), std::vector<Bytes>{Concat({{0}, zeros, Str("d"), {0}, Str("new"), {0}})});
        s = Save(path, input, Changes(0, {{asked, {}}}));
        ASSERT_TRUE(s.ok) << Describe(s.report);
        EXPECT_EQ(written::Ids(s.after), std::vector<std::string>{"TIT2"});
    }
    // Copied by its key into a file without it.
    const Bytes bare = Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    const Saved copied = Save(path, bare, Changes(0, {{key, FindFrame(read.Tag, key)->Values}}));
    ASSERT_TRUE(copied.ok) << Describe(copied.report);
    EXPECT_EQ(written::ContentsOf(copied.after, "COMM"), std::vector<Bytes>{Concat({{0}, zeros, Str("d"), {0}, Str("old"), {0}})});
}

// The front cover is set, replaced and removed in both versions; every other picture stays
// where it was.
TEST(SaveFile, SetsReplacesAndRemovesTheFrontCover) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Picture cover{"image/jpeg", 3, L"", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}};
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const int32_t out = version == 4 ? 1 : 0;
        const Bytes back = FrameV(version, "APIC", PictureContent(4, "back", {9, 9}));
        const Bytes front = FrameV(version, "APIC", PictureContent(3, "", {7, 7}));
        const Bytes title = FrameV(version, "TIT2", Latin1Text("T"));
        SaveRequest set = Changes(out, {});
        set.SetPictures = {cover};
        SaveRequest remove = Changes(out, {});
        remove.RemovePictures = {3};

        Saved s = Save(path, Concat({Tag(version, {title, front, back}), Song()}), set);
        ASSERT_TRUE(s.ok) << Describe(s.report);
        std::vector<Picture> pictures;
        ASSERT_TRUE(ReadPictures(path, pictures));
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0].Type, 3);
        EXPECT_EQ(pictures[0].MimeType, "image/jpeg");
        EXPECT_EQ(pictures[0].Data, cover.Data);
        EXPECT_EQ(pictures[1].Type, 4);
        EXPECT_EQ(pictures[1].Data, (Bytes{9, 9}));

        s = Save(path, Concat({Tag(version, {title, back}), Song()}), set);
        ASSERT_TRUE(ReadPictures(path, pictures));
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0].Type, 4) << "a new picture goes behind the others";
        EXPECT_EQ(pictures[1].Type, 3);

        // Two pictures of one type are both written, in the place of the old one.
        SaveRequest two = Changes(out, {});
        two.SetPictures = {cover, Picture{"image/png", 3, L"second", {0x89, 'P', 'N', 'G'}}};
        s = Save(path, Concat({Tag(version, {title, front, back}), Song()}), two);
        ASSERT_TRUE(ReadPictures(path, pictures));
        ASSERT_EQ(pictures.size(), 3u);
        EXPECT_EQ(pictures[0].Data, cover.Data);
        EXPECT_EQ(pictures[1].Description, L"second");
        EXPECT_EQ(pictures[2].Type, 4);

        s = Save(path, Concat({Tag(version, {title, front, back}), Song()}), remove);
        ASSERT_TRUE(s.ok) << Describe(s.report);
        ASSERT_TRUE(ReadPictures(path, pictures));
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].Type, 4);
        EXPECT_EQ(written::ContentsOf(s.after, "TIT2"), std::vector<Bytes>{Latin1Text("T")});
    }
}

// Only MPEG audio is tagged: another format, an empty file, or bytes without a run of frames
// are left byte for byte as they were, unless the caller asks for them.
TEST(SaveFile, TagsOnlyMpegAudio) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes png = Concat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Bytes(200, 0x11)});
    const struct {
        const char* what;
        Bytes input;
        const char* looksLike;
    } cases[] = {
        {"a PNG image", png, "a PNG image"},
        {"an empty file", {}, "an empty file"},
        {"a tag and nothing else", Tag(3, {Frame23("TIT2", Latin1Text("T"))}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Saved s = Save(path, c.input, Changes(0, {{L"TIT2", {L"New"}}}));
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.report.status, Status::NotMpegAudio);
        EXPECT_EQ(s.report.detail, c.looksLike);
        EXPECT_EQ(s.after, s.before);
    }
    // A tag dump is tagged when the caller says it is one.
    SaveRequest dump = Changes(0, {{L"TIT2", {L"New"}}});
    dump.AllowNotAudio = true;
    const Saved s = Save(path, Tag(3, {Frame23("TIT2", Latin1Text("T"))}), dump);
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::ContentsOf(s.after, "TIT2"), std::vector<Bytes>{Concat({Latin1Text("New"), {0}})});
}

// Both kinds in one request: a growing ID3v2 tag and a new ID3v1 block land in one new file,
// and a request that changes nothing writes nothing at all.
TEST(SaveFile, SavesBothTagKindsInOneStep) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}), Song(), V1Block({.title = "old"})});
    SaveRequest both = Changes(0, {{L"TXXX:Big", {Text(3000, L'x')}}});
    both.V1 = TagAction::Write;
    both.V1Tag.Title = L"new";
    WriteFile(path, input);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    Report report;
    ASSERT_TRUE(SaveFile(path, both, report)) << Describe(report);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the rename path builds one new file";
    const FileTags tags = ReadTags(path);
    EXPECT_EQ(tags.V1.Title, L"new");
    EXPECT_EQ(tags.V2.Title, L"T");
    ASSERT_NE(FindFrame(tags.Tag, L"TXXX:Big"), nullptr);
    const Bytes saved = ReadFile(path);
    const Bytes song = Song();
    EXPECT_TRUE(std::equal(song.begin(), song.end(), saved.begin() + static_cast<long>(written::TagSize(saved))));

    // Asked again, nothing is to change: the file is not touched.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(SaveFile(path, both, report)) << Describe(report);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(path), saved);

    // A file without a tag gets none from a request that gives it no frame.
    const Saved s = Save(path, Song(), Changes(0, {}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(s.after, Song());
}

// Where the leading tag reaches into the last 128 bytes, "TAG" there is the tag's own data, not
// an ID3v1 block: a new block goes behind the file's end, on the rename path and where the
// file is changed in place (a second link), and the ID3v2 removal beside it leaves what
// followed the tag, then the block.
TEST(SaveFile, AnID3v1WriteNeverOverwritesTheLeadingTagsBytes) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes tail(32, 0xAA);
    const Bytes input = Concat({Tag(3, {Frame23("PRIV", Concat({Str("owner"), {0}, Str("TAG"), Bytes(93, 'x')}))}), tail});
    ASSERT_EQ(Bytes(input.end() - 128, input.end() - 125), Str("TAG"));
    SaveRequest request;
    request.V1 = TagAction::Write;
    request.V1Tag.Title = L"new";
    request.V2 = TagAction::Remove;
    request.AllowNotAudio = true;
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in the file" : "through a new file");
        std::filesystem::remove(dir.path() / "link.mp3");
        WriteFile(path, input);
        if (linked) std::filesystem::create_hard_link(path, dir.path() / "link.mp3");
        Report report;
        ASSERT_TRUE(SaveFile(path, request, report)) << Describe(report);
        ID3v1Tag v1;
        v1.Title = L"new";
        const V1BlockBytes block = ComposeV1Block(v1);
        EXPECT_EQ(ReadFile(path), Concat({tail, Bytes(block.begin(), block.end())}));
    }
}

// A file whose only ID3v2 tag is appended at its end: the save carries that tag's frames into
// the new leading tag and removes the appended one, so the file shows one tag.
TEST(SaveFile, MovesAnAppendedTagToTheFront) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes frames = Concat({Frame24("TIT2", Latin1Text("Appended")), Frame24("TALB", Latin1Text("Album"))});
    const Bytes appended = Concat({V2Header(4, 0x10, uint32_t(frames.size())), frames, V2Footer(0x10, uint32_t(frames.size()))});
    const Saved s = Save(path, Concat({Song(), appended, V1Block({.title = "v1"})}), Changes(1, {{L"TPE1", {L"Artist"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::Ids(s.after), (std::vector<std::string>{"TIT2", "TALB", "TPE1"}));
    const size_t lead = written::TagSize(s.after);
    EXPECT_EQ(Bytes(s.after.begin() + static_cast<long>(lead), s.after.end()), Concat({Song(), V1Block({.title = "v1"})}));

    // Removing the ID3v2 tag removes the appended one, through a new file and, for a file
    // with a second link, in the file itself.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in the file" : "through a new file");
        WriteFile(path, Concat({Song(), appended, V1Block({.title = "v1"})}));
        if (linked) std::filesystem::create_hard_link(path, dir.path() / "link.mp3");
        SaveRequest remove;
        remove.V2 = TagAction::Remove;
        Report report;
        ASSERT_TRUE(SaveFile(path, remove, report)) << Describe(report);
        EXPECT_EQ(ReadFile(path), Concat({Song(), V1Block({.title = "v1"})}));
    }

    // One whose frames cannot be read (a frame size no tag can have) goes too when the old
    // tag is to be cleared, as a readable one would.
    std::filesystem::remove(dir.path() / "link.mp3");
    const Bytes unreadable = Concat({Str("TIT2"), {0xFF, 0, 0, 9, 0, 0}, Latin1Text("Appended")});
    const Bytes damaged = Concat({V2Header(4, 0x10, uint32_t(unreadable.size())), unreadable,
                                  V2Footer(0x10, uint32_t(unreadable.size()))});
    SaveRequest clear = Changes(0, {{L"TIT2", {L"New"}}});
    clear.ClearOld = true;
    const Saved c = Save(path, Concat({Song(), damaged, V1Block({.title = "v1"})}), clear);
    ASSERT_TRUE(c.ok) << Describe(c.report);
    EXPECT_EQ(written::Ids(c.after), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(Bytes(c.after.begin() + static_cast<long>(written::TagSize(c.after)), c.after.end()),
              Concat({Song(), V1Block({.title = "v1"})}));
}

// Two tags back to back at the start (a tagger put a new one in front of one it could not
// read): a removal takes both, through a new file and in the file itself, or the older one
// would read as the file's tag; the pinned RemoveID3v2 takes the first alone.
TEST(SaveFile, RemovesEveryTagAtTheStart) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes older = Tag(3, {Frame23("TIT2", Latin1Text("Older"))}, 20);
    const Bytes newer = Tag(4, {Frame24("TIT2", Latin1Text("Newer"))});
    const Bytes rest = Concat({Song(), V1Block({.title = "v1"})});
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in the file" : "through a new file");
        for (const Bytes& tags : {Concat({newer, older}), Concat({newer, older, newer})}) {
            WriteFile(path, Concat({tags, rest}));
            if (linked && !std::filesystem::exists(dir.path() / "link.mp3"))
                std::filesystem::create_hard_link(path, dir.path() / "link.mp3");
            SaveRequest remove;
            remove.V2 = TagAction::Remove;
            Report report;
            ASSERT_TRUE(SaveFile(path, remove, report)) << Describe(report);
            EXPECT_EQ(ReadFile(path), rest);
            EXPECT_FALSE(ReadTags(path).HasV2);
        }
    }
    WriteFile(path, Concat({newer, older, rest}));
    ASSERT_TRUE(RemoveID3v2(path, false, nullptr, 0));
    EXPECT_EQ(ReadFile(path), Concat({older, rest}));

    // A read that fails on the way is no end of the tags: with each read failing in turn, the
    // removal fails leaving the file as it was, or takes both tags.
    const Bytes both = Concat({newer, older, rest});
    int reads = 0;
    WriteFile(path, both);
    SetFileHook([&](FileOp op) { return reads += op == FileOp::Read, true; });
    SaveRequest remove;
    remove.V2 = TagAction::Remove;
    Report report;
    ASSERT_TRUE(SaveFile(path, remove, report));
    for (int fail = 0; fail < reads; ++fail) {
        SCOPED_TRACE("read " + std::to_string(fail) + " of " + std::to_string(reads) + " failing");
        WriteFile(path, both);
        int seen = 0;
        SetFileHook([&](FileOp op) { return op != FileOp::Read || seen++ != fail; });
        const bool saved = SaveFile(path, remove, report);
        SetFileHook({});
        EXPECT_EQ(ReadFile(path), saved ? rest : both) << Describe(report);
    }
    SetFileHook({});
}

// A file with a tag at its start and another appended at its end: a save carries the
// appended tag's frames into the leading tag, where the leading tag's frame of a key both
// hold stays, and takes the appended tag and its footer out. One whose header does not say
// what its footer says stays where it is.
TEST(SaveFile, CarriesAnAppendedTagIntoTheLeadingOne) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes lead = Tag(3, {Frame23("TIT2", Latin1Text("Lead")), Frame23("TXXX", UserText("k", "lead"))}, 32);
    const Bytes frames = Concat({Frame24("TIT2", Latin1Text("Appended")), Frame24("TPE1", Latin1Text("Artist")),
                                 Frame24("TXXX", UserText("k", "appended")), Frame24("COMM", Comment("eng", "", "c"))});
    const Bytes appended = Concat({V2Header(4, 0x10, uint32_t(frames.size())), frames, V2Footer(0x10, uint32_t(frames.size()))});
    const Bytes v1 = V1Block({.title = "v1"});
    Saved s = Save(path, Concat({lead, Song(), appended, v1}), Changes(0, {{L"TALB", {L"Album"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(IdsAndContents(s.after),
              (std::vector<std::string>{"TXXX=" + std::string("\0k\0lead", 7), "TPE1=" + std::string("\0Artist", 7),
                                        "COMM=" + std::string("\0eng\0c", 6), "TIT2=" + std::string("\0Lead", 5),
                                        "TALB=" + std::string("\0Album\0", 7)}));
    EXPECT_EQ(Bytes(s.after.begin() + static_cast<long>(written::TagSize(s.after)), s.after.end()), Concat({Song(), v1}));
    EXPECT_EQ(ReadTags(path).V2.Title, L"Lead");

    Bytes mismatched = appended;
    mismatched[mismatched.size() - 6] = 1;  // the footer's revision byte
    s = Save(path, Concat({lead, Song(), mismatched, v1}), Changes(0, {{L"TALB", {L"Album"}}}));
    ASSERT_TRUE(s.ok) << Describe(s.report);
    EXPECT_EQ(written::Ids(s.after), (std::vector<std::string>{"TIT2", "TXXX", "TALB"}));
    EXPECT_EQ(Bytes(s.after.begin() + static_cast<long>(written::TagSize(s.after)), s.after.end()),
              Concat({Song(), mismatched, v1}));
}

// A tag that claims more bytes than the file holds is refused, and the reason says so.
TEST(SaveFile, SaysWhenTheTagRunsPastTheEndOfTheFile) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    Bytes input = Concat({V2Header(3, 0, 5000), Frame23("TIT2", Latin1Text("T")), Song()});
    const Saved s = Save(path, input, Changes(0, {{L"TIT2", {L"New"}}}));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.report.status, Status::TagPastEnd);
    EXPECT_EQ(Describe(s.report), "its ID3v2 tag claims 5010 bytes but the file ends after " + std::to_string(input.size()));
    EXPECT_EQ(s.after, s.before);
}

// Every frame comes with its key and its values as stored: lists as lists, full dates whole,
// line feeds as line feeds; a picture's bytes only when asked for.
TEST(ReadFileTagsEx, GivesEveryFrameByItsKey) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(4,
                                {Frame24("TPE1", Concat({Latin1Text("A"), {0}, Str("B")})),
                                 Frame24("TDRC", Latin1Text("2000-05-03")),
                                 Frame24("TDOR", Latin1Text("1999-01-02")),
                                 Frame24("TXXX", UserText("MusicBrainz Album Id", "id")),
                                 Frame24("COMM", Comment("deu", "", "Kommentar")),
                                 Frame24("COMM", Comment("a:b", "d", "colon in the language")),
                                 Frame24("USLT", Comment("eng", "", "line one\nline two")),
                                 Frame24("APIC", PictureContent(3, "", {1, 2, 3}))}),
                            Song()}));
    FileTags tags = ReadTags(path);
    EXPECT_EQ(tags.Tag.Version, 4);
    std::vector<std::pair<Text, std::vector<Text>>> got;
    for (const mdlID3::Frame& f : tags.Tag.Frames) got.emplace_back(f.Key, f.Values);
    const std::vector<std::pair<Text, std::vector<Text>>> expected = {
        {L"TPE1", {L"A", L"B"}},
        {L"TDRC", {L"2000-05-03"}},
        {L"TDOR", {L"1999-01-02"}},
        {L"TXXX:MusicBrainz Album Id", {L"id"}},
        {L"COMM::deu", {L"Kommentar"}},
        {L"COMM:d:a:b", {L"colon in the language"}},
        {L"USLT::eng", {L"line one\nline two"}},
        {L"APIC:", {}},
    };
    EXPECT_EQ(got, expected);
    // The description is what stands before the language, whatever the language holds.
    EXPECT_EQ(tags.Tag.Frames[5].Description, L"d");
    EXPECT_EQ(tags.Tag.Frames[5].Language, L"a:b");
    const mdlID3::Frame& picture = tags.Tag.Frames.back();
    EXPECT_EQ(picture.Kind, FrameKind::Picture);
    EXPECT_EQ(picture.Image.Type, 3);
    EXPECT_TRUE(picture.Image.Data.empty());
    EXPECT_EQ(ReadTags(path, true).Tag.Frames.back().Image.Data, (Bytes{1, 2, 3}));
    EXPECT_NE(FindFrame(tags.Tag, L"TXXX:MusicBrainz Album Id"), nullptr);
    EXPECT_EQ(FindFrame(tags.Tag, L"TXXX:MusicBrainz Artist Id"), nullptr);
}

// A read that fails says so, from every entry point, whichever file operation fails: never
// "no tag" or "not MP3 audio" for a file the system could not read.
TEST(Reads, AFailingFileOperationIsAnIOErrorFromEveryEntryPoint) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    WriteFile(path, Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}), Song(), V1Block({.title = "v1"})}));
    const struct {
        const char* name;
        std::function<Report()> read;
    } entries[] = {
        {"ReadID3v1Ex", [&] { ID3v1Tag t; Report r; ReadID3v1Ex(path, t, r); return r; }},
        {"ReadID3v2Ex", [&] { ID3v2Tag t; Report r; ReadID3v2Ex(path, t, r); return r; }},
        {"ReadMpegInfoEx", [&] { MpegInfo i; Report r; ReadMpegInfoEx(path, i, r); return r; }},
        {"ReadFileTagsEx", [&] { FileTags t; Report r; ReadFileTagsEx(path, t, r); return r; }},
    };
    for (const auto& e : entries) {
        for (FileOp op : {FileOp::Open, FileOp::Read, FileOp::Stat}) {
            SCOPED_TRACE(std::string(e.name) + " with operation " + std::to_string(int(op)) + " failing");
            FailFileOp fail(op);
            const Report r = e.read();
            EXPECT_EQ(r.status, Status::IOError);
            EXPECT_EQ(r.error, EIO);
        }
        EXPECT_EQ(e.read().status, Status::Done) << e.name;
    }
}

// A read-only file is refused when the caller honours the mode, whoever saves it.
TEST(SaveFile, HonoursAReadOnlyFileWhenAskedTo) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    WriteFile(path, input);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    SaveRequest request = Changes(0, {{L"TIT2", {L"New"}}});
    request.RefuseReadOnly = true;
    Report report;
    EXPECT_FALSE(SaveFile(path, request, report));
    EXPECT_EQ(report.status, Status::ReadOnly);
    EXPECT_EQ(Describe(report), "the file is read-only");
    EXPECT_EQ(ReadFile(path), input);
}

// A change written where it stands is left for the caller to flush when asked; data that
// moves is flushed all the same.
TEST(SaveFile, LeavesTheFlushOfAnInPlaceWriteToTheCallerWhenAsked) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const Bytes input = Concat({Tag(3, {Frame23("TIT2", Latin1Text("T"))}, 64), Song()});
    for (bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "deferred" : "flushed");
        SaveRequest inPlace = Changes(0, {{L"TIT2", {L"New"}}});
        inPlace.DeferFlush = defer;
        WriteFile(path, input);
        FailFileOp noSync(FileOp::Sync);
        Report report;
        EXPECT_TRUE(SaveFile(path, inPlace, report));
        EXPECT_EQ(report.status, defer ? Status::Done : Status::DoneNotFlushed);
        EXPECT_EQ(written::ContentsOf(ReadFile(path), "TIT2"), std::vector<Bytes>{Concat({Latin1Text("New"), {0}})});
    }
}

// A listing holds a picture's MIME type, type, description and size without its bytes; a
// description longer than what a listing reads of a picture is read whole all the same.
TEST(ReadFileTagsEx, DescribesAPictureWithoutItsBytesUnlessAsked) {
    TempDir dir;
    const auto path = dir.path() / "a.mp3";
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);  // a shifted head shows
    const std::string longDescription(2000, 'd');
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        WriteFile(path, Concat({Tag(version, {FrameV(version, "APIC", PictureContent(3, "front", data)),
                                              FrameV(version, "APIC", PictureContent(4, longDescription, data))}),
                                Song()}));
        for (bool pictures : {false, true}) {
            const FileTags tags = ReadTags(path, pictures);
            ASSERT_EQ(tags.Tag.Frames.size(), 2u);
            const mdlID3::Frame& front = tags.Tag.Frames[0];
            EXPECT_EQ(front.Key, L"APIC:front");
            EXPECT_EQ(front.Image.MimeType, "image/png");
            EXPECT_EQ(front.Image.Type, 3);
            EXPECT_EQ(front.Size, int32_t(PictureContent(3, "front", data).size()));
            EXPECT_EQ(front.Image.Data, pictures ? data : Bytes{});
            const mdlID3::Frame& back = tags.Tag.Frames[1];
            EXPECT_EQ(back.Image.Description, Text(longDescription.begin(), longDescription.end()));
            EXPECT_EQ(back.Size, int32_t(PictureContent(4, longDescription, data).size()));
            EXPECT_EQ(tags.Frames.at(0).Size, front.Size);
            // The picture's size and first bytes, with its bytes or without (a listing holds the
            // frame's first KiB; a description that runs past it, the frame whole).
            for (const mdlID3::Frame* f : {&front, &back}) {
                EXPECT_EQ(f->Image.StoredSize, int32_t(data.size()));
                EXPECT_GE(f->Image.Head.size(), 900u);
                ASSERT_LE(f->Image.Head.size(), data.size());
                EXPECT_TRUE(std::equal(f->Image.Head.begin(), f->Image.Head.end(), data.begin()));
            }
        }
    }
}
