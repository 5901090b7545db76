// Each command of tavrin-tag on files made by ffmpeg and tagged by mutagen: what it prints,
// what it writes, and its exit status, checked against the module's reading and mutagen's.
#include <gtest/gtest.h>

#include "cli_support.h"
#include "mdlID3/mdlID3.h"

namespace clitest {
namespace {

// Encodes each wchar_t as one code point in one, two or three UTF-8 bytes, so the module's wide
// strings can be compared with the UTF-8 strings in the JSON. It covers code points up to U+FFFF,
// enough for the texts used here: U+00E9 becomes C3 A9 and U+2713 becomes E2 9C 93.
std::string Utf8(const mdlID3::Text& text) {
    std::string out;
    for (const wchar_t wc : text) {
        const auto cp = static_cast<char32_t>(wc);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // For U+00E9 the lead byte is 0xC0 | 3 = 0xC3, and the low six bits give 0x80 | 0x29 =
            // 0xA9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // For U+2713 the three bytes are 0xE0 | 2 = E2, 0x80 | 0x1C = 9C and 0x80 | 0x13 = 93.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The tag that most tests here start from. Its literals are repeated in the expectations below, so
// a change here has to be made there too. The title holds one character of two UTF-8 bytes and one
// of three, and the track has a total, which tells "3/12" in ID3v2 from the bare "3" in ID3v1.
const json kTagged = {
    {"text", {{"TIT2", "H\u00e9 \u2713"}, {"TPE1", "Artist"}, {"TALB", "Album"}, {"TCON", "Rock"}, {"TRCK", "3/12"},
              {"COMM", "a note"}, {"TCOM", "Composer"}}},
    {"txxx", {{"MusicBrainz Album Id", "0b3f5b8e"}, {"REPLAYGAIN_TRACK_GAIN", "-3.1 dB"}}},
    {"picture", true},
    {"priv", true},
    {"v1", true},
};

// Tags one file through mutagen, then holds the single JSON line of show against two independent
// readings, mutagen's and the module's. An error shared by the program and the module would still
// differ from mutagen.
TEST(Show, JsonLineAgreesWithTheModuleAndWithMutagen) {
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3";
    MakeMp3(file);
    MutagenTag(file, 3, kTagged, dir.path());

    const Ran ran = Tag({"show", "--json", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    const std::vector<std::string> lines = Lines(ran.out);
    // One file gives one line, and the ASSERT keeps lines[0] from being read out of an empty
    // vector.
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    const json line = json::parse(lines[0]);
    EXPECT_EQ(line["file"], file.string());

    const json mutagen = MutagenRead(file, dir.path());
    EXPECT_EQ(line["id3v2"]["version"], mutagen["version"]);
    // This direction finds a field that is wrong or absent in the output. The count after it finds
    // one that show adds beyond what mutagen read.
    for (const auto& [id, text] : mutagen["text"].items()) EXPECT_EQ(line["id3v2"]["fields"][id], text) << id;
    // and one TXXX field, which mutagen gives among the other frames
    EXPECT_EQ(line["id3v2"]["fields"].size(), mutagen["text"].size() + 1) << line.dump();

    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(file, v2));
    // The fields are walked by index until an empty id marks the end, so no count is needed here.
    // Fields with an empty value and TDRC are passed over, not compared.
    for (int32_t index = 0;; ++index) {
        mdlID3::Text id, value;
        mdlID3::GetV2Field(index, v2, id, value);
        if (id.empty()) break;
        if (!value.empty() && id != L"TDRC") {
            EXPECT_EQ(line["id3v2"]["fields"][Utf8(id)], Utf8(value)) << Utf8(id);
        }
    }
    // Both frame lists are reduced to strings of the form ID:size, with ":modelled" added where
    // the flag is set. One array comparison then checks identifiers, sizes, flags, count and order
    // together.
    std::vector<mdlID3::ID3v2Frame> frames;
    ASSERT_TRUE(mdlID3::ReadID3v2Frames(file, frames));
    json listed = json::array();
    for (const auto& f : frames) listed.push_back(Utf8(f.ID) + ":" + std::to_string(f.Size) + (f.Modelled ? ":modelled" : ""));
    json shown = json::array();
    for (const auto& f : line["id3v2"]["frames"])
        shown.push_back(f["id"].get<std::string>() + ":" + std::to_string(f["size"].get<int>()) +
                        (f["modelled"].get<bool>() ? ":modelled" : ""));
    EXPECT_EQ(shown, listed);
    // Every frame mutagen finds, the modelled ones too.
    EXPECT_EQ(shown.size(), mutagen["text"].size() + mutagen["others"].size());
    // The description is checked only on frames that turn up in the list. That the list is
    // complete rests on the count above.
    for (const auto& f : line["id3v2"]["frames"]) {
        if (f["id"] == "APIC") {
            EXPECT_EQ(f["description"], "cover");
        }
        if (f["id"] == "PRIV") {
            EXPECT_EQ(f["description"], "tavrin.example");
        }
    }

    // The ID3v1 block is read apart from the ID3v2 tag. Its track is the plain number 3, where
    // TRCK holds "3/12".
    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(file, v1));
    EXPECT_EQ(line["id3v1"]["version"], "1.1");
    EXPECT_EQ(line["id3v1"]["artist"], Utf8(v1.Artist));
    EXPECT_EQ(line["id3v1"]["track"], "3");

    // Version, duration and file size are compared with what is read from the file, while 64 and
    // 44100 are fixed numbers that MakeMp3 has to keep producing.
    mdlID3::MpegInfo info;
    ASSERT_TRUE(mdlID3::ReadMpegInfo(file, info));
    EXPECT_EQ(line["audio"]["mpeg"], Utf8(info.Version));
    EXPECT_EQ(line["audio"]["bitrate"], 64);
    EXPECT_EQ(line["audio"]["sample_rate"], 44100);
    EXPECT_EQ(line["audio"]["duration"], info.Duration);
    EXPECT_EQ(line["audio"]["file_size"], fs::file_size(file));
}

// Shows a tagged and an untagged file in one run, so that both the full listing and the "none"
// lines appear in the same output.
TEST(Show, TextNamesEachTagAndFrame) {
    const testutil::TempDir dir;
    const fs::path tagged = dir / "tagged.mp3", bare = dir / "bare.mp3";
    MakeMp3(tagged);
    MakeMp3(bare);
    MutagenTag(tagged, 4, kTagged, dir.path());

    const Ran ran = Tag({"show", tagged.string(), bare.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string& out = ran.out;
    // Position 0 means that the output opens with the first file's path, with nothing printed
    // before it.
    EXPECT_EQ(out.find(tagged.string() + "\n"), 0u) << out;
    // Each piece is searched for on its own, so the order of the lines within a file is not
    // checked. The ID3v1 title is expected only up to its H, because the check mark that follows
    // in the ID3v2 title has no single-byte form there.
    for (const std::string& expected : std::vector<std::string>{"  audio: MPEG version 1 layer 3, 64 kbit/s, 44100 Hz", "  ID3v1.1:\n",
          "    title = \"H", "  ID3v2.4:\n", "    TIT2 = \"H\u00e9 \u2713\"\n", "    TRCK = \"3/12\"\n",
          "    COMM::eng = \"a note\"\n", "    APIC:cover = front cover, image/png, 304 bytes\n",
          "    PRIV:tavrin.example = 40 bytes\n", "    TXXX:MusicBrainz Album Id = \"0b3f5b8e\"\n",
          "    TXXX:REPLAYGAIN_TRACK_GAIN = \"-3.1 dB\"\n", bare.string() + "\n", "  ID3v1: none\n  ID3v2: none\n"})
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << out;
    // Files are reported in the order in which they were named.
    EXPECT_LT(out.find(tagged.string()), out.find(bare.string()));
}

// The version each tag is written as, and that every frame not named stays.
struct SetCase {
    int before;  // the tag mutagen writes: 3, 4, or 0 for none
    // Put between the command and the KEY=VALUE arguments. Empty means that the program picks the
    // version itself.
    std::vector<std::string> options;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SetCase.
void PrintTo(const SetCase& c, std::ostream* os) { *os << "v2." << c.before << " to " << c.after; }
class SetVersion : public ::testing::TestWithParam<SetCase> {};

// Sets four values on a file and has both mutagen and the module read the result. What was not
// named is compared with mutagen's reading from before the command, so the test does not depend on
// how mutagen itself stores kTagged.
TEST_P(SetVersion, WritesTheFieldsAndKeepsEveryOtherFrame) {
    const SetCase& c = GetParam();
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3";
    MakeMp3(file);
    if (c.before != 0) MutagenTag(file, c.before, kTagged, dir.path());
    const json before = MutagenRead(file, dir.path());

    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Everyday names and a raw frame identifier are mixed on purpose of coverage: both kinds of
    // key have to work in one command. The composer's name adds a character outside ASCII.
    for (const char* a : {"title=New title", "TPE2=The Band", "year=2001", "composer=\u00c9mile"}) args.push_back(a);
    args.push_back(file.string());
    const Ran ran = Tag(args, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");

    const json after = MutagenRead(file, dir.path());
    // Stops here when no ID3v2 tag was found, since the lookups below need a JSON object.
    ASSERT_FALSE(after.is_null());
    EXPECT_EQ(after["version"], c.after);
    EXPECT_EQ(after["text"]["TIT2"], "New title");
    EXPECT_EQ(after["text"]["TPE2"], "The Band");
    EXPECT_EQ(after["text"]["TCOM"], "\u00c9mile");
    EXPECT_EQ(after["text"]["TDRC"], "2001");  // mutagen gives a 2.3 TYER as TDRC
    // The module gives the year in one field whichever version was written, so the same check
    // serves all cases.
    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(file, v2));
    EXPECT_EQ(v2.Year, L"2001");
    // A file that had no tag has nothing to keep. TIT2 and TCOM are missing from the list because
    // the command replaces them.
    if (c.before != 0) {
        for (const char* kept : {"TPE1", "TALB", "TCON", "TRCK", "COMM"}) EXPECT_EQ(after["text"][kept], before["text"][kept]) << kept;
        EXPECT_EQ(after["others"], before["others"]);  // the picture and the private frame
    }
    // The audio has to remain readable behind the rewritten tag, with the bitrate it was made
    // with.
    mdlID3::MpegInfo info;
    EXPECT_TRUE(mdlID3::ReadMpegInfo(file, info));
    EXPECT_EQ(info.Bitrate, 64);
}

// The first two cases keep the version found, the third shows that an untagged file gets ID3v2.3,
// and the last two convert in each direction.
INSTANTIATE_TEST_SUITE_P(Cases, SetVersion,
                         ::testing::Values(SetCase{3, {}, "2.3"}, SetCase{4, {}, "2.4"}, SetCase{0, {}, "2.3"},
                                           SetCase{3, {"--v2.4"}, "2.4"}, SetCase{4, {"--v2.3"}, "2.3"}));

// As Picard and iTunes leave a file: several TXXX and COMM frames told apart by their
// descriptions, lyrics, a described link, text in UTF-16.
const json kPicard = {
    {"text", {{"TIT2", "Old"}, {"TPE1", "\u00c4rtist"}, {"TCON", "Rock"}, {"TRCK", "2/9"}}},
    {"txxx", {{"MusicBrainz Album Id", "0b3f5b8e"}, {"REPLAYGAIN_TRACK_GAIN", "-3.1 dB"}}},
    {"comments", {{"", "hello"}, {"iTunNORM", " 0000021A"}}},
    {"lyrics", "la la"},
    {"link", "http://tavrin.example/"},
    {"picture", true},
};

// One rewrite of kPicard: the version it starts in, the option given and the version expected
// afterwards.
struct KeepCase {
    int before;
    std::string option;  // "" for the tag's own version
    std::string after;
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << "v2." << c.before << " to " << c.after; }
class SetKeeps : public ::testing::TestWithParam<KeepCase> {};

// Changes the title alone and compares the whole raw reading before and after. A frame lost,
// added, merged with another or stored differently fails the test without being listed here.
TEST_P(SetKeeps, EveryFrameNotNamedAsItIsStored) {
    const KeepCase& c = GetParam();
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3";
    MakeMp3(file);
    json wanted = kPicard;
    wanted["text"][c.before == 3 ? "TYER" : "TDRC"] = "1999";  // as each version names the year
    MutagenTag(file, c.before, wanted, dir.path());
    // Starts as the reading from before the command and is then edited into what set should leave,
    // so anything not edited below must come back unchanged.
    json expected = MutagenRead(file, dir.path())["raw"];

    std::vector<std::string> args = {"set", "title=New"};
    // An empty string would reach the program as an argument of its own, so it is left out. When
    // present, the option follows a KEY=VALUE argument, which the program has to accept.
    if (!c.option.empty()) args.push_back(c.option);
    args.push_back(file.string());
    const Ran ran = Tag(args, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;

    const json after = MutagenRead(file, dir.path());
    EXPECT_EQ(after["version"], c.after);
    expected["TIT2"] = "New";
    // The year alone is named apart by the two versions, and takes the name of the version
    // written.
    if (c.after != "2." + std::to_string(c.before)) {
        // From 3 to "2.4", "2.4" differs from "2.3", so the value expected under TYER moves to
        // TDRC. From 4 to "2.3" it moves the other way.
        const std::string from = c.before == 3 ? "TYER" : "TDRC", to = c.before == 3 ? "TDRC" : "TYER";
        // Copied before the erase, which destroys the element that at() refers to. at() throws if
        // mutagen did not write the year, so a broken setup is not taken for a pass.
        const json year = expected.at(from);
        expected.erase(from);
        expected[to] = year;
        // So is a genre of the table: "(17)Rock" in ID3v2.3, "Rock" in 2.4, as set writes it.
        if (expected.contains("TCON")) expected["TCON"] = c.after == "2.3" ? "(17)Rock" : "Rock";
    }
    EXPECT_EQ(after["raw"], expected) << after["raw"].dump(1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetKeeps,
                         ::testing::Values(KeepCase{3, "", "2.3"}, KeepCase{4, "", "2.4"}, KeepCase{3, "--v2.4", "2.4"},
                                           KeepCase{4, "--v2.3", "2.3"}));

// The ID3v2.2 tag is built byte by byte and put in front of the audio. show has to report it as
// 2.2 without converting the file, and set then writes it as 2.3.
TEST(Set, Version22TagIsShownAsItIsAndRewrittenAs23) {
    const testutil::TempDir dir;
    const fs::path file = dir / "old.mp3";
    MakeMp3(file);
    testutil::Bytes bytes = builders::Tag(2, {builders::Frame22("TT2", builders::Latin1Text("Old title")),
                                              builders::Frame22("TP1", builders::Latin1Text("Old artist"))},
                                          64);
    // The audio must be read before WriteFile replaces the file with the tag and audio together.
    const testutil::Bytes audio = testutil::ReadFile(file);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    testutil::WriteFile(file, bytes);

    Ran ran = Tag({"show", "--json", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const json shown = json::parse(ran.out);
    EXPECT_EQ(shown["id3v2"]["version"], "2.2");
    // The three-letter identifiers TT2 and TP1 are shown under their four-letter names. Comparing
    // the whole object also rules out further fields.
    EXPECT_EQ(shown["id3v2"]["fields"], json({{"TIT2", "Old title"}, {"TPE1", "Old artist"}}));

    ran = Tag({"set", "title=New title", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const json after = MutagenRead(file, dir.path());
    EXPECT_EQ(after["version"], "2.3");
    // The artist was not named in the command, yet has to arrive in the new tag as TPE1.
    EXPECT_EQ(after["text"], json({{"TIT2", "New title"}, {"TPE1", "Old artist"}}));
}

// Frames whose key no change can name: an ID3v2.2 identifier with no ID3v2.3 form, and an
// identifier outside A-Z and 0-9.
TEST(Import, KeysItCannotNameAreNoReasonToRefuseUntilTheLineChangesThem) {
    const testutil::TempDir dir;
    const fs::path v22 = dir / "v22.mp3", v23 = dir / "v23.mp3";
    MakeMp3(v22);
    // Read while v22 is still bare audio. Both files are then written as a tag followed by these
    // same bytes.
    const testutil::Bytes audio = testutil::ReadFile(v22);
    const auto withTag = [&](const fs::path& file, const testutil::Bytes& tag) {
        testutil::WriteFile(file, testutil::Concat({tag, audio}));
    };
    withTag(v22, builders::Tag(2, {builders::Frame22("TT2", builders::Latin1Text("Old")),
                                   builders::Frame22("TDS", builders::Latin1Text("kept"))}));
    // The lower-case letters in Tab1 put it outside the identifiers that a change can name.
    withTag(v23, builders::Tag(3, {builders::Frame23("TIT2", builders::Latin1Text("Old")),
                                   builders::Frame23("Tab1", builders::Latin1Text("kept"))}));
    Ran ran = Tag({"show", "--json", v22.string(), v23.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<json> lines;
    for (const std::string& line : Lines(ran.out)) lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    // Turns the output of show into import lines with the title set to "New" and, if wanted, the
    // odd key changed. Each line is copied in the loop, so the stored lines stay as exported and
    // both calls start from the same state. An empty odd name leaves all keys but the title alone.
    const auto exported = [&](const std::string& odd, const char* oddValue) {
        std::string text;
        for (json line : lines) {
            for (json& entry : line["id3v2"]["keys"]) {
                if (entry["key"] == "TIT2") entry["value"] = "New";
                if (entry["key"] == odd) entry["value"] = oddValue;
            }
            text += line.dump() + "\n";
        }
        return text;
    };

    // A line that changes the odd key is refused, and no file is changed.
    const testutil::Bytes before22 = testutil::ReadFile(v22), before23 = testutil::ReadFile(v23);
    // Only the line for v23 has a Tab1 key, so the line for v22 is acceptable by itself and its
    // file shows whether the import is all or nothing.
    ran = Tag({"set", "--from-json", "-"}, dir.path(), {exported("Tab1", "changed"), {}});
    EXPECT_EQ(ran.status, 2) << ran.err;  // a value refused, as on the command line
    EXPECT_NE(ran.err.find(v23.string() + ": "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("no file was changed"), std::string::npos) << ran.err;
    EXPECT_EQ(testutil::ReadFile(v22), before22);
    EXPECT_EQ(testutil::ReadFile(v23), before23);

    // Left as exported, it is carried: each line's title is set.
    ran = Tag({"set", "--from-json", "-"}, dir.path(), {exported("", ""), {}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const fs::path& f : {v22, v23}) EXPECT_EQ(MutagenRead(f, dir.path())["text"]["TIT2"], "New") << f;
}

// With --v1 one command writes both tags. The track "4/9" is cut to "4" in the ID3v1 block and
// kept whole in ID3v2, and the composer, which has no ID3v1 field, is checked in ID3v2 alone.
TEST(Set, V1WritesTheBlockFieldsToo) {
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3";
    MakeMp3(file);
    const Ran ran = Tag({"set", "--v1", "title=Title", "artist=Artist", "track=4/9", "genre=Jazz", "composer=C", file.string()},
                        dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(file, v1));
    EXPECT_EQ(v1.Title, L"Title");
    EXPECT_EQ(v1.Artist, L"Artist");
    EXPECT_EQ(v1.Track, L"4");
    EXPECT_EQ(v1.Genre, L"Jazz");
    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(file, v2));
    EXPECT_EQ(v2.Track, L"4/9");
    EXPECT_EQ(v2.Composer, L"C");
}

// KEY= with nothing after it deletes the frame instead of storing an empty one. The artist, which
// was not named, shows that the rest of the tag is still there.
TEST(Set, EmptyValueRemovesTheField) {
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3";
    MakeMp3(file);
    MutagenTag(file, 3, kTagged, dir.path());
    const Ran ran = Tag({"set", "title=", "comment=", file.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const json after = MutagenRead(file, dir.path());
    EXPECT_EQ(after["text"]["TPE1"], "Artist");
    EXPECT_FALSE(after["text"].contains("TIT2"));
    EXPECT_FALSE(after["text"].contains("COMM"));
}

// The option given to remove, and which of the two tags must still be readable afterwards.
struct RemoveCase {
    std::string option;
    bool v1Left, v2Left;
};
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.option; }
class Remove : public ::testing::TestWithParam<RemoveCase> {};

// The plain file has two uses: it shows that remove succeeds on a file without tags, and it is the
// reference for the bytes that should be left once both tags are gone.
TEST_P(Remove, TakesOutTheTagsNamedAndKeepsTheAudio) {
    const RemoveCase& c = GetParam();
    const testutil::TempDir dir;
    const fs::path file = dir / "song.mp3", plain = dir / "plain.mp3";
    MakeMp3(file);
    MakeMp3(plain);
    MutagenTag(file, 3, kTagged, dir.path());
    const Ran ran = Tag({"remove", c.option, file.string(), plain.string()}, dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    mdlID3::ID3v1Tag v1;
    mdlID3::ID3v2Tag v2;
    // Each reader returns false when its tag is absent, so its result is compared directly with
    // the expected flag.
    EXPECT_EQ(mdlID3::ReadID3v1(file, v1), c.v1Left);
    EXPECT_EQ(mdlID3::ReadID3v2(file, v2), c.v2Left);
    EXPECT_EQ(MutagenRead(file, dir.path()).is_null(), !c.v2Left);
    // Only with both tags removed can the file equal the untagged one. That comparison also
    // catches padding left behind or audio cut short.
    if (!c.v1Left && !c.v2Left) {
        EXPECT_EQ(testutil::ReadFile(file), testutil::ReadFile(plain));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Remove,
                         ::testing::Values(RemoveCase{"--v1", false, true}, RemoveCase{"--v2", true, false},
                                           RemoveCase{"--all", false, false}));

// Files that are not MP3 audio, made by ffmpeg and named .mp3: a PNG image, and two WAV files,
// one of PCM and one whose data are MPEG audio frames. No command changes a byte of them.
TEST(NotMp3, FilesOfOtherFormatsAreLeftByteForByte) {
    const testutil::TempDir dir;
    // The options name the output format with -f because ffmpeg would otherwise choose it by the
    // .mp3 ending.
    const struct {
        const char* name;
        std::vector<std::string> ffmpeg;  // input and output options
        const char* reason;
    } made[] = {
        {"picture.mp3", {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", "-c:v", "png", "-f", "image2"}, "it looks like a PNG image"},
        {"pcm.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le", "-f", "wav"}, "it looks like a WAV file"},
        {"mpeg-in-wav.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", "-b:a", "64k", "-f", "wav"},
         "it looks like a WAV file"},
    };
    // These cover writing ID3v2, writing both tags and removing tags. Each has at least two words,
    // which the trace message below relies on.
    const std::vector<std::vector<std::string>> commands = {{"set", "title=x"}, {"set", "--v1", "title=x"}, {"remove", "--all"}};
    for (const auto& m : made) {
        const fs::path file = dir / m.name;
        std::vector<std::string> argv = {FFMPEG, "-nostdin", "-loglevel", "error"};
        argv.insert(argv.end(), m.ffmpeg.begin(), m.ffmpeg.end());
        argv.push_back(file.string());
        const Ran ffmpeg = clitest::Run(argv, dir.path());
        ASSERT_EQ(ffmpeg.status, 0) << ffmpeg.err;
        const testutil::Bytes before = testutil::ReadFile(file);
        // Taken by value because the file's path is appended, which must not carry over to the
        // next file.
        for (std::vector<std::string> args : commands) {
            // The parentheses build a std::string first; a const char* plus a string literal would
            // not compile.
            SCOPED_TRACE(m.name + (" " + args[0] + " " + args[1]));
            args.push_back(file.string());
            const Ran ran = Tag(args, dir.path());
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(ran.out, "");
            // The whole of standard error is compared, so one message is expected and nothing
            // besides.
            EXPECT_EQ(ran.err, "tavrin-tag: " + file.string() + ": not MP3 audio, left alone: " + m.reason + "\n");
            // The bytes were read before the first command, so a change made by any of the
            // commands shows here.
            EXPECT_EQ(testutil::ReadFile(file), before);
        }
    }
}

// One command line with its expected status and message. The paths are placeholders, since the
// cases are built before a test has its temporary folder.
struct StatusCase {
    std::vector<std::string> args;  // "FILE": an MP3 file, "MISSING": no file, "TEXT": not MP3
    int status;
    std::string err;  // a part of standard error
};
void PrintTo(const StatusCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << ' ';
    *os << "-> " << c.status;
}
class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsSuccessFailureAndMisuse) {
    const StatusCase& c = GetParam();
    const testutil::TempDir dir;
    MakeMp3(dir / "a.mp3");
    // A run of the letter n holds no 0xFF byte, with which every MPEG audio frame header starts,
    // so no frame can be found.
    testutil::WriteFile(dir / "notes.mp3", testutil::Bytes(3000, 'n'));
    std::vector<std::string> args;
    // A placeholder is replaced only when it is the whole argument; options and KEY=VALUE
    // arguments pass through unchanged.
    for (const std::string& a : c.args)
        args.push_back(a == "FILE"      ? (dir / "a.mp3").string()
                       : a == "MISSING" ? (dir / "none.mp3").string()
                       : a == "TEXT"    ? (dir / "notes.mp3").string()
                                        : a);
    const Ran ran = Tag(args, dir.path());
    EXPECT_EQ(ran.status, c.status) << ran.err;
    // An empty expected text is found at position 0 of any output, so those cases check the status
    // alone.
    EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
}

// Status 0 is success, 1 means that a file is missing or is not MP3 audio, and 2 means that the
// command line itself is wrong, even where the file named is good.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    ::testing::Values(StatusCase{{"show", "FILE"}, 0, ""}, StatusCase{{"set", "title=x", "FILE"}, 0, ""},
                      StatusCase{{"remove", "--all", "FILE"}, 0, ""}, StatusCase{{"--help"}, 0, ""},
                      StatusCase{{"show", "MISSING"}, 1, "none.mp3: no such file or directory"},
                      StatusCase{{"show", "TEXT"}, 1, "notes.mp3: not MP3 audio: no MPEG audio frame"},
                      StatusCase{{"set", "title=x", "MISSING"}, 1, "none.mp3: no such file or directory"},
                      StatusCase{{"remove", "--all", "MISSING"}, 1, "none.mp3: no such file or directory"},
                      StatusCase{{}, 2, "tavrin-tag: "}, StatusCase{{"show"}, 2, "name at least one file"},
                      StatusCase{{"frobnicate", "FILE"}, 2, ""}, StatusCase{{"show", "--bogus", "FILE"}, 2, ""},
                      StatusCase{{"set", "FILE"}, 2, "at least one KEY=VALUE"},
                      StatusCase{{"set", "nosuch=1", "FILE"}, 2, "no such key: nosuch"},
                      StatusCase{{"set", "--v2.3", "--v2.4", "title=x", "FILE"}, 2, "exclude each other"},
                      StatusCase{{"set", "--v1", "--leave-v1", "title=x", "FILE"}, 2, "--v1 and --leave-v1 exclude each other"},
                      StatusCase{{"remove", "FILE"}, 2, "--v1, --v2, --all, --frame KEY or --picture"},
                      StatusCase{{"show", "-j", "0", "FILE"}, 2, ""}));

TEST(Version, NamesTheProgramAndItsVersion) {
    const testutil::TempDir dir;
    const Ran ran = Tag({"--version"}, dir.path());
    EXPECT_EQ(ran.status, 0);
    // TAGGER_VERSION has to be a string literal, because the compiler joins it to the literals on
    // either side.
    EXPECT_EQ(ran.out, "tavrin-tag (Tavrin MP3 Tagger) " TAGGER_VERSION "\n");
}

}  // namespace
}  // namespace clitest
