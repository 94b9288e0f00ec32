// What the file dialog lists of a folder (folders first, only what a save or load can use,
// matched by its filter's patterns), and how two listings differ.
#include "files/FileNames.h"
#include "files/FolderScan.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelotari;

namespace {

// A folder of entries by their bytes: "name" a file, "name/" a folder, "name|" a FIFO,
// "name>target" a link.
bool make(const QString& dir, const QByteArray& spec) {
    // Each spec is raw bytes appended to the folder's encoded path, so a byte such as "\xE4"
    // reaches the system calls unchanged. A failing call returns false, so QVERIFY2 reports which
    // spec could not be made.
    const QByteArray base = encodeFileName(dir) + '/';
    if (spec.endsWith('/'))
        return ::mkdir((base + spec.chopped(1)).constData(), 0700) == 0;
    if (spec.endsWith('|'))
        return ::mkfifo((base + spec.chopped(1)).constData(), 0600) == 0;
    // The target is written exactly as given and is resolved relative to the folder. It need not
    // exist: "gone.DAT>nowhere" dangles and "loop.DAT>loop.DAT" points at itself.
    if (spec.contains('>')) {
        const QList<QByteArray> p = spec.split('>');
        return ::symlink(p[1].constData(), (base + p[0]).constData()) == 0;
    }
    // Plain files are created empty, and the descriptor is closed at once so the result holds only
    // whether both calls succeeded.
    const int fd = ::open((base + spec).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// Each row is rendered as its shown text, then "/" for a folder, then "@" for a link. The link
// "up>alpha" therefore prints as "up/@".
QStringList shown(const std::vector<ChooserEntry>& rows) {
    QStringList out;
    for (const ChooserEntry& e : rows)
        out << e.shown + (e.folder ? "/" : "") + (e.link ? "@" : "");
    return out;
}

// Rows are built from plain strings, where a trailing "/" marks a folder and is dropped from the
// name. They are sorted with chooserOrder so both listings passed to listingChanges are in the
// dialog's order.
std::vector<ChooserEntry> entries(const QStringList& specs) {
    std::vector<ChooserEntry> out;
    for (const QString& s : specs) {
        ChooserEntry e;
        e.folder = s.endsWith('/');
        e.name = e.folder ? s.chopped(1) : s;
        e.shown = e.name;
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), chooserOrder);
    return out;
}

} // namespace

class TstFolderScan : public QObject {
    Q_OBJECT
private slots:
    void patternMatch_data();
    void patternMatch();
    void filterPatterns_data();
    void filterPatterns();
    void chooserListing_data();
    void chooserListing();
    void changesTurnOneListingIntoTheOther_data();
    void changesTurnOneListingIntoTheOther();
    void panelScanTakesFilesAndFoldersInOnePass();
};

void TstFolderScan::patternMatch_data() {
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    // These rows show how matching works. Case is ignored ("*.dat" matches "081226.DAT"), "*" may
    // match nothing (".dat"), "?" takes exactly one byte, a star retries later positions ("*ab" on
    // "aab"), and a non-UTF-8 byte does not stop a match.
    QTest::newRow("extension") << QByteArray("*.dat") << QByteArray("081226.DAT") << true;
    QTest::newRow("other extension") << QByteArray("*.dat") << QByteArray("a.data") << false;
    QTest::newRow("dot alone") << QByteArray("*.dat") << QByteArray(".dat") << true;
    QTest::newRow("question mark") << QByteArray("r?.pdf") << QByteArray("r1.PDF") << true;
    QTest::newRow("question mark is one byte")
        << QByteArray("r?.pdf") << QByteArray("r12.pdf") << false;
    QTest::newRow("two stars") << QByteArray("*a*b") << QByteArray("xxaxxbxb") << true;
    QTest::newRow("star backtracks") << QByteArray("*ab") << QByteArray("aab") << true;
    QTest::newRow("everything") << QByteArray("*") << QByteArray("") << true;
    QTest::newRow("not UTF-8") << QByteArray("*.DAT") << QByteArray("lat1-\xE4.dat") << true;
}

void TstFolderScan::patternMatch() {
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    QCOMPARE(matchesPattern(pattern.constData(), name.constData()), matches);
}

void TstFolderScan::filterPatterns_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("patterns");
    // Patterns come from the parenthesised list at the end of the filter and are split on spaces.
    // "Data (old) files (*.dat)" gives only "*.dat", a bare filter is taken whole, and an empty
    // one gives none.
    QTest::newRow("described") << "Data files (*.dat *.DAT)" << QStringList{"*.dat", "*.DAT"};
    QTest::newRow("bare") << "*.cal" << QStringList{"*.cal"};
    QTest::newRow("parentheses in the description")
        << "Data (old) files (*.dat)" << QStringList{"*.dat"};
    QTest::newRow("none") << "" << QStringList{};
}

void TstFolderScan::filterPatterns() {
    QFETCH(QString, filter);
    QFETCH(QStringList, patterns);
    QCOMPARE(kelotari::filterPatterns(filter), patterns);
}

void TstFolderScan::chooserListing_data() {
    QTest::addColumn<QList<QByteArray>>("made");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("foldersOnly");
    QTest::addColumn<QStringList>("listed"); // folders end in "/", links in "@"
    // This folder has one entry of each sort the scan must judge: hidden names, a FIFO, a link to
    // a file, a dangling link, a link to a folder, a self-loop and a Latin-1 name.
    const QList<QByteArray> mixed{"b.DAT",        "A.dat",
                                  "c.txt",        "Zeta/",
                                  "alpha/",       ".hidden.DAT",
                                  ".conf/",       "pipe.DAT|",
                                  "to.DAT>b.DAT", "gone.DAT>nowhere",
                                  "up>alpha",     "loop.DAT>loop.DAT",
                                  "lat1-\xE4.DAT"};
    // Folders come first, ordered ignoring case (alpha, up, Zeta), then matching files. Hidden
    // entries, the FIFO, the dangling link and the self-loop are left out. The link to a folder is
    // listed as a folder, and the Latin-1 name is shown in a readable substitute form.
    QTest::newRow("data files") << mixed << QStringList{"*.dat"} << false
                                << QStringList{
                                       "alpha/", "up/@",
                                       "Zeta/",  "A.dat",
                                       "b.DAT",  QString::fromUtf8("lat1-\xEF\xBF\xBD") + "E4.DAT",
                                       "to.DAT@"};
    // With no pattern, every usable file is listed, c.txt included, while hidden entries and
    // unusable ones are still left out.
    QTest::newRow("no pattern: every file")
        << mixed << QStringList{} << false
        << QStringList{"alpha/",
                       "up/@",
                       "Zeta/",
                       "A.dat",
                       "b.DAT",
                       "c.txt",
                       QString::fromUtf8("lat1-\xEF\xBF\xBD") + "E4.DAT",
                       "to.DAT@"};
    // In folders-only mode, files are dropped even when they match the pattern.
    QTest::newRow("folders only") << mixed << QStringList{"*.dat"} << true
                                  << QStringList{"alpha/", "up/@", "Zeta/"};
    // A file is listed if any pattern matches, here "A.dat" through "a*" ignoring case. Folders
    // are listed whatever the patterns are.
    QTest::newRow("two patterns") << mixed << QStringList{"*.txt", "a*"} << false
                                  << QStringList{"alpha/", "up/@", "Zeta/", "A.dat", "c.txt"};
    // Names equal but for case still get a fixed order, here "B.DAT" before "b.DAT".
    QTest::newRow("names alike but for case")
        << QList<QByteArray>{"b.DAT", "B.DAT", "a.DAT"} << QStringList{"*.dat"} << false
        << QStringList{"a.DAT", "B.DAT", "b.DAT"};
}

void TstFolderScan::chooserListing() {
    QFETCH(QList<QByteArray>, made);
    QFETCH(QStringList, patterns);
    QFETCH(bool, foldersOnly);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    for (const QByteArray& m : made)
        QVERIFY2(make(dir.path(), m), m.constData());
    // The flag starts false so that the check proves the scan set it. The flag below starts true
    // for the same reason.
    bool readable = false;
    const std::vector<ChooserEntry> rows =
        scanChooserFolder(dir.path(), patterns, foldersOnly, &readable);
    QVERIFY(readable);
    QCOMPARE(shown(rows), listed);
    // Each name goes back to the very bytes of its entry.
    for (const ChooserEntry& e : rows) {
        struct stat st {};
        QVERIFY(::stat(encodeFileName(dir.path() + "/" + e.name).constData(), &st) == 0);
    }
    ::unlink((encodeFileName(dir.path()) + "/lat1-\xE4.DAT").constData());
    bool missingReadable = true;
    QVERIFY(
        scanChooserFolder(dir.filePath("none"), patterns, foldersOnly, &missingReadable).empty());
    QVERIFY(!missingReadable);
}

void TstFolderScan::changesTurnOneListingIntoTheOther_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    const QStringList abc{"a.DAT", "b.DAT", "c.DAT"};
    QTest::newRow("same") << abc << abc << 0 << 0;
    QTest::newRow("one added") << abc << QStringList{"a.DAT", "ab.DAT", "b.DAT", "c.DAT"} << 0 << 1;
    QTest::newRow("one removed") << abc << QStringList{"a.DAT", "c.DAT"} << 1 << 0;
    QTest::newRow("renamed") << abc << QStringList{"a.DAT", "c.DAT", "z.DAT"} << 1 << 1;
    // Turning b.DAT into a folder of the same name counts as one removal plus one insertion,
    // because folder-ness is part of what makes two rows equal.
    QTest::newRow("a folder of the name")
        << abc << QStringList{"a.DAT", "b.DAT/", "c.DAT"} << 1 << 1;
    QTest::newRow("emptied") << abc << QStringList{} << 3 << 0;
    QTest::newRow("filled") << QStringList{} << abc << 0 << 3;
    QTest::newRow("all new") << abc << QStringList{"d.DAT", "e.DAT"} << 3 << 2;
}

void TstFolderScan::changesTurnOneListingIntoTheOther() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    const std::vector<ChooserEntry> from = entries(before);
    const std::vector<ChooserEntry> to = entries(after);
    const ListingChanges c = listingChanges(from, to);
    QCOMPARE(int(c.removed.size()), removed);
    QCOMPARE(int(c.inserted.size()), inserted);
    // Applied as the dialog's list applies them: removals from the end, then insertions.
    std::vector<ChooserEntry> rows = from;
    // Removed indices refer to the old listing, and erasing from the back keeps the lower ones
    // valid. Inserted indices refer to the new listing and are applied in ascending order. For
    // "renamed", erasing 1 leaves a,c, and inserting z.DAT at 2 gives a,c,z.
    for (auto r = c.removed.crbegin(); r != c.removed.crend(); ++r)
        rows.erase(rows.begin() + *r);
    for (const int i : c.inserted)
        rows.insert(rows.begin() + i, to[size_t(i)]);
    QCOMPARE(shown(rows), shown(to));
}

void TstFolderScan::panelScanTakesFilesAndFoldersInOnePass() {
    QTemporaryDir dir;
    // The entries are a data file, a text file, a visible folder, a hidden folder, a FIFO and a
    // link to a folder.
    for (const QByteArray m : {"x.DAT", "y.txt", "sub/", ".hid/", "pipe.dat|", "l>sub"})
        QVERIFY(make(dir.path(), m));
    std::vector<std::string> files, folders;
    bool readable = false;
    scanFolderBytes(dir.path(), &files, &folders, &readable);
    QVERIFY(readable);
    // Folders are sorted before the comparison so the check does not depend on the order the scan
    // returns them in.
    std::sort(folders.begin(), folders.end());
    // Only x.DAT counts as a file: the text file and the FIFO are left out. Unlike the dialog
    // listing, the folders here include the hidden ".hid" and the link "l".
    QCOMPARE(files, std::vector<std::string>{"x.DAT"});
    QCOMPARE(folders, (std::vector<std::string>{".hid", "l", "sub"}));
    // The single-kind overload asked for data files returns the same list as the one-pass scan.
    QCOMPARE(scanFolderBytes(dir.path(), FolderEntries::DataFiles), files);
}

QTEST_MAIN(TstFolderScan)
#include "tst_folder_scan.moc"
