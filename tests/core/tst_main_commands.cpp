// The main window's file commands over a recording view and scripted dialogs: the save
// question, Save, loading by double click, deleting from the file panel, the export, and the
// overwrite rule every save path shares.
#include "NameKinds.h"
#include "PacketRows.h"
#include "RecordingMainView.h"
#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "ScriptedLink.h"
#include "app/MainCommands.h"
#include "files/SafeWrite.h"
#include "packets/DataFile.h"
#include "print/PdfFile.h"
#include "setup/CalibrationTest.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelotari;

namespace {

// Fixed date handed to the commands through setToday, so proposed names are stable: 8 December
// 2026 becomes "081226", as in the "081226.DAT" and "081226.xlsx" checks below.
const QDate kToday(2026, 12, 8);

// Another program acting in the folder, as a process of its own (a second user saving).
void otherProcess(const QString& script, const QString& dir) {
    // Runs the script through /bin/sh with the folder as working directory, so it acts on relative
    // names there. The QVERIFY and QCOMPARE here return only from this helper. On a failure the
    // calling test is marked failed but keeps running.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

// Falls back to the number when no account has that uid. This is why the "owner unknown to the
// system" row expects "Saved by 54321".
QString userName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// Sets a file's modification time to a local date and time.
bool setModified(const QString& name, const QDateTime& when) {
    // Access and modification times both get the same whole second, with nanoseconds zero. The
    // QDateTime is read as local time. AT_SYMLINK_NOFOLLOW would stamp a link itself rather than
    // its target.
    const struct timespec t[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), t, AT_SYMLINK_NOFOLLOW) == 0;
}

// An unreadable or absent file yields the "<missing>" marker rather than empty bytes, so it cannot
// pass as an empty file in a comparison.
QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The commands on a table of `packets` packets, with the data folder in a temporary folder.
struct Rig {
    // Members are built in declaration order and commands takes references to the four before it,
    // so commands must stay last. The temporary folder and everything in it go away with the rig.
    QTemporaryDir dir;
    MainState state;
    MainTexts texts;
    ScriptedDialogs dialogs;
    RecordingMainView view;
    MainCommands commands{state, texts, dialogs, view};

    explicit Rig(int packets = 2) {
        // The trailing slash matters: the proposed name is checked as DataPath followed directly
        // by "081226.DAT", with no separator added.
        state.settings.DataPath = dir.path() + QLatin1Char('/');
        commands.setToday([] { return kToday; });
        // Row r holds r in column 0, comment "c" + r and one value "12.5". The tests rely on this:
        // cell(0, 1) is "1", cell(0, 2) is "2", and the comment of row 2 is "c2".
        for (int r = 1; r <= packets; ++r)
            putRow(state.table, r, {QByteArray::number(r), "1", "08.12.26", "10:00", "Kuusi"},
                   "c" + QByteArray::number(r), {"12.5"});
        // The tests read PacketCount as the table's size: 2 by default, 1 after a one-packet file
        // loads.
        state.PacketCount = packets;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

class TstMainCommands : public QObject {
    Q_OBJECT
private slots:
    void saveQuestion_data();
    void saveQuestion();
    void saveProposesTheDatedNameAndRefreshesTheList();
    void failedWriteKeepsThePacketsUnsaved();
    void doubleClick_data();
    void doubleClick();
    void loadThatCannotOpenLeavesTableAndSelection();
    void deleteRemovesTheSelectedEntry_data();
    void deleteRemovesTheSelectedEntry();
    void exportKindAndName_data();
    void exportKindAndName();
    void everySavePathAsksAlike_data();
    void everySavePathAsksAlike();
    void saveReplacesOnlyTheFileTheUserSaw_data();
    void saveReplacesOnlyTheFileTheUserSaw();
    void otherSavePathsLeaveAnotherUsersFile_data();
    void otherSavePathsLeaveAnotherUsersFile();
    void overwriteQuestionSaysWhoseFileItIs_data();
    void overwriteQuestionSaysWhoseFileItIs();
    void commandLineFileLoadsAsADoubleClick_data();
    void commandLineFileLoadsAsADoubleClick();
};

// Each row scripts the yes/no answers in order and at most one save name. It states which dialogs
// must appear and whether saveQuestionAndSave lets the caller go on. old.DAT exists in every row,
// so choosing it triggers the overwrite question.
void TstMainCommands::saveQuestion_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QList<bool>>("answers"); // the save question, then any overwrite question
    QTest::addColumn<QString>("saveName");    // empty: the save dialog is cancelled
    QTest::addColumn<bool>("goOn");           // what saveQuestionAndSave returns
    QTest::addColumn<bool>("unsavedAfter");
    QTest::addColumn<QStringList>("calls");
    // With nothing unsaved no dialog appears and the caller may go on. Answering No drops Unsaved
    // without writing anything.
    QTest::newRow("nothing unsaved")
        << false << QList<bool>{} << "" << true << false << QStringList{};
    QTest::newRow("No clears Unsaved")
        << true << QList<bool>{false} << "" << true << false << QStringList{"ask"};
    QTest::newRow("Yes, then cancelled")
        << true << QList<bool>{true} << "" << false << true << QStringList{"ask", "save"};
    QTest::newRow("Yes, then saved")
        << true << QList<bool>{true} << "a.DAT" << true << false << QStringList{"ask", "save"};
    // Refusing the overwrite counts like a cancel: false is returned, Unsaved stays and old.DAT
    // keeps "old".
    QTest::newRow("Yes, overwrite refused") << true << QList<bool>{true, false} << "old.DAT"
                                            << false << true << QStringList{"ask", "save", "ask"};
    QTest::newRow("Yes, overwritten") << true << QList<bool>{true, true} << "old.DAT" << true
                                      << false << QStringList{"ask", "save", "ask"};
}

void TstMainCommands::saveQuestion() {
    QFETCH(bool, unsaved);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, saveName);
    QFETCH(bool, goOn);
    QFETCH(bool, unsavedAfter);
    QFETCH(QStringList, calls);
    Rig rig;
    // Created in every row, so the else branch below can prove that no path wrote over it.
    QFile old(rig.path("old.DAT"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    rig.state.Unsaved = unsaved;
    rig.dialogs.yesNoAnswers.append(answers);
    if (!saveName.isEmpty())
        rig.dialogs.saveNames << rig.path(saveName);

    QCOMPARE(rig.commands.saveQuestionAndSave(QStringLiteral("Tallenna")), goOn);
    QCOMPARE(rig.dialogs.kinds(), calls);
    QCOMPARE(rig.state.Unsaved, unsavedAfter);
    if (unsaved)
        QCOMPARE(rig.dialogs.calls[0].text, rig.texts.AskSaveMsg);
    // A write happened only if there was something unsaved, the answer was not No, and a name was
    // given. Example: "No clears Unsaved" has unsaved true and unsavedAfter false but no name, so
    // nothing is written and no refresh is expected.
    const bool written = unsaved && !unsavedAfter && !saveName.isEmpty();
    // "refresh" is the file list being reloaded, which only a successful write triggers.
    QCOMPARE(rig.view.events, written ? QStringList{"refresh"} : QStringList{});
    if (written)
        QCOMPARE(readFile(rig.path(saveName)), serializeDataFile(rig.state.table, 2));
    else
        QCOMPARE(readFile(rig.path("old.DAT")), QByteArray("old"));
}

// The save dialog's text is the proposed path, DataPath plus the dated name. The scripted answer
// then picks another name, and the file must appear under that one.
void TstMainCommands::saveProposesTheDatedNameAndRefreshesTheList() {
    Rig rig(3);
    rig.state.Unsaved = true;
    rig.dialogs.saveNames << rig.path("kiln.DAT");
    QVERIFY(rig.commands.saveAs(QStringLiteral("Tallenna")));
    const ScriptedDialogs::Call save = rig.dialogs.callsOf("save").value(0);
    QCOMPARE(save.title, QStringLiteral("Tallenna"));
    QCOMPARE(save.text, rig.state.settings.DataPath + "081226.DAT");
    QCOMPARE(rig.dialogs.saveFilterLists, QStringList{"Data files (*.dat *.DAT)"});
    QCOMPARE(readFile(rig.path("kiln.DAT")), serializeDataFile(rig.state.table, 3));
    QCOMPARE(rig.view.events, QStringList{"refresh"});
    QVERIFY(!rig.state.Unsaved);
}

// A folder that does not exist makes the write fail with ENOENT. The message must carry the
// system's reason, and Unsaved must survive.
void TstMainCommands::failedWriteKeepsThePacketsUnsaved() {
    Rig rig;
    rig.state.Unsaved = true;
    rig.dialogs.saveNames << rig.path("no-such-folder/x.DAT");
    QVERIFY(!rig.commands.saveAs(QStringLiteral("Save")));
    // Exactly the save dialog and then one message, with no question, because no file existed at
    // that name.
    QCOMPARE(rig.dialogs.kinds(), (QStringList{"save", "message"}));
    // The system's reason below the message.
    QCOMPARE(rig.dialogs.calls[1].text, rig.texts.SaveErrorMsg + "\r" +
                                            rig.path("no-such-folder/x.DAT") + ": " +
                                            QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(rig.state.Unsaved);
    QVERIFY(rig.view.events.isEmpty()); // nothing new to list
}

// The rig's table holds 2 packets and each file holds 1. So a count of 1 afterwards means the file
// was loaded, and 2 means the table was left alone. Loading is decided by a case-insensitive
// ".DAT" extension. A name that is empty or has another extension is ignored without any dialog.
void TstMainCommands::doubleClick_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("packetsAfter"); // the table holds 2 before, the file 1
    QTest::newRow("not a data file") << "one.txt" << false << false << QStringList{} << 2;
    QTest::newRow("no name") << "" << false << false << QStringList{} << 2;
    QTest::newRow("saved table: loads") << "one.DAT" << false << false << QStringList{} << 1;
    QTest::newRow("any case of DAT") << "one.dAt" << false << false << QStringList{} << 1;
    QTest::newRow("unsaved, No: loads") << "one.DAT" << true << false << QStringList{"ask"} << 1;
    // With unsaved packets, answering Yes opens the save dialog in place of loading, so the table
    // keeps its 2 packets.
    QTest::newRow("unsaved, Yes: saves instead")
        << "one.DAT" << true << true << QStringList{"ask", "save"} << 2;
}

void TstMainCommands::doubleClick() {
    QFETCH(QString, name);
    QFETCH(bool, unsaved);
    QFETCH(bool, yes);
    QFETCH(QStringList, calls);
    QFETCH(int, packetsAfter);
    Rig rig;
    // All three files get the same one-packet bytes, so only the name's extension decides whether
    // a load happens.
    PacketTable one;
    putRow(one, 1, {"7", "1", "01.01.27", "09:00", "Mänty"}, "file", {"9.5"});
    const QByteArray bytes = serializeDataFile(one, 1);
    for (const QString& n :
         {QStringLiteral("one.DAT"), QStringLiteral("one.dAt"), QStringLiteral("one.txt")}) {
        QFile f(rig.path(n));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    rig.state.Unsaved = unsaved;
    // A selection on row 2 shows whether loading clears it (SelRow -1 and a "clear selection"
    // event) or keeps it.
    rig.state.SelRow = 2;
    // Consumed only in the rows that ask; the rest never read it.
    rig.dialogs.yesNoAnswers << yes;

    // An empty row name is passed as a null QString, not as the folder's path.
    rig.commands.openDataFile(name.isEmpty() ? QString() : rig.path(name), QStringLiteral("Save"));
    QCOMPARE(rig.dialogs.kinds(), calls);
    QCOMPARE(rig.state.PacketCount, packetsAfter);
    const bool loaded = packetsAfter == 1;
    QCOMPARE(rig.view.events, loaded ? QStringList{"clear selection"} : QStringList{});
    QCOMPARE(rig.state.SelRow, loaded ? -1 : 2);
    QCOMPARE(rig.state.table.cell(0, 1), loaded ? QByteArray("7") : QByteArray("1"));
    // The loaded table has a single row, so row 2 reads empty. This shows the old rows were
    // dropped rather than overwritten.
    QCOMPARE(rig.state.table.cell(0, 2), loaded ? QByteArray() : QByteArray("2"));
}

// A missing file and a FIFO with no writer must each give one load-error message and leave the
// table, count, selection and view unchanged. A blocking open of the FIFO would hang the test,
// since nothing writes to it.
void TstMainCommands::loadThatCannotOpenLeavesTableAndSelection() {
    Rig rig;
    rig.state.SelRow = 1;
    QVERIFY(::mkfifo(QFile::encodeName(rig.path("pipe.DAT")).constData(), 0600) == 0);
    for (const QString& n : {QStringLiteral("gone.DAT"), QStringLiteral("pipe.DAT")}) {
        // Cleared for each name, so calls[0] is that name's message. After the loop it is the
        // FIFO's, whose error number is ENXIO.
        rig.dialogs.calls.clear();
        rig.commands.loadDataFile(rig.path(n));
        QCOMPARE(rig.dialogs.kinds(), QStringList{"message"});
        QVERIFY(rig.dialogs.calls[0].text.startsWith(rig.texts.LoadErrorMsg + " ERR:"));
    }
    QCOMPARE(rig.dialogs.calls[0].text, rig.texts.LoadErrorMsg + " ERR:" + QString::number(ENXIO));
    QCOMPARE(rig.state.PacketCount, 2);
    QCOMPARE(rig.state.SelRow, 1);
    // Row 2's comment "c2" shows the original rows are still in place.
    QCOMPARE(rig.state.table.cell(kCommentCol, 2), QByteArray("c2"));
    QVERIFY(rig.view.events.isEmpty());
}

// "after" lists the folder as name and content once the delete is done. The bystander made for the
// other kinds is the regular "name.DAT: old" entry. It must survive when nothing is selected and
// when a non-UTF-8 name is deleted. Deleting a link removes only the link.
void TstMainCommands::deleteRemovesTheSelectedEntry_data() {
    QTest::addColumn<QString>("kind"); // "none": nothing selected
    QTest::addColumn<QStringList>("after");
    QTest::newRow("nothing selected") << "none" << QStringList{"name.DAT: old"};
    QTest::newRow("a file") << "regular" << QStringList{};
    QTest::newRow("a link: the link, not its file")
        << "link to a file" << QStringList{"target.DAT: old"};
    QTest::newRow("a name that is not UTF-8") << "not UTF-8" << QStringList{"name.DAT: old"};
}

void TstMainCommands::deleteRemovesTheSelectedEntry() {
    QFETCH(QString, kind);
    QFETCH(QStringList, after);
    Rig rig;
    // A bystander whose name a lossy conversion of the selected one must not reach.
    if (kind != QLatin1String("regular") && kind != QLatin1String("link to a file"))
        QVERIFY(!makeNameOfKind(rig.dir.path(), "regular", ".DAT").isEmpty());
    // Only the entry made here is selected. With "none", view.selected stays at its default.
    if (kind != QLatin1String("none"))
        rig.view.selected = makeNameOfKind(rig.dir.path(), kind, ".DAT");
    rig.commands.deleteSelectedFile();
    QCOMPARE(describeFolder(rig.dir.path()), after);
    // The list is refreshed even when nothing was selected. No dialog, not even a confirmation, is
    // shown.
    QCOMPARE(rig.view.events, QStringList{"refresh"});
    QVERIFY(rig.dialogs.calls.isEmpty());
}

// The chosen filter decides the kind only when the typed name lacks a ".csv" or ".xlsx" extension,
// which is matched in any case. Any other extension is kept and the kind's is added after it, as
// "a.txt" becomes "a.txt.csv". "start" tells the two writers apart by the file's first bytes.
void TstMainCommands::exportKindAndName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start"); // the written file's first bytes
    QTest::newRow("workbook filter, no extension") << "a"
                                                   << "Excel workbook (*.xlsx)"
                                                   << "a.xlsx" << QByteArray("PK");
    QTest::newRow("CSV filter, no extension") << "a"
                                              << "CSV (*.csv)"
                                              << "a.csv" << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("typed .csv wins over the filter") << "a.CSV"
                                                     << "Excel workbook (*.xlsx)"
                                                     << "a.CSV" << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("typed .xlsx wins over the filter") << "a.xlsx"
                                                      << "CSV (*.csv)"
                                                      << "a.xlsx" << QByteArray("PK");
    QTest::newRow("another extension gets the kind's") << "a.txt"
                                                       << "CSV (*.csv)"
                                                       << "a.txt.csv" << QByteArray("\xEF\xBB\xBF");
}

void TstMainCommands::exportKindAndName() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    Rig rig;
    // Unsaved is set so the checks below can show that exporting does not clear it.
    rig.state.Unsaved = true;
    rig.dialogs.saveNames << rig.path(typed);
    rig.dialogs.saveFilters << filter;
    rig.commands.exportSheet(QStringLiteral("Export"));
    QCOMPARE(rig.dialogs.kinds(), QStringList{"save"});
    // The proposed name is always the dated workbook name, whatever filter is picked afterwards.
    QCOMPARE(rig.dialogs.calls[0].text, rig.state.settings.DataPath + "081226.xlsx");
    // Exactly one file exists, so nothing was also written under the typed name.
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{written});
    QVERIFY(readFile(rig.path(written)).startsWith(start));
    // Read-only on the table and its state.
    QVERIFY(rig.state.Unsaved);
    QCOMPARE(rig.state.PacketCount, 2);
    QVERIFY(rig.view.events.isEmpty());

    // Nothing to export: no dialog at all.
    Rig empty(0);
    empty.commands.exportSheet(QStringLiteral("Export"));
    QVERIFY(empty.dialogs.calls.isEmpty());
}

// Each save path, given a name of each kind, asks the same question, shows a failure in the
// same cases and leaves the folder alike: the data file's Save is the rule, the others follow.
void TstMainCommands::everySavePathAsksAlike_data() {
    // Every save path is crossed with every name kind and with both answers. The kind "missing"
    // gets only its Yes row, since no question is asked and the answer is never read.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("yes");
    for (const char* path : {"data file", "export", "PDF", "certificate"})
        for (const QString& kind : kNameKinds)
            for (bool yes : {true, false})
                if (kind != QLatin1String("missing") || yes) // nothing asked: one row
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1, %2, %3").arg(path, kind, yes ? "Yes" : "No")))
                        << path << kind << yes;
}

void TstMainCommands::everySavePathAsksAlike() {
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(bool, yes);
    // Each path writes its own kind of file, so the name made for it carries that path's suffix.
    const QString suffix = path == QLatin1String("data file") ? QStringLiteral(".DAT")
                           : path == QLatin1String("export")  ? QStringLiteral(".xlsx")
                           : path == QLatin1String("PDF")     ? QStringLiteral(".pdf")
                                                              : QStringLiteral(".cal");
    // The expectations come from the kind alone, before anything runs. A question is asked unless
    // nothing is at the name. The save goes on without a question, or after Yes. Only then can
    // saveFails show a message. Example: an existing name answered No leaves folderBeforeSave and
    // shows no message.
    const bool asked = kind != QLatin1String("missing");
    const bool goesOn = !asked || yes;
    const bool failed = goesOn && saveFails(kind);
    const QStringList after =
        goesOn ? folderAfterSave(kind, suffix) : folderBeforeSave(kind, suffix);
    Rig rig;
    rig.state.Unsaved = true;
    const QString name = makeNameOfKind(rig.dir.path(), kind, suffix);
    QVERIFY(!name.isEmpty());
    rig.dialogs.saveNames << name;
    rig.dialogs.yesNoAnswers << yes;

    if (path == QLatin1String("data file")) {
        rig.commands.saveAs(QStringLiteral("Save"));
    } else if (path == QLatin1String("export")) {
        rig.commands.exportSheet(QStringLiteral("Export"));
    } else if (path == QLatin1String("certificate")) {
        // The certificate path gets its own link and view but the rig's dialogs. That way the same
        // scripted name and answer drive it, and its calls are recorded alongside the rest.
        ScriptedLink link;
        RecordingView view;
        CalibrationTest test(link, view, rig.dialogs);
        test.saveAs({rig.state.settings.DataPath,
                     "Save As",
                     "Load",
                     rig.texts.FileExistsMsg,
                     rig.texts.SaveErrorMsg,
                     rig.texts.LoadErrorMsg,
                     {rig.texts.program.SavedBy, rig.texts.program.SavedByPackets},
                     rig.texts.program.NameChanged});
    } else {
        // What the PDF printer does with the name: the finished document goes there.
        const QString chosen = choosePdfFileName(rig.dialogs, QStringLiteral("Print"),
                                                 rig.path("proposed.pdf"), rig.texts.FileExistsMsg);
        QCOMPARE(chosen.isEmpty(), asked && !yes);
        // Writes and reports a failure the way the PDF printer does, so this path is held to the
        // same folder and message checks.
        if (!chosen.isEmpty() && !writeFileSafely(chosen, "%PDF-1.4 made\n%%EOF\n"))
            rig.dialogs.showMessage("Kelotari", rig.texts.PrintErrorMsg, Dialogs::Icon::None);
    }

    const QList<ScriptedDialogs::Call> questions = rig.dialogs.callsOf("ask");
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        // Every path titles the question "Confirm" and shows the same FileExistsMsg.
        QCOMPARE(questions[0].title, QStringLiteral("Confirm"));
        QCOMPARE(questions[0].text, rig.texts.FileExistsMsg);
    }
    QCOMPARE(rig.dialogs.callsOf("message").size(), failed ? 1 : 0);
    QCOMPARE(describeFolder(rig.dir.path()), after);
}

// After the first overwrite question is answered, another process changes 081226.DAT. The save
// must then refuse to replace it, tell the user, and offer the dialog again. In "told" the second
// save dialog is cancelled, because only one name is scripted. The replacing script writes ".t"
// and renames it over the name, so a new file takes the name's place at once.
void TstMainCommands::saveReplacesOnlyTheFileTheUserSaw_data() {
    QTest::addColumn<QString>("other");  // what another process does after the question
    QTest::addColumn<bool>("saveAgain"); // the save dialog offered again: same name (else cancel)
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("after"); // "ours", "theirs", "<folder>"
    const QString theirs = QStringLiteral("printf theirs > .t && mv .t 081226.DAT");
    const QStringList told{"save", "ask", "message", "save"};
    QTest::newRow("unchanged") << "" << false << QStringList{"save", "ask"} << "ours";
    QTest::newRow("another's file meanwhile, cancelled") << theirs << false << told << "theirs";
    // Offered again with the same name, the user meets a new overwrite question. Answering Yes
    // there replaces the other's file with ours.
    QTest::newRow("another's file meanwhile, saved over it after a second question")
        << theirs << true << (told + QStringList{"ask"}) << "ours";
    // Appending keeps the same file but changes it, and that must be caught as well.
    QTest::newRow("written to in place meanwhile")
        << "printf more >> 081226.DAT" << false << told << "theirs";
    QTest::newRow("a folder meanwhile")
        << "rm 081226.DAT && mkdir 081226.DAT" << false << told << "<folder>";
}

void TstMainCommands::saveReplacesOnlyTheFileTheUserSaw() {
    QFETCH(QString, other);
    QFETCH(bool, saveAgain);
    QFETCH(QStringList, calls);
    QFETCH(QString, after);
    Rig rig;
    rig.state.Unsaved = true;
    const QString name = rig.path("081226.DAT");
    // In the append row the file starts as "theirs", so it still starts with "theirs" after "more"
    // is added. Every other row starts with "seen".
    QVERIFY(writeFileSafely(name, other.contains(">>") ? "theirs" : "seen"));
    rig.dialogs.saveNames << name;
    if (saveAgain)
        rig.dialogs.saveNames << name;
    // One Yes for each overwrite question that can arise.
    rig.dialogs.yesNoAnswers << true << true;
    // The other process runs only at the first answer, so the second question in the save-again
    // row finds the file unchanged. With no script, once starts true and nothing runs.
    bool once = other.isEmpty();
    rig.dialogs.afterAnswer = [&] {
        if (!once)
            otherProcess(other, rig.dir.path());
        once = true;
    };
    const bool saved = rig.commands.saveAs(QStringLiteral("Save"));

    QCOMPARE(rig.dialogs.kinds(), calls);
    const bool ours = after == QLatin1String("ours");
    QCOMPARE(saved, ours);
    // Unsaved is cleared only when our bytes really landed.
    QCOMPARE(rig.state.Unsaved, !ours);
    if (after == QLatin1String("<folder>"))
        QVERIFY(QFileInfo(name).isDir());
    else if (ours)
        QCOMPARE(readFile(name), serializeDataFile(rig.state.table, 2));
    else
        QVERIFY(readFile(name).startsWith("theirs"));
    if (calls.contains("message")) {
        // The user is told the file was not replaced, whose it is now, and to choose again.
        const QString text = rig.dialogs.callsOf("message")[0].text;
        // The message names the file, then (except for a folder, which has no saver to show) who
        // saved it, and ends by asking to choose again. The other process ran under the same user
        // as the test, hence geteuid.
        QVERIFY2(text.startsWith(rig.texts.program.NameChanged.arg(name)), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1Char('\r') + rig.texts.program.SaveAgain), qPrintable(text));
        if (after != QLatin1String("<folder>"))
            QVERIFY2(text.contains(QStringLiteral("\rSaved by ") + userName(::geteuid())),
                     qPrintable(text));
        // The dialog is offered again with the name chosen before.
        QCOMPARE(rig.dialogs.callsOf("save").last().text, name);
    }
}

// The other save paths share the rule. Another process replaces the file after Yes, and each path
// must leave its content "theirs".
void TstMainCommands::otherSavePathsLeaveAnotherUsersFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::newRow("export") << "export"
                            << "081226.xlsx";
    QTest::newRow("certificate") << "certificate"
                                 << "c.cal";
    QTest::newRow("PDF") << "PDF"
                         << "r.pdf";
}

void TstMainCommands::otherSavePathsLeaveAnotherUsersFile() {
    QFETCH(QString, path);
    QFETCH(QString, file);
    Rig rig;
    const QString name = rig.path(file);
    QVERIFY(writeFileSafely(name, "seen"));
    rig.dialogs.saveNames << name;
    rig.dialogs.yesNoAnswers << true;
    rig.dialogs.afterAnswer = [&] {
        otherProcess(QStringLiteral("printf theirs > .t && mv .t '%1'").arg(file), rig.dir.path());
    };
    QString told;
    if (path == QLatin1String("export")) {
        rig.commands.exportSheet(QStringLiteral("Export"));
        told = rig.texts.program.NameChanged.arg(name);
    } else if (path == QLatin1String("certificate")) {
        ScriptedLink link;
        RecordingView view;
        CalibrationTest test(link, view, rig.dialogs);
        test.saveAs({rig.state.settings.DataPath,
                     "Save As",
                     "Load",
                     rig.texts.FileExistsMsg,
                     rig.texts.SaveErrorMsg,
                     rig.texts.LoadErrorMsg,
                     {rig.texts.program.SavedBy, rig.texts.program.SavedByPackets},
                     rig.texts.program.NameChanged});
        told = rig.texts.program.NameChanged.arg(name);
    } else {
        // Filled by choosePdfFileName with what was at the name when the question was asked.
        // writeFileSafely compares against it and reports the change through "changed".
        FileIdentity seen;
        const QString chosen = choosePdfFileName(rig.dialogs, QStringLiteral("Print"), name,
                                                 rig.texts.FileExistsMsg, &seen);
        QCOMPARE(chosen, name);
        const WriteOutcome out = writeFileSafely(chosen, "%PDF-1.4\n%%EOF\n", &seen);
        QVERIFY(!out.ok);
        QVERIFY(out.changed);
    }
    QCOMPARE(readFile(name), QByteArray("theirs"));
    // Export and certificate tell the user in a single message that starts like the data file's.
    // The PDF path is checked through its WriteOutcome instead.
    if (!told.isEmpty()) {
        const QList<ScriptedDialogs::Call> shown = rig.dialogs.callsOf("message");
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith(told), qPrintable(shown[0].text));
    }
}

// The overwrite question keeps its text. Its informative line names the owner and the modification
// time to the minute, and for a data file that can be read, the packet count. A FIFO gets no
// count, and reading one must not wait for a writer.
void TstMainCommands::overwriteQuestionSaysWhoseFileItIs_data() {
    QTest::addColumn<QString>("path");        // "data file" or "export"
    QTest::addColumn<QString>("content");     // "packets:N", "text", "<fifo>"
    QTest::addColumn<int>("owner");           // -1: the test's own user
    QTest::addColumn<QString>("informative"); // %1 the owner's name
    QTest::newRow("data file of 3 packets")
        << "data file"
        << "packets:3" << -1 << "Saved by %1, 11.12.2026 08:15, 3 packets";
    QTest::newRow("empty data file")
        << "data file"
        << "packets:0" << -1 << "Saved by %1, 11.12.2026 08:15, 0 packets";
    QTest::newRow("owner unknown to the system")
        << "data file"
        << "packets:1" << 54321 << "Saved by 54321, 11.12.2026 08:15, 1 packets";
    QTest::newRow("FIFO: no packets counted, nothing waits")
        << "data file"
        << "<fifo>" << -1 << "Saved by %1, 11.12.2026 08:15";
    QTest::newRow("export over a workbook") << "export"
                                            << "text" << -1 << "Saved by %1, 11.12.2026 08:15";
}

void TstMainCommands::overwriteQuestionSaysWhoseFileItIs() {
    QFETCH(QString, path);
    QFETCH(QString, content);
    QFETCH(int, owner);
    QFETCH(QString, informative);
    // Only root can hand a file to another uid. Rows that keep the test's own user always run.
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    Rig rig(2);
    rig.state.Unsaved = true;
    const QString name = rig.path(path == QLatin1String("export") ? "081226.xlsx" : "081226.DAT");
    if (content == QLatin1String("<fifo>")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (content.startsWith(QLatin1String("packets:"))) {
        // "packets:" is 8 characters, so "packets:3" gives 3.
        const int n = content.mid(8).toInt();
        PacketTable t;
        for (int r = 1; r <= n; ++r)
            putRow(t, r, {QByteArray::number(r)}, "x", {"10.0"});
        QVERIFY(writeFileSafely(name, serializeDataFile(t, n)));
    } else {
        QVERIFY(writeFileSafely(name, "PK not really"));
    }
    // Both uid and gid are set to the row's number, for example 54321, which has no account.
    if (owner >= 0)
        QCOMPARE(::chown(QFile::encodeName(name).constData(), uid_t(owner), gid_t(owner)), 0);
    // 08:15:30 must appear as "08:15", so the seconds are dropped.
    QVERIFY(setModified(name, QDateTime(QDate(2026, 12, 11), QTime(8, 15, 30))));
    rig.dialogs.saveNames << name;
    // No is answered so nothing is written; only the question's texts are checked.
    rig.dialogs.yesNoAnswers << false;
    if (path == QLatin1String("export"))
        rig.commands.exportSheet(QStringLiteral("Export"));
    else
        rig.commands.saveAs(QStringLiteral("Save"));
    const QList<ScriptedDialogs::Call> asked = rig.dialogs.callsOf("ask");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, rig.texts.FileExistsMsg); // the question itself is as it was
    QCOMPARE(asked[0].informative,
             informative.contains("%1") ? informative.arg(userName(::geteuid())) : informative);
}

// A file named on the command line goes through the same load as a double click. Each failure row
// pins the exact message text, including its error number. A text file is refused by name, with %1
// standing for the name as given.
void TstMainCommands::commandLineFileLoadsAsADoubleClick_data() {
    QTest::addColumn<QString>("kind"); // what the name stands for
    QTest::addColumn<QString>("box");  // the message shown ("" none; %1 the name)
    QTest::addColumn<int>("packets");  // PacketCount afterwards
    QTest::newRow("data file") << "data file"
                               << "" << 1;
    QTest::newRow("missing") << "missing"
                             << "Some file I/O error occurred during loading file. ERR:2" << 2;
    QTest::newRow("folder") << "folder"
                            << "Some file I/O error occurred during loading file. ERR:21" << 2;
    QTest::newRow("FIFO") << "FIFO"
                          << "Some file I/O error occurred during loading file. ERR:6" << 2;
    QTest::newRow("not a data file") << "text"
                                     << "%1 is not a data file (*.DAT)." << 2;
}

void TstMainCommands::commandLineFileLoadsAsADoubleClick() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    QFETCH(int, packets);
    Rig rig(2);
    // "missing" creates nothing, so 111226.DAT is absent.
    const QString name = rig.path(kind == QLatin1String("text") ? "notes.txt" : "111226.DAT");
    const QByteArray path = QFile::encodeName(name);
    if (kind == QLatin1String("data file")) {
        PacketTable t;
        putRow(t, 1, {"7"}, "from disk", {"11.0"});
        QVERIFY(writeFileSafely(name, serializeDataFile(t, 1)));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("text")) {
        QVERIFY(writeFileSafely(name, "hello\n"));
    }
    // Given relative to the folder the program was started in.
    const QString before = QDir::currentPath();
    QDir::setCurrent(rig.dir.path());
    rig.commands.openFromCommandLine(QFileInfo(name).fileName(), QStringLiteral("Save"));
    QDir::setCurrent(before);
    QCOMPARE(rig.state.PacketCount, packets);
    const QList<ScriptedDialogs::Call> shown = rig.dialogs.callsOf("message");
    QCOMPARE(shown.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QCOMPARE(shown[0].text, box.contains("%1") ? box.arg(QFileInfo(name).fileName()) : box);
    if (packets == 1)
        QCOMPARE(rig.state.table.cell(0, 1), QByteArray("7"));
}

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TstMainCommands)
#include "tst_main_commands.moc"
