// The drop on a real display: an X server of the test's own (Xvfb), the window on Qt's xcb
// platform, and a picture file dragged onto its cover by another X client over XDND, the
// protocol file managers drag with (drop_probe).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "desktop_fixture.h"
#include "run_command.h"

namespace desktoptest {
namespace {

// An X server on a display number it picks itself, for as long as the object lives.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {XVFB, "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number once it takes clients; it closes the pipe
        // when it cannot start.
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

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
    const Bytes red = Encoded({64, 64}, Qt::red, "PNG");
    const Bytes blue = Encoded({32, 32}, Qt::blue, "JPEG");
    const Bytes green = Encoded({40, 40}, Qt::green, "PNG");
    const auto song = dir / "song.mp3";
    testutil::WriteFile(song, Concat({builders::Tag(3,
                                                    {TextFrame("TIT2", "Dropped on"), PictureFrame("image/png", 3, red),
                                                     PictureFrame("image/jpeg", 4, blue)},
                                                    64),
                                      Audio()}));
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
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Type, 3);
    EXPECT_EQ(pictures[0].MimeType, "image/png");
    EXPECT_EQ(pictures[0].Data, green);
    EXPECT_EQ(pictures[1].Type, 4);
    EXPECT_EQ(pictures[1].Data, blue);
}

}  // namespace
}  // namespace desktoptest
