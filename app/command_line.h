// What the program's arguments ask of it: open a file at start, or answer --help or
// --version without opening a window. Read before Qt starts, so that no answer and no
// refusal needs a display.
#pragma once

#include <QString>
#include <QStringList>

// The program's file name: the command users type and the desktop entry runs.
inline const QString ProgramName = QStringLiteral("tavrin-tagger");

struct CommandLine {
    enum class Action { Run, Help, Version, Misuse };
    Action action = Action::Run;
    // Run: the file to open at start, as an absolute path; empty to start without one.
    QString file;
    // Run: the further files named, as given; only one file opens at a time.
    QStringList notOpened;
    // Misuse: what is wrong with the arguments, in one line.
    QString problem;
};

// Reads the arguments that follow the program's name. Help or version, when asked for
// before "--", win over everything else; Qt's own options (-platform NAME, -style NAME ...)
// are passed over with their values, for Qt to take; any other option is misuse; of the
// file names, the first is taken and made absolute against the current folder, as the
// desktop's file dialog gives one.
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments after the program's name, as the file system names them.
QStringList ArgumentsOf(int argc, const char* const* argv);

// Prints the answer to --help or --version on standard output, or the problem of a misuse
// on standard error, and gives the program's exit status: 0, or 2 for misuse. For Run it
// prints, on standard error, which files were not opened, if any.
int Reply(const CommandLine& line);

QString UsageLine();  // "Usage: ..." without a line break
QString HelpText();   // the usage line and what follows it, each line ending in a line break
QString VersionLine();
// The line on standard error for files named beyond the first; empty when there are none.
QString NotOpenedLine(const CommandLine& line);
