// The one layout description per frame kind: what it splits, composes and re-encodes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mdlID3/frame_layout.h"
#include "mdlID3/primitives.h"
#include "support.h"

using namespace mdlID3;

namespace {

// Checks how frame contents are taken apart, rebuilt and keyed, starting from the layout that
// LayoutOf finds for an identifier. A KindRow pairs raw content with the texts expected from it,
// an empty text meaning that the frame yields none. The table from Rows drives the completeness
// check, the split test and the re-encoding round trip, so a new row is tried in those at once.
// The later tests bring their own data for counters, ratings, list joining, composing and frame
// keys, where the exact bytes or text matter.
struct KindRow {
    const wchar_t* id;
    Kind kind;
    Bytes content;  // in encoding 0
    Text description, language, field;
};

// One row per kind; the completeness check below fails when a kind has none.
const std::vector<KindRow>& Rows() {
    // The description column holds the string that names the frame, so for UFID and POPM it is the
    // leading owner or address string. Pictures, objects, identifiers, ratings and counters carry
    // a payload yet expect an empty field text. The two TIT2 strings are expected as one field,
    // "a/b".
    static const std::vector<KindRow> rows = {
        {L"TIT2", Kind::Text, Concat({{0}, Ascii("a"), {0}, Ascii("b")}), L"", L"", L"a/b"},
        {L"TXXX", Kind::UserText, Concat({{0}, Ascii("d"), {0}, Ascii("v")}), L"d", L"", L"v"},
        {L"COMM", Kind::Comment, Concat({{0}, Ascii("deu"), Ascii("d"), {0}, Ascii("v")}), L"d", L"deu", L"v"},
        {L"WOAR", Kind::Url, Ascii("http://a"), L"", L"", L"http://a"},
        {L"WXXX", Kind::UserUrl, Concat({{0}, Ascii("d"), {0}, Ascii("http://a")}), L"d", L"", L"http://a"},
        {L"TIPL", Kind::People, Concat({{0}, Ascii("mix"), {0}, Ascii("Ann"), {0}}), L"", L"", L"mix/Ann"},
        {L"APIC", Kind::Picture, Concat({{0}, Ascii("image/png"), {0, 3}, Ascii("d"), {0, 0x89, 0x50}}), L"d", L"", L""},
        {L"GEOB", Kind::Object, Concat({{0}, Ascii("a/b"), {0}, Ascii("f"), {0}, Ascii("d"), {0, 7}}), L"d", L"", L""},
        {L"UFID", Kind::Owner, Concat({Ascii("owner"), {0, 1, 2}}), L"owner", L"", L""},
        {L"POPM", Kind::Rating, Concat({Ascii("a@b"), {0, 196, 0, 0, 0, 12}}), L"a@b", L"", L""},
        {L"PCNT", Kind::Counter, {0, 0, 0, 7}, L"", L"", L""},
    };
    return rows;
}

}  // namespace

TEST(FrameLayout, EveryKindHasARow) {
    std::set<Kind> seen;
    for (const KindRow& r : Rows()) seen.insert(r.kind);
    // C++ cannot iterate over an enum, so the kinds are listed by hand. A new Kind has to be added
    // here as well as to Rows, or its absence goes unnoticed.
    for (Kind k : {Kind::Text, Kind::UserText, Kind::Comment, Kind::Url, Kind::UserUrl, Kind::People, Kind::Picture,
                   Kind::Object, Kind::Owner, Kind::Rating, Kind::Counter})
        EXPECT_TRUE(seen.count(k)) << "no row for kind " << int(k);
}

TEST(FrameLayout, SplitsEachKindIntoItsParts) {
    for (const KindRow& r : Rows()) {
        // Narrows the wide identifier for the failure message; the range assumes exactly four
        // characters.
        SCOPED_TRACE(std::string(r.id, r.id + 4));
        const FrameLayout* layout = LayoutOf(r.id);
        // ASSERT rather than EXPECT, because the pointer is dereferenced next. A failure here
        // leaves the whole test, so later rows are not tried.
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->kind, r.kind);
        const FrameParts parts = SplitFrame(*layout, r.content);
        EXPECT_EQ(parts.Description(), r.description);
        EXPECT_EQ(parts.Language(), r.language);
        EXPECT_EQ(FieldTextOf(parts), r.field);
        // The reading walk asks it of the kinds that fill fields.
        if (r.kind == Kind::UserText || r.kind == Kind::Comment || r.kind == Kind::UserUrl || r.kind == Kind::Text)
            EXPECT_EQ(HasEmptyDescription(*layout, r.content), r.description.empty());
    }
}

// Re-encoding keeps every string and every byte that is no string; back in encoding 0 it
// gives the content as it was.
TEST(FrameLayout, ReencodesEachKindBothWays) {
    for (const KindRow& r : Rows()) {
        const FrameLayout& layout = *LayoutOf(r.id);
        // Without a leading encoding byte there is nothing to switch, so such kinds are left out
        // of the round trip.
        if (layout.parts.empty() || layout.parts[0] != Part::Encoding) continue;
        for (int32_t e : {kUtf16Bom, kUtf16BE, kUtf8}) {
            SCOPED_TRACE(std::string(r.id, r.id + 4) + " in encoding " + std::to_string(e));
            const FrameParts parts = SplitFrame(layout, r.content);
            // The last argument is false so that lists stay lists: TIT2 must keep "a" and "b" as
            // two strings. Joined to "a/b", it would fail both the AllStrings comparison and the
            // way back.
            const std::vector<uint8_t> there = Reencode(parts, e, false);
            const FrameParts thereParts = SplitFrame(layout, there);
            EXPECT_EQ(thereParts.encoding, e);
            EXPECT_EQ(AllStrings(thereParts), AllStrings(parts));
            EXPECT_EQ(thereParts.Description(), r.description);
            const std::vector<uint8_t> back = Reencode(thereParts, kLatin1, false);
            // The comparison is byte for byte, so the ending counts too: the TIT2 row stops
            // without a terminator while the TIPL row closes with one, and both must survive two
            // conversions.
            EXPECT_EQ(Bytes(back.begin(), back.end()), r.content);
        }
    }
}

// A text list joined for v2.3; role and name pairs stay pairs.
// A counter is four bytes or more, big-endian; past 64 bits it is none a reader can hold.
TEST(FrameLayout, CountersAndRatingsBothWays) {
    // The values sit on the width boundaries. 0 is still padded to four bytes, 0xFFFFFFFF is the
    // last to fit in four, 0x100000000 needs a fifth, and UINT64_MAX fills eight.
    const std::vector<std::pair<uint64_t, Bytes>> counters = {
        {0, {0, 0, 0, 0}}, {7, {0, 0, 0, 7}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x100000000, {1, 0, 0, 0, 0}},
        {UINT64_MAX, Bytes(8, 0xFF)}};
    for (const auto& [n, bytes] : counters) {
        std::vector<uint8_t> out;
        PutCounter(out, n);
        EXPECT_EQ(Bytes(out.begin(), out.end()), bytes) << n;
        EXPECT_EQ(CounterOf(bytes), n);
        EXPECT_EQ(CountOfText(std::to_wstring(n)), n);
    }
    EXPECT_EQ(CounterOf(Bytes{0, 0, 7}), 7u);  // shorter than a writer makes it, read all the same
    // Nine bytes of 1 make a number of 65 bits, one more than uint64_t holds.
    EXPECT_EQ(CounterOf(Bytes(9, 1)), std::nullopt);
    // Empty content is no counter at all, which differs from a counter of zero.
    EXPECT_EQ(CounterOf(Bytes{}), std::nullopt);
    // The whole text must be digits, so "1x" is refused rather than read as 1. The last entry is
    // 2^64, one above the largest value that fits.
    for (const wchar_t* bad : {L"", L"-1", L"1x", L"18446744073709551616"}) EXPECT_EQ(CountOfText(bad), std::nullopt) << bad;
    // A plain number is the stored byte itself, from 0 to 255. A number over 5 maps to set steps,
    // not to a proportion: "3/5" gives 128, where three fifths of 255 would be 153. Another
    // denominator, as in "4/10", gives no rating.
    const std::vector<std::pair<Text, std::optional<uint8_t>>> ratings = {
        {L"0", 0}, {L"255", 255}, {L"256", std::nullopt}, {L"0/5", 0}, {L"1/5", 1}, {L"3/5", 128},
        {L"4/5", 196}, {L"5/5", 255}, {L"6/5", std::nullopt}, {L"4/10", std::nullopt}, {L"", std::nullopt}};
    for (const auto& [given, stored] : ratings) EXPECT_EQ(RatingOfText(given), stored) << std::string(given.begin(), given.end());
}

TEST(FrameLayout, JoinsListsButNotPairs) {
    // The source is in encoding 3, so the first check converts and joins in one call: A, 0, B
    // becomes "A/B" behind an encoding byte of 0.
    const Bytes list = Concat({{3}, Ascii("A"), {0}, Ascii("B")});
    const FrameParts text = SplitFrame(*LayoutOf(L"TPE1"), list);
    EXPECT_EQ(Reencode(text, kLatin1, true), Concat({{0}, Ascii("A/B")}));
    const Bytes pairs = Concat({{0}, Ascii("mix"), {0}, Ascii("Ann"), {0}});
    // Joining is requested here too, yet the bytes come back unchanged, closing terminator
    // included. A slash between "mix" and "Ann" would turn the pair into a single string.
    EXPECT_EQ(Reencode(SplitFrame(*LayoutOf(L"IPLS"), pairs), kLatin1, true), pairs);
}

TEST(FrameLayout, ComposesFieldFramesWithDescriptionAndLanguage) {
    const Bytes lang = Ascii("fra");
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"COMM"), kLatin1, L"v", L"d", lang), Concat({{0}, lang, Ascii("d"), {0}, Ascii("v"), {0}}));
    // With no language given, "eng" is written, since the language takes up three bytes ahead of
    // the description. The empty description still writes its terminator, which separates it from
    // the text.
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"COMM"), kLatin1, L"v", L"", {}), Concat({{0}, Ascii("eng"), {0}, Ascii("v"), {0}}));
    // Only the description follows the encoding: empty in UTF-16, it is a byte order mark and a
    // two-byte terminator. The address stays one byte per character and ends in a single 0.
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"WXXX"), kUtf16Bom, L"http://a", L"", {}),
              Concat({{1, 0xFF, 0xFE, 0, 0}, Ascii("http://a"), {0}}));
}

// The key of a frame, as mutagen and Picard spell it: the identifier, then what tells the
// frame apart from others of its identifier.
TEST(FrameLayout, KeysAFrameByWhatTellsItApart) {
    const Bytes utf16Rg = {0xFF, 0xFE, 'r', 0, 'g', 0, 0, 0};  // "rg" with its terminator
    // Comment keys put the description before the language, although the bytes store them the
    // other way round. Missing parts do not fail: empty TXXX content gives "TXXX:", and a language
    // cut to one byte gives "COMM::e". In the UTF-16 APIC row the image type keeps its one-byte
    // terminator and only the description is wide. The three NULs are appended as a counted Text
    // because a literal would end at the first of them.
    const struct {
        const wchar_t* id;
        Bytes content;
        Text key;
    } rows[] = {
        {L"TIT2", Latin1Text("a"), L"TIT2"},
        {L"MCDI", {1, 2, 3}, L"MCDI"},
        {L"TORY", Latin1Text("2001-05-06"), L"TORY"},
        {L"TXXX", Concat({{0}, Ascii("replaygain_track_gain"), {0}, Ascii("-6 dB")}), L"TXXX:replaygain_track_gain"},
        {L"TXXX", Concat({{0, 0}, Ascii("v")}), L"TXXX:"},
        {L"TXXX", {}, L"TXXX:"},
        {L"TXXX", Concat({{1}, utf16Rg, {'v', 0}}), L"TXXX:rg"},
        {L"TXXX", Concat({{2, 0, 'r', 0, 'g', 0, 0, 0, 'v'}}), L"TXXX:rg"},
        {L"TXXX", Concat({{3, 0xC3, 0xA9, 0}, Ascii("v")}), L"TXXX:\u00e9"},
        {L"WXXX", Concat({{0}, Ascii("Band"), {0}, Ascii("http://b")}), L"WXXX:Band"},
        {L"COMM", Concat({{0}, Ascii("eng"), {0}, Ascii("x")}), L"COMM::eng"},
        {L"COMM", Concat({{0}, Ascii("eng"), Ascii("iTunNORM"), {0}, Ascii(" 0000")}), L"COMM:iTunNORM:eng"},
        {L"COMM", Concat({{0}, Ascii("deu"), {0}, Ascii("x")}), L"COMM::deu"},
        {L"COMM", Concat({{1}, Ascii("eng"), utf16Rg, {'x', 0}}), L"COMM:rg:eng"},
        {L"COMM", Concat({{0, 0, 0, 0, 0}, Ascii("x")}), Text(L"COMM::") + Text(3, L'\0')},  // the language as stored
        {L"COMM", {0, 'e'}, L"COMM::e"},
        {L"USLT", Concat({{0}, Ascii("eng"), Ascii("verse"), {0}, Ascii("la")}), L"USLT:verse:eng"},
        {L"APIC", Concat({{0}, Ascii("image/png"), {0, 3}, Ascii("cover"), {0, 0x89}}), L"APIC:cover"},
        {L"APIC", Concat({{0}, Ascii("image/png"), {0, 3, 0, 0x89}}), L"APIC:"},
        {L"APIC", Concat({{1}, Ascii("image/png"), {0, 3}, utf16Rg, {0x89}}), L"APIC:rg"},
        {L"GEOB", Concat({{0}, Ascii("a/b"), {0}, Ascii("f.bin"), {0}, Ascii("d"), {0, 7}}), L"GEOB:d"},
        {L"UFID", Concat({Ascii("http://musicbrainz.org"), {0}, Ascii("12")}), L"UFID:http://musicbrainz.org"},
        {L"PRIV", Concat({Ascii("WM/MediaClassPrimaryID"), {0, 1, 2}}), L"PRIV:WM/MediaClassPrimaryID"},
        {L"POPM", Concat({Ascii("a@b"), {0, 196}}), L"POPM:a@b"},
        {L"POPM", {0, 196, 0, 0, 0, 1}, L"POPM:"},
        {L"PCNT", {0, 0, 0, 1}, L"PCNT"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.id, r.id + 4));
        EXPECT_EQ(FrameKeyOf(r.id, r.content), r.key);
    }
}
