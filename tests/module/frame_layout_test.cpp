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

struct KindRow {
    const wchar_t* id;
    Kind kind;
    Bytes content;  // in encoding 0
    Text description, language, field;
};

// One row per kind; the completeness check below fails when a kind has none.
const std::vector<KindRow>& Rows() {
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
    };
    return rows;
}

}  // namespace

TEST(FrameLayout, EveryKindHasARow) {
    std::set<Kind> seen;
    for (const KindRow& r : Rows()) seen.insert(r.kind);
    for (Kind k : {Kind::Text, Kind::UserText, Kind::Comment, Kind::Url, Kind::UserUrl, Kind::People, Kind::Picture,
                   Kind::Object, Kind::Owner})
        EXPECT_TRUE(seen.count(k)) << "no row for kind " << int(k);
}

TEST(FrameLayout, SplitsEachKindIntoItsParts) {
    for (const KindRow& r : Rows()) {
        SCOPED_TRACE(std::string(r.id, r.id + 4));
        const FrameLayout* layout = LayoutOf(r.id);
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
        if (layout.parts.empty() || layout.parts[0] != Part::Encoding) continue;
        for (int32_t e : {kUtf16Bom, kUtf16BE, kUtf8}) {
            SCOPED_TRACE(std::string(r.id, r.id + 4) + " in encoding " + std::to_string(e));
            const FrameParts parts = SplitFrame(layout, r.content);
            const std::vector<uint8_t> there = Reencode(parts, e, false);
            const FrameParts thereParts = SplitFrame(layout, there);
            EXPECT_EQ(thereParts.encoding, e);
            EXPECT_EQ(AllStrings(thereParts), AllStrings(parts));
            EXPECT_EQ(thereParts.Description(), r.description);
            const std::vector<uint8_t> back = Reencode(thereParts, kLatin1, false);
            EXPECT_EQ(Bytes(back.begin(), back.end()), r.content);
        }
    }
}

// A text list joined for v2.3; role and name pairs stay pairs.
TEST(FrameLayout, JoinsListsButNotPairs) {
    const Bytes list = Concat({{3}, Ascii("A"), {0}, Ascii("B")});
    const FrameParts text = SplitFrame(*LayoutOf(L"TPE1"), list);
    EXPECT_EQ(Reencode(text, kLatin1, true), Concat({{0}, Ascii("A/B")}));
    const Bytes pairs = Concat({{0}, Ascii("mix"), {0}, Ascii("Ann"), {0}});
    EXPECT_EQ(Reencode(SplitFrame(*LayoutOf(L"IPLS"), pairs), kLatin1, true), pairs);
}

TEST(FrameLayout, ComposesFieldFramesWithDescriptionAndLanguage) {
    const Bytes lang = Ascii("fra");
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"COMM"), kLatin1, L"v", L"d", lang), Concat({{0}, lang, Ascii("d"), {0}, Ascii("v"), {0}}));
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"COMM"), kLatin1, L"v", L"", {}), Concat({{0}, Ascii("eng"), {0}, Ascii("v"), {0}}));
    EXPECT_EQ(ComposeFieldContent(*LayoutOf(L"WXXX"), kUtf16Bom, L"http://a", L"", {}),
              Concat({{1, 0xFF, 0xFE, 0, 0}, Ascii("http://a"), {0}}));
}
