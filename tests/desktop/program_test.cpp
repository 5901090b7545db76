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

TEST(Program, AnswersHelpAndVersionWithoutADisplay) {
    testutil::TempDir dir;
    for (const auto& [option, text] :
         {std::pair{"--help", HelpText()}, std::pair{"--version", VersionLine() + u'\n'}}) {
        SCOPED_TRACE(option);
        const Ran ran = RunProgram({PROGRAM, option}, dir.path(), NoDisplay(dir));
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, text.toStdString());
        EXPECT_EQ(ran.err, "");
    }
}

// Unknown options are refused before Qt starts, so without a display too; Qt's own options
// are passed over.
TEST(Program, RefusesAnUnknownOptionWithOrWithoutADisplay) {
    testutil::TempDir dir;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{PROGRAM, "-platform", "offscreen", "--frobnicate", "song.mp3"},
          std::vector<std::string>{PROGRAM, "--frobnicate", "song.mp3"}}) {
        SCOPED_TRACE(arguments.size());
        const Ran ran = RunProgram(arguments, dir.path(), NoDisplay(dir));
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(Lines(ran.err), std::vector<std::string>({"tavrin-tagger: unknown option '--frobnicate'",
                                                            "Usage: tavrin-tagger [OPTION]... [FILE]",
                                                            "Try 'tavrin-tagger --help' for more information."}));
        EXPECT_EQ(ran.out, "");
    }
}

// The window starts with the first file; standard error names the others.
TEST(Program, SaysWhichFilesItDidNotOpen) {
    testutil::TempDir dir;
    const Ran ran = RunProgram({PROGRAM, "-platform", "offscreen", "first.mp3", "second.mp3", "third.mp3"}, dir.path(),
                               {{"XDG_RUNTIME_DIR", dir.path().string()}, {"XDG_CONFIG_HOME", dir.path().string()}}, true);
    EXPECT_EQ(ran.status, -1) << "the window was up until it was stopped: " << ran.err;
    ASSERT_FALSE(Lines(ran.err).empty());
    EXPECT_EQ(Lines(ran.err).front(),
              "tavrin-tagger: one file is opened at a time; not opened: 'second.mp3', 'third.mp3'");
}

}  // namespace
}  // namespace desktoptest
