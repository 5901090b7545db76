#include "command_line.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <optional>

#include "frmMain/settings.h"

namespace {

bool IsOption(const QString& argument) { return argument.size() > 1 && argument.startsWith(u'-'); }

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QString unknown;
    std::optional<QString> first;
    bool optionsEnd = false;
    for (const QString& argument : arguments) {
        if (!optionsEnd && argument == u"--") {
            optionsEnd = true;
        } else if (!optionsEnd && (argument == u"--help" || argument == u"-h")) {
            return {CommandLine::Action::Help, {}, {}};
        } else if (!optionsEnd && argument == u"--version") {
            return {CommandLine::Action::Version, {}, {}};
        } else if (!optionsEnd && IsOption(argument)) {
            if (unknown.isEmpty()) unknown = argument;
        } else if (!first) {
            first = argument;
        }
    }
    if (!unknown.isEmpty()) return {CommandLine::Action::Misuse, {}, QStringLiteral("unknown option '%1'").arg(unknown)};
    if (!first) return {};
    if (first->isEmpty()) return {CommandLine::Action::Misuse, {}, QStringLiteral("an empty argument names no file")};
    // Made absolute without being cleaned: "a/../b" names what the user named even where a
    // is a symbolic link.
    return {CommandLine::Action::Run, QDir::current().absoluteFilePath(*first), {}};
}

QStringList ArgumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
    return arguments;
}

QString HelpLine() {
    return QStringLiteral("Usage: %1 [FILE]  Edit the ID3 tags of an MP3 file; FILE is opened at start. "
                          "Options: --help, --version.")
        .arg(ProgramName);
}

QString VersionLine() {
    return QStringLiteral("%1 (%2) %3").arg(ProgramName, frmMainSettings::ProductName, QStringLiteral(TAGGER_VERSION));
}

int Answer(const CommandLine& line) {
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fprintf(stdout, "%s\n", qPrintable(HelpLine()));
        return 0;
    case CommandLine::Action::Version:
        std::fprintf(stdout, "%s\n", qPrintable(VersionLine()));
        return 0;
    case CommandLine::Action::Misuse:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qPrintable(ProgramName), qPrintable(line.problem),
                     qPrintable(ProgramName));
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}
