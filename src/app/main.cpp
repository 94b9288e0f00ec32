#include "ProgramIcon.h"
#include "QtDialogs.h"
#include "app/CommandLine.h"
#include "app/SettingsFile.h"
#include "main_frm.h"
#include "setup_frm.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
    // Read before any window or display is needed: --help, --version and a mistyped option
    // answer on the terminal and end, also where no display can be opened.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const kelotari::CommandLine cl = kelotari::parseCommandLine(args);
    switch (cl.action) {
    case kelotari::CommandLine::Action::Help:
        std::fputs(kelotari::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case kelotari::CommandLine::Action::Version:
        std::fputs((kelotari::versionText() + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
        return 0;
    case kelotari::CommandLine::Action::Error:
        std::fputs((cl.error + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return kelotari::kUsageExitStatus;
    case kelotari::CommandLine::Action::Run:
        break;
    }
    // Qt sees its own options only; the data file is ours.
    std::vector<QByteArray> qtArgBytes;
    qtArgBytes.emplace_back(argv[0]);
    for (const QString& a : cl.rest)
        qtArgBytes.push_back(a.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& b : qtArgBytes)
        qtArgv.push_back(b.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgBytes.size());

#ifdef SIGXFSZ
    // A file-size limit (ulimit -f) makes a write fail, which Save and Quit report, instead of
    // ending the program with the packets unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Kelotari"));
    // Ties the windows to the installed desktop entry (Wayland app id, startup notification).
    QGuiApplication::setDesktopFileName(QStringLiteral("fi.kelotari.Kelotari"));
    // The window's own icon, for desktops that do not match the window to the desktop entry.
    QGuiApplication::setWindowIcon(kelotari::programIcon());

    kelotari::QtDialogs dialogs;
    kelotari::TMainFrm mainFrm(kelotari::defaultEnvironment(&dialogs));
    dialogs.setParent(&mainFrm);
    dialogs.setTexts(mainFrm.texts().program);
    // Hidden until Setup opens it; the main window owns it.
    new kelotari::TSetupfrm(mainFrm);
    mainFrm.show();
    // Root started with another user's HOME (sudo -E): said once, on the terminal and in the
    // status bar, rather than in a box at every start.
    if (const QString refused =
            kelotari::userConfigFolder().isEmpty() ? QString() : kelotari::foreignHomeRefused();
        !refused.isEmpty()) {
        const QString note = mainFrm.texts().program.RootSettingsElsewhere.arg(
            kelotari::userConfigFolder(), refused);
        std::fputs(("kelotari: " + note + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        mainFrm.statusBar()->showMessage(note);
    }
    // As a double click in the file panel, once the window is up.
    if (!cl.file.isEmpty())
        QTimer::singleShot(0, &mainFrm,
                           [&mainFrm, file = cl.file] { mainFrm.openFromCommandLine(file); });

    // Test automation only (the install and package checks): Quit, as the user would press
    // it, this many milliseconds after start.
    bool ok = false;
    const int quitAfterMs = qEnvironmentVariableIntValue("KELOTARI_QUIT_AFTER_MS", &ok);
    if (ok && quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, &mainFrm, [&mainFrm] { mainFrm.tyo_quitClick(); });
    return app.exec();
}
