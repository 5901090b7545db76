// The drop on a real display: an X server of the test's own (Xvfb), the window on Qt's xcb
// platform, and a picture file dragged onto its cover by another X client over XDND, the
// protocol file managers drag with (drop_probe).
#include <string>

#include "desktop_fixture.h"
#include "run_command.h"
#include "x_server.h"

namespace desktoptest {
namespace {

// Gives the pictures in the order of their frames, leaving out other frames. A failed read is
// noted with EXPECT_TRUE, as an ASSERT cannot be used in a function that returns a value.
std::vector<mdlID3::Picture> PicturesOf(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true}));
    std::vector<mdlID3::Picture> pictures;
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture) pictures.push_back(f.Image);
    return pictures;
}

TEST(RealDisplay, PictureDraggedOntoTheCoverBecomesTheFrontCover) {
    using namespace windowtest;
    testutil::TempDir dir;
    // Three different images, so that comparing bytes tells which one ended up in which frame.
    const Bytes red = Encoded({64, 64}, Qt::red, "PNG");
    const Bytes blue = Encoded({32, 32}, Qt::blue, "JPEG");
    const Bytes green = Encoded({40, 40}, Qt::green, "PNG");
    const auto song = dir / "song.mp3";
    // The song starts with a front cover (type 3, red) and a back cover (type 4, blue); the drop
    // should touch the first alone.
    testutil::WriteFile(song, Concat({builders::Tag(3,
                                                    {TextFrame("TIT2", "Dropped on"), PictureFrame("image/png", 3, red),
                                                     PictureFrame("image/jpeg", 4, blue)},
                                                    64),
                                      Audio()}));
    // The name holds a space, which a file URI writes as %20, so the drag is tried with a name
    // that needs escaping.
    const auto picture = dir / "new cover.png";
    testutil::WriteFile(picture, green);

    const XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const Ran ran = RunProgram({DROP_PROBE, song.string(), picture.string()}, dir.path(),
                               {{"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", std::nullopt},
                                {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", dir.path().string()}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("drag: finished\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("message: Tags were updated.\n"), std::string::npos) << ran.out;

    const auto pictures = PicturesOf(song);
    // Still two pictures: green took the place of red instead of being added as a third. The MIME
    // type was image/png before as well, so it is the data that proves the exchange.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Type, 3);
    EXPECT_EQ(pictures[0].MimeType, "image/png");
    EXPECT_EQ(pictures[0].Data, green);
    EXPECT_EQ(pictures[1].Type, 4);
    EXPECT_EQ(pictures[1].Data, blue);
}

}  // namespace
}  // namespace desktoptest
