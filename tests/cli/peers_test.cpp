// What the peers of tavrin-tag show and edit, on small files built in the test: ratings and
// play counts, pictures of several files in one folder, a change of version, user text keys
// in another case, names from an ID3v1 block, and remove's own words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli_support.h"

namespace clitest {
namespace {

using builders::Frame23;
using builders::Latin1Text;
using testutil::Bytes;

// Each builder below returns Bytes, so they nest: Song joins a tag to audio, the tag holds frames,
// and a frame's body is itself a Join of fields. The parts are copied in the order given with
// nothing between them, so each caller writes its own NULs and length fields.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the string byte for byte with no conversion and no closing NUL. Text given here has to be
// Latin-1 already, and a field that needs an end mark gets its {0} from the caller.
Bytes Latin1(const std::string& s) { return Bytes(s.begin(), s.end()); }

// POPM: e-mail, NUL, rating, a four-byte play count.
Bytes Popm(const std::string& email, uint8_t rating, uint32_t count) {
    // The braces in the middle supply both the NUL that ends the e-mail and the rating byte. The
    // count comes last, as four plain bytes.
    return Frame23("POPM", Join({Latin1(email), {0, rating}, builders::Plain32(count)}));
}

// The leading zero is the encoding byte for Latin-1, the next one ends the description. The value
// runs to the end of the frame and needs no NUL.
Bytes Txxx(const std::string& description, const std::string& value) {
    return Frame23("TXXX", Join({{0}, Latin1(description), {0}, Latin1(value)}));
}

// A PNG signature and the header chunk of an image of that width: enough for its type and size.
Bytes Png(uint32_t width) {
    // The result is 29 bytes: 16 up to the chunk name, two four-byte dimensions and five bytes of
    // format. The height is fixed at 1, so the width alone tells one test picture from another.
    return Join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, builders::Plain32(width),
                 builders::Plain32(1), {8, 2, 0, 0, 0}});
}

// The zero before the 3 ends the MIME type, 3 is the type for a front cover, and the last zero is
// an empty description. The frame's key is therefore "APIC:".
Bytes Apic(const Bytes& image) { return Frame23("APIC", Join({{0}, Latin1("image/png"), {0, 3, 0}, image})); }

// Writes the tag in front of the audio and makes the folders in the name first, so "album/01
// One.mp3" works in an empty directory. The frames come from Frame23, whose layout belongs to
// version 3, the default. A second call with the same name starts that file afresh.
fs::path Song(const testutil::TempDir& dir, const std::string& name, const std::vector<Bytes>& frames, uint8_t version = 3) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    testutil::WriteFile(path, Join({builders::Tag(version, frames, 64), builders::MpegFrames(20)}));
    return path;
}

json ShowJson(const fs::path& file, const testutil::TempDir& dir) {
    const Ran ran = Tag({"show", "--json", file.string()}, dir.path());
    // A fatal ASSERT needs a function returning void, so a bad status is only recorded here.
    // Output that is not JSON then makes the parse throw, which also fails the test.
    EXPECT_EQ(ran.status, 0) << ran.err;
    return json::parse(ran.out);
}

// Gives the keys in the order show lists them, so comparisons with the result check order too. The
// json is const and cannot grow a missing member, so the line must have an id3v2 object holding
// keys.
std::vector<std::string> Keys(const json& line) {
    std::vector<std::string> keys;
    for (const json& entry : line["id3v2"]["keys"]) keys.push_back(entry["key"]);
    return keys;
}

// One file goes through show, set, remove and a run of refused values in turn. Each step starts
// from what the one before it left, so the steps cannot be reordered.
TEST(Ratings, AreShownSetAndRemovedByTheRatersEmailAsMutagenReadsThem) {
    const testutil::TempDir dir;
    const fs::path file = Song(dir, "song.mp3", {Frame23("TIT2", Latin1Text("Song")), Popm("a@b.org", 196, 12),
                                                 Popm("c@d.org", 64, 3), Frame23("PCNT", builders::Plain32(7))});
    const Ran shown = Tag({"show", file.string()}, dir.path());
    EXPECT_NE(shown.out.find("    POPM:a@b.org = rating 196 (4/5 stars), played 12 times\n"
                             "    POPM:c@d.org = rating 64 (2/5 stars), played 3 times\n"
                             "    PCNT = played 7 times\n"), std::string::npos) << shown.out;
    const json line = ShowJson(file, dir);
    // Keys are listed in frame order: 0 is TIT2, 1 and 2 are the two POPM frames and 3 is PCNT.
    EXPECT_EQ(line["id3v2"]["keys"][1]["rating"], json({{"email", "a@b.org"}, {"rating", 196}, {"stars", 4}, {"count", 12}}));
    EXPECT_EQ(line["id3v2"]["keys"][3]["count"], 7);

    // Stars set the value players write, and a rating without a count keeps the plays; the
    // other rater's frame stays as it is.
    Ran ran = Tag({"set", "POPM:a@b.org=5/5", "POPM:e@f.org=128,2", "PCNT=8", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Mutagen reads the file independently of the program under test. 5/5 became rating 255 with
    // the 12 plays kept, while 128,2 gave the new rater both numbers. This comparison is of a JSON
    // object, so it says nothing about frame order.
    EXPECT_EQ(MutagenRead(file, dir.path())["raw"],
              json({{"TIT2", "Song"}, {"POPM:a@b.org", "POPM(email='a@b.org', rating=255, count=12)"},
                    {"POPM:c@d.org", "POPM(email='c@d.org', rating=64, count=3)"}, {"PCNT", "PCNT(count=8)"},
                    {"POPM:e@f.org", "POPM(email='e@f.org', rating=128, count=2)"}}));
    ran = Tag({"remove", "--frame", "POPM:c@d.org", file.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The order matters here: the changed frames keep their places, and the rater added by set
    // stands last.
    EXPECT_EQ(Keys(ShowJson(file, dir)), (std::vector<std::string>{"TIT2", "POPM:a@b.org", "PCNT", "POPM:e@f.org"}));

    const Bytes before = testutil::ReadFile(file);
    // In turn: more than five stars, a rating too large for a byte, a count that is no number, a
    // part too many, a negative count, and an e-mail with a letter (U+0141) that Latin-1 lacks.
    for (const std::string bad : {"POPM:a@b.org=6/5", "POPM:a@b.org=256", "POPM:a@b.org=1,x", "POPM:a@b.org=1,2,3", "PCNT=-1",
                                  "POPM:\xc5\x81@b.org=1"}) {
        ran = Tag({"set", bad, file.string()}, dir.path());
        // Status 2 means the command itself was refused. A request that is well formed but fails
        // on a given file ends with 1, as in the picture and TXXX tests below.
        EXPECT_EQ(ran.status, 2) << bad;
        EXPECT_NE(ran.err.find("no file was changed"), std::string::npos) << bad << ": " << ran.err;
    }
    // Checked once after the loop, which is enough: a write by any of the refused commands would
    // show as a difference from the bytes read before it.
    EXPECT_EQ(testutil::ReadFile(file), before);
}

TEST(Ratings, StarsFollowTheStepsPlayersWrite) {
    const testutil::TempDir dir;
    // The pairs sit on both sides of the steps at 1, 64, 128 and 255, so 63 gives one star and 64
    // gives two. 196 is the value for four stars.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {127, 2}, {128, 3}, {196, 4}, {254, 4}, {255, 5}};
    std::vector<Bytes> frames;
    // Every frame gets an e-mail of its own, such as "r63", because the e-mail is part of the key
    // and each rating must be listed separately.
    for (const auto& [rating, stars] : cases) frames.push_back(Popm("r" + std::to_string(rating), uint8_t(rating), 0));
    const json line = ShowJson(Song(dir, "song.mp3", frames), dir);
    // Fatal, since the loop below indexes the keys by the position of the case.
    ASSERT_EQ(line["id3v2"]["keys"].size(), cases.size()) << line.dump();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(line["id3v2"]["keys"][i]["rating"]["stars"], cases[i].second) << "rating " << cases[i].first;
}

// Two rounds run over the same songs: first into one common folder, then with no -o, where the
// pictures land beside the songs. Widths 1, 2 and 3 show which song a picture came from.
TEST(ExtractPicture, SeveralFilesIntoOneFolderKeepOnePictureEach) {
    const testutil::TempDir dir;
    const fs::path a = Song(dir, "album/01 One.mp3", {Apic(Png(1))}), b = Song(dir, "album/02 Two.mp3", {Apic(Png(2))});
    const fs::path other = Song(dir, "other/01 One.mp3", {Apic(Png(3))});
    for (const std::vector<std::string>& where : {std::vector<std::string>{"-o", (dir / "out/").string()}, {}}) {
        std::vector<std::string> args = {"extract-picture", "-j", "4"};
        args.insert(args.end(), where.begin(), where.end());
        for (const fs::path& f : {a, b}) args.push_back(f.string());
        if (!where.empty()) args.push_back(other.string());  // a second "01 One" in that folder
        const Ran ran = Tag(args, dir.path());
        EXPECT_EQ(ran.status, 0) << ran.err;
        const fs::path folder = where.empty() ? dir / "album" : dir / "out";
        // The first "01 One" on the command line gets the plain name and the later one gets "-2",
        // although the run is given -j 4. The numbering has to follow the arguments, not whichever
        // file is finished first.
        EXPECT_EQ(testutil::ReadFile(folder / "01 One-cover.png"), Png(1));
        EXPECT_EQ(testutil::ReadFile(folder / "02 Two-cover.png"), Png(2));
        if (!where.empty()) {
            EXPECT_EQ(testutil::ReadFile(folder / "01 One-2-cover.png"), Png(3));
        }
        // With several files the type's name alone would be the same for each of them, so no
        // picture may take it.
        EXPECT_FALSE(fs::exists(folder / "cover.png"));
    }
    // One file alone takes the name of its picture's type.
    EXPECT_EQ(Tag({"extract-picture", other.string()}, dir.path()).status, 0);
    EXPECT_EQ(testutil::ReadFile(dir / "other/cover.png"), Png(3));
}

// A JPEG: SOI, an APP2 block of the size given (a colour profile), a baseline frame header
// of that width and height, then filler standing for the scan.
Bytes Jpeg(size_t profile, uint16_t width, uint16_t height, size_t rest) {
    // The block's length field counts its own two bytes but not the marker, hence profile + 2. For
    // 3000 that is 3002, stored as 0x0B 0xBA. The resize then makes the block 4 + profile bytes
    // long, so a profile must stay within 65533.
    Bytes app2 = {0xFF, 0xE2, uint8_t((profile + 2) >> 8), uint8_t(profile + 2)};
    app2.resize(4 + profile, 0x11);
    // The frame header stores height before width, the reverse of this function's parameters. Its
    // length of 11 covers everything after the marker for one colour component.
    return Join({{0xFF, 0xD8}, app2, {0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0},
                 Bytes(rest, 0x22)});
}

// show prints a picture's size and dimensions from its header without reading it whole; a
// JPEG whose frame header lies past the first bytes a read gives is read whole for them.
TEST(ShowPictures, GivesSizeAndDimensionsWhereverTheHeaderLies) {
    const testutil::TempDir dir;
    Bytes png = Png(640);
    png.resize(20000, 0x33);
    // The frame header starts at byte 22 in the first image (2 + 4 + 16) and at byte 3006 in the
    // second (2 + 4 + 3000).
    const Bytes early = Jpeg(16, 300, 200, 30000), late = Jpeg(3000, 500, 400, 30000);
    // Apic fixes the type and leaves the description empty. Three pictures in one file need
    // descriptions of their own to have separate keys.
    const auto apic = [](const std::string& mime, uint8_t type, const std::string& description, const Bytes& image) {
        return Frame23("APIC", Join({{0}, Latin1(mime), {0, type}, Latin1(description), {0}, image}));
    };
    const fs::path file = Song(dir, "song.mp3", {apic("image/png", 3, "", png), apic("image/jpeg", 4, "b", early),
                                                 apic("image/jpeg", 5, "l", late)});
    const Ran shown = Tag({"show", file.string()}, dir.path());
    // The JPEG sizes are 19 bytes of markers and headers plus profile and filler: 19 + 16 + 30000
    // = 30035 and 19 + 3000 + 30000 = 33019. The PNG was padded to 20000 and its height is always
    // 1.
    EXPECT_NE(shown.out.find("    APIC: = front cover, image/png, 20000 bytes, 640x1\n"
                             "    APIC:b = back cover, image/jpeg, 30035 bytes, 300x200\n"
                             "    APIC:l = leaflet, image/jpeg, 33019 bytes, 500x400\n"), std::string::npos) << shown.out;
}

TEST(SetPicture, OfAnotherTypeWithTheDescriptionOfOneHeldIsRefusedWithTheReason) {
    const testutil::TempDir dir;
    const fs::path file = Song(dir, "song.mp3", {Apic(Png(1))});
    testutil::WriteFile(dir / "back.png", Png(2));
    const Bytes before = testutil::ReadFile(file);
    // No description is given, so the new back cover would have the key "APIC:", which the front
    // cover already holds. The type is not part of the key, so the two cannot stand side by side.
    Ran ran = Tag({"set", "--picture", (dir / "back.png").string(), "--picture-type", "back", file.string()}, dir.path());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("--picture: the file holds a picture of another type (front cover) with the description \"\""),
              std::string::npos) << ran.err;
    EXPECT_EQ(testutil::ReadFile(file), before);
    ran = Tag({"set", "--picture", (dir / "back.png").string(), "--picture-type", "back", "--picture-description", "b", file.string()},
              dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // With the description "b" the picture gets a key of its own, and the front cover stays.
    EXPECT_EQ(Keys(ShowJson(file, dir)), (std::vector<std::string>{"APIC:", "APIC:b"}));
}

TEST(Convert, WritesTheVersionAskedAndNamesFramesAsItDoes) {
    const testutil::TempDir dir;
    // TORY, the original release year, exists in version 2.3 only. Version 2.4 has TDOR in its
    // place, so this frame shows whether names are translated along with the version.
    const fs::path file = Song(dir, "song.mp3", {Frame23("TIT2", Latin1Text("Song")), Frame23("TORY", Latin1Text("1999"))});
    // Without a version to convert to the command is refused, and the file stays at 2.3 for the
    // next step.
    EXPECT_EQ(Tag({"convert", file.string()}, dir.path()).status, 2);
    Ran ran = Tag({"convert", "--v2.4", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    json line = ShowJson(file, dir);
    EXPECT_EQ(line["id3v2"]["version"], "2.4");
    EXPECT_EQ(Keys(line), (std::vector<std::string>{"TIT2", "TDOR"}));
    EXPECT_EQ(line["id3v2"]["frames"][1]["id"], "TDOR");
    // set changes the version without a value to set.
    ran = Tag({"set", "--v2.3", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    line = ShowJson(file, dir);
    EXPECT_EQ(line["id3v2"]["version"], "2.3");
    EXPECT_EQ(Keys(line), (std::vector<std::string>{"TIT2", "TORY"}));
}

TEST(Genre, IsSpeltByTheTableWhereverItComesFrom) {
    const testutil::TempDir dir;
    struct Row {
        std::string version, given, stored;
    };
    // 17 is Rock in the ID3v1 genre table. A name in any case, a number and a number in brackets
    // all end as the table's spelling; 2.3 stores the number in front of it. Synthwave is not in
    // the table and is kept as given.
    for (const Row& row : {Row{"--v2.4", "rock", "Rock"}, Row{"--v2.4", "17", "Rock"}, Row{"--v2.4", "(17)", "Rock"},
                           Row{"--v2.3", "rock", "(17)Rock"}, Row{"--v2.4", "Synthwave", "Synthwave"}}) {
        // Written anew for each row, so no genre is left from the row before and the added one is
        // always key 1, after TIT2.
        const fs::path file = Song(dir, "song.mp3", {Frame23("TIT2", Latin1Text("Song"))});
        const Ran ran = Tag({"set", row.version, "genre=" + row.given, file.string()}, dir.path());
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ShowJson(file, dir)["id3v2"]["keys"][1]["value"], row.stored) << row.version << " " << row.given;
    }
    // A change of version spells the genre held as the version stores it, as copy does.
    const fs::path file = Song(dir, "held.mp3", {Frame23("TCON", Latin1Text("(17)Rock"))});
    ASSERT_EQ(Tag({"convert", "--v2.4", file.string()}, dir.path()).status, 0);
    EXPECT_EQ(ShowJson(file, dir)["id3v2"]["keys"][0]["value"], "Rock");
    ASSERT_EQ(Tag({"convert", "--v2.3", file.string()}, dir.path()).status, 0);
    EXPECT_EQ(ShowJson(file, dir)["id3v2"]["keys"][0]["value"], "(17)Rock");
}

TEST(TxxxKeys, AnotherCaseFindsTheFileOwnFrameOrIsRefusedWithTheReason) {
    const testutil::TempDir dir;
    const fs::path one = Song(dir, "one.mp3", {Txxx("MOOD", "calm")});
    // No frame is spelt "mood", but just one differs from it in case alone, so that one is
    // changed. It keeps its own spelling, MOOD, and no second frame is added.
    Ran ran = Tag({"set", "TXXX:mood=happy", one.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    json line = ShowJson(one, dir);
    ASSERT_EQ(Keys(line), std::vector<std::string>{"TXXX:MOOD"});
    EXPECT_EQ(line["id3v2"]["keys"][0]["value"], "happy");
    ran = Tag({"remove", "--frame", "TXXX:Mood", one.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Removing the last frame may leave no tag or an empty one, and both pass. The null test has
    // to come first, because Keys needs the id3v2 object.
    EXPECT_TRUE(ShowJson(one, dir)["id3v2"].is_null() || Keys(ShowJson(one, dir)).empty());

    // Two frames now differ from "mood" in case alone and neither matches it exactly, so there is
    // no single frame to choose. The error names both and the file is left as it was.
    const fs::path two = Song(dir, "two.mp3", {Txxx("MOOD", "calm"), Txxx("Mood", "calm")});
    const Bytes before = testutil::ReadFile(two);
    ran = Tag({"set", "TXXX:mood=happy", two.string()}, dir.path());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("TXXX:mood: the file holds no frame of this key but TXXX:MOOD and TXXX:Mood, which differ from it in "
                           "case alone"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(testutil::ReadFile(two), before);
}

TEST(Rename, FileWithOnlyAnID3v1BlockIsNamedFromIt) {
    const testutil::TempDir dir;
    const fs::path file = dir / "track.mp3";
    // The block goes after the audio, where ID3v1 lives, and there is no ID3v2 tag in front. The
    // :02 in the pattern below pads track 3 to "03".
    testutil::WriteFile(file, Join({builders::MpegFrames(20), builders::V1Block({.title = "Song", .artist = "Band", .album = "", .year = "", .comment = "", .track = 3})}));
    const Ran ran = Tag({"rename", "%{artist} - %{track:02} %{title}", file.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::exists(dir / "Band - 03 Song.mp3")) << ran.out << ran.err;
}

TEST(Remove, FailureSaysWhatCouldNotBeRemoved) {
    const testutil::TempDir dir;
    const fs::path file = Song(dir, "song.mp3", {Frame23("TIT2", Latin1Text("Song"))});
    ::chmod(file.c_str(), 0444);
    const Ran ran = Tag({"remove", "--frame", "TIT2", file.string()}, dir.path());
    EXPECT_EQ(ran.status, 1);
    // The message gives the file, then the step that failed, then the cause, worded for remove
    // rather than for writing in general.
    EXPECT_NE(ran.err.find(file.string() + ": the frames could not be removed from the ID3v2 tag: the file is read-only"),
              std::string::npos)
        << ran.err;
}

}  // namespace
}  // namespace clitest
