#pragma once
// The program's command line, read before any window exists, so that --help, --version and a
// mistyped option answer at once and need no display.
#include <QString>
#include <QStringList>

namespace kelotari {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString file;     // Run: the data file to load at start (empty: none)
    QString error;    // Error: the one line for stderr
    QStringList rest; // Run: the arguments left for Qt (its own options such as -platform)
};

// Reads the arguments after the program's name. Qt's own options (-platform name, -style
// name, ...) are left for Qt; "--" ends the options, so a file named "-x.DAT" can be given.
CommandLine parseCommandLine(const QStringList& args);

// "kelotari <version>"
QString versionText();
// The usage text of --help: the options, the files read and written, where the manual is.
QString usageText();

// The exit status of each answer: 0 for help and version, 2 for a command-line mistake.
constexpr int kUsageExitStatus = 2;

} // namespace kelotari
