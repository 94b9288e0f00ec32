/*
 * Drives the main window end to end in a temporary folder: start-up from settings and language
 * files, saving and loading data files, Quit and the settings it writes, the file panel, the
 * packet grid's selection and comment editing, and failures such as a full disk, missing folders
 * and special files. Fixture writes the settings and language files, and open() builds the window
 * from a MainFrmEnv that points at them and at a ScriptedDialogs. The window's questions are
 * therefore answered from queues (yesNoAnswers, saveNames) that a test fills before it runs a
 * command. Afterwards the test reads the window's state through state(), the recorded dialog calls
 * through kinds() and calls, and the files on disk. The tests that use QtDialogs drive the real
 * boxes with onModals instead.
 */
#include "FifoWatchdog.h"
#include "FileChooser.h"
#include "FilePanel.h"
#include "HistogramChart.h"
#include "PacketGrid.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"
#include "WriteLimit.h"
#include "files/FileNames.h"
#include "main_frm.h"
#include "packets/DataFile.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kelotari;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// content instead of stopping the test.
QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or truncates an existing one, so the bytes given become the whole file.
void writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A right click as the window system delivers it: the button, then the context-menu event.
void rightClick(QWidget* widget, const QPoint& at) {
    // The press and release let the widget react to the button first. The context-menu event that
    // follows is what opens a popup, and its global position is mapped from the widget so the menu
    // appears over the click.
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &menu);
}

// A window on files in a temporary folder, answering dialogs from a script.
struct Fixture {
    // The settings, the language file and the data folder all live under this folder and go with
    // the fixture.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // Ends in "/" like the settings' Path value, so the tests join file names to it directly.
    QString dataDir;
    // Calling open() again replaces the window and destroys the previous one.
    // dataFolderOutsideTheCodePageSurvivesQuit relies on this to start the window a second time.
    std::unique_ptr<TMainFrm> frm;

    // A null lang writes no language file, so the window falls back to its built-in captions. A
    // null settings writes a file whose only entry points the DB Path at dataDir. An empty but
    // non-null array is written as an empty file, not replaced by these defaults.
    explicit Fixture(const QByteArray& lang = QByteArray(),
                     const QByteArray& settings = QByteArray()) {
        dataDir = dir.filePath("data") + "/";
        QDir().mkpath(dataDir);
        if (!lang.isNull())
            writeFile(langFile(), lang);
        writeFile(settingsFile(),
                  settings.isNull() ? "[DB]\nPath=" + dataDir.toUtf8() + "\n" : settings);
    }
    QString settingsFile() const { return dir.filePath("kelotari.INI"); }
    QString langFile() const { return dir.filePath("DefLang.lng"); }
    // The window is shown so that the visibility checks after Quit or close() mean something.
    TMainFrm& open() {
        MainFrmEnv env;
        env.settingsFile = settingsFile();
        env.languageFile = langFile();
        env.dialogs = &dialogs;
        frm = std::make_unique<TMainFrm>(env);
        frm->show();
        return *frm;
    }
    // Writes rows 1 to n straight into the table: nine fields through kPlacement, one reading of
    // 12.5 and a sample count of 1. It does not mark the table as unsaved, so each test sets
    // Unsaved itself; saveDoesNothingWhenSaved relies on this.
    void putPackets(int n) {
        MainState& s = frm->state();
        for (int r = 1; r <= n; ++r) {
            for (int f = 0; f < 9; ++f)
                s.table.setCell(kPlacement[static_cast<size_t>(f)], r, "v" + QByteArray::number(f));
            s.table.setCell(kFirstReadingCol, r, "12.5");
            s.table.setCell(kSamplesCol, r, "1");
        }
        // The table only counts as holding packets once PacketCount is set; the cells alone are
        // not enough.
        s.PacketCount = n;
    }
    QString caption(const char* name) const {
        return frm->findChild<QToolButton*>(QLatin1String(name))->text();
    }
};

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithDefaults();
    void languageFileReplacesCaptions();
    void missingDataFolderIsReportedAndWindowStillOpens();
    void selectingCommentCellMarksUnsaved();
    void commentIsEditedAsBytes();
    void pastedCommentStaysOneLineInTheDataFile_data();
    void pastedCommentStaysOneLineInTheDataFile();
    void saveProposesDatedNameAndWritesFile();
    void saveDoesNothingWhenSaved();
    void overwriteRefusedLeavesEverything();
    void failedSaveIsNotASave();
    void quitWithSaveQuestion_data();
    void quitWithSaveQuestion();
    void quitStopsWhenSettingsCannotBeWritten();
    void closingByFrameDoesNotWriteSettings();
    void doubleClickLoadsDataFile();
    void doubleClickOnUnsavedTableSavesFirst();
    void loadErrorNamesTheErrorNumber();
    void deleteFileFromPanel();
    void namesThatAreNotUtf8LoadAndDeleteSeparately();
    void deleteRowFromPopup();
    void loadForgetsTheOldTablesSelection();
    void conversationDisablesCommandsAndQuitWaits();
    void filesBesideTheProgramOrInTheUsersFolder_data();
    void filesBesideTheProgramOrInTheUsersFolder();
    void ownMessagesComeFromTheLanguageFile();
    void dataFolderOutsideTheCodePageSurvivesQuit();
    void boxesShowTextAsTyped_data();
    void boxesShowTextAsTyped();
    void saveDialogNotesAreTranslated();
    void saveOnFullDiskKeepsTheOldFile_data();
    void saveOnFullDiskKeepsTheOldFile();
    void quitOnFullDiskKeepsTheSettingsFile();
    void strayCurrentCellSelectsNothing_data();
    void strayCurrentCellSelectsNothing();
    void commentEditingNeedsAClickOrAMove();
    void onlyRegularDataFilesAreListedAndOpened();
    void toolbarAndHeadingSizes();
};

// Columns: whether the program's folder can be written, whether a per-user folder can be made, and
// whether per-user copies of both files exist already.
void TstMainWindow::filesBesideTheProgramOrInTheUsersFolder_data() {
    QTest::addColumn<bool>("programFolderWritable");
    QTest::addColumn<bool>("userFolderWritable");
    QTest::addColumn<bool>("userCopies"); // per-user settings and language files exist
    QTest::newRow("writable program folder") << true << true << false;
    QTest::newRow("read-only program folder, writable user folder") << false << true << false;
    QTest::newRow("read-only program folder, no user folder can be made")
        << false << false << false;
    QTest::newRow("a stale per-user copy is read first and written back") << true << true << true;
}

// The program is placed in dir/bin, with its settings and language files beside it; the user
// folder is wherever environmentFor is told to look.
void TstMainWindow::filesBesideTheProgramOrInTheUsersFolder() {
    QFETCH(bool, programFolderWritable);
    QFETCH(bool, userFolderWritable);
    QFETCH(bool, userCopies);
    QTemporaryDir dir;
    const QString data = dir.filePath("data") + "/";
    QDir().mkpath(data);
    const QString bin = dir.filePath("bin");
    const QString exe = bin + "/kelotari";
    // Without a writable user folder, the user path lies inside bin. When bin is read-only it
    // cannot be created there.
    const QString user = userFolderWritable ? dir.filePath("config/Kelotari") : bin + "/cfg";
    // The [Mine] section is one the window does not know about, so the test can check that a
    // rewrite keeps it.
    const QByteArray beside =
        "[DB]\r\nPath=" + data.toUtf8() + "\r\n[App]\r\nPort=COM2\r\n[Mine]\r\nkeep=1\r\n";
    const QByteArray besideLang = "[Toolbar]\nTB_quit=Lopeta\n";
    const QByteArray userIni = "[DB]\r\nPath=" + data.toUtf8() + "\r\n[App]\r\nPort=COM5\r\n";
    if (userCopies) {
        QDir().mkpath(user);
        writeFile(user + "/kelotari.INI", userIni);
        writeFile(user + "/DefLang.lng", "[Toolbar]\nTB_quit=Exit\n");
    }
    std::unique_ptr<ReadOnlyFolder> ro;
    if (programFolderWritable) {
        QDir().mkpath(bin);
        writeFile(bin + "/kelotari.INI", beside);
        writeFile(bin + "/DefLang.lng", besideLang);
    } else {
        // ReadOnlyFolder makes bin with the two files and takes away write access. The test is
        // skipped when it reports a reason it could not.
        ro = std::make_unique<ReadOnlyFolder>(
            bin, QMap<QString, QByteArray>{{"kelotari.INI", beside}, {"DefLang.lng", besideLang}});
        if (!ro->skipReason().isEmpty())
            QSKIP(qPrintable(ro->skipReason()));
    }
    ScriptedDialogs dialogs;
    const MainFrmEnv env = environmentFor(exe, user, &dialogs);
    // The settings file is always the one beside the program, even when a user copy exists. The
    // language file comes from the user copy whenever there is one.
    QCOMPARE(env.settingsFile, bin + "/kelotari.INI");
    QCOMPARE(env.languageFile, userCopies ? user + "/DefLang.lng" : bin + "/DefLang.lng");
    TMainFrm w(env);
    w.show();

    // Start-up read the file where it is and wrote nothing.
    QCOMPARE(w.state().settings.PortName, userCopies ? "COM5" : "COM2");
    QCOMPARE(w.state().settings.DataPath, data);
    QCOMPARE(w.findChild<QToolButton*>("tyo_quit")->text(), userCopies ? "Exit" : "Lopeta");
    // Start-up must not create the user folder, and the next two checks show it left bin
    // untouched.
    QCOMPARE(QFileInfo::exists(user), userCopies);
    QCOMPARE(readFile(bin + "/kelotari.INI"), beside);
    QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"DefLang.lng", "kelotari.INI"}));
    QVERIFY(dialogs.calls.isEmpty());

    w.state().settings.PortName = "/dev/ttyUSB4";
    w.tyo_quitClick();
    // With no place to write, Quit names the file beside the program in an error, and the window
    // stays open.
    if (!programFolderWritable && !userFolderWritable) {
        QCOMPARE(dialogs.kinds(), QStringList{"error"});
        QCOMPARE(dialogs.calls[0].text, "Unable to write to " + bin + "/kelotari.INI.");
        QVERIFY(w.isVisible());
        return;
    }
    QVERIFY(dialogs.calls.isEmpty());
    QVERIFY(!w.isVisible());
    // The file beside the program is written only when bin is writable and no user copy exists; in
    // every other case the user copy is written.
    const QString written =
        (programFolderWritable && !userCopies) ? bin + "/kelotari.INI" : user + "/kelotari.INI";
    QVERIFY(readFile(written).contains("Port=/dev/ttyUSB4\r\n"));
    // Only a rewrite of the file beside the program can keep [Mine]; the user copy never had that
    // section.
    if (!userCopies)
        QVERIFY(readFile(written).contains("[Mine]\r\nkeep=1\r\n"));
    if (written != bin + "/kelotari.INI")
        QCOMPARE(readFile(bin + "/kelotari.INI"), beside);
    // The next start finds what Quit wrote.
    QCOMPARE(
        readSettings(ConfigLocation{env.settingsFile, env.settingsUserCopy}.readFrom()).PortName,
        QStringLiteral("/dev/ttyUSB4"));
}

void TstMainWindow::dataFolderOutsideTheCodePageSurvivesQuit() {
    // A Windows-1252 settings file; the new data folder's name has letters it cannot hold.
    Fixture fx(QByteArray(), "; M\xf6kki\r\n[DB]\r\nPath=/\r\n[Mine]\r\nName=J\xe4rvi\r\n");
    // The folder's name cannot be written in the settings file's single-byte encoding.
    const QString folder = fx.dir.filePath(QString::fromUtf8("Łódź sahat")) + "/";
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + "a.DAT", "\x1a\r\n");
    {
        TMainFrm& w = fx.open();
        w.state().settings.DataPath = folder;
        w.tyo_quitClick();
        QVERIFY(!w.isVisible());
    }
    const QByteArray bytes = readFile(fx.settingsFile());
    // No character was replaced by '?', and the old comment and the unknown [Mine] section
    // survive. Both are now compared as UTF-8 bytes, so the whole file was rewritten in UTF-8.
    QVERIFY(!bytes.contains('?'));
    QVERIFY(bytes.startsWith(QString::fromUtf8("; Mökki\r\n[DB]\r\nPath=").toUtf8()));
    QVERIFY(bytes.contains(QString::fromUtf8("[Mine]\r\nName=Järvi\r\n").toUtf8()));
    fx.dialogs.calls.clear();
    TMainFrm& again = fx.open();
    // The restart reports no error, which shows that the folder name was read back exactly.
    QVERIFY(fx.dialogs.calls.isEmpty()); // the folder opened
    QCOMPARE(again.state().settings.DataPath, folder);
    // folder() has no trailing slash, so one is added before the comparison.
    QCOMPARE(again.filePanel()->folder() + "/", folder);
}

void TstMainWindow::ownMessagesComeFromTheLanguageFile() {
    // The texts are templates. The window fills %1 with the folder and, for the packet limit, %1
    // with the file name and %2 with the count.
    const QByteArray lang = "[Kelotari]\r\nCannotOpenFolder=Kansiota %1 ei voi avata\r\n"
                            "TooManyPackets=Tiedostossa %1 on yli %2 pakettia\r\n";
    Fixture fx(lang, "[DB]\nPath=/no/such/folder/\n");
    TMainFrm& w = fx.open();
    QCOMPARE(fx.dialogs.kinds(), QStringList{"error"});
    // The window adds the final full stop to the folder message; the template does not end in one.
    QCOMPARE(fx.dialogs.calls[0].text, QStringLiteral("Kansiota /no/such/folder/ ei voi avata."));
    QByteArray big;
    // Fifty packets of twelve lines each: one more than the 49 the table holds, so the load stops
    // at 49 and reports it.
    for (int i = 0; i < 50; ++i)
        big += "c\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n\xaf\r\n";
    // A "%2" in the file's name stays as it is.
    writeFile(fx.dataDir + "x%2.DAT", big + "\x1a\r\n");
    w.FileListBoxClick(fx.dataDir + "x%2.DAT");
    QCOMPARE(w.state().PacketCount, 49);
    // The name's own "%2" is not filled with the count; only the template's %2 is.
    QCOMPARE(fx.dialogs.calls.last().text,
             QStringLiteral("Tiedostossa x%2.DAT on yli 49 pakettia"));
}

namespace {

// Runs f on each modal box or dialog as it comes up, until f returns false; every 20 ms. After
// ten seconds whatever is open is closed, so a test that went wrong fails instead of hanging.
void onModals(std::function<bool(QWidget*)> f) {
    // The timer, the last-seen widget and the clock are allocated on the heap because the lambda
    // outlives this call. They are freed when the watching stops.
    auto* t = new QTimer;
    // A QPointer becomes null once the dialog is deleted, so a closed and deleted box cannot be
    // mistaken for a new one. Comparing against it also means f runs once per dialog, not once per
    // tick.
    auto* last = new QPointer<QWidget>;
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(t, &QTimer::timeout, [t, f, last, started] {
        QWidget* m = QApplication::activeModalWidget();
        bool more = true;
        // After the timeout, one modal widget is closed per tick until none is left, and only then
        // does the watching stop.
        if (started->elapsed() > 10000) {
            if (m)
                m->close();
            more = m != nullptr;
        } else if (m && m->isVisible() && m != last->data()) {
            *last = m;
            more = f(m);
        }
        if (!more) {
            // deleteLater is used because the timer cannot be deleted inside the signal it is
            // emitting.
            t->stop();
            t->deleteLater();
            delete last;
            delete started;
        }
    });
    t->start(20);
}

} // namespace

// Each kind puts the text into a different box or label, so each row reads the label that belongs
// to its kind.
void TstMainWindow::boxesShowTextAsTyped_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("message") << "message";
    QTest::newRow("question") << "ask";
    QTest::newRow("question's informative text") << "informative";
    QTest::newRow("last-resort box") << "error";
}

void TstMainWindow::boxesShowTextAsTyped() {
    QFETCH(QString, kind);
    QtDialogs dialogs;
    // The text holds tags and an entity that rich text would render; shown as typed, every
    // character stays visible.
    const QString text = QStringLiteral("<b>x</b> in <i>a&amp;b</i>.DAT");
    QString shown;
    int format = -1;
    int labelWidth = 0;
    int textWidth = 0;
    bool wraps = false;
    onModals([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (box) {
            // qt_msgbox_label and qt_msgbox_informativelabel are the object names QMessageBox
            // gives its text labels.
            const auto* label = box->findChild<QLabel*>(
                kind == "informative" ? "qt_msgbox_informativelabel" : "qt_msgbox_label");
            if (label) {
                shown = label->text();
                format = label->textFormat();
                labelWidth = label->sizeHint().width();
                textWidth = label->fontMetrics().horizontalAdvance(text);
                wraps = label->wordWrap();
            }
        }
        // The box is closed without a Yes, so both questions must return false.
        m->close();
        return false;
    });
    if (kind == "message")
        dialogs.showMessage("Kelotari", text, Dialogs::Icon::None);
    else if (kind == "ask")
        QVERIFY(!dialogs.askYesNo("Confirm", text));
    else if (kind == "informative")
        QVERIFY(!dialogs.askYesNo("Confirm", QStringLiteral("File already exist!"), text));
    else
        dialogs.lastResortError(text);
    QCOMPARE(shown, text);
    // Qt::PlainText is the only format that shows the tags as characters.
    QCOMPARE(format, int(Qt::PlainText));
    // Drawn with its tags: as wide as the typed characters, not as the bold "x" alone.
    // A label that wraps its words is as narrow as it may be, whatever the format.
    if (!wraps)
        QVERIFY2(labelWidth >= textWidth * 9 / 10,
                 qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(textWidth)));
}

// The save dialog is asked for a file in a folder that does not exist. The note that comes up must
// use the translated text, with %1 filled in.
void TstMainWindow::saveDialogNotesAreTranslated() {
    QTemporaryDir dir;
    QtDialogs dialogs;
    ProgramTexts texts;
    texts.SaveFolderMissing = QStringLiteral("Kansiota %1 ei ole olemassa.");
    dialogs.setTexts(texts);
    const QString missing = dir.filePath("gone");
    QStringList notes;
    // step counts every modal widget that appears, so the callback can tell the first save dialog
    // from the second and stop after five.
    int step = 0;
    onModals([&](QWidget* m) {
        ++step;
        if (auto* fd = qobject_cast<FileChooser*>(m)) {
            // The accept is delayed by 50 ms so the dialog is fully up before its name field is
            // filled. Returning true keeps the watch going for the note that follows.
            if (step == 1) {
                QTimer::singleShot(50, fd, [fd, missing] {
                    // Typed into the name field, as a user would.
                    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(missing + "/x.DAT");
                    QMetaObject::invokeMethod(fd, "accept");
                });
                return true;
            }
            fd->reject(); // second time round: cancel
            return false;
        }
        // Each message box that appears is kept as a note, closed, and the watch goes on until the
        // fifth modal widget.
        if (auto* box = qobject_cast<QMessageBox*>(m))
            notes << box->text();
        m->close();
        return step < 5;
    });
    const QString name =
        dialogs.chooseSaveFileName("Save", dir.filePath("x.DAT"), "Data files (*.dat)", "DAT");
    // An empty name means the second save dialog was cancelled. The notes are added to the failure
    // message so a wrong outcome shows what came up.
    QVERIFY2(name.isEmpty(), qPrintable(name + " " + notes.join("|")));
    QCOMPARE(notes, QStringList{"Kansiota " + missing + " ei ole olemassa."});
}

void TstMainWindow::saveOnFullDiskKeepsTheOldFile_data() {
    QTest::addColumn<int>("packets");
    QTest::addColumn<bool>("existing");
    // 49 full packets stay under QSaveFile's 16 KiB buffer: the write fails only on flush.
    QTest::newRow("49 packets over an existing file") << 49 << true;
    QTest::newRow("49 packets, new file") << 49 << false;
    QTest::newRow("3 packets over an existing file") << 3 << true;
}

// FileSizeLimit caps how large a file the process may write. Writing past the cap fails with
// EFBIG, as the expected message shows.
void TstMainWindow::saveOnFullDiskKeepsTheOldFile() {
    QFETCH(int, packets);
    QFETCH(bool, existing);
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(packets);
    MainState& s = w.state();
    // Every reading column is filled so the data file grows well past the limit.
    for (int r = 1; r <= packets; ++r)
        for (int c = kFirstReadingCol; c <= kLastCol; ++c)
            s.table.setCell(c, r, "12.5");
    s.Unsaved = true;
    const QString target = fx.dataDir + "full.DAT";
    // 300 bytes that the save must leave untouched when it fails.
    const QByteArray old(300, 'o');
    if (existing) {
        writeFile(target, old);
        // Over an existing file the overwrite question comes first; Yes lets the write reach the
        // disk.
        fx.dialogs.yesNoAnswers.enqueue(true); // write anyway
    }
    // The serialized table is measured first so the test can be sure the write cannot fit under
    // the cap.
    const qint64 size = serializeDataFile(s.table, packets).size();
    const rlim_t limit = 256;
    QVERIFY(size > qint64(limit));
    fx.dialogs.saveNames.enqueue(target);
    {
        // The limit is lifted when the block ends, before the file checks and Quit run.
        FileSizeLimit full(limit);
        QVERIFY(full.active());
        QVERIFY(!w.SaveAs_btnClick());
    }
    // A new file skips the overwrite question; in both cases the write error comes up as a
    // message.
    const QStringList expected =
        existing ? QStringList{"save", "ask", "message"} : QStringList{"save", "message"};
    QCOMPARE(fx.dialogs.kinds(), expected);
    // The message is SaveErrorMsg, a "\r" line break, then the target and the system's text for
    // EFBIG.
    QCOMPARE(fx.dialogs.calls.last().text, w.texts().SaveErrorMsg + "\r" + target + ": " +
                                               QString::fromLocal8Bit(strerror(EFBIG)));
    QVERIFY(s.Unsaved);
    // A failed save neither creates the new file nor changes the old one.
    QCOMPARE(QFileInfo::exists(target), existing);
    if (existing)
        QCOMPARE(readFile(target), old);
    // No temporary file is left behind.
    QCOMPARE(QDir(fx.dataDir).entryList(QDir::Files | QDir::Hidden),
             existing ? QStringList{"full.DAT"} : QStringList{});
    // Quit afterwards still asks: the packets are not saved.
    fx.dialogs.yesNoAnswers.enqueue(false);
    // Quit asks because the table is still unsaved; the queued No lets it end without saving.
    w.tyo_quitClick();
    QVERIFY(fx.dialogs.kinds().endsWith("ask"));
}

void TstMainWindow::quitOnFullDiskKeepsTheSettingsFile() {
    // The comment line and the [Mine] section are ones the window does not write itself, so any
    // partial rewrite would show in the byte comparison below.
    const QByteArray settings = "; my notes\r\n[Mine]\r\nkeep=this line\r\n[App]\r\nPort=COM2\r\n";
    Fixture fx(QByteArray(), settings);
    TMainFrm& w = fx.open();
    w.state().settings.PortName = "/dev/ttyUSB3";
    w.state().Unsaved = true;
    {
        // The old contents fit under the limit, but the rewrite with the longer port does not, as
        // the EFBIG message expected below shows.
        FileSizeLimit full(settings.size() + 8);
        QVERIFY(full.active());
        w.tyo_quitClick();
    }
    // The table is unsaved, yet there is no save question: Quit stops when the settings cannot be
    // written, before it asks anything.
    QCOMPARE(fx.dialogs.kinds(), QStringList{"error"}); // no save question
    QCOMPARE(fx.dialogs.calls[0].text, "Unable to write to " + fx.settingsFile() + ".\r" +
                                           fx.settingsFile() + ": " +
                                           QString::fromLocal8Bit(strerror(EFBIG)));
    QVERIFY(w.isVisible());
    // The old settings file is intact byte for byte, and no temporary file is left beside it.
    QCOMPARE(readFile(fx.settingsFile()), settings);
    QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"kelotari.INI"});
}

void TstMainWindow::startsWithDefaults() {
    // No language file is written, so all the captions checked below are the built-in ones.
    Fixture fx(QByteArray(), QByteArray("[App]\nPort=COM3\n"));
    TMainFrm& w = fx.open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kelotari"));
    QCOMPARE(w.minimumSize(), QSize(640, 480));
    QCOMPARE(fx.caption("tyo_setup"), QStringLiteral("Setup"));
    QCOMPARE(fx.caption("Transfer_btn"), QStringLiteral("Transfer"));
    QCOMPARE(fx.caption("Clear_btn"), QStringLiteral("Clear"));
    QCOMPARE(fx.caption("SaveAs_btn"), QStringLiteral("Save"));
    QCOMPARE(fx.caption("tyo_quit"), QStringLiteral("Quit"));
    QCOMPARE(w.findChild<QGroupBox*>("packet_grp")->title(), QStringLiteral("Packets"));
    QCOMPARE(w.findChild<QGroupBox*>("files_grp")->title(), QStringLiteral("Files"));
    QCOMPARE(w.findChild<QAction*>("PrintAll")->text(), QStringLiteral("Print all"));
    QCOMPARE(w.findChild<QAction*>("WDeletefile")->text(), QStringLiteral("Delete"));

    const QStringList expected = {"Packet", "Samples", "Date", "Time", "Wood type", "Temp.",
                                  "Lowest", "Highest", "AVG",  "s",    "Comment"};
    QHeaderView* header = w.grid()->horizontalHeader();
    // The grid has 41 columns and 49 rows, one per packet. Model row 0 shows table row 1.
    QCOMPARE(w.grid()->model()->columnCount(), 41);
    QCOMPARE(w.grid()->model()->rowCount(), 49);
    for (int c = 0; c < 41; ++c) {
        const QString h = w.grid()->model()->headerData(c, Qt::Horizontal).toString();
        // Columns 0 to 10 have named headings, and the rest are numbered from Data1. For example,
        // column 11 is "Data1" and column 40 is "Data30".
        QCOMPARE(h, c < 11 ? expected[c] : QStringLiteral("Data%1").arg(c - 10));
        // Columns 0 to 9 are 80 px wide, the comment column 10 is 400 px wide, and the data
        // columns are 50 px wide.
        QCOMPARE(header->sectionSize(c), c < 10 ? 80 : c == 10 ? 400 : 50);
    }
    // Settings: what the file holds, defaults for the rest.
    QCOMPARE(w.state().settings.PortName, QStringLiteral("COM3"));
    // Entries missing from the file get defaults: no printer, and the home folder with a trailing
    // slash.
    QCOMPARE(w.state().settings.PrinterName, QStringLiteral("None"));
    QCOMPARE(w.state().settings.DataPath, QDir::homePath() + "/");
    QCOMPARE(w.filePanel()->folder(), QDir::cleanPath(QDir::homePath()));
    QCOMPARE(w.state().SelRow, -1);
    QVERIFY(!w.state().Unsaved);
    QVERIFY(fx.dialogs.calls.isEmpty());
}

void TstMainWindow::languageFileReplacesCaptions() {
    // The language file is read from the source tree, so the test checks the translation that
    // ships with the program.
    QFile fi(QStringLiteral(KELOTARI_SOURCE_DIR "/lang/Suomi.lng"));
    QVERIFY(fi.open(QIODevice::ReadOnly));
    // An empty grid entry is appended after the file's own text. The checks of column 11's heading
    // and column 10's width expect the defaults to hold despite it.
    Fixture fx(fi.readAll() + "\n[Grid]\nGR_10=\n");
    TMainFrm& w = fx.open();
    QCOMPARE(fx.caption("Clear_btn"), QString::fromUtf8("Tyhjennä"));
    QCOMPARE(w.findChild<QGroupBox*>("packet_grp")->title(), QStringLiteral("Paketit"));
    QCOMPARE(w.grid()->model()->headerData(1, Qt::Horizontal).toString(),
             QString::fromUtf8("Näytteitä"));
    QCOMPARE(w.grid()->model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Data1"));
    QCOMPARE(w.findChild<QAction*>("WDeletefile")->text(), QStringLiteral("Poista"));
    // "\r" is the line break used inside the program's own message texts.
    QCOMPARE(w.texts().AskSaveMsg,
             QStringLiteral("Paketteja ei ole tallennettu.\rTallennetaanko ne ?"));
    QCOMPARE(w.grid()->horizontalHeader()->sectionSize(10), 400);
}

void TstMainWindow::missingDataFolderIsReportedAndWindowStillOpens() {
    // A DB Path that does not exist is reported once at start-up, and the window still opens.
    Fixture fx(QByteArray(), "[DB]\nPath=/no/such/folder/\n");
    TMainFrm& w = fx.open();
    QCOMPARE(fx.dialogs.kinds(), QStringList{"error"});
    QVERIFY(fx.dialogs.calls[0].text.contains("/no/such/folder/"));
    QVERIFY(fx.dialogs.calls[0].text.endsWith('.'));
    // The panel stays on the current working folder instead of the missing one.
    QCOMPARE(w.filePanel()->folder(), QDir::currentPath());
    QVERIFY(w.isVisible());
    // The panel shows (and has listed) the folder it stayed on.
    QVERIFY(w.filePanel()->folderList()->count() > 0);
    QCOMPARE(w.filePanel()->folderList()->currentItem()->data(Qt::UserRole).toString(),
             QDir::currentPath());
}

void TstMainWindow::selectingCommentCellMarksUnsaved() {
    Fixture fx;
    TMainFrm& w = fx.open();
    PacketGrid* g = w.grid();
    // A click on model row 2 selects packet 3, because packet rows count from 1.
    const QRect r = g->visualRect(g->model()->index(2, 3));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(w.state().SelRow, 3);
    QVERIFY(!w.state().Unsaved);
    // The comment column lies beyond the first screen of columns, so it is scrolled into view
    // before the click.
    g->scrollTo(g->model()->index(0, 10));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      g->visualRect(g->model()->index(0, 10)).center());
    QCOMPARE(w.state().SelRow, 1);
    // Selecting a comment cell marks the table unsaved, as if an edit had begun, even when there
    // are no packets.
    QVERIFY(w.state().Unsaved); // also in an empty table
    // A right click does not move the selection.
    QTest::mouseClick(g->viewport(), Qt::RightButton, {},
                      g->visualRect(g->model()->index(5, 10)).center());
    QCOMPARE(w.state().SelRow, 1);
}

void TstMainWindow::commentIsEditedAsBytes() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(1);
    QAbstractItemModel* m = w.grid()->model();
    // Column 9 is read-only, so a setData on it is refused below.
    QVERIFY(!(m->flags(m->index(0, 9)) & Qt::ItemIsEditable));
    QVERIFY(m->setData(m->index(0, 10), QString::fromUtf8("mänty €"), Qt::EditRole));
    // The text is stored as one byte per character in the data file's encoding; the expected bytes
    // show each character taken to a single byte.
    QCOMPARE(w.state().table.cell(10, 1), QByteArray("m\xe4nty \x80"));
    QVERIFY(!m->setData(m->index(0, 9), "x", Qt::EditRole));
}

void TstMainWindow::pastedCommentStaysOneLineInTheDataFile_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("stored");
    // Every line-break character and the data-end byte become a space. For example, CR LF turns
    // into two spaces, a lone CR or LF into one, and a tab is kept.
    QTest::newRow("LF") << QStringLiteral("dry\nkiln 2") << QByteArray("dry kiln 2");
    QTest::newRow("CR LF") << QStringLiteral("dry\r\nkiln 2") << QByteArray("dry  kiln 2");
    QTest::newRow("lone CR") << QStringLiteral("dry\rkiln 2") << QByteArray("dry kiln 2");
    QTest::newRow("data-end byte") << QStringLiteral("dry\x1Akiln 2") << QByteArray("dry kiln 2");
    QTest::newRow("a tab stays") << QStringLiteral("dry\tkiln 2") << QByteArray("dry\tkiln 2");
}

// A line break pasted into the comment editor would split the comment's line in the data
// file, and the next load would shift every field of every packet after it.
void TstMainWindow::pastedCommentStaysOneLineInTheDataFile() {
    QFETCH(QString, pasted);
    QFETCH(QByteArray, stored);
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(2);
    // The key clicks below reach the editor only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    PacketGrid* grid = w.grid();
    const QModelIndex comment = grid->model()->index(0, kCommentCol);
    grid->scrollTo(comment);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(comment).center());
    // F2 opens the editor on the current cell, and the editor takes the focus.
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->insert(pasted); // what a paste does
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits from a queued call
    // The comment row is model row 0, which is table row 1.
    QCOMPARE(w.state().table.cell(kCommentCol, 1), stored);

    const QString target = fx.dataDir + "pasted.DAT";
    fx.dialogs.saveNames.enqueue(target);
    QVERIFY(w.SaveAs_btnClick());
    w.state().table.ClearTable();
    // The table is cleared and the file loaded back, so the comparisons read what the file holds,
    // not what was left in memory.
    w.ImportdatafileClick(target);
    // An empty list of messages means the load met no error.
    QVERIFY(fx.dialogs.callsOf("message").isEmpty());
    QCOMPARE(w.state().PacketCount, 2);
    // Packet 2's samples and first reading still sit in their own fields, so the comment did not
    // shift the fields that follow it.
    QCOMPARE(w.state().table.cell(kCommentCol, 1).trimmed(), stored);
    QCOMPARE(w.state().table.cell(kSamplesCol, 2), QByteArray("1"));
    QCOMPARE(w.state().table.cell(kFirstReadingCol, 2), QByteArray("12.5"));
}

void TstMainWindow::saveProposesDatedNameAndWritesFile() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(3);
    w.state().Unsaved = true;
    const QString target = fx.dataDir + "kiln.DAT";
    fx.dialogs.saveNames.enqueue(target);
    // The save dialog proposes dataDir plus the current date as ddMMyy and ".DAT"; the queued name
    // is then the one written.
    QVERIFY(w.SaveAs_btnClick());
    const auto save = fx.dialogs.callsOf("save");
    QCOMPARE(save.size(), 1);
    QCOMPARE(save[0].title, QStringLiteral("Save"));
    QCOMPARE(save[0].text, fx.dataDir + QDate::currentDate().toString("ddMMyy") + ".DAT");
    // The file holds exactly the serialized table, the table no longer counts as unsaved, and the
    // panel lists the new file.
    QCOMPARE(readFile(target), serializeDataFile(w.state().table, 3));
    QVERIFY(!w.state().Unsaved);
    QVERIFY(w.filePanel()->fileList()->findItems("kiln.DAT", Qt::MatchExactly).size() == 1);
}

void TstMainWindow::saveDoesNothingWhenSaved() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(1);
    // putPackets leaves Unsaved false, so Save returns true without showing any dialog.
    QVERIFY(w.SaveAs_btnClick());
    QVERIFY(fx.dialogs.calls.isEmpty());
}

void TstMainWindow::overwriteRefusedLeavesEverything() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(2);
    w.state().Unsaved = true;
    const QString target = fx.dataDir + "old.DAT";
    writeFile(target, "old contents");
    fx.dialogs.saveNames.enqueue(target);
    // The save dialog returns an existing file, and the overwrite question is answered No.
    fx.dialogs.yesNoAnswers.enqueue(false);
    QVERIFY(!w.SaveAs_btnClick());
    QCOMPARE(fx.dialogs.kinds(), (QStringList{"save", "ask"}));
    // The question uses "\r" as its line break.
    QCOMPARE(fx.dialogs.calls[1].text, QStringLiteral("File already exist!\rWrite anyway ?"));
    QCOMPARE(readFile(target), QByteArray("old contents"));
    QVERIFY(w.state().Unsaved);
    QCOMPARE(w.state().PacketCount, 2);
}

void TstMainWindow::failedSaveIsNotASave() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(1);
    w.state().Unsaved = true;
    // The chosen folder does not exist, so the write fails with ENOENT.
    fx.dialogs.saveNames.enqueue(fx.dataDir + "no-such-folder/x.DAT");
    QVERIFY(!w.SaveAs_btnClick());
    QCOMPARE(fx.dialogs.kinds(), (QStringList{"save", "message"}));
    // The message is the save error text, a "\r" line break, then the path and the system's text
    // for ENOENT.
    QCOMPARE(fx.dialogs.calls[1].text,
             QStringLiteral("Some file I/O error occurred during saving file.\r") + fx.dataDir +
                 "no-such-folder/x.DAT: " + QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(w.state().Unsaved);
}

void TstMainWindow::quitWithSaveQuestion_data() {
    QTest::addColumn<bool>("unsaved");
    // Queued answers are used in order: the save question first, then the overwrite question.
    QTest::addColumn<QList<bool>>("answers"); // save question, then overwrite question
    QTest::addColumn<QString>("saveName");    // empty: the save dialog is cancelled
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("saved");
    // Each row gives whether the table is unsaved, the answers, the name the save dialog returns
    // (empty for cancel), whether the window ends, and whether q.DAT gets written.
    QTest::newRow("nothing unsaved: no question") << false << QList<bool>{} << "" << true << false;
    QTest::newRow("No: ends without saving") << true << QList<bool>{false} << "" << true << false;
    QTest::newRow("Yes and saved: ends") << true << QList<bool>{true} << "q.DAT" << true << true;
    QTest::newRow("Yes, dialog cancelled: stays")
        << true << QList<bool>{true} << "" << false << false;
    QTest::newRow("Yes, overwrite refused: stays")
        << true << QList<bool>{true, false} << "exists.DAT" << false << false;
}

void TstMainWindow::quitWithSaveQuestion() {
    QFETCH(bool, unsaved);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, saveName);
    QFETCH(bool, ends);
    QFETCH(bool, saved);
    Fixture fx;
    TMainFrm& w = fx.open();
    // exists.DAT is made in every row; only the row that picks it reaches the overwrite question,
    // and it must keep its content in all rows.
    writeFile(fx.dataDir + "exists.DAT", "keep");
    fx.putPackets(2);
    w.state().Unsaved = unsaved;
    // A changed setting shows whether Quit wrote the settings file before asking anything.
    w.state().settings.PortName = "/dev/ttyUSB7";
    for (bool a : answers)
        fx.dialogs.yesNoAnswers.enqueue(a);
    if (!saveName.isEmpty())
        fx.dialogs.saveNames.enqueue(fx.dataDir + saveName);

    // The button is clicked instead of calling tyo_quitClick, so the button's connection is tested
    // too.
    w.findChild<QToolButton*>("tyo_quit")->click();

    QCOMPARE(!w.isVisible(), ends);
    // Settings are written first, whatever follows.
    QVERIFY(readFile(fx.settingsFile()).contains("Port=/dev/ttyUSB7"));
    QCOMPARE(fx.dialogs.callsOf("ask").isEmpty(), !unsaved);
    if (unsaved)
        QCOMPARE(fx.dialogs.calls[0].text, w.texts().AskSaveMsg);
    QCOMPARE(QFileInfo::exists(fx.dataDir + "q.DAT"), saved);
    QCOMPARE(readFile(fx.dataDir + "exists.DAT"), QByteArray("keep"));
}

void TstMainWindow::quitStopsWhenSettingsCannotBeWritten() {
    Fixture fx;
    MainFrmEnv env;
    // The settings file lies in a folder that does not exist, so writing it fails with ENOENT.
    env.settingsFile = fx.dir.filePath("gone/kelotari.INI");
    env.languageFile = fx.langFile();
    env.dialogs = &fx.dialogs;
    TMainFrm w(env);
    w.show();
    // Unsaved packets, yet the only dialog is the error: Quit stops before the save question.
    w.state().Unsaved = true;
    w.tyo_quitClick();
    QCOMPARE(fx.dialogs.kinds(), QStringList{"error"});
    QCOMPARE(fx.dialogs.calls[0].text, "Unable to write to " + env.settingsFile + ".\r" +
                                           env.settingsFile + ": " +
                                           QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(w.isVisible());
}

void TstMainWindow::closingByFrameDoesNotWriteSettings() {
    Fixture fx;
    TMainFrm& w = fx.open();
    const QByteArray before = readFile(fx.settingsFile());
    w.state().settings.PortName = "COM7";
    fx.putPackets(1);
    w.state().Unsaved = true;
    fx.dialogs.yesNoAnswers.enqueue(true); // Yes, then the save dialog is cancelled
    // Yes to the save question, then a save dialog with no queued name, which cancels, so close()
    // is refused.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    fx.dialogs.yesNoAnswers.enqueue(false);
    // No lets the window close, and closing by the frame leaves the settings file as it was,
    // changed port and all.
    QVERIFY(w.close());
    QCOMPARE(readFile(fx.settingsFile()), before);
}

void TstMainWindow::doubleClickLoadsDataFile() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(3);
    // The table is serialized, then emptied, so only a successful load can bring the three packets
    // back.
    const QByteArray bytes = serializeDataFile(w.state().table, 3);
    w.state().table.ClearTable();
    w.state().PacketCount = 0;
    writeFile(fx.dataDir + "a.dat", bytes);
    writeFile(fx.dataDir + "notes.txt", "x");
    // refreshFiles lists the new files at once; only a.dat qualifies, and its lower-case extension
    // does not keep it out.
    w.filePanel()->refreshFiles();
    QCOMPARE(w.filePanel()->fileList()->count(), 1);
    QListWidget* list = w.filePanel()->fileList();
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);  // a real double click starts
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at); // with a press
    QCOMPARE(w.state().PacketCount, 3);
    QCOMPARE(w.state().table.cell(kSamplesCol, 3), QByteArray("1"));
    QVERIFY(fx.dialogs.calls.isEmpty());
}

void TstMainWindow::doubleClickOnUnsavedTableSavesFirst() {
    Fixture fx;
    TMainFrm& w = fx.open();
    // A file that loads as zero packets, so the later load is easy to tell from the table it
    // replaces.
    writeFile(fx.dataDir + "b.DAT", "\x1a\r\n");
    fx.putPackets(2);
    w.state().Unsaved = true;
    // Yes to the save question, with saved.DAT as the name to save under.
    fx.dialogs.yesNoAnswers.enqueue(true);
    fx.dialogs.saveNames.enqueue(fx.dataDir + "saved.DAT");
    w.FileListBoxClick(fx.dataDir + "b.DAT");
    // The first double click only saves and does not load the file.
    QCOMPARE(w.state().PacketCount, 2); // not loaded
    QVERIFY(QFileInfo::exists(fx.dataDir + "saved.DAT"));
    w.FileListBoxClick(fx.dataDir + "b.DAT");
    QCOMPARE(w.state().PacketCount, 0); // the second double click loads
}

void TstMainWindow::loadErrorNamesTheErrorNumber() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(2);
    // The file does not exist; the message reports the error number after "ERR:".
    w.FileListBoxClick(fx.dataDir + "deleted-meanwhile.DAT");
    // A failed load keeps the table it would have replaced.
    QCOMPARE(w.state().PacketCount, 2); // nothing was loaded, nothing lost
    QCOMPARE(w.state().table.cell(kSamplesCol, 2), QByteArray("1"));
    QCOMPARE(fx.dialogs.kinds(), QStringList{"message"});
    QCOMPARE(fx.dialogs.calls[0].text,
             QStringLiteral("Some file I/O error occurred during loading file. ERR:2"));
    QCOMPARE(fx.dialogs.calls[0].title, QStringLiteral("Kelotari"));
    // Too many packets: the first 49 are shown and the user is told.
    QByteArray big;
    // Sixty packets, more than the table holds, so the load stops at 49 and says so.
    for (int i = 0; i < 60; ++i)
        big += "c\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n\xaf\r\n";
    writeFile(fx.dataDir + "big.DAT", big + "\x1a\r\n");
    w.FileListBoxClick(fx.dataDir + "big.DAT");
    QCOMPARE(w.state().PacketCount, 49);
    QVERIFY(fx.dialogs.calls.last().text.contains("49"));
}

void TstMainWindow::deleteFileFromPanel() {
    Fixture fx;
    TMainFrm& w = fx.open();
    writeFile(fx.dataDir + "x.dat", "\x1a\r\n");
    writeFile(fx.dataDir + "y.DAT", "\x1a\r\n");
    w.filePanel()->refreshFiles();
    // selectFile also accepts the bare name, relative to the shown folder.
    QVERIFY(w.filePanel()->selectFile("x.dat"));
    // Delete asks nothing, removes the file and takes its row out of the list.
    w.findChild<QAction*>("WDeletefile")->trigger();
    QVERIFY(!QFileInfo::exists(fx.dataDir + "x.dat"));
    QCOMPARE(w.filePanel()->fileList()->count(), 1);
    QVERIFY(fx.dialogs.calls.isEmpty());
}

namespace {

// The names in a folder as bytes (Qt's own listing cannot carry names that are not UTF-8).
QList<QByteArray> namesIn(const QByteArray& folder) {
    // Names starting with '.' are skipped, which also drops "." and "..". Sorting by bytes gives a
    // fixed order for the comparisons.
    QList<QByteArray> out;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                out << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool writeBytes(const QByteArray& path, const QByteArray& content) {
    // Opened by raw bytes because these names cannot go through a QString. Returns false on a
    // failed open, a short write or a failed close.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

} // namespace

// Two Latin-1 names that are not UTF-8: each shows with its own byte marked, loads its own
// packets, is overwritten and deleted by its own bytes, and never stands in for the other.
void TstMainWindow::namesThatAreNotUtf8LoadAndDeleteSeparately() {
    Fixture fx;
    TMainFrm& w = fx.open();
    const QByteArray folder = QFile::encodeName(fx.dataDir);
    fx.putPackets(2);
    const QByteArray two = serializeDataFile(w.state().table, 2);
    const QByteArray one = serializeDataFile(w.state().table, 1);
    // a will hold one packet and o two, so the packet count after a load tells which file was
    // read.
    const QByteArray a = "lat1-\xE4.DAT";
    const QByteArray o = "lat1-\xF6.DAT";
    QVERIFY(writeBytes(folder + a, one));
    QVERIFY(writeBytes(folder + o, two));
    // Declared after the files are written, so its destructor removes them even when a failed
    // check leaves the test early.
    struct Cleanup { // QTemporaryDir cannot remove these names
        QByteArray folder;
        ~Cleanup() {
            for (const QByteArray& n : namesIn(folder))
                ::unlink((folder + n).constData());
        }
    } cleanup{folder};
    w.state().table.ClearTable();
    w.state().PacketCount = 0;
    w.filePanel()->refreshFiles();

    QListWidget* list = w.filePanel()->fileList();
    QCOMPARE(list->count(), 2);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // The raw bytes sort a before o, so row 0 is a and row 1 is o.
    QCOMPARE(shown, (QStringList{QString::fromUtf8("lat1-\uFFFDE4.DAT"),
                                 QString::fromUtf8("lat1-\uFFFDF6.DAT")}));

    // A single click before the double click, as a real double click begins with a press.
    auto doubleClick = [&](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    // Row 1 loads the two packets of o, and row 0 then loads the one packet of a.
    doubleClick(1);
    QCOMPARE(w.state().PacketCount, 2);
    doubleClick(0);
    QCOMPARE(w.state().PacketCount, 1);
    QCOMPARE(fx.dialogs.kinds(), QStringList()); // no load error

    // Saving over the selected one asks, then replaces that file and no other.
    list->setCurrentRow(1);
    QCOMPARE(encodeFileName(w.filePanel()->selectedFile()), folder + o);
    fx.dialogs.yesNoAnswers.enqueue(true);
    // Writes one packet over o; the overwrite question is answered Yes.
    QVERIFY(w.WriteDataFile(w.filePanel()->selectedFile(), 1));
    QCOMPARE(fx.dialogs.kinds(), QStringList{"ask"});
    // Both names are still there: o was replaced in place and no third file was made.
    QCOMPARE(namesIn(folder), (QList<QByteArray>{a, o}));
    QFile check;
    // The file is opened by its raw name with POSIX open and handed to QFile, which closes the
    // descriptor itself.
    QVERIFY(check.open(::open((folder + o).constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                       QFileDevice::AutoCloseHandle));
    QCOMPARE(check.readAll(), one);

    // Delete takes the selected one only.
    list->setCurrentRow(0);
    // Row 0 is a, so only a goes, and o keeps its row.
    w.findChild<QAction*>("WDeletefile")->trigger();
    QCOMPARE(namesIn(folder), QList<QByteArray>{o});
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QString::fromUtf8("lat1-\uFFFDF6.DAT"));
    list->setCurrentRow(0);
    w.findChild<QAction*>("WDeletefile")->trigger();
    QCOMPARE(namesIn(folder), QList<QByteArray>());
    QCOMPARE(list->count(), 0);
}

void TstMainWindow::deleteRowFromPopup() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(3);
    w.state().table.setCell(kCommentCol, 2, "second");
    // SelRow counts from 1, so Delete1 removes the first packet and packet 2 moves up to row 1.
    w.state().SelRow = 1;
    w.findChild<QAction*>("Delete1")->trigger();
    QCOMPARE(w.state().PacketCount, 2);
    QCOMPARE(w.state().table.cell(kCommentCol, 1), QByteArray("second"));
    // The grid shows the shifted row at once, and the selection is cleared because the row it
    // named is gone.
    QCOMPARE(w.grid()->model()->index(0, 10).data().toString(), QStringLiteral("second"));
    QCOMPARE(w.state().SelRow, -1);
}

// A row selected in one table is nobody's selection in the table a load puts in its place:
// Delete and Print selected right after the load act on nothing.
void TstMainWindow::loadForgetsTheOldTablesSelection() {
    Fixture fx;
    TMainFrm& w = fx.open();
    fx.putPackets(3);
    writeFile(fx.dataDir + "other.dat", serializeDataFile(w.state().table, 3));
    PacketGrid* g = w.grid();
    // A click on model row 1 selects packet 2.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      g->visualRect(g->model()->index(1, kPacketCol)).center());
    QCOMPARE(w.state().SelRow, 2);
    w.ImportdatafileClick(fx.dataDir + "other.dat");
    QCOMPARE(w.state().PacketCount, 3);
    QCOMPARE(w.state().SelRow, -1);
    // With no selection after the load, Delete removes nothing and all three packets remain.
    w.findChild<QAction*>("Delete1")->trigger();
    QCOMPARE(w.state().PacketCount, 3);
    QCOMPARE(w.state().table.cell(kSamplesCol, 3), QByteArray("1"));

    // A load that cannot even open its file leaves the table, and the selection in it, alone.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      g->visualRect(g->model()->index(1, kPacketCol)).center());
    // The file does not exist, so the load fails before it touches the table.
    w.ImportdatafileClick(fx.dataDir + "missing.dat");
    QCOMPARE(w.state().SelRow, 2);
}

void TstMainWindow::conversationDisablesCommandsAndQuitWaits() {
    Fixture fx;
    TMainFrm& w = fx.open();
    int cancelled = 0;
    // The callback counts how many times Quit asks the conversation to cancel.
    w.beginConversation([&] { ++cancelled; });
    for (const char* name : {"Transfer_btn", "Clear_btn", "tyo_setup", "SaveAs_btn"})
        QVERIFY(!w.findChild<QToolButton*>(name)->isEnabled());
    QVERIFY(w.findChild<QToolButton*>("tyo_quit")->isEnabled());
    QVERIFY(!w.findChild<QAction*>("Delete1")->isEnabled());
    // Quit is the one command left enabled. Clicking it asks the conversation to cancel, exactly
    // once.
    w.findChild<QToolButton*>("tyo_quit")->click();
    QCOMPARE(cancelled, 1);
    QVERIFY(w.isVisible()); // waits for the conversation to unwind
    w.endConversation();
    QVERIFY(w.findChild<QToolButton*>("Transfer_btn")->isEnabled());
    // QTRY_VERIFY because the window closes only after the pending Quit goes on through the event
    // loop.
    QTRY_VERIFY(!w.isVisible()); // then Quit goes on
}

void TstMainWindow::strayCurrentCellSelectsNothing_data() {
    // Each row gives the gesture that makes a cell current without a user's selection, and whether
    // the grid's popup is expected to open.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("popup");
    QTest::newRow("right click on a cell") << "right cell" << true;
    QTest::newRow("right click on the heading row") << "right heading" << true;
    QTest::newRow("Tab into the grid") << "tab" << false;
    QTest::newRow("left click on the heading row") << "left heading" << false;
}

// Right after a load nobody has selected a packet: whatever the grid makes current by itself
// is no selection, so Delete and Print selected do nothing and no histogram is drawn.
void TstMainWindow::strayCurrentCellSelectsNothing() {
    QFETCH(QString, gesture);
    QFETCH(bool, popup);
    Fixture fx;
    TMainFrm& w = fx.open();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    fx.putPackets(3);
    w.state().table.setCell(kCommentCol, 1, "first");
    w.state().table.setCell(kCommentCol, 2, "second");
    // The two commented packets are saved to a file, then the table is emptied, so the grid is
    // filled by a real load.
    const QByteArray bytes = serializeDataFile(w.state().table, 3);
    w.state().table.ClearTable();
    w.state().PacketCount = 0;
    writeFile(fx.dataDir + "three.DAT", bytes);
    w.filePanel()->refreshFiles();
    // The focus is put where a double click in the file list would leave it before the load.
    w.filePanel()->fileList()->setFocus(Qt::MouseFocusReason); // where a double click leaves it
    w.FileListBoxClick(fx.dataDir + "three.DAT");
    QCOMPARE(w.state().PacketCount, 3);

    PacketGrid* g = w.grid();
    QHeaderView* header = g->horizontalHeader();
    auto* menu = w.findChild<QMenu*>("GridPopup");
    const QPoint cell = g->visualRect(g->model()->index(0, 0)).center();
    // 20 px into the first heading, halfway down the header's height.
    const QPoint heading(header->sectionViewportPosition(0) + 20, header->height() / 2);
    if (gesture == "right cell") {
        rightClick(g->viewport(), cell);
    } else if (gesture == "right heading") {
        rightClick(header->viewport(), heading);
    } else if (gesture == "left heading") {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
        // The focus is moved to the grid by a mouse reason, as a click would leave it.
        g->setFocus(Qt::MouseFocusReason);
    } else {
        // Tab from the widget before the grid in the focus chain.
        QWidget* before = g->previousInFocusChain();
        // Walks back along the focus chain to the nearest visible widget that takes Tab focus, so
        // one Tab lands on the grid.
        while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible())
            before = before->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
    }
    QTRY_COMPARE(menu->isVisible(), popup);
    // The popup is hidden so the checks that follow run with the grid holding the focus.
    menu->hide();
    QVERIFY(g->hasFocus());
    QCOMPARE(w.state().SelRow, -1);
    // No histogram is drawn, so the bars equal an empty Histogram.
    QCOMPARE(w.chart()->bars(), Histogram());

    // With no selection, both commands leave the table alone and show no dialog.
    w.findChild<QAction*>("Delete1")->trigger();
    w.findChild<QAction*>("Printselected")->trigger();
    QCOMPARE(w.state().PacketCount, 3);
    QCOMPARE(w.state().table.cell(kCommentCol, 1).trimmed(), QByteArray("first"));
    QVERIFY(fx.dialogs.calls.isEmpty()); // nothing printed, nothing asked

    // A key that moves the current cell is the user's selection.
    QTest::keyClick(g, Qt::Key_Down);
    QVERIFY(w.state().SelRow >= 1);
    // The selected packet's one reading of 12.5 is counted once in bar 12.
    QCOMPARE(w.chart()->bars().counts[12], 1);
    w.findChild<QAction*>("Delete1")->trigger();
    QCOMPARE(w.state().PacketCount, 2);
}

// Typing edits a comment only after the user selected its cell; the focus coming back to the
// grid by the keyboard turns editing off until a click or a move of the current cell.
void TstMainWindow::commentEditingNeedsAClickOrAMove() {
    Fixture fx;
    TMainFrm& w = fx.open();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    fx.putPackets(2);
    PacketGrid* g = w.grid();
    // Each character goes to whichever widget has the focus: the editor if typing opened one,
    // otherwise the grid.
    auto type = [](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits from a queued call
    };
    auto comment = [&] { return w.state().table.cell(kCommentCol, 1); };
    // Tab out to the file list, then Backtab back, so the focus returns to the grid by the
    // keyboard.
    auto awayAndBack = [&] {
        w.filePanel()->fileList()->setFocus(Qt::TabFocusReason);
        g->setFocus(Qt::BacktabFocusReason);
        QVERIFY(g->hasFocus());
    };
    const QModelIndex c1 = g->model()->index(0, kCommentCol);
    g->scrollTo(c1);
    // The click selects the comment cell, and the first typed key opens its editor.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(c1).center());
    QVERIFY(w.state().Unsaved);
    type("ab");
    QCOMPARE(comment(), QByteArray("ab"));

    awayAndBack();
    QVERIFY(!g->commentEditing());
    type("x");
    // Editing is off after the return by keyboard, so the typed x changes nothing.
    QCOMPARE(comment(), QByteArray("ab"));
    QCOMPARE(QApplication::focusWidget(), g); // no editor was opened

    // A click on the current comment cell selects it again: editing is back on.
    w.state().Unsaved = false;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(c1).center());
    QVERIFY(w.state().Unsaved);
    QCOMPARE(QApplication::focusWidget(), g); // that click only selected
    type("cd");
    QCOMPARE(comment(), QByteArray("cd"));

    // Away and back, then a move of the current cell: off in column 9, on again in 10.
    awayAndBack();
    // Left moves from the comment column 10 to column 9 and selects packet 1.
    QTest::keyClick(g, Qt::Key_Left);
    QCOMPARE(w.state().SelRow, 1);
    QCOMPARE(w.chart()->bars().counts[12], 1);
    type("y");
    // Column 9 is not editable, so it keeps the "v8" that putPackets wrote.
    QCOMPARE(w.state().table.cell(9, 1), QByteArray("v8"));
    // Right moves back to the comment column, and the move turns editing on again.
    QTest::keyClick(g, Qt::Key_Right);
    type("ef");
    QCOMPARE(comment(), QByteArray("ef"));

    // Tab in the editor keeps the text and leaves the grid; it does not move to another cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G);
    QVERIFY(QApplication::focusWidget() != g);
    // Tab commits the text and takes the focus out of the grid, while the current cell stays the
    // comment cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(comment(), QByteArray("g"));
    QVERIFY(!g->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != g);
    QCOMPARE(g->currentIndex(), c1);
}

// Only regular files belong in the file list: FIFOs, sockets and device nodes named *.dat are
// left out, and one opened by name gives the load error at once instead of blocking. Should an
// open block, a watchdog frees it by opening the FIFO for writing, and the test fails.
void TstMainWindow::onlyRegularDataFilesAreListedAndOpened() {
    Fixture fx;
    TMainFrm& w = fx.open();
    // A FIFO named x.dat: opening it for reading blocks unless the open refuses it.
    const QByteArray fifo = QFile::encodeName(fx.dataDir + "x.dat");
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(fx.dataDir + "y.dat");
    // The path has to fit sun_path with room left for the terminating zero, which the zeroed
    // addr{} supplies.
    QVERIFY(size_t(sockPath.size()) < sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // to-fifo.DAT is a link to the FIFO and to-z.dat a link to a regular file; a folder and a
    // hidden file also carry the extension.
    QVERIFY(QFile::link(fx.dataDir + "x.dat", fx.dataDir + "to-fifo.DAT"));
    QVERIFY(QDir().mkpath(fx.dataDir + "folder.dat"));
    writeFile(fx.dataDir + "z.DAT", "\x1a\r\n");
    writeFile(fx.dataDir + ".hidden.dat", "\x1a\r\n");
    QVERIFY(QFile::link(fx.dataDir + "z.DAT", fx.dataDir + "to-z.dat"));
    w.filePanel()->refreshFiles();
    QStringList listed;
    for (int i = 0; i < w.filePanel()->fileList()->count(); ++i)
        listed << w.filePanel()->fileList()->item(i)->text();
    // Hidden files and links to regular files are listed; the FIFO, the socket, the link to the
    // FIFO and the folder are not.
    QCOMPARE(listed, (QStringList{".hidden.dat", "to-z.dat", "z.DAT"}));

    fx.putPackets(2);
    // The watchdog is started before the opens, so a blocking open can be freed and the test can
    // report it.
    FifoWatchdog watchdog(fifo);
    for (const char* name : {"x.dat", "y.dat", "to-fifo.DAT"})
        w.FileListBoxClick(fx.dataDir + name);
    const bool blocked = watchdog.stop();
    ::close(sock);
    QVERIFY2(!blocked, "opening a FIFO blocked");
    // Every refused open reports ENXIO in the load message.
    const QString refused =
        QStringLiteral("Some file I/O error occurred during loading file. ERR:%1").arg(ENXIO);
    QCOMPARE(fx.dialogs.kinds(), (QStringList{"message", "message", "message"}));
    for (const auto& call : fx.dialogs.calls)
        QCOMPARE(call.text, refused);
    // None of the three refused loads touched the table.
    QCOMPARE(w.state().PacketCount, 2); // the table is as it was
    QCOMPARE(w.state().table.cell(kSamplesCol, 2), QByteArray("1"));
}

// Toolbar 43 px high with buttons of at least 57 x 39; the heading row in the grid's own 13 px
// font.
void TstMainWindow::toolbarAndHeadingSizes() {
    Fixture fx;
    TMainFrm& w = fx.open();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* bar = w.findChild<QToolBar*>("Tyokalupalkki");
    // The toolbar sits at the top, spans the full width of the window, and holds all five buttons.
    QCOMPARE(bar->height(), 43);
    QCOMPARE(bar->geometry().top(), 0);
    QCOMPARE(bar->width(), w.width());
    QList<int> lefts;
    QList<int> widths;
    for (const char* name : {"tyo_setup", "Transfer_btn", "Clear_btn", "SaveAs_btn", "tyo_quit"}) {
        auto* b = w.findChild<QToolButton*>(name);
        // At least 57 x 39, wider where the caption needs it (the captions' own test).
        QVERIFY(b->width() >= 57);
        QCOMPARE(b->height(), 39);
        QVERIFY(!b->icon().isNull());
        QVERIFY(bar->rect().contains(b->geometry()));
        lefts << b->geometry().left();
        widths << b->width();
    }
    // Separators of 14, 14 and 8 px between Setup | Transfer Clear | Save | Quit.
    QCOMPARE(lefts[1] - lefts[0], widths[0] + 14);
    QCOMPARE(lefts[2] - lefts[1], widths[1]);
    QCOMPARE(lefts[3] - lefts[2], widths[2] + 14);
    QCOMPARE(lefts[4] - lefts[3], widths[3] + 8);
    // Transfer and Clear share one icon, so they have the same cache key.
    QCOMPARE(w.findChild<QToolButton*>("Transfer_btn")->icon().cacheKey(),
             w.findChild<QToolButton*>("Clear_btn")->icon().cacheKey());

    // QFontInfo reports the font actually resolved, so the pixel sizes and family are those drawn,
    // not just those asked for.
    const QFontInfo gridFont(w.grid()->font());
    const QFontInfo headingFont(w.grid()->horizontalHeader()->font());
    QCOMPARE(gridFont.pixelSize(), 13);
    QCOMPARE(headingFont.pixelSize(), 13);
    QCOMPARE(headingFont.family(), gridFont.family());
    // Rows are 20 px high with the 13 px font.
    QCOMPARE(w.grid()->rowHeight(0), 20);
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
