// The program as a user's shell starts it.
#include "app/command_line.h"
#include "run_command.h"
#include "support.h"

namespace desktoptest {
namespace {

// No display of any kind: the answers must not need one. Qt warns on standard error
// without a runtime folder of the user's own.
EnvChanges NoDisplay(const testutil::TempDir& dir) {
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"XDG_RUNTIME_DIR", dir.path().string()}};
}

TEST(Program, AnswersHelpAndVersionInALineWithoutADisplay) {
    testutil::TempDir dir;
    for (const auto& [option, line] : {std::pair{"--help", HelpLine()}, std::pair{"--version", VersionLine()}}) {
        SCOPED_TRACE(option);
        const Ran ran = RunProgram({PROGRAM, option}, dir.path(), NoDisplay(dir));
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(Lines(ran.out), std::vector<std::string>{line.toStdString()});
        EXPECT_EQ(ran.err, "");
    }
}

// Qt's own options are taken out first; what remains and is unknown is refused before any
// window opens.
TEST(Program, RefusesAnUnknownOptionAfterQtTookItsOwn) {
    testutil::TempDir dir;
    const Ran ran = RunProgram({PROGRAM, "-platform", "offscreen", "--frobnicate", "song.mp3"}, dir.path(), NoDisplay(dir));
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(Lines(ran.err), std::vector<std::string>({"tavrin-tagger: unknown option '--frobnicate'",
                                                        "Try 'tavrin-tagger --help'."}));
    EXPECT_EQ(ran.out, "");
}

}  // namespace
}  // namespace desktoptest
