// A cover set or removed in files tagged in the styles of people's libraries (Picard's front
// and back covers among its MusicBrainz frames, iTunes' cover beside its own comments), in
// ID3v2.3 and 2.4, compared by mutagen with the file as it was (cover_check.py): every other
// frame and picture kept, the new cover in the place of the old one.
#include <tuple>

#include "tools.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

const char* const kCovered[] = {"picard24", "picard23", "itunes23"};

class RealCovers : public WindowTest, public testing::WithParamInterface<std::tuple<const char*, int, bool>> {
protected:
    void SetUp() override { ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem(); }
};

TEST_P(RealCovers, NewOrRemovedCoverKeepsEveryOtherFrame) {
    const auto [style, version, set] = GetParam();
    const auto path = dir / (std::string(style) + ".mp3");
    std::filesystem::copy_file(RealStyles::Get().file(style), path);
    const Bytes png = Encoded({48, 32}, Qt::magenta, "PNG");
    const auto picture = file("new cover.png", png);

    open(path);
    ASSERT_FALSE(Thumbnail(window)->isHidden()) << "the style's cover is shown";
    if (set) {
        choices.push_back(Shown(picture));
        control<QPushButton>("cmdSetCover")->click();
    } else {
        control<QPushButton>("cmdRemoveCover")->click();
    }
    list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText(version == 3 ? "2.3" : "2.4"));
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_FALSE(window.hasUnsavedEdits());
    if (set) {
        EXPECT_FALSE(Thumbnail(window)->isHidden());
        EXPECT_TRUE(Near(CentreOf(Thumbnail(window)), Qt::magenta)) << "the thumbnail shows the file as it now is";
    }

    std::vector<std::string> args = {INTEROP_PYTHON, "-B", WINDOW_TEST_DIR "/cover_check.py",
                                     RealStyles::Get().file(style).string(), path.string(), "--version",
                                     std::to_string(version), "--style", style};
    if (set) {
        args.insert(args.end(), {"--cover", picture.string(), "--mime", "image/png"});
    } else {
        args.push_back("--removed");
    }
    const Outcome out = RunTool(args);
    EXPECT_EQ(out.status, 0) << out.output;
}

INSTANTIATE_TEST_SUITE_P(RealTags, RealCovers,
                         testing::Combine(testing::ValuesIn(kCovered), testing::Values(3, 4), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_Set" : "_Removed");
                         });

}  // namespace
}  // namespace windowtest
