/*
 * Turns the process arguments into a CommandLine and answers those that need no window.
 * ArgumentsOf decodes argv, ParseCommandLine sorts the list in one pass, and Reply prints what the
 * resulting action calls for. main runs them in this order before it creates the QApplication,
 * which gets the unchanged argv, so Qt's options are only recognised and skipped here.
 */
#include "command_line.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <optional>

#include "views/settings.h"

namespace {

// A lone "-" and an empty string are not options; both count as file names.
bool IsOption(const QString& argument) { return argument.size() > 1 && argument.startsWith(u'-'); }

// The options QGuiApplication and QApplication take out of the arguments themselves, as
// their documentation lists them; each is written with one dash or two, and one that takes
// a value takes it as the next argument or after "=".
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},    {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},     {"qwindowtitle", true},  {"style", true},
    {"stylesheet", true},  {"session", true},            {"display", true},       {"geometry", true},
    {"reverse", false},    {"widgetcount", false},       {"nograb", false},       {"dograb", false},
    {"sync", false},       {"qmljsdebugger", true},
};

// How many arguments a Qt option at argument uses (1 or 2), or 0 when it is none of Qt's.
int QtOptionLength(const QString& argument, bool valueFollows) {
    // Cuts one or two dashes and then anything from "=" on: "--style=fusion" leaves "style" with
    // its value attached, and gives 1.
    QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    const bool valueAttached = equals >= 0;
    if (valueAttached) name.truncate(equals);
    for (const QtOption& option : kQtOptions) {
        if (name != QLatin1String(option.name)) continue;
        // A 0 for a known name makes it misuse in ParseCommandLine: "-sync=1" carries a value it
        // cannot take, and a final "-style" lacks one.
        if (!option.takesValue) return valueAttached ? 0 : 1;
        return valueAttached ? 1 : (valueFollows ? 2 : 0);
    }
    return 0;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QString unknown;
    QStringList files;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnd && argument == u"--") {
            optionsEnd = true;
        } else if (!optionsEnd && (argument == u"--help" || argument == u"-h")) {
            // Returns at once, dropping any unknown option met earlier; of help and version, the
            // one given first decides.
            return {CommandLine::Action::Help, {}, {}, {}};
        } else if (!optionsEnd && argument == u"--version") {
            return {CommandLine::Action::Version, {}, {}, {}};
        } else if (!optionsEnd && IsOption(argument)) {
            if (const int length = QtOptionLength(argument, i + 1 < arguments.size())) {
                // The loop's own ++i takes one step, so "-style fusion" (length 2) adds 1 here;
                // the value is skipped unread, even if it is "--help".
                i += length - 1;
            } else if (unknown.isEmpty()) {
                // Only the first unknown option is kept, and it is reported after the loop so that
                // a later --help still wins.
                unknown = argument;
            }
        } else {
            files << argument;
        }
    }
    if (!unknown.isEmpty())
        return {CommandLine::Action::Misuse, {}, {}, QStringLiteral("unknown option '%1'").arg(unknown)};
    if (files.isEmpty()) return {};
    // An empty file in the result means starting without one, so an empty first name is refused;
    // later ones are merely listed as not opened.
    if (files.front().isEmpty())
        return {CommandLine::Action::Misuse, {}, {}, QStringLiteral("an empty argument names no file")};
    // Made absolute without being cleaned: "a/../b" names what the user named even where a
    // is a symbolic link.
    return {CommandLine::Action::Run, QDir::current().absoluteFilePath(files.front()), files.mid(1), {}};
}

QStringList ArgumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
    return arguments;
}

QString UsageLine() { return QStringLiteral("Usage: %1 [OPTION]... [FILE]").arg(ProgramName); }

QString HelpText() {
    return UsageLine() + QStringLiteral(
               "\n"
               "Edit the ID3 tags of an MP3 file in a window; FILE is opened at start, and a\n"
               "folder named instead opens in the library view, its MP3 files as a table.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "      --version  show the version and exit\n"
               "\n"
               "Qt's own options, such as -platform NAME or -style NAME, are passed to Qt.\n");
}

QString VersionLine() {
    return QStringLiteral("%1 (%2) %3").arg(ProgramName, frmMainSettings::ProductName, QStringLiteral(TAGGER_VERSION));
}

QString NotOpenedLine(const CommandLine& line) {
    if (line.notOpened.isEmpty()) return {};
    QStringList quoted;
    for (const QString& file : line.notOpened) quoted << u'\'' + file + u'\'';
    // Both values go into one arg call, so a "%1" inside a file name stays as it is.
    return QStringLiteral("%1: one file is opened at a time; not opened: %2").arg(ProgramName, quoted.join(u", "));
}

int Reply(const CommandLine& line) {
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(HelpText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fprintf(stdout, "%s\n", qPrintable(VersionLine()));
        return 0;
    case CommandLine::Action::Misuse:
        std::fprintf(stderr, "%s: %s\n%s\nTry '%s --help' for more information.\n", qPrintable(ProgramName),
                     qPrintable(line.problem), qPrintable(UsageLine()), qPrintable(ProgramName));
        return 2;
    case CommandLine::Action::Run:
        // main goes on to open a window after this, so the 0 returned for Run is not an exit
        // status.
        if (const QString notOpened = NotOpenedLine(line); !notOpened.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(notOpened));
        break;
    }
    return 0;
}
