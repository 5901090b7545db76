// What a save keeps of the old tag: the frame an unchanged field was read from, every frame
// of a kind but the one a changed field replaces, lists, full dates, and the frames of the
// other version in the form of the version written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_write.h"
#include "mdlID3/kept_frames.h"
#include "mdlID3/mdlID3.h"
#include "mdlID3/primitives.h"
#include "support.h"

using namespace mdlID3;

namespace {

// A frame of a written tag, status flags included.
struct Raw {
    std::string id;
    Bytes content;
    // The first of the two flag bytes in the frame header. The second, with the format flags, is
    // not recorded, so the expected lists say nothing about it.
    uint8_t status = 0;
    // Lets whole frame lists be compared with one EXPECT_EQ, order included.
    bool operator==(const Raw&) const = default;
};

// Used by the test library to print a frame when lists differ. The stored "Hi" frame with status
// 0x20 prints as TIT2 [32] ...H.i..., with a dot for each byte outside printable ASCII.
std::ostream& operator<<(std::ostream& os, const Raw& r) {
    // Without the int conversion the status byte would be printed as a character.
    os << r.id << " [" << int(r.status) << "] ";
    for (uint8_t b : r.content) os << (b >= 0x20 && b < 0x7F ? char(b) : '.');
    return os;
}

// The frames of the v2.3/v2.4 tag a save wrote (no extended header, no unsynchronisation).
std::vector<Raw> RawFrames(const Bytes& file) {
    std::vector<Raw> out;
    // TagSize counts the ten header bytes too, so this is the offset of the first byte behind the
    // tag.
    const size_t end = TagSize(file);
    // The major version decides how frame sizes are read. Both versions have ten-byte frame
    // headers, so the rest of the walk is the same.
    const bool v24 = file.at(3) == 4;
    // Starts behind the tag header and ends at the first zero byte, which is padding, or where no
    // whole frame header fits any more.
    for (size_t p = 10; p + 10 <= end && file[p] != 0;) {
        Raw r;
        r.id.assign(file.begin() + long(p), file.begin() + long(p) + 4);
        // v2.3 sizes are plain, v2.4 sizes carry seven bits a byte: the bytes 0 0 1 0x48 mean 128
        // + 72 = 200 in v2.4 but 328 read as plain.
        const uint32_t n = written::SizeAt(file, p + 4, v24);
        r.status = file[p + 8];
        EXPECT_LE(p + 10 + n, end) << r.id;
        // The expectation above reports a frame that runs past the tag but does not stop the walk.
        // Leaving here keeps the copy below inside the tag.
        if (p + 10 + n > end) break;
        r.content.assign(file.begin() + long(p) + 10, file.begin() + long(p + 10 + n));
        out.push_back(r);
        p += 10 + n;
    }
    return out;
}

// Content builders: e, text; e, language, description, text; e, description, text.
Bytes Text0(const std::string& s) { return Latin1Text(s); }
// The bytes follow the encoding byte untouched and without a terminator, so each row spells out
// its zeros and byte-order marks itself.
Bytes TextIn(uint8_t e, const Bytes& bytes) { return Concat({{e}, bytes}); }
// The text gets no terminator here, whereas a field encoded from the record ends in one. An
// expected frame of Comm plus {0} was therefore encoded anew, and one of Comm alone was carried
// over from the old tag.
Bytes Comm(const std::string& lang, const std::string& desc, const std::string& text) {
    return Concat({{0}, Ascii(lang), Ascii(desc), {0}, Ascii(text)});
}
// Serves for WXXX as well, which has the same layout in encoding 0: description, zero byte, then
// the link.
Bytes Txxx(const std::string& desc, const std::string& text) { return Concat({{0}, Ascii(desc), {0}, Ascii(text)}); }
// "Hi" fits single bytes, so encoding it anew would give encoding 0. Finding these bytes in the
// new tag shows that the stored frame was kept.
const Bytes kUtf16Hi = {0x01, 0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0};  // "Hi" in UTF-16 with its terminator
const Bytes kPriv = Concat({Ascii("owner"), {0, 1, 2, 3}});

// One round of reading, editing and saving. The old tag goes into a file in front of some audio,
// is read into a record, changed by edit, and saved in the given version.
struct SaveCase {
    const char* what;
    Bytes tag;                                  // the old tag
    // Some edits first check the value that was read, because which frame a field shows decides
    // which frame a change replaces. Both save tests call it, so those checks run in each.
    std::function<void(ID3v2Tag&)> edit;        // the user's change to what was read
    int32_t version;                            // 0: v2.3, 1: v2.4
    std::vector<Raw> expected;                  // the frames of the new tag, in order
    // Passed on by SavesKeepWhatTheUserDidNotChange alone. The stability test saves without
    // options, so there an emptied field carries its old frame over.
    std::vector<Text> removed = {};             // WriteOptions::RemovedFields
    // Drops old frames other than those of unchanged fields; the row that sets it loses its PRIV
    // frame but keeps the stored title.
    bool clearOld = false;
    // False where the saved record and the one read back may differ: a mood written into a v2.3
    // TXXX does not come back as Mood, and an emptied field not asked to be removed shows its old
    // value again.
    bool readsBackAsWritten = true;             // ReadID3v2 gives the record that was saved
};

// Stands in where nothing is edited. The tests call edit without a check, and an empty
// std::function would throw.
void NoEdit(ID3v2Tag&) {}

// Each mend as one or two rows: the window's round of reading, editing and saving.
const std::vector<SaveCase>& SaveCases() {
    // Built on the first call, when the constants above it are already initialised, and kept for
    // the whole run, so the returned reference stays valid.
    static const std::vector<SaveCase> cases = {
        {"an unchanged field keeps its frame as stored: encoding, flags",
         Tag(3, {Frame23("TIT2", kUtf16Hi, 0, 0x20), Frame23("TPE1", Text0("Ann"))}), NoEdit, 0,
         {{"TIT2", kUtf16Hi, 0x20}, {"TPE1", Text0("Ann")}}},
        {"a changed field is encoded anew in the place of its frame",
         Tag(3, {Frame23("TIT2", kUtf16Hi), Frame23("TPE1", Text0("Ann"))}), [](ID3v2Tag& r) { r.Title = L"New"; }, 0,
         {{"TIT2", Concat({Text0("New"), {0}})}, {"TPE1", Text0("Ann")}}},
        {"iTunes comments beside the user's: the user's is shown and replaced, the others kept",
         Tag(3, {Frame23("COMM", Comm("eng", "iTunNORM", " 0000")), Frame23("COMM", Comm("eng", "", "mine")),
                 Frame23("COMM", Comm("eng", "iTunSMPB", " 1111"))}),
         [](ID3v2Tag& r) {
             // The comment without a description is shown although a described one follows it.
             EXPECT_EQ(r.Comment, L"mine");
             // The new frame stands second, where the old comment stood, between the two iTunes
             // frames.
             r.Comment = L"yours";
         },
         0,
         {{"COMM", Comm("eng", "iTunNORM", " 0000")}, {"COMM", Concat({Comm("eng", "", "yours"), {0}})},
          {"COMM", Comm("eng", "iTunSMPB", " 1111")}}},
        {"a written frame takes the place of every old frame of its key",
         Tag(3, {Frame23("COMM", Comm("eng", "", "a")), Frame23("COMM", Comm("eng", "iTunNORM", " 0000")),
                 Frame23("COMM", Comm("eng", "", "b"))}),
         [](ID3v2Tag& r) {
             // Of two comments with the same language and no description, the later one is shown.
             EXPECT_EQ(r.Comment, L"b");
             // Both old frames, "a" and "b", give way to one. It stands where "b" stood, behind
             // the iTunNORM frame, and so not where the first of them was.
             r.Comment = L"c";
         },
         0, {{"COMM", Comm("eng", "iTunNORM", " 0000")}, {"COMM", Concat({Comm("eng", "", "c"), {0}})}}},
        {"comments in two languages: the last is shown and replaced with its language",
         Tag(3, {Frame23("COMM", Comm("eng", "", "english")), Frame23("COMM", Comm("deu", "", "deutsch"))}),
         [](ID3v2Tag& r) {
             // Without a description in either, the later comment is shown, whatever its language.
             EXPECT_EQ(r.Comment, L"deutsch");
             // Language is part of what tells comments apart: the English one stays, and the new
             // text goes out as "deu", not as the default "eng".
             r.Comment = L"neu";
         },
         0, {{"COMM", Comm("eng", "", "english")}, {"COMM", Concat({Comm("deu", "", "neu"), {0}})}}},
        {"only described comments (iTunes' iTunNORM, iTunSMPB): the last is shown, a new value goes into a plain one",
         Tag(3, {Frame23("COMM", Comm("eng", "a", "1")), Frame23("COMM", Comm("eng", "b", "2"))}),
         [](ID3v2Tag& r) {
             // With no plain comment in the tag, the last described one fills the field.
             EXPECT_EQ(r.Comment, L"2");
             // The shown frame, described "b", is not overwritten. The new text becomes a plain
             // comment in front, and both described ones stay.
             r.Comment = L"3";
         },
         0, {{"COMM", Concat({Comm("eng", "", "3"), {0}})}, {"COMM", Comm("eng", "a", "1")}, {"COMM", Comm("eng", "b", "2")}}},
        {"user texts by description: a new one has none, every described one stays",
         Tag(4, {Frame24("TXXX", Txxx("replaygain_track_gain", "-6.2 dB")), Frame24("TXXX", Txxx("MusicBrainz Album Id", "x"))}),
         [](ID3v2Tag& r) {
             // Shown from the last described frame, since no TXXX here has an empty description.
             EXPECT_EQ(r.UserText, L"x");
             // Goes into a TXXX of its own, so the album identifier "x" that was shown keeps its
             // frame and its value.
             r.UserText = L"y";
         },
         1, {{"TXXX", Concat({Txxx("", "y"), {0}})}, {"TXXX", Txxx("replaygain_track_gain", "-6.2 dB")},
             {"TXXX", Txxx("MusicBrainz Album Id", "x")}}},
        {"a v2.4 list kept unchanged",
         Tag(4, {Frame24("TPE1", Concat({Text0("A"), {0}, Ascii("B")}))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Artist, L"A/B"); }, 1, {{"TPE1", Concat({Text0("A"), {0}, Ascii("B")})}}},
        {"a v2.4 list changed is the one string typed",
         Tag(4, {Frame24("TPE1", Concat({Text0("A"), {0}, Ascii("B")}))}), [](ID3v2Tag& r) { r.Artist = L"A/C"; }, 1,
         {{"TPE1", Concat({Text0("A/C"), {0}})}}},
        {"a v2.4 list in v2.3 is joined with /",
         Tag(4, {Frame24("TPE1", Concat({Text0("A"), {0}, Ascii("B")}))}), NoEdit, 0, {{"TPE1", Text0("A/B")}}},
        {"a UTF-8 list of an older tag re-encoded for v2.3 stays a list",
         Tag(3, {Frame23("TEXT", TextIn(3, {0xC3, 0xA9, 0, 0xC3, 0xBC}))}), NoEdit, 0,
         {{"TEXT", TextIn(0, {0xE9, 0, 0xFC})}}},
        {"a UTF-8 list of a v2.2 tag re-encoded for v2.3 stays a list",
         Tag(2, {Frame22("TXT", TextIn(3, {0xC3, 0xA9, 0, 0xC3, 0xBC}))}), NoEdit, 0, {{"TEXT", TextIn(0, {0xE9, 0, 0xFC})}}},
        {"terminators that end a v2.2 text are no list items in v2.4",
         Tag(2, {Frame22("TT2", TextIn(0, {'1', 0, 0}))}), NoEdit, 1, {{"TIT2", TextIn(0, {'1', 0})}}},
        {"terminators that end a v2.3 list are no list items in v2.4",
         Tag(3, {Frame23("TPE1", TextIn(0, {'A', 0, 'B', 0, 0, 0}))}), NoEdit, 1, {{"TPE1", TextIn(0, {'A', 0, 'B', 0})}}},
        {"a full date stays whole while the year is unchanged",
         Tag(4, {Frame24("TDRC", Text0("2003-04-11")), Frame24("TDRL", Text0("2003-05-01"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Year, L"2003"); }, 1,
         {{"TDRC", Text0("2003-04-11")}, {"TDRL", Text0("2003-05-01")}}},
        {"a changed year replaces year, date and time",
         Tag(3, {Frame23("TYER", Text0("2003")), Frame23("TDAT", Text0("1104")), Frame23("TIME", Text0("1230")),
                 Frame23("TIT2", Text0("t"))}),
         [](ID3v2Tag& r) { r.Year = L"2004"; }, 0, {{"TYER", Concat({Text0("2004"), {0}})}, {"TIT2", Text0("t")}}},
        {"v2.3 year, date and time become one v2.4 timestamp",
         Tag(3, {Frame23("TYER", Text0("2003")), Frame23("TDAT", Text0("1104")), Frame23("TIME", Text0("1230"))}), NoEdit, 1,
         {{"TDRC", Concat({Text0("2003-04-11T12:30"), {0}})}}},
        {"a v2.4 timestamp becomes v2.3 year, date and time",
         Tag(4, {Frame24("TDRC", Text0("2003-04-11T12:30:15"))}), NoEdit, 0,
         {{"TYER", Concat({Text0("2003"), {0}})}, {"TDAT", Concat({Text0("1104"), {0}})}, {"TIME", Concat({Text0("1230"), {0}})}}},
        {"a v2.4 timestamp beside a later stray TYER: v2.3 takes the year shown, without the other's date",
         Tag(4, {Frame24("TDRC", Text0("2001-02-03")), Frame24("TYER", Text0("1990"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Year, L"1990"); }, 0, {{"TYER", Text0("1990")}}},
        {"a v2.4 timestamp shown beside a stray TYER gives v2.3 its year and date",
         Tag(4, {Frame24("TYER", Text0("1990")), Frame24("TDRC", Text0("2001-02-03"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Year, L"2001"); }, 0,
         {{"TYER", Concat({Text0("2001"), {0}})}, {"TDAT", Concat({Text0("0302"), {0}})}}},
        {"v2.3 year and date beside a later timestamp: the date of the year shown",
         Tag(3, {Frame23("TYER", Text0("1990")), Frame23("TDAT", Text0("1104")), Frame23("TDRC", Text0("2001-02-03"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Year, L"2001"); }, 0,
         {{"TYER", Concat({Text0("2001"), {0}})}, {"TDAT", Concat({Text0("0302"), {0}})}}},
        {"a timestamp of the year shown gives v2.3 the date the tag lacks",
         Tag(4, {Frame24("TDRC", Text0("2001-02-03")), Frame24("TYER", Text0("2001"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Year, L"2001"); }, 0,
         {{"TDAT", Concat({Text0("0302"), {0}})}, {"TYER", Text0("2001")}}},
        {"UTF-8 in v2.3: single bytes when they fit, else UTF-16",
         Tag(4, {Frame24("TALB", TextIn(3, {0xC3, 0x9C, 'b'})), Frame24("TPE1", TextIn(3, {0xD0, 0x9F}))}), NoEdit, 0,
         {{"TALB", TextIn(0, {0xDC, 'b'})}, {"TPE1", TextIn(1, {0xFF, 0xFE, 0x1F, 0x04})}}},
        {"UTF-16 without byte-order mark in v2.3: single bytes when they fit, else UTF-16 with one",
         Tag(4, {Frame24("TCOM", {2, 0, 'A', 0, 'B'}), Frame24("TXXX", {2, 0, 'd', 0, 0, 0, 'v'}),
                 Frame24("COMM", Concat({{2}, Ascii("eng"), {0, 0, 0x04, 0x1F}})),
                 Frame24("USLT", Concat({{2}, Ascii("eng"), {0, 'v', 0, 0, 0, 'l', 0, 'a'}})),
                 Frame24("APIC", Concat({{2}, Ascii("image/png"), {0, 3, 0, 'c', 0, 0, 0x89}}))}),
         NoEdit, 0,
         {{"TCOM", TextIn(0, {'A', 'B'})}, {"TXXX", TextIn(0, {'d', 0, 'v'})},
          {"COMM", Concat({{1}, Ascii("eng"), {0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0x1F, 0x04}})},
          {"USLT", Concat({{0}, Ascii("eng"), {'v', 0, 'l', 'a'}})},
          {"APIC", Concat({{0}, Ascii("image/png"), {0, 3, 'c', 0, 0x89}})}}},
        {"UTF-8 synchronised lyrics and terms of use in v2.3: single bytes when they fit, else UTF-16",
         Tag(4, {Frame24("SYLT", Concat({{3}, Ascii("eng"), {2, 1}, Ascii("d"), {0, 0xC3, 0xA9, 0, 0, 0, 0, 0x10, 0xC3, 0xBC, 0,
                                                                              0, 0, 0, 0x20}})),
                 Frame24("SYLT", Concat({{3}, Ascii("deu"), {2, 1, 0, 0xE2, 0x82, 0xAC, 0, 0, 0, 1, 0}})),
                 Frame24("USER", Concat({{3}, Ascii("eng"), {0xC3, 0xA9}}))}),
         NoEdit, 0,
         {{"SYLT", Concat({{0}, Ascii("eng"), {2, 1}, Ascii("d"), {0, 0xE9, 0, 0, 0, 0, 0x10, 0xFC, 0, 0, 0, 0, 0x20}})},
          {"SYLT", Concat({{1}, Ascii("deu"), {2, 1, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0xAC, 0x20, 0, 0, 0, 0, 1, 0}})},
          {"USER", Concat({{0}, Ascii("eng"), {0xE9}})}}},
        {"UTF-8 descriptions of kept comments in v2.3",
         Tag(4, {Frame24("COMM", Concat({{3}, Ascii("eng"), {0xC3, 0xA9, 0}, Ascii("x")}))}), NoEdit, 0,
         {{"COMM", Concat({{0}, Ascii("eng"), {0xE9, 0}, Ascii("x")})}}},
        {"TIPL and TMCL become one IPLS; TDOR becomes TORY, its year",
         Tag(4, {Frame24("TIPL", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}})), Frame24("TDOR", Text0("1999-03-02")),
                 Frame24("TMCL", Concat({Text0("guitar"), {0}, Ascii("Bob")}))}),
         NoEdit, 0,
         {{"IPLS", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}, Ascii("guitar"), {0}, Ascii("Bob"), {0}})},
          {"TORY", Text0("1999")}},
         {}, false, false},  // MusicianCredits reads TMCL, which v2.3 holds in IPLS
        {"original date and involved people written anew take v2.3's TORY and IPLS",
         Tag(3, {Frame23("TIT2", Text0("t"))}),
         [](ID3v2Tag& r) {
             // TORY holds a year, so the date is cut to its first four digits: the content is the
             // encoding byte and "1999", five bytes without a terminator.
             r.OrigReleaseTime = L"1999-03-02";
             // The slash stays a character of one string; it is not turned back into a separator
             // between list items.
             r.InvolvedPeople = L"mix/Ann";
         },
         0, {{"TORY", Text0("1999")}, {"IPLS", Concat({Text0("mix/Ann"), {0}})}, {"TIT2", Text0("t")}},
         {}, false, false},  // the reader fills neither field
        {"original date and involved people written anew in v2.4",
         Tag(3, {Frame23("TIT2", Text0("t"))}),
         [](ID3v2Tag& r) {
             // In v2.4 the same value goes whole into TDOR, with its month, day and terminator.
             r.OrigReleaseTime = L"1999-03-02";
             r.InvolvedPeople = L"mix/Ann";
         },
         1, {{"TDOR", Concat({Text0("1999-03-02"), {0}})}, {"TIPL", Concat({Text0("mix/Ann"), {0}})}, {"TIT2", Text0("t")}},
         {}, false, false},
        {"changed musician credits join v2.3's IPLS as unchanged ones do",
         Tag(4, {Frame24("TIPL", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}})),
                 Frame24("TMCL", Concat({Text0("guitar"), {0}, Ascii("Bob")}))}),
         [](ID3v2Tag& r) {
             // The zero byte between the two items of the stored list is shown as a slash.
             EXPECT_EQ(r.MusicianCredits, L"guitar/Bob");
             // Replaces "guitar" and "Bob" and is appended to the people from TIPL. The frame then
             // ends in two zero bytes: one ends "bass", the other an empty name, as IPLS is a list
             // of pairs.
             r.MusicianCredits = L"bass";
         },
         0, {{"IPLS", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}, Ascii("bass"), {0, 0}})}}, {}, false, false},
        {"credits an earlier save merged into IPLS are not added to it again",
         Tag(4, {Frame24("TIPL", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}, Ascii("guitar"), {0}, Ascii("Bob"), {0}})),
                 Frame24("TMCL", Concat({Text0("guitar"), {0}, Ascii("Bob"), {0}, Ascii("bass"), {0}, Ascii("Cy")}))}),
         NoEdit, 0,
         {{"IPLS", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}, Ascii("guitar"), {0}, Ascii("Bob"), {0}, Ascii("bass"), {0},
                           Ascii("Cy"), {0}})}},
         {}, false, false},
        {"musicians standing before the involved people follow them in IPLS, where the first stood",
         Tag(4, {Frame24("TIT2", Text0("t")), Frame24("TMCL", Concat({Text0("guitar"), {0}, Ascii("Bob")})),
                 Frame24("TIPL", Concat({Text0("mix"), {0}, Ascii("Ann")}))}),
         NoEdit, 0,
         {{"TIT2", Text0("t")},
          {"IPLS", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}, Ascii("guitar"), {0}, Ascii("Bob"), {0}})}},
         {}, false, false},
        {"a v2.3 IPLS and TORY written as v2.3 stay as stored",
         Tag(3, {Frame23("IPLS", Concat({Text0("producer"), {0}, Ascii("Jane Doe"), {0}})), Frame23("TORY", Concat({Text0("1999"), {0}}))}),
         NoEdit, 0,
         {{"IPLS", Concat({Text0("producer"), {0}, Ascii("Jane Doe"), {0}})}, {"TORY", Concat({Text0("1999"), {0}})}}},
        {"IPLS becomes TIPL, TORY becomes TDOR; v2.3-only texts go into TXXX frames named after them",
         Tag(3, {Frame23("IPLS", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}})), Frame23("TORY", Text0("1999")),
                 Frame23("TSIZ", Text0("100")), Frame23("TRDA", TextIn(1, {0xFF, 0xFE, 'x', 0}))}),
         NoEdit, 1,
         {{"TIPL", Concat({Text0("mix"), {0}, Ascii("Ann"), {0}})}, {"TDOR", Text0("1999")}, {"TXXX", Txxx("TSIZ", "100")},
          {"TXXX", TextIn(1, {0xFF, 0xFE, 'T', 0, 'R', 0, 'D', 0, 'A', 0, 0, 0, 0xFF, 0xFE, 'x', 0})}},
         {}, false, false},  // the user text field reads the last described TXXX
        {"v2.4-only texts go into TXXX frames in v2.3, TMOO under Picard's name",
         Tag(4, {Frame24("TDRL", Text0("2003-05-01")), Frame24("TDTG", Text0("2004")), Frame24("TDEN", Text0("2002")),
                 Frame24("TMOO", TextIn(3, {'c', 0, 0xC3, 0xA9})), Frame24("TPRO", Text0("p")), Frame24("TSST", Text0("Disc"))}),
         NoEdit, 0,
         {{"TXXX", Txxx("TDRL", "2003-05-01")}, {"TXXX", Txxx("TDTG", "2004")}, {"TXXX", Txxx("TDEN", "2002")},
          {"TXXX", Concat({Txxx("MOOD", "c/"), {0xE9}})}, {"TXXX", Txxx("TPRO", "p")}, {"TXXX", Txxx("TSST", "Disc")}},
         {}, false, false},  // the fields of those frames read nothing from a TXXX
        {"TXXX frames named by an identifier come back to their own frames in their version; TXXX:MOOD stays",
         Tag(3, {Frame23("TXXX", Txxx("MOOD", "calm")), Frame23("TXXX", Txxx("TDRL", "2003")), Frame23("TXXX", Txxx("TSIZ", "9"))}),
         NoEdit, 1, {{"TXXX", Txxx("MOOD", "calm")}, {"TDRL", Text0("2003")}, {"TXXX", Txxx("TSIZ", "9")}}, {}, false, false},
        {"a v2.4-only frame beside its TXXX takes the TXXX's place in v2.3; in v2.4 both stay",
         Tag(4, {Frame24("TXXX", Txxx("MOOD", "old")), Frame24("TIT2", Text0("t")), Frame24("TMOO", Text0("new"))}), NoEdit, 0,
         {{"TXXX", Txxx("MOOD", "new")}, {"TIT2", Text0("t")}}, {}, false, false},
        {"a mood written anew in v2.3 goes into its TXXX",
         Tag(3, {Frame23("TIT2", Text0("t"))}), [](ID3v2Tag& r) { r.Mood = L"calm"; }, 0,
         {{"TXXX", Concat({Txxx("MOOD", "calm"), {0}})}, {"TIT2", Text0("t")}}, {}, false, false},
        {"iTunes v2.2 names take their v2.3 forms; other v2.2-only frames are left out",
         Tag(2, {Frame22("TCP", Text0("1")), Frame22("TST", Text0("sort")), Frame22("ZZZ", Text0("x")), Frame22("TT2", Text0("t"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.TitleSortOrder, L"sort"); }, 0,
         {{"TCMP", Text0("1")}, {"TSOT", Text0("sort")}, {"TIT2", Text0("t")}}},
        {"v2.2 frames with a v2.3 counterpart are kept under it",
         Tag(2, {Frame22("TOA", Text0("orig")), Frame22("TXT", Text0("words")), Frame22("TSI", Text0("100")),
                 Frame22("MCI", {1, 2, 3}), Frame22("TT2", Text0("t"))}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.OrigArtist, L"orig"); }, 0,
         {{"TSIZ", Text0("100")}, {"MCDI", {1, 2, 3}}, {"TOPE", Text0("orig")}, {"TEXT", Text0("words")}, {"TIT2", Text0("t")}}},
        {"status flags are kept in the output version's place; discard-on-alter frames go",
         Tag(3, {Frame23("PRIV", kPriv, 0, 0x20), Frame23("PCNT", {0, 0, 0, 9}, 0, 0x80), Frame23("TIT2", Text0("t"), 0, 0x40)}),
         NoEdit, 1, {{"PRIV", kPriv, 0x10}, {"TIT2", Text0("t"), 0x20}}},
        {"a field's frame flagged discard-on-alter gives way to a frame of the value shown",
         Tag(3, {Frame23("TIT2", Text0("t"), 0, 0x80), Frame23("TPE1", Text0("a"))}), NoEdit, 0,
         {{"TIT2", Concat({Text0("t"), {0}})}, {"TPE1", Text0("a")}}},
        {"an emptied field asked to be removed takes its frame only",
         Tag(3, {Frame23("COMM", Comm("eng", "iTunNORM", " 0000")), Frame23("COMM", Comm("eng", "", "mine"))}),
         [](ID3v2Tag& r) { r.Comment.clear(); }, 0, {{"COMM", Comm("eng", "iTunNORM", " 0000")}}, {L"COMM"}, false, false},
        {"an emptied field not asked to be removed carries its frame over",
         Tag(3, {Frame23("COMM", Comm("eng", "", "mine"))}), [](ID3v2Tag& r) { r.Comment.clear(); }, 0,
         {{"COMM", Comm("eng", "", "mine")}}, {}, false, false},
        {"a removed year takes date and time with it",
         Tag(3, {Frame23("TYER", Text0("2003")), Frame23("TDAT", Text0("1104")), Frame23("TIT2", Text0("t"))}),
         [](ID3v2Tag& r) { r.Year.clear(); }, 0, {{"TIT2", Text0("t")}}, {L"TYER"}},
        {"clearOld keeps the frame of an unchanged field and drops the rest",
         Tag(3, {Frame23("TIT2", kUtf16Hi), Frame23("PRIV", kPriv), Frame23("TPE1", Text0("Ann"))}),
         [](ID3v2Tag& r) { r.Artist.clear(); }, 0, {{"TIT2", kUtf16Hi}}, {}, true},
        {"a changed field goes where the frame without content it was read from stood",
         Tag(3, {Frame23("TPE1", Text0("A")), Frame23("TIT2", Text0("t")), Frame23("TPE1", {})}),
         [](ID3v2Tag& r) {
             // The last TPE1 wins even without content, so it hides the "A" of the first one.
             EXPECT_EQ(r.Artist, L"");
             // The new frame stands behind TIT2, where the empty one was. The overridden "A" goes
             // too, or the tag would hold two artists.
             r.Artist = L"B";
         },
         0, {{"TIT2", Text0("t")}, {"TPE1", Concat({Text0("B"), {0}})}}},
        {"a field a frame without content empties carries the frame it overrode over, as any empty field does",
         Tag(3, {Frame23("TPE1", Text0("A")), Frame23("TIT2", Text0("t")), Frame23("TPE1", {})}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Artist, L""); }, 0, {{"TPE1", Text0("A")}, {"TIT2", Text0("t")}},
         {}, false, false},  // the frame without content is written as nothing: the one it overrode shows
        {"a comment a frame without content empties keeps the plain and the described ones",
         Tag(3, {Frame23("COMM", Comm("eng", "", "x")), Frame23("COMM", Comm("eng", "iTunNORM", " 0000")), Frame23("COMM", {})}),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Comment, L""); }, 0,
         {{"COMM", Comm("eng", "", "x")}, {"COMM", Comm("eng", "iTunNORM", " 0000")}}, {}, false, false},
        {"a field a frame without content empties, asked to be removed, takes the frames it overrode with it",
         Tag(3, {Frame23("TPE1", Text0("A")), Frame23("TIT2", Text0("t")), Frame23("TPE1", {})}), NoEdit, 0,
         {{"TIT2", Text0("t")}}, {L"TPE1"}},
        {"a year a frame without content empties, asked to be removed, takes the date frames with it",
         Tag(3, {Frame23("TYER", Text0("2003")), Frame23("TDAT", Text0("1104")), Frame23("TIT2", Text0("t")), Frame23("TYER", {})}),
         NoEdit, 0, {{"TIT2", Text0("t")}}, {L"TYER"}},
        {"a frame flagged as extended header that is none",
         Tag(3, {Frame23("TIT2", Text0("t")), Frame23("PRIV", kPriv)}, 0, 0x40),
         [](ID3v2Tag& r) { EXPECT_EQ(r.Title, L"t"); }, 0, {{"TIT2", Text0("t")}, {"PRIV", kPriv}}},
    };
    return cases;
}

// Each test gets a new folder; the loops inside a test write the same path again for each case.
class FrameKeeping : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay declared after dir, because members are initialised in the order of their
    // declaration and this one uses dir.
    const std::filesystem::path song = dir / "song.mp3";
};

}  // namespace

// Checks each row from three sides: the raw frames in the file, the bytes behind the tag, and the
// record read back.
TEST_F(FrameKeeping, SavesKeepWhatTheUserDidNotChange) {
    for (const SaveCase& c : SaveCases()) {
        SCOPED_TRACE(c.what);
        // The audio bytes show below whether the save moved the end of the tag correctly.
        WriteFile(song, Concat({c.tag, Audio(64)}));
        ID3v2Tag record;
        ASSERT_TRUE(ReadID3v2(song, record));
        c.edit(record);
        WriteOptions options;
        // Names the fields whose frames go when their value in the record is empty. An empty field
        // that is not named has its old frame carried over.
        options.RemovedFields = c.removed;
        Report report;
        ASSERT_TRUE(WriteID3v2Ex(song, record, c.version, c.clearOld, true, options, report));
        const Bytes file = ReadFile(song);
        // The fourth byte of the tag header is the major version: the version argument 0 gives 3,
        // and 1 gives 4.
        EXPECT_EQ(file[3], c.version == 0 ? 3 : 4);
        // Compares order as well as content, which is how the rows pin down where a replaced or
        // added frame stands.
        EXPECT_EQ(RawFrames(file), c.expected);
        // The audio must start right where the new tag says it ends and be unchanged to the last
        // byte, also when the tag has grown.
        EXPECT_EQ(Bytes(file.begin() + long(TagSize(file)), file.end()), Audio(64));
        // A written tag always reads back, without a fault.
        ID3v2Tag back;
        ASSERT_NO_THROW(ASSERT_TRUE(ReadID3v2(song, back)));
        // Compared with the edited record, not with the one first read, so a change that did not
        // reach the file would show here.
        if (c.readsBackAsWritten) {
            Text id, want, got;
            for (int32_t i = 0; i < 58; ++i) {
                GetV2Field(i, record, id, want);
                GetV2Field(i, back, id, got);
                EXPECT_EQ(got, want) << std::string(id.begin(), id.end());
            }
        }
    }
}

// A second save of what was read changes nothing in the tag.
TEST_F(FrameKeeping, ASaveOfWhatWasReadIsStable) {
    // The rows' expected lists are not used here; the first save serves as the reference for the
    // second.
    for (const SaveCase& c : SaveCases()) {
        SCOPED_TRACE(c.what);
        WriteFile(song, Concat({c.tag, Audio(64)}));
        ID3v2Tag record;
        ASSERT_TRUE(ReadID3v2(song, record));
        c.edit(record);
        // Takes clearOld from the row, but has no way to name fields for removal.
        ASSERT_TRUE(WriteID3v2(song, record, c.version, c.clearOld, true));
        const Bytes once = ReadFile(song);
        ID3v2Tag again;
        ASSERT_TRUE(ReadID3v2(song, again));
        // clearOld is false whatever the row says, so the second save has to carry over what the
        // first one wrote. The record is not edited in between.
        ASSERT_TRUE(WriteID3v2(song, again, c.version, false, true));
        // Compares the whole file, so a change in padding or in the order of frames fails too, not
        // just a change of a value.
        EXPECT_EQ(ReadFile(song), once);
    }
}

// When a tag holds several frames of one kind, one without a description goes before described
// ones, wherever it stands. Among equals the last one counts.
TEST_F(FrameKeeping, ReadsTheFieldFromTheFrameWithoutDescription) {
    const struct {
        const char* what;
        std::vector<Bytes> frames;
        // A pointer to the member under test, so one loop can check comment, lyrics, user text and
        // link.
        Text ID3v2Tag::*field;
        Text expected;
    } cases[] = {
        {"comment first", {Frame23("COMM", Comm("eng", "", "plain")), Frame23("COMM", Comm("eng", "d", "described"))},
         &ID3v2Tag::Comment, L"plain"},
        {"comment last", {Frame23("COMM", Comm("eng", "d", "described")), Frame23("COMM", Comm("eng", "", "plain"))},
         &ID3v2Tag::Comment, L"plain"},
        {"last of two plain ones", {Frame23("COMM", Comm("eng", "", "1")), Frame23("COMM", Comm("fra", "", "2"))},
         &ID3v2Tag::Comment, L"2"},
        {"lyrics", {Frame23("USLT", Comm("eng", "", "la")), Frame23("USLT", Comm("eng", "x", "lo"))}, &ID3v2Tag::Lyrics, L"la"},
        {"user text", {Frame23("TXXX", Txxx("", "v")), Frame23("TXXX", Txxx("ASIN", "B0"))}, &ID3v2Tag::UserText, L"v"},
        {"user link", {Frame23("WXXX", Txxx("", "http://a")), Frame23("WXXX", Txxx("Band homepage", "http://b"))},
         &ID3v2Tag::Link, L"http://a"},
        {"only described ones: the last", {Frame23("TXXX", Txxx("a", "1")), Frame23("TXXX", Txxx("b", "2"))},
         &ID3v2Tag::UserText, L"2"},
    };
    for (const auto& c : cases) {
        WriteFile(song, Concat({Tag(3, c.frames), Audio(8)}));
        ID3v2Tag record;
        ASSERT_TRUE(ReadID3v2(song, record));
        EXPECT_EQ(record.*(c.field), c.expected) << c.what;
    }
}

// Some iTunes versions set the extended-header flag with nothing behind it; a real
// extended header still counts.
TEST_F(FrameKeeping, ReadsFramesBehindAnExtendedHeaderFlagWithoutHeader) {
    // Ten bytes in all: the v2.3 size of 6 leaves out its own four bytes and covers two flag bytes
    // and a four-byte padding size.
    const Bytes ext23 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    // Six bytes in all: the v2.4 size of 6 includes its own four bytes, followed by the number of
    // flag bytes, 1, and that one flag byte.
    const Bytes ext24 = {0, 0, 0, 6, 1, 0};
    // Flag 0x40 is set in all four tags. In the first two a frame follows at once, and the letters
    // "TIT2" read as a plain size would come to over 1.4 billion bytes.
    const struct {
        const char* what;
        Bytes tag;
    } cases[] = {
        {"v2.3 without header", Tag(3, {Frame23("TIT2", Text0("t"))}, 16, 0x40)},
        {"v2.4 without header", Tag(4, {Frame24("TIT2", Text0("t"))}, 16, 0x40)},
        {"v2.3 with header", Tag(3, {ext23, Frame23("TIT2", Text0("t"))}, 16, 0x40)},
        {"v2.4 with header", Tag(4, {ext24, Frame24("TIT2", Text0("t"))}, 16, 0x40)},
    };
    for (const auto& c : cases) {
        WriteFile(song, Concat({c.tag, Audio(8)}));
        ID3v2Tag record;
        ASSERT_TRUE(ReadID3v2(song, record));
        EXPECT_EQ(record.Title, L"t") << c.what;
    }
}

// A tag of bytes that hold no frame the walk can read is never replaced by a save that
// keeps old frames; with clearOld it is, as asked.
TEST_F(FrameKeeping, RefusesToReplaceATagWithoutReadableFrames) {
    // A proper v2.3 header that announces 64 bytes, so the tag itself is recognised and the
    // trouble lies in its contents alone.
    Bytes garbage = builders::V2Header(3, 0, 64);
    // Lower-case letters and bytes of value 1: none of them can belong to a frame identifier, and
    // none is zero, so the content does not pass for padding either.
    for (int i = 0; i < 64; ++i) garbage.push_back(uint8_t(i % 7 == 0 ? 0x01 : 'a' + i % 26));
    garbage[10] = 0x01;  // no identifier
    const Bytes original = Concat({garbage, Audio(32)});
    WriteFile(song, original);
    ID3v2Tag record;
    record.Title = L"t";
    EXPECT_FALSE(WriteID3v2(song, record, 0, false, true));
    // A refused save leaves the file byte for byte as it was.
    EXPECT_EQ(ReadFile(song), original);
    Report why;
    EXPECT_FALSE(WriteID3v2Ex(song, record, 0, false, true, WriteOptions{}, why));
    // The variant with a report gives the reason, by which a caller can tell a damaged tag from a
    // failed write.
    EXPECT_EQ(why.status, Status::DamagedTag);
    EXPECT_EQ(ReadFile(song), original);

    // The same record and file as above; clearOld alone makes the difference, as there are then no
    // old frames to keep.
    EXPECT_TRUE(WriteID3v2(song, record, 0, true, true));
    ID3v2Tag back;
    ASSERT_TRUE(ReadID3v2(song, back));
    EXPECT_EQ(back.Title, L"t");

    // A tag of zeros is an empty tag, not a damaged one.
    WriteFile(song, Concat({Tag(3, {}, 64), Audio(32)}));
    // Here clearOld is false again and the save goes through, because padding alone means there is
    // nothing to lose.
    EXPECT_TRUE(WriteID3v2(song, record, 0, false, true));
}

// Identifiers that are no four characters A-Z/0-9 are never written.
TEST_F(FrameKeeping, WritesNoFrameWithAnInvalidIdentifier) {
    // The first identifier has lower-case letters and a space, the second just three characters,
    // so PRIV is the one frame that can be written.
    const std::vector<KeptFrame> old = {{L"ab c", 1, {0}, {}}, {L"XYZ", 1, {0}, {}}, {L"PRIV", 1, {7}, {}}};
    // The empty record adds no frames of its own, so what the tag holds comes from the old list.
    const std::vector<uint8_t> tag = BuildTag(old, ID3v2Tag{}, 0, 0);
    EXPECT_EQ(RawFrames(Bytes(tag.begin(), tag.end())), (std::vector<Raw>{{"PRIV", {7}}}));
}

namespace {

// Bytes this process has read through read(2) and pread(2) so far; -1 without /proc.
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // Reads pairs such as "rchar: 1234" until the wanted key turns up.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Reached when the file could not be opened or has no such key. The test takes it as a sign to
    // skip itself.
    return -1;
}

}  // namespace

// The reading walk goes from frame header to frame header: the payload of a large frame
// that fills no field (a picture) is never read; a large one that fills a field is.
TEST_F(FrameKeeping, ReadingSkipsLargePayloadsThatFillNoField) {
    if (BytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io on this system";
    // Four MiB of payload, far more than the limit checked below, so that reading even one picture
    // would fail the test.
    const Bytes picture = Concat({{0}, Ascii("image/png"), {0, 3, 0}, Bytes(4 << 20, 0x5A)});
    const Bytes lyrics = Concat({Comm("eng", "", ""), Bytes(300 << 10, 'l')});
    for (uint8_t version : {3, 4}) {
        SCOPED_TRACE(int(version));
        auto frame = [&](const std::string& id, const Bytes& c) { return version == 3 ? Frame23(id, c) : Frame24(id, c); };
        // One picture stands before the lyrics and one before TPE1, so the walk must step over
        // both to reach the artist at the end.
        WriteFile(song, Concat({Tag(version, {frame("TIT2", Text0("t")), frame("APIC", picture), frame("USLT", lyrics),
                                              frame("APIC", picture), frame("TPE1", Text0("a"))}),
                                Audio(64)}));
        // Taken after WriteFile and directly before the read, so that preparing the song does not
        // count.
        const long long before = BytesReadSoFar();
        ID3v2Tag record;
        ASSERT_TRUE(ReadID3v2(song, record));
        const long long read = BytesReadSoFar() - before;
        EXPECT_EQ(record.Title, L"t");
        EXPECT_EQ(record.Artist, L"a");
        EXPECT_EQ(record.Lyrics.size(), size_t(300 << 10));
        // The two pictures come to 8 MiB and the lyrics to 300 KiB. The limit of 1 MiB leaves room
        // for headers, windows and the reads of the counter file itself.
        EXPECT_LT(read, 1 << 20) << "the pictures were read";
        // Shows that the counter works: the lyrics fill a field, so at least their 307200 bytes
        // must have been read.
        EXPECT_GE(read, 300 << 10) << "the lyrics were not read";

        // Collecting still reads every frame.
        std::vector<Picture> pictures;
        // The same file read for its pictures, which shows that the payloads skipped above are
        // really there and whole.
        ASSERT_TRUE(ReadPictures(song, pictures));
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[1].Data.size(), size_t(4 << 20));
    }
}

// Whatever the kept list holds, the tag written from it reads back without a fault and
// gives back every frame that has a writable identifier, in both versions.
TEST_F(FrameKeeping, AWrittenTagAlwaysReadsBack) {
    // A fixed seed makes each run the same, as the standard lays down what mt19937 gives. The
    // trace names seed and round, so a failing list can be built again.
    const uint32_t seed = 20261225;
    std::mt19937 random(seed);
    // Text, date, list and binary frames, some of which change their name between the versions,
    // and three identifiers that cannot be written: one of three characters, one with a letter
    // outside ASCII and one in lower case.
    const std::vector<std::wstring> ids = {L"TIT2", L"TXXX", L"COMM", L"USLT", L"WXXX", L"APIC", L"GEOB", L"TDRC", L"TYER",
                                           L"TDAT", L"TIME", L"TORY", L"IPLS", L"TMCL", L"PRIV", L"XYZ", L"T\u00c4ST", L"ab12",
                                           L"TCMP", L"SEEK"};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        std::vector<KeptFrame> old;
        // 0 to 5 frames, so some rounds build a tag from an empty list.
        const int count = int(random() % 6);
        for (int i = 0; i < count; ++i) {
            // 1 to 24 bytes, too short for many of the layouts, so that fields cut off in the
            // middle turn up often.
            Bytes content(1 + random() % 24);
            // About a quarter of the bytes are forced to zero; with purely random ones,
            // terminators and empty strings would be rare.
            for (uint8_t& b : content) b = uint8_t(random() % 4 == 0 ? 0 : random());
            // About half the frames start with one of the encodings 0 to 3. The others mostly
            // start with a byte that is no text encoding.
            if (random() % 2) content[0] = uint8_t(random() % 4);  // a text encoding
            KeptFormat format;
            // Varies the three status bits, discard-on-alter among them, which the check at the
            // end of the round relies on.
            format.Status = uint8_t(random() % 8);
            old.push_back({ids[random() % ids.size()], int32_t(content.size()), content, format});
        }
        // Both tags are built from the same list, so the frames pass through the conversion for
        // each version.
        for (int32_t version : {0, 1}) {
            std::vector<uint8_t> tag;
            // The assignment stands inside the assertion, so an exception while building is
            // reported with its seed and round.
            ASSERT_NO_THROW(tag = BuildTag(old, ID3v2Tag{}, version, 0));
            WriteFile(song, Concat({Bytes(tag.begin(), tag.end()), Audio(16)}));
            ID3v2Tag back;
            ASSERT_NO_THROW(ASSERT_TRUE(ReadID3v2(song, back)));
            for (const Raw& r : RawFrames(ReadFile(song))) {
                EXPECT_TRUE(std::all_of(r.id.begin(), r.id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
                    << r.id;
                // The same flag sits one bit lower in v2.4, 0x40 instead of 0x80, so the mask has
                // to follow the version written.
                EXPECT_EQ(r.status & (version == 0 ? 0x80 : 0x40), 0) << "a discard-on-alter frame was written";
            }
        }
    }
}

// Read lazily, window by window, a tag gives what it gives read whole: unsynchronised
// frames on both sides of window ends, runs of small frames, skipped payloads.
TEST_F(FrameKeeping, LazyReadingGivesWhatTheWholeTagGives) {
    const Bytes ff = {0x00, 'a', 0xFF, 0xE0, 'b'};  // FF E0 is what unsynchronisation guards
    // Format flag 0x02 marks a v2.4 frame as unsynchronised: FF E0 is stored as FF 00 E0 and must
    // lose the zero again. The PRIV frame is full of FF without the flag, so it has to be passed
    // over by its stored size.
    std::vector<Bytes> frames = {Frame24("TIT2", Unsynchronise(ff), 0x02), Frame24("PRIV", Concat({Ascii("o"), {0}, Bytes(70 << 10, 0xFF)})),
                                 Frame24("TPE1", Unsynchronise(ff), 0x02)};
    // 600 frames of 314 to 316 bytes, about 185 KiB together, so that window ends fall among small
    // frames, in headers as well as in contents.
    for (int i = 0; i < 600; ++i)
        frames.push_back(Frame24("TXXX", Concat({Txxx("d" + std::to_string(i), std::string(300, char('a' + i % 26)))})));
    frames.push_back(Frame24("COMM", Unsynchronise(Concat({Comm("eng", "", "x"), {0xFF, 0xE0}})), 0x02));
    // Another large payload that fills no field, put in front of TALB so that the walk must land
    // exactly on an unsynchronised frame after skipping it.
    frames.push_back(Frame24("APIC", Concat({{0}, Ascii("image/png"), {0, 3, 0}, Bytes(200 << 10, 0xFF)})));
    frames.push_back(Frame24("TALB", Unsynchronise(ff), 0x02));
    WriteFile(song, Concat({Tag(4, frames, 100), Audio(16)}));
    ID3v2Tag record;
    ASSERT_TRUE(ReadID3v2(song, record));
    // What the three flagged text frames should give: the bytes behind the encoding byte, decoded
    // without unsynchronisation. That is four characters; a guard zero left in would change the
    // result.
    const Text decoded = BytesToText(ByteView(ff).from(1), 0, true);
    EXPECT_EQ(record.Title, decoded);
    EXPECT_EQ(record.Artist, decoded);
    EXPECT_EQ(record.Album, decoded);
    // All the user texts have descriptions, so the last one is shown. It is number 599, and 599 %
    // 26 = 1 gives 300 times the letter b.
    EXPECT_EQ(record.UserText, Text(300, wchar_t('a' + 599 % 26)));
    // The guard zero between FF and E0 is gone here too, in a frame where language and description
    // come before the text.
    EXPECT_EQ(record.Comment, L"x\u00ff\u00e0");

    // The collecting walk reads the tag whole; its fields' frames are the same ones.
    std::vector<ID3v2Frame> list;
    ASSERT_TRUE(ReadID3v2Frames(song, list));
    // 606 frames: three in front, the 600 user texts and three behind. The 100 bytes of padding
    // add no entry.
    EXPECT_EQ(list.size(), frames.size());
}
