// The program started on a folder, on a real display (Xvfb), driven at the keyboard: every
// file selected, an album typed, Ctrl+S; every file then holds the album. And the view's
// layout: a column widened with the pointer, the view closed, opened again with that width.
#include <cstdlib>
#include <optional>

#include "desktop_fixture.h"
#include "run_command.h"
#include "x_server.h"

namespace desktoptest {
namespace {

// The edit goes through two processes, the probe and the program it spawns, so the only proof
// taken is what the files hold when read again from disk afterwards.
TEST(RealDisplay, TheLibraryViewSavesAnAlbumTypedForEveryFile) {
    using namespace windowtest;
    testutil::TempDir dir;
    const auto folder = dir / "album";
    // The third song lies one folder deeper, so it gets the album only if the program also lists
    // subfolders.
    std::filesystem::create_directories(folder / "bonus");
    const std::vector<std::filesystem::path> songs = {folder / "01 one.mp3", folder / "02 two.mp3",
                                                      folder / "bonus" / "03 three.mp3"};
    // Each song starts with its own title and no album, so an album found later must come from the
    // typing, and a title copied across files would show.
    for (const auto& song : songs)
        testutil::WriteFile(song, Concat({builders::Tag(3, {TextFrame("TIT2", song.stem().string())}, 64), Audio()}));

    const XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // The probe sends each character as a bare key without Shift, so the album must stay in
    // lower-case letters and spaces. It hands its environment on to the program, which is how
    // these display settings reach it.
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

// The number a probe printed after "key: ", or -1.
int Printed(const std::string& out, const std::string& key) {
    // With "before: 100\nwidth: 220\n" and the key "width", the match is at 12; adding 5 for the
    // key and 2 for ": " gives 19, where atoi reads 220 and stops at the line end.
    const size_t at = out.find(key + ": ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
}

TEST(RealDisplay, TheLibraryViewKeepsAColumnWidenedWithThePointer) {
    using namespace windowtest;
    testutil::TempDir dir;
    const auto folder = dir / "album";
    std::filesystem::create_directories(folder);
    for (const char* name : {"01 one.mp3", "02 two.mp3"})
        testutil::WriteFile(folder / name, Concat({builders::Tag(3, {TextFrame("TPE1", "Band")}, 64), Audio()}));

    const XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // Both runs share this environment: the second can find the remembered width only under the
    // same XDG_CONFIG_HOME.
    const EnvChanges environment = {
        {"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_RUNTIME_DIR", dir.path().string()}, {"XDG_CONFIG_HOME", dir.path().string()}};
    const Ran widened = RunProgram({LAYOUT_PROBE, folder.string(), "widen"}, dir.path(), environment);
    ASSERT_EQ(widened.status, 0) << widened.out << widened.err;
    EXPECT_NE(widened.out.find("closed\n"), std::string::npos) << widened.out;
    const int before = Printed(widened.out, "before"), width = Printed(widened.out, "width");
    // The probe drags by 120 pixels, so 20 may be lost. If neither number was printed, both are -1
    // and the check fails, as -1 is below 99.
    EXPECT_GE(width, before + 100) << widened.out;

    const Ran again = RunProgram({LAYOUT_PROBE, folder.string(), "show"}, dir.path(), environment);
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    // A new process must come back with exactly the width measured before closing, not merely a
    // wider column.
    EXPECT_EQ(Printed(again.out, "width"), width) << again.out;
}

}  // namespace
}  // namespace desktoptest
