// The file panel follows its folder: files another program adds, removes or renames show up and
// go by themselves, row by row, the selected file stays selected while it exists, and a folder
// that vanishes or is replaced leaves a list that is right.
#include "FilePanel.h"
#include "files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace kelotari;

namespace {

// Creates or truncates the file and writes the same three bytes the window tests write as a data
// file holding no packets, so each name made here is a real, readable data file.
void touch(const QString& name) {
    QFile f(name);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(name));
    f.write("\x1a\r\n");
}

// Returns the names in row order, so a comparison checks the order as well as the content; the
// expected lists in the tests are sorted without regard to case.
QStringList listed(const FilePanel& panel) {
    QStringList names;
    for (int i = 0; i < panel.fileList()->count(); ++i)
        names << panel.fileList()->item(i)->text();
    return names;
}

// The subfolders the folder list shows below the path to the folder.
QStringList subfolders(const FilePanel& panel) {
    QStringList names;
    const QListWidget* list = panel.folderList();
    // Each row keeps its folder's path in Qt::UserRole. Only rows whose parent is the shown folder
    // count as subfolders, which leaves out the rows of the path leading to it; the text is
    // trimmed so any spacing in the shown row does not count.
    for (int i = 0; i < list->count(); ++i) {
        const QString path = list->item(i)->data(Qt::UserRole).toString();
        if (QFileInfo(path).absolutePath() == panel.folder())
            names << list->item(i)->text().trimmed();
    }
    return names;
}

// Gives an empty string when nothing is selected, because the file name of an empty path is empty;
// the rows that expect "" after the selected file went rely on this.
QString selectedName(const FilePanel& panel) {
    return QFileInfo(panel.selectedFile()).fileName();
}

} // namespace

// QtTest runs each slot in declaration order, and each slot that has a _data twin once per row of
// that table.
class TstFilePanel : public QObject {
    Q_OBJECT
private slots:
    void followsChangesByOthers_data();
    void followsChangesByOthers();
    void oneChangeTouchesOneRow_data();
    void oneChangeTouchesOneRow();
    void vanishedFolderLeavesForTheOneAbove();
    void folderReplacedByALinkListsTheLinkedFolder();
    void namesThatAreNotUtf8AreFollowed();
    void folderListFollowsSubfolders_data();
    void folderListFollowsSubfolders();
};

// Columns: the files made before the panel opens, the one selected, the changes other programs
// make, the list expected afterwards, and the selection expected afterwards (empty for none).
void TstFilePanel::followsChangesByOthers_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("selected");
    // Steps: "+name" creates, "-name" removes, "old>new" renames; "burst" creates 3000 files
    // and removes 2000 of them again at once.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("selectedAfter");

    const QStringList three{"a.DAT", "b.DAT", "c.DAT"};
    // 'ab.dat' is expected between 'a.DAT' and 'b.DAT' because the list ignores case and '.' sorts
    // before 'b'.
    QTest::newRow("added") << three << "b.DAT" << QStringList{"+ab.dat"}
                           << QStringList{"a.DAT", "ab.dat", "b.DAT", "c.DAT"} << "b.DAT";
    QTest::newRow("removed") << three << "c.DAT" << QStringList{"-a.DAT"}
                             << QStringList{"b.DAT", "c.DAT"} << "c.DAT";
    QTest::newRow("renamed") << three << "a.DAT" << QStringList{"b.DAT>z.DAT"}
                             << QStringList{"a.DAT", "c.DAT", "z.DAT"} << "a.DAT";
    // A selected file that is removed or renamed is dropped: the selection moves neither to a
    // neighbour nor to the new name.
    QTest::newRow("selected file removed")
        << three << "b.DAT" << QStringList{"-b.DAT"} << QStringList{"a.DAT", "c.DAT"} << "";
    QTest::newRow("selected file renamed") << three << "b.DAT" << QStringList{"b.DAT>B2.DAT"}
                                           << QStringList{"a.DAT", "B2.DAT", "c.DAT"} << "";
    // Only names ending in .dat, in any case, are listed: d.Dat shows up and notes.txt does not.
    QTest::newRow("other names are not listed")
        << three << "a.DAT" << QStringList{"+notes.txt", "+d.Dat"}
        << QStringList{"a.DAT", "b.DAT", "c.DAT", "d.Dat"} << "a.DAT";
    // The burst leaves m0000 to m0999: it makes 3000 files and removes m1000 to m2999. The three
    // starting files sort first because 'a', 'b' and 'c' come before 'm'.
    QStringList burst = three;
    for (int i = 0; i < 1000; ++i)
        burst << QStringLiteral("m%1.DAT").arg(i, 4, 10, QLatin1Char('0'));
    burst.sort(Qt::CaseInsensitive);
    QTest::newRow("burst") << three << "c.DAT" << QStringList{"burst"} << burst << "c.DAT";
    QTest::newRow("emptied") << three << "a.DAT" << QStringList{"-a.DAT", "-b.DAT", "-c.DAT"}
                             << QStringList{} << "";
}

void TstFilePanel::followsChangesByOthers() {
    QFETCH(QStringList, before);
    QFETCH(QString, selected);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    QFETCH(QString, selectedAfter);

    // The files exist before the panel opens the folder, so the first listing reads them instead
    // of following their creation.
    QTemporaryDir dir;
    for (const QString& n : before)
        touch(dir.filePath(n));
    FilePanel panel;
    panel.setFolder(dir.path());
    // The listing arrives through the event loop, so QTRY_COMPARE retries until it matches or the
    // default timeout runs out.
    QTRY_COMPARE(listed(panel), before);
    // Selecting has to succeed so that the selection check at the end starts from a real
    // selection.
    QVERIFY(panel.selectFile(dir.filePath(selected)));

    for (const QString& s : steps) {
        // All 5000 changes are made without a return to the event loop, so the panel meets them as
        // one burst.
        if (s == QLatin1String("burst")) {
            for (int i = 0; i < 3000; ++i)
                touch(dir.filePath(QStringLiteral("m%1.DAT").arg(i, 4, 10, QLatin1Char('0'))));
            for (int i = 1000; i < 3000; ++i)
                QVERIFY(QFile::remove(
                    dir.filePath(QStringLiteral("m%1.DAT").arg(i, 4, 10, QLatin1Char('0')))));
        } else if (s.startsWith('+')) {
            touch(dir.filePath(s.mid(1)));
        } else if (s.startsWith('-')) {
            QVERIFY(QFile::remove(dir.filePath(s.mid(1))));
        } else {
            const QStringList names = s.split('>');
            QVERIFY(QFile::rename(dir.filePath(names[0]), dir.filePath(names[1])));
        }
    }
    // Ten seconds leaves room for the panel to catch up with a burst of 5000 changes.
    QTRY_COMPARE_WITH_TIMEOUT(listed(panel), after, 10000);
    // Past the last look of a burst, nothing changes any more.
    QTest::qWait(3 * FilePanel::kSettleMs);
    // A list that matched once and then changed again would fail here.
    QCOMPARE(listed(panel), after);
    QCOMPARE(selectedName(panel), selectedAfter);
}

void TstFilePanel::oneChangeTouchesOneRow_data() {
    QTest::addColumn<bool>("add");
    QTest::newRow("a file added") << true;
    QTest::newRow("a file removed") << false;
}

// Runs once adding and once removing a file, in a folder large enough that a rebuilt list would be
// easy to tell from one changed row.
void TstFilePanel::oneChangeTouchesOneRow() {
    QFETCH(bool, add);
    QTemporaryDir dir;
    // The files are named 0000.DAT to 0499.DAT, so each name's number is also its row.
    for (int i = 0; i < 500; ++i)
        touch(dir.filePath(QStringLiteral("%1.DAT").arg(i, 4, 10, QLatin1Char('0'))));
    FilePanel panel;
    panel.setFolder(dir.path());
    QTRY_COMPARE(panel.fileList()->count(), 500);
    QAbstractItemModel* model = panel.fileList()->model();
    // The spies are attached after the first listing is complete, so they count only the reaction
    // to the one change.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    // 0250a.DAT sorts right after 0250.DAT and so lands in row 251. Removing 0250.DAT moves 0251
    // up to row 250 and 0252 up to row 251, which is the row the last check reads.
    if (add)
        touch(dir.filePath("0250a.DAT"));
    else
        QVERIFY(QFile::remove(dir.filePath("0250.DAT")));
    QTRY_COMPARE(panel.fileList()->count(), add ? 501 : 499);
    // Waiting three settle periods catches a late reset or a second signal that could follow the
    // count's first match.
    QTest::qWait(3 * FilePanel::kSettleMs);
    // A model reset would mean the whole list was rebuilt; the counts demand exactly one insert or
    // exactly one removal.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), add ? 1 : 0);
    QCOMPARE(removed.count(), add ? 0 : 1);
    QCOMPARE(panel.fileList()->item(251)->text(), add ? QString("0250a.DAT") : QString("0252.DAT"));
}

// Both the shown folder and its parent site go. The panel is expected on dir itself, the nearest
// folder that still exists, with the path as QDir::cleanPath writes it.
void TstFilePanel::vanishedFolderLeavesForTheOneAbove() {
    QTemporaryDir dir;
    touch(dir.filePath("top.DAT"));
    QVERIFY(QDir(dir.path()).mkpath("site/inner"));
    touch(dir.filePath("site/inner/x.DAT"));
    FilePanel panel;
    panel.setFolder(dir.filePath("site/inner"));
    QTRY_COMPARE(listed(panel), QStringList{"x.DAT"});
    QVERIFY(QDir(dir.filePath("site")).removeRecursively());
    QTRY_COMPARE(panel.folder(), QDir::cleanPath(dir.path()));
    QTRY_COMPARE(listed(panel), QStringList{"top.DAT"});
}

// The name data is moved aside and then made a symbolic link to elsewhere, so the same path now
// leads to another folder. The panel must list what the name leads to now, not the folder it first
// opened.
void TstFilePanel::folderReplacedByALinkListsTheLinkedFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("data"));
    QVERIFY(QDir(dir.path()).mkpath("elsewhere"));
    touch(dir.filePath("data/old.DAT"));
    touch(dir.filePath("elsewhere/new.DAT"));
    FilePanel panel;
    panel.setFolder(dir.filePath("data"));
    QTRY_COMPARE(listed(panel), QStringList{"old.DAT"});
    QVERIFY(QFile::rename(dir.filePath("data"), dir.filePath("data.old")));
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("data")));
    QTRY_COMPARE(listed(panel), QStringList{"new.DAT"});
    // And it goes on following the folder the name now stands for.
    touch(dir.filePath("elsewhere/newer.DAT"));
    // stale.DAT goes into the folder the panel used to show under that name. It must never appear,
    // and the wait and second comparison below check that it does not turn up late.
    touch(dir.filePath("data.old/stale.DAT"));
    QTRY_COMPARE(listed(panel), (QStringList{"new.DAT", "newer.DAT"}));
    QTest::qWait(3 * FilePanel::kSettleMs);
    QCOMPARE(listed(panel), (QStringList{"new.DAT", "newer.DAT"}));
}

// The file is made with POSIX open from raw bytes because its name is not valid UTF-8, and the
// name cannot be passed through a QString and come out as the same bytes.
void TstFilePanel::namesThatAreNotUtf8AreFollowed() {
    QTemporaryDir dir;
    FilePanel panel;
    panel.setFolder(dir.path());
    const QByteArray raw = QFile::encodeName(dir.path()) + "/lat1-\xE4.DAT";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // The expected text marks the byte that cannot be decoded with the replacement character,
    // followed by the byte's value in hex.
    QTRY_COMPARE(listed(panel), QStringList{QString::fromUtf8("lat1-\xEF\xBF\xBD"
                                                              "E4.DAT")});
    // decodeFileName and encodeFileName have to round-trip: selecting by the decoded name must
    // give back exactly the raw bytes.
    QVERIFY(panel.selectFile(decodeFileName(raw)));
    QCOMPARE(encodeFileName(panel.selectedFile()), raw);
    // Removing the file by its raw name has to empty the list again.
    QVERIFY(::unlink(raw.constData()) == 0);
    QTRY_COMPARE(listed(panel), QStringList{});
}

void TstFilePanel::folderListFollowsSubfolders_data() {
    QTest::addColumn<QStringList>("steps"); // "+name" makes a folder, "-name" removes one,
                                            // "old>new" renames; "burst" makes 200 and removes
                                            // 150 of them again at once
    QTest::addColumn<QStringList>("after");
    const QStringList ab{"Alpha", "beta"};
    // The expected lists ignore case: "Aleph" sorts before "Alpha", and "beta" comes after both.
    QTest::newRow("added") << QStringList{"+Aleph"} << QStringList{"Aleph", "Alpha", "beta"};
    QTest::newRow("removed") << QStringList{"-Alpha"} << QStringList{"beta"};
    QTest::newRow("renamed") << QStringList{"Alpha>zeta"} << QStringList{"beta", "zeta"};
    // Hidden folders, whose names start with '.', are listed like any other.
    QTest::newRow("hidden one added")
        << QStringList{"+.cache"} << QStringList{".cache", "Alpha", "beta"};
    // The ':file' suffix makes a file instead of a folder, so the subfolders stay Alpha and beta.
    QTest::newRow("a file is no folder") << QStringList{"+x.DAT:file"} << ab;
    // Of the 200 folders made, f000 to f049 remain. Sorted without regard to case, they follow
    // Alpha and beta.
    QStringList burst = ab;
    for (int i = 0; i < 50; ++i)
        burst << QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
    burst.sort(Qt::CaseInsensitive);
    QTest::newRow("burst") << QStringList{"burst"} << burst;
    QTest::newRow("emptied") << QStringList{"-Alpha", "-beta"} << QStringList{};
}

// Subfolders that another program makes, removes or renames come and go in the folder list by
// themselves, below the path to the folder, which stays as it was; the file list is not
// touched.
void TstFilePanel::folderListFollowsSubfolders() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    // Two subfolders and one data file, so the checks can tell changes to the folder list apart
    // from changes to the file list.
    QVERIFY(QDir(dir.path()).mkpath("Alpha"));
    QVERIFY(QDir(dir.path()).mkpath("beta"));
    touch(dir.filePath("a.DAT"));
    FilePanel panel;
    panel.setFolder(dir.path());
    QTRY_COMPARE(listed(panel), QStringList{"a.DAT"});
    QCOMPARE(subfolders(panel), (QStringList{"Alpha", "beta"}));
    // The folder list holds the entries of the path first and the two subfolders last, so chain
    // counts the path entries. For example, a count of 5 gives a chain of 3.
    const int chain = panel.folderList()->count() - 2;
    QStringList path;
    for (int i = 0; i < chain; ++i)
        path << panel.folderList()->item(i)->text();
    // Both models are watched: the checks at the end demand that neither list is rebuilt.
    QSignalSpy fileResets(panel.fileList()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy folderResets(panel.folderList()->model(), &QAbstractItemModel::modelReset);

    for (const QString& s : steps) {
        if (s == QLatin1String("burst")) {
            for (int i = 0; i < 200; ++i)
                QVERIFY(
                    QDir(dir.path()).mkdir(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))));
            for (int i = 50; i < 200; ++i)
                QVERIFY(
                    QDir(dir.path()).rmdir(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))));
        } else if (s.endsWith(QLatin1String(":file"))) {
            // s.mid(1) drops the '+' and section keeps the part before ':'. For example,
            // "+x.DAT:file" gives "x.DAT".
            touch(dir.filePath(s.mid(1).section(':', 0, 0)));
        } else if (s.startsWith('+')) {
            QVERIFY(QDir(dir.path()).mkdir(s.mid(1)));
        } else if (s.startsWith('-')) {
            QVERIFY(QDir(dir.path()).rmdir(s.mid(1)));
        } else {
            const QStringList names = s.split('>');
            QVERIFY(QFile::rename(dir.filePath(names[0]), dir.filePath(names[1])));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(subfolders(panel), after, 10000);
    QTest::qWait(3 * FilePanel::kSettleMs);
    QCOMPARE(subfolders(panel), after);
    // The list holds the unchanged path plus the expected subfolders and nothing more.
    QCOMPARE(panel.folderList()->count(), chain + after.size());
    for (int i = 0; i < chain; ++i)
        QCOMPARE(panel.folderList()->item(i)->text(), path.at(i));
    QCOMPARE(panel.folderList()->currentRow(), chain - 1); // the folder shown
    // A folder entered from the list is the folder made there.
    if (!after.isEmpty()) {
        QListWidgetItem* first = panel.folderList()->item(chain);
        // The first subfolder row has to carry the real path of the folder that was made; in the
        // "added" row that is dir/Aleph.
        QCOMPARE(first->data(Qt::UserRole).toString(), dir.filePath(after.first()));
    }
    QCOMPARE(folderResets.count(), 0);
    QCOMPARE(fileResets.count(), 0);
    // Only the step that made x.DAT adds a row to the file list; every other row leaves it at
    // a.DAT.
    const bool fileAdded = steps.contains("+x.DAT:file");
    QCOMPARE(listed(panel), fileAdded ? (QStringList{"a.DAT", "x.DAT"}) : QStringList{"a.DAT"});
}

QTEST_MAIN(TstFilePanel)
#include "tst_filepanel.moc"
