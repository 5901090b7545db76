// Keys found in file names by a pattern: each field as short as the fields before it leave
// it, never across a "/", literal text taken as it is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagnames/names.h"
#include "tagnames/text.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* path;
    std::vector<std::pair<std::string, std::string>> keys;  // frame key, value; none: no fit
    const char* failure = "";
};

std::string Found(const tavrintag::KeysFound& found) {
    if (!found.failure.empty()) return found.failure;
    std::string shown;
    for (const tavrintag::FoundKey& k : found.keys)
        shown += tavrintag::ToUtf8(k.key.key) + "=" + tavrintag::ToUtf8(k.value) + ";";
    return shown;
}

TEST(FindKeys, TakesEachFieldAsShortAsTheRestAllows) {
    const MatchCase cases[] = {
        {"%{track} - %{artist} - %{title}", "/m/03 - Band - Song.mp3", {{"TRCK", "03"}, {"TPE1", "Band"}, {"TIT2", "Song"}}},
        {"%{artist} - %{title}", "A - B - C.mp3", {{"TPE1", "A"}, {"TIT2", "B - C"}}},
        {"%{albumartist}/%{album}/%{track} %{title}", "x/Art/Alb/01 Intro Song.mp3",
         {{"TPE2", "Art"}, {"TALB", "Alb"}, {"TRCK", "01"}, {"TIT2", "Intro Song"}}},
        {"%{artist} (%{title})", "a (b) (c).mp3", {{"TPE1", "a"}, {"TIT2", "b) (c"}}},
        {"%{title} [%{track}]", "a.b*+? [1].mp3", {{"TIT2", "a.b*+?"}, {"TRCK", "1"}}},
        {"%{title} (live)", "Song (live).mp3", {{"TIT2", "Song"}}},
        {"%%%{title}", "%Song.mp3", {{"TIT2", "Song"}}},
        {"%{artist} - %{title} - %{artist}", "A - x - A.mp3", {{"TPE1", "A"}, {"TIT2", "x"}}},
        {"%{title} (live)", "Song.mp3", {}, "the name does not fit the pattern"},
        {"%{track} - %{title}", "loose.mp3", {}, "the name does not fit the pattern"},
        {"%{track} - %{title}", " - x.mp3", {}, "the name does not fit the pattern"},
        {"%{artist}/%{title}", "/a.mp3", {}, "the name does not fit the pattern: it has fewer folders"},
        {"%{artist} - %{artist}", "A - B.mp3", {}, "the name gives two values for artist: \"A\" and \"B\""},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.path);
        ASSERT_EQ(tavrintag::CheckNamePattern(c.pattern), "");
        std::string expected = c.failure;
        for (const auto& [key, value] : c.keys) expected += key + "=" + value + ";";
        EXPECT_EQ(Found(tavrintag::FindKeys(c.path, c.pattern)), expected);
    }
}

// The matcher keeps no stack of its own choices: a name far longer than any file system
// takes is matched (the backtracking matcher before ran out of stack).
TEST(FindKeys, MatchesANameOfAnyLength) {
    const std::string title(200000, 'b');
    const tavrintag::KeysFound found = tavrintag::FindKeys("a - " + title + ".mp3", "%{artist} - %{title}");
    EXPECT_EQ(found.failure, "");
    ASSERT_EQ(found.keys.size(), 2u);
    EXPECT_EQ(tavrintag::ToUtf8(found.keys[1].value), title);
    EXPECT_EQ(tavrintag::FindKeys(title + ".mp3", "%{artist} - %{title}").failure, "the name does not fit the pattern");
}

}  // namespace
