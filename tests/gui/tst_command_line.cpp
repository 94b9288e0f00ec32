// The command line of the real executable: what each option prints, its exit status, and a
// data file named on it, with no display for the options that need none.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a copy of the program in its own folder (its settings are written there on Quit), with
// the environment given on top of an empty display.
Run runProgram(const QString& folder, const QStringList& args, const QStringList& env) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QString::fromLatin1(v));
    e.insert(QStringLiteral("HOME"), folder);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    p.start(folder + QStringLiteral("/kelotari"), args);
    Run r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished)
        p.kill();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TstCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void options_data();
    void options();
    void fileArgument_data();
    void fileArgument();
    void rootWithAnotherUsersHomeSaysSoOnce();

private:
    QTemporaryDir m_dir;
};

void TstCommandLine::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(KELOTARI_EXE), m_dir.filePath("kelotari")));
    QVERIFY(QFile::setPermissions(m_dir.filePath("kelotari"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TstCommandLine::options_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("inOut"); // each must be in stdout; empty list: stdout empty
    QTest::addColumn<QByteArray>("err");    // stderr as a whole
    const QStringList usage{"Usage: kelotari", "--help", "--version",
                            "kelotari.INI",    ".DAT",   "man kelotari"};
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringList{"kelotari " KELOTARI_PROJECT_VERSION "\n"}
                               << QByteArray();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QByteArray();
    QTest::newRow("help after a file")
        << QStringList{"x.DAT", "--help"} << 0 << usage << QByteArray();
    QTest::newRow("unknown long option")
        << QStringList{"--frobnicate"} << 2 << QStringList()
        << QByteArray("kelotari: unknown option --frobnicate (see kelotari --help)\n");
    QTest::newRow("unknown short option")
        << QStringList{"-x"} << 2 << QStringList()
        << QByteArray("kelotari: unknown option -x (see kelotari --help)\n");
    QTest::newRow("two files") << QStringList{"a.DAT", "b.DAT"} << 2 << QStringList()
                               << QByteArray("kelotari: one data file at a time, not 2 (see "
                                             "kelotari --help)\n");
    QTest::newRow("Qt option without its value")
        << QStringList{"-style"} << 2 << QStringList()
        << QByteArray("kelotari: option -style needs a value (see kelotari --help)\n");
}

void TstCommandLine::options() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, inOut);
    QFETCH(QByteArray, err);
    // No display at all: none of these opens a window.
    const Run r = runProgram(m_dir.path(), args, {});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.err, err);
    if (inOut.isEmpty())
        QCOMPARE(r.out, QByteArray());
    for (const QString& s : inOut)
        QVERIFY2(r.out.contains(s.toUtf8()), r.out.constData());
    // Nothing was written: no settings file appeared beside the program.
    QVERIFY(!QFile::exists(m_dir.filePath("kelotari.INI")));
}

void TstCommandLine::fileArgument_data() {
    QTest::addColumn<QString>("kind");
    for (const char* k : {"data file", "missing", "folder", "FIFO", "not a data file"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

void TstCommandLine::fileArgument() {
    QFETCH(QString, kind);
    QTemporaryDir data;
    const QString name = data.filePath(kind == "not a data file" ? "notes.txt" : "111226.DAT");
    const QByteArray file = "Saha 1        \r\n1\r\n2\r\n1\r\n11.12.26\r\n08:15\r\nKuusi\r\n20\r\n"
                            "1.5\r\n0.1\r\n12.5\r\n\xAF\r\n\x1A\r\n";
    if (kind == "data file" || kind == "not a data file") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "FIFO") {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    }
    // The window opens, loads the file (or answers with the load error), and is quit by the
    // test's timer: nothing waits on the FIFO, the program ends normally.
    const Run r = runProgram(m_dir.path(), {name},
                             {"QT_QPA_PLATFORM=offscreen", "KELOTARI_QUIT_AFTER_MS=1500"});
    QVERIFY2(r.finished, "the program did not end");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err.contains("unknown option"), false);
    // The file named is only read.
    if (kind == "data file" || kind == "not a data file") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file);
    }
    QFile::remove(m_dir.filePath("kelotari.INI"));
}

void TstCommandLine::rootWithAnotherUsersHomeSaysSoOnce() {
    if (::geteuid() != 0)
        QSKIP("the rule is root's");
    QTemporaryDir home;
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("XDG_CONFIG_HOME"));
    e.insert(QStringLiteral("HOME"), home.path()); // as sudo -E leaves it
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(m_dir.filePath("kelotari"), {});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    for (int i = 0; i < 100 && !err.contains("another user.\n"); ++i) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    // Ended without Quit: nothing is written anywhere.
    p.kill();
    p.waitForFinished();
    const QString rootConfig =
        QFile::decodeName(::getpwuid(0)->pw_dir) + QStringLiteral("/.config/Kelotari");
    QStringList ours;
    for (const QString& l : QString::fromLocal8Bit(err).split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("kelotari: ")))
            ours << l;
    QCOMPARE(ours.size(), 1);
    QCOMPARE(ours[0],
             QStringLiteral("kelotari: Settings are kept in %1: %2 belongs to another user.")
                 .arg(rootConfig, home.path()));
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
