// The program started on a folder, on a real display (Xvfb), driven at the keyboard: every
// file selected, an album typed, Ctrl+S; every file then holds the album.
#include "desktop_fixture.h"
#include "run_command.h"
#include "x_server.h"

namespace desktoptest {
namespace {

// What key_probe prints comes from the window title alone, so the songs are read back from disk
// afterwards to see that the save reached them.
TEST(RealDisplay, TheLibraryViewSavesAnAlbumTypedForEveryFile) {
    using namespace windowtest;
    testutil::TempDir dir;
    const auto folder = dir / "album";
    std::filesystem::create_directories(folder / "bonus");
    // The third song lies one folder deeper: the test passes only if the window lists subfolders
    // too and Ctrl+A takes in their files.
    const std::vector<std::filesystem::path> songs = {folder / "01 one.mp3", folder / "02 two.mp3",
                                                      folder / "bonus" / "03 three.mp3"};
    // No song starts with an album, so a TALB frame found later can only come from the typing.
    // Each title differs ("01 one", "02 two"), which shows up a save that copies one song's title
    // to the others.
    for (const auto& song : songs)
        testutil::WriteFile(song, Concat({builders::Tag(3, {TextFrame("TIT2", song.stem().string())}, 64), Audio()}));

    const XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // RunProgram puts stdout.txt and stderr.txt into dir, beside the album folder and not among
    // the songs.
    const Ran ran = RunProgram({KEY_PROBE, PROGRAM, folder.string(), "typed album"}, dir.path(),
                               {{"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", std::nullopt},
                                {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", dir.path().string()},
                                {"XDG_CONFIG_HOME", dir.path().string()}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("title: saved\n"), std::string::npos) << ran.out;

    for (const auto& song : songs) {
        SCOPED_TRACE(song);
        mdlID3::FileTags tags;
        mdlID3::Report report;
        ASSERT_TRUE(mdlID3::ReadFileTagsEx(song, tags, report));
        const mdlID3::Frame* album = mdlID3::FindFrame(tags.Tag, L"TALB");
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(album->Values, std::vector<mdlID3::Text>{L"typed album"});
        EXPECT_EQ(mdlID3::FindFrame(tags.Tag, L"TIT2")->Values.front(), song.stem().wstring());
    }
}

}  // namespace
}  // namespace desktoptest
