// The program's arguments.
#include <gtest/gtest.h>

#include <QDir>

#include "app/command_line.h"
#include "views/settings.h"
#include "qt_printers.h"

namespace {

using Action = CommandLine::Action;

// Joins the strings without cleaning the path, so the expected value for "a/../b.mp3" keeps its
// "..". A helper that normalised paths would make that row expect the wrong name.
QString InCurrentFolder(const QString& name) { return QDir::currentPath() + u'/' + name; }

// The rows hold arguments without the program's name, so the first entry already counts. After
// "--" everything is a file name: "-x.mp3" is opened, "--help" is just a second file, and a second
// "--" is a name too.
TEST(CommandLine, TakesTheFirstFileMadeAbsolute) {
    const struct {
        QStringList arguments;
        QString file;
    } rows[] = {
        {{}, QString()},
        {{"song.mp3"}, InCurrentFolder("song.mp3")},
        {{"/music/a.mp3", "/music/b.mp3", "c.mp3"}, "/music/a.mp3"},
        // Qt's own options and their values are Qt's, not files.
        {{"-platform", "offscreen", "song.mp3"}, InCurrentFolder("song.mp3")},
        {{"--style=fusion", "-reverse", "song.mp3"}, InCurrentFolder("song.mp3")},
        {{"song.mp3", "-style", "fusion"}, InCurrentFolder("song.mp3")},
        // Not cleaned: through a symbolic link, "a/.." need not be the current folder.
        {{"a/../b.mp3"}, InCurrentFolder("a/../b.mp3")},
        {{" spaced .mp3 "}, InCurrentFolder(" spaced .mp3 ")},
        {{"-"}, InCurrentFolder("-")},
        {{"--", "-x.mp3", "--help"}, InCurrentFolder("-x.mp3")},
        {{"--", "--"}, InCurrentFolder("--")},
    };
    for (const auto& row : rows) {
        // The checks are the same lines for every row, so the trace is what tells which arguments
        // failed.
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CommandLine line = ParseCommandLine(row.arguments);
        // Having no arguments is also a normal run, with an empty file name.
        EXPECT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.file, row.file);
    }
}

// Help and version win over an unknown option, even one that comes earlier, and between the two
// the first given wins. Of several unknown options the first is the one reported, so "-y" is not
// mentioned after "--frobnicate".
TEST(CommandLine, HelpVersionAndMisuseWinOverFiles) {
    const struct {
        QStringList arguments;
        Action action;
        QString problem;
    } rows[] = {
        {{"--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"song.mp3", "--version"}, Action::Version, {}},
        {{"--version", "--help"}, Action::Version, {}},
        // Asked for help, a user gets it even beside a mistyped option.
        {{"--bogus", "--help"}, Action::Help, {}},
        {{"-x"}, Action::Misuse, "unknown option '-x'"},
        {{"song.mp3", "--frobnicate", "-y"}, Action::Misuse, "unknown option '--frobnicate'"},
        {{""}, Action::Misuse, "an empty argument names no file"},
        {{"--", ""}, Action::Misuse, "an empty argument names no file"},
        // A Qt option missing its value, or given one it does not take, is no option of Qt's.
        {{"-platform"}, Action::Misuse, "unknown option '-platform'"},
        {{"-reverse=yes"}, Action::Misuse, "unknown option '-reverse=yes'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CommandLine line = ParseCommandLine(row.arguments);
        EXPECT_EQ(line.action, row.action);
        EXPECT_EQ(line.problem, row.problem);
        // Stays empty even where "song.mp3" came before the option, so a caller finds a file only
        // when the action is Run.
        EXPECT_EQ(line.file, QString());
    }
}

TEST(CommandLine, FilesBeyondTheFirstAreNamedAsNotOpened) {
    const CommandLine one = ParseCommandLine({"a.mp3"});
    EXPECT_TRUE(one.notOpened.isEmpty());
    EXPECT_EQ(NotOpenedLine(one), "");

    // "offscreen" is the value of -platform and not a file, which leaves three names: a.mp3 is
    // opened, b.mp3 and -c.mp3 are left over.
    const CommandLine three = ParseCommandLine({"a.mp3", "-platform", "offscreen", "b.mp3", "--", "-c.mp3"});
    EXPECT_EQ(three.file, InCurrentFolder("a.mp3"));
    // The names left over stay as typed, while the one to open is made absolute.
    EXPECT_EQ(three.notOpened, QStringList({"b.mp3", "-c.mp3"}));
    EXPECT_EQ(NotOpenedLine(three), "tavrin-tagger: one file is opened at a time; not opened: 'b.mp3', '-c.mp3'");
}

TEST(CommandLine, VersionInOneLineHelpInTheUsualForm) {
    // TAGGER_VERSION is joined to the literal before it at compile time, so it must be a string
    // literal itself.
    EXPECT_EQ(VersionLine(), "tavrin-tagger (" + frmMainSettings::ProductName + ") " TAGGER_VERSION);
    const QStringList help = HelpText().split(u'\n');
    // Four is the least possible: the usage line, the two option lines and the empty piece that
    // split gives after the final line break. It is fatal because front and back need a list that
    // is not empty.
    ASSERT_GE(help.size(), 4) << HelpText().toStdString();
    EXPECT_EQ(help.front(), "Usage: tavrin-tagger [OPTION]... [FILE]");
    EXPECT_EQ(help.back(), "") << "ends in a line break";
    // contains compares whole lines, so the indent and the column where the descriptions start are
    // checked as well.
    EXPECT_TRUE(help.contains("  -h, --help     show this help and exit")) << HelpText().toStdString();
    EXPECT_TRUE(help.contains("      --version  show the version and exit")) << HelpText().toStdString();
    // Keeps each line within a terminal 80 columns wide.
    for (const QString& line : help) EXPECT_LE(line.size(), 79) << line.toStdString();
}

}  // namespace
