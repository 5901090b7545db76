// Files tagged in the styles that people's libraries hold (MusicBrainz Picard, iTunes,
// foobar2000, Mp3tag, eyeD3, id3v2), made at test time by tests/interop/real_styles.py,
// opened in the window and updated, then compared with the file as it was by
// tests/interop/saved_check.py, which reads both through mutagen: no frame lost, none
// changed but the one the user edited, only the window's encoder and link added, the audio
// unchanged, and an ID3v2.3 output that ID3v2.3 readers can read. An emptied comment box
// removes that comment alone; a new year replaces the whole old date.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

// Styles whose tag holds a comment with an empty description, the one the comment box shows.
const char* const kCommented[] = {"itunes23", "itunes22", "itunes_exthdr23", "foobar24",
                                  "mp3tag23", "unsync23", "eyed3_24",        "eyed3_23"};

const QString kNewTitle = QStringLiteral("Edited Títle ✓");

// Cases the module does not yet get right: (style, version, title edited) -> why. Each still
// runs; while it fails it is skipped with its reason and what differed.
const std::map<std::tuple<std::string, int, bool>, std::string> kNotYet = {};
// Likewise for emptying the comment: (style, version) -> why.
const std::map<std::tuple<std::string, int>, std::string> kCommentNotYet = {};

Outcome Check(const std::filesystem::path& before, const std::filesystem::path& after, int version,
              const std::string& style, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {INTEROP_PYTHON,          "-B",           INTEROP_DIR "/saved_check.py",
                                     before.string(),         after.string(), "--version",
                                     std::to_string(version), "--style",      style,
                                     "--window-defaults"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
}

class RealTags : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem(); }

    // Opens a copy of the style's file, lets edit() change the controls, picks the version
    // and presses "Update tags"; returns the copy. What the window did wrong on the way
    // goes into problems.
    template <class Edit>
    std::filesystem::path updated(const std::string& style, int version, Edit edit) {
        const auto path = dir / (style + ".mp3");
        std::filesystem::copy_file(RealStyles::Get().file(style), path, std::filesystem::copy_options::overwrite_existing);
        open(path);
        if (!box("chkv2")->isChecked()) problems += "the window found no ID3v2 tag\n";
        edit();
        list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText(version == 3 ? "2.3" : "2.4"));
        update();
        for (const auto& m : messages)
            if (m.text != "Tags were updated.") problems += "message: " + m.text.toStdString() + "\n";
        return path;
    }

    // Compares the saved file with the style's file and fails with what differs, or skips
    // when the case is a known one.
    void expectKept(const std::string& style, const std::filesystem::path& path, int version,
                    const std::vector<std::string>& extra, const std::string* notYet) {
        const Outcome out = Check(RealStyles::Get().file(style), path, version, style, extra);
        if (out.status != 0) problems += out.output.empty() ? "saved_check.py did not run\n" : out.output;
        if (notYet && !problems.empty()) GTEST_SKIP() << "not yet: " << *notYet << "\n" << problems;
        EXPECT_TRUE(problems.empty()) << problems;
    }

    std::string problems;
};

template <class Key>
const std::string* Find(const std::map<Key, std::string>& known, const Key& key) {
    const auto it = known.find(key);
    return it == known.end() ? nullptr : &it->second;
}

class EveryStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int, bool>> {};

TEST_P(EveryStyle, UpdateKeepsEveryFrame) {
    const auto [style, version, editTitle] = GetParam();
    const auto path = updated(style, version, [&] {
        if (editTitle) edit("v2Title")->setText(kNewTitle);
    });
    std::vector<std::string> extra;
    if (editTitle) extra = {"--edited", "TIT2=" + kNewTitle.toStdString()};
    expectKept(style, path, version, extra, Find(kNotYet, {style, version, editTitle}));
}

INSTANTIATE_TEST_SUITE_P(RealTags, EveryStyle,
                         testing::Combine(testing::ValuesIn(kRealStyles), testing::Values(3, 4), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_TitleEdited" : "_Unedited");
                         });

class CommentedStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int>> {};

// The comment box emptied: that comment goes, every other comment (iTunes' own, the other
// language's) stays.
TEST_P(CommentedStyle, EmptiedCommentRemovesThatCommentAlone) {
    const auto [style, version] = GetParam();
    QString shown;
    const auto path = updated(style, version, [&] {
        shown = v2Comment();
        control<QPlainTextEdit>("v2Comment")->setPlainText(QString());
    });
    if (shown.isEmpty()) problems += "the style's comment was not shown\n";
    expectKept(style, path, version, {"--removed", "COMM=" + shown.toStdString()},
               Find(kCommentNotYet, {style, version}));
}

INSTANTIATE_TEST_SUITE_P(RealTags, CommentedStyle,
                         testing::Combine(testing::ValuesIn(kCommented), testing::Values(3, 4)), [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param));
                         });

// iTunes keeps its loudness and gapless data in described comments; where the user has no
// comment of their own, the comment box is empty. A comment typed there goes into a comment
// of its own, and iTunes' frames stay as they were.
TEST_F(RealTags, ACommentTypedBesideOnlyITunesCommentsLeavesThemAlone) {
    const auto before = dir / "before.mp3";
    std::filesystem::copy_file(RealStyles::Get().file("itunes23"), before);
    const Outcome out = RunTool({INTEROP_PYTHON, "-c",
                                 "import sys; from mutagen.id3 import ID3; t = ID3(sys.argv[1], translate=False); "
                                 "t.delall('COMM::eng'); t.save(sys.argv[1], v2_version=3)",
                                 before.string()});
    ASSERT_EQ(out.status, 0) << out.output;
    for (int version : {3, 4}) {
        SCOPED_TRACE("ID3v2." + std::to_string(version));
        const auto path = dir / ("typed" + std::to_string(version) + ".mp3");
        std::filesystem::copy_file(before, path);
        open(path);
        EXPECT_EQ(v2Comment(), QString());
        control<QPlainTextEdit>("v2Comment")->setPlainText(QStringLiteral("Typed by the user"));
        list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText(version == 3 ? "2.3" : "2.4"));
        update();
        const Outcome kept = Check(before, path, version, "itunes23", {"--edited", "COMM::eng=Typed by the user"});
        EXPECT_EQ(kept.status, 0) << kept.output;
    }
}

// Styles whose tag holds a date beyond the year: TYER with TDAT (and TIME), or a full TDRC.
const char* const kDated[] = {"dates23", "eyed3_23", "foobar24", "flags24", "itunes22"};

class DatedStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int>> {};

// A new year replaces the old date and time along with the old year.
TEST_P(DatedStyle, ChangedYearReplacesTheWholeDate) {
    const auto [style, version] = GetParam();
    const auto path = updated(style, version, [&] { edit("v2Year")->setText("2010"); });
    expectKept(style, path, version, {"--edited", "TDRC=2010"}, nullptr);
}

INSTANTIATE_TEST_SUITE_P(RealTags, DatedStyle, testing::Combine(testing::ValuesIn(kDated), testing::Values(3, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace windowtest
