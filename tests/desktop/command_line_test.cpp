// The program's arguments.
#include <gtest/gtest.h>

#include <QDir>

#include "app/command_line.h"
#include "frmMain/settings.h"
#include "qt_printers.h"

namespace {

using Action = CommandLine::Action;

QString InCurrentFolder(const QString& name) { return QDir::currentPath() + u'/' + name; }

TEST(CommandLine, TakesTheFirstFileMadeAbsolute) {
    const struct {
        QStringList arguments;
        QString file;
    } rows[] = {
        {{}, QString()},
        {{"song.mp3"}, InCurrentFolder("song.mp3")},
        {{"/music/a.mp3", "/music/b.mp3", "c.mp3"}, "/music/a.mp3"},
        // Not cleaned: through a symbolic link, "a/.." need not be the current folder.
        {{"a/../b.mp3"}, InCurrentFolder("a/../b.mp3")},
        {{" spaced .mp3 "}, InCurrentFolder(" spaced .mp3 ")},
        {{"-"}, InCurrentFolder("-")},
        {{"--", "-x.mp3", "--help"}, InCurrentFolder("-x.mp3")},
        {{"--", "--"}, InCurrentFolder("--")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CommandLine line = ParseCommandLine(row.arguments);
        EXPECT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.file, row.file);
    }
}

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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CommandLine line = ParseCommandLine(row.arguments);
        EXPECT_EQ(line.action, row.action);
        EXPECT_EQ(line.problem, row.problem);
        EXPECT_EQ(line.file, QString());
    }
}

TEST(CommandLine, AnswersInOneLineEach) {
    EXPECT_EQ(VersionLine(), "tavrin-tagger (" + frmMainSettings::ProductName + ") " TAGGER_VERSION);
    const QString help = HelpLine();
    EXPECT_FALSE(help.contains(u'\n'));
    EXPECT_TRUE(help.startsWith("Usage: tavrin-tagger [FILE]")) << help.toStdString();
    EXPECT_TRUE(help.contains("--help") && help.contains("--version")) << help.toStdString();
}

}  // namespace
