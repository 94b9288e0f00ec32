/*
 * Sorts the arguments after the program's name into one of four answers: help, version, an error
 * line, or a run with at most one data file and the arguments left for Qt. parseCommandLine walks
 * the list once: the first --help or --version ends the walk, Qt's options named in the two tables
 * pass into rest with any value, and any other dashed argument is an error. versionText and
 * usageText give the texts that are printed for the first two answers.
 */
#include "app/CommandLine.h"

namespace kelotari {

namespace {

// Qt's own options that take a value, and those that take none (QGuiApplication and
// QApplication read them from the arguments they are given).
const QStringList kQtWithValue = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("display"),
    QStringLiteral("geometry"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("session"),
    QStringLiteral("name"),
    QStringLiteral("title"),
    QStringLiteral("qmljsdebugger"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),
};

} // namespace

CommandLine parseCommandLine(const QStringList& args) {
    CommandLine cl;
    // Returns a copy of cl marked as an error, so each caller ends the parse with return
    // fail(...).
    auto fail = [&cl](const QString& line) {
        cl.action = CommandLine::Action::Error;
        cl.error = line;
        return cl;
    };
    bool optionsEnded = false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A lone "-" counts as a file name, and after "--" every argument does, even "--help".
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            files << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help and version win only over what follows: "--help --bogus" prints help, but "--bogus
        // --help" fails on the first argument.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == QLatin1String("--version")) {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        // Qt's options, with one dash or two, "-style fusion" or "-style=fusion".
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        // "--style=fusion" and "-style=fusion" both reduce to the name "style" with its value
        // inline, so the argument is passed on whole.
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue)
            name.truncate(eq);
        if (kQtWithValue.contains(name)) {
            cl.rest << a;
            if (!inlineValue) {
                // A value-taking option given last, as in "-style", has nothing to take and fails.
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("kelotari: option %1 needs a value (see kelotari "
                                               "--help)")
                                    .arg(a));
                // The next argument becomes the value whatever it looks like: in "-style --help"
                // it is "--help", and no help is shown.
                cl.rest << args[++i];
            }
            continue;
        }
        // A flag given a value, as in "-sync=1", is not accepted and falls through to the
        // unknown-option error.
        if (kQtFlags.contains(name) && !inlineValue) {
            cl.rest << a;
            continue;
        }
        return fail(QStringLiteral("kelotari: unknown option %1 (see kelotari --help)").arg(a));
    }
    // Two names, as in "a.DAT b.DAT", fail with the count: "not 2".
    if (files.size() > 1)
        return fail(QStringLiteral("kelotari: one data file at a time, not %1 (see kelotari "
                                   "--help)")
                        .arg(files.size()));
    if (!files.isEmpty())
        cl.file = files.first();
    return cl;
}

QString versionText() {
    // KELOTARI_VERSION has to expand to a string literal, which is joined to the one before it
    // when compiled.
    return QStringLiteral("kelotari " KELOTARI_VERSION);
}

QString usageText() {
    return QStringLiteral(
        "Usage: kelotari [option] [data-file.DAT]\n"
        "Companion program of the Kelotari wood-moisture meter: downloads, saves,\n"
        "exports and prints the meter's packets.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this text and exit\n"
        "  --version      show the program's version and exit\n"
        "  data-file.DAT  load this data file at start, as a double click in the\n"
        "                 file panel does\n"
        "Qt's own options (-platform name, -style name, ...) are also understood.\n"
        "\n"
        "Files:\n"
        "  $XDG_CONFIG_HOME/Kelotari/kelotari.INI (else ~/.config/Kelotari/kelotari.INI)\n"
        "                 settings: read at start, written by Quit (an unpacked build\n"
        "                 keeps them beside the program instead)\n"
        "  ~/.config/Kelotari/DefLang.lng\n"
        "                 the user's language file, read at start when present\n"
        "  *.DAT          data files in the data folder, read and written on request;\n"
        "                 exports (.xlsx, .csv), PDF reports and certificates (.cal)\n"
        "                 are written where the save dialog says\n"
        "\n"
        "The manual: man kelotari\n");
}

} // namespace kelotari
