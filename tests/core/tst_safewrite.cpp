/*
 * Tests writeFileSafely, the file-name codec and the check of what a name held when it was seen.
 * Writes must replace a file whole and keep its permission bits. A failed write must leave the old
 * file and no stray entry. Only regular files, or links that end at one or at a free name in an
 * existing folder, may be written. Names that are not valid UTF-8 must round-trip byte for byte,
 * and such names can still be written. A FileIdentity from writeTargetIdentity, passed back to
 * writeFileSafely, makes it refuse when another process changed the name meanwhile. The global
 * hooks setAtomicRenameEnabled and setBeforeRenameForTests are changed only inside a scope guard
 * that restores them.
 */
#include "WriteLimit.h"
#include "files/FileNames.h"
#include "files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kelotari;

namespace {

// An unreadable or absent file reads as "<missing>", so it cannot pass as empty content.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Another program acting on the folder, as a process of its own (a second user saving).
bool otherProcess(const QString& script, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Hidden and system entries are included, so a leftover of any kind shows. Sorting by name keeps
// before/after comparisons stable.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TstSafeWrite : public QObject {
    Q_OBJECT
private slots:
    void writesAndReplacesWhole_data();
    void writesAndReplacesWhole();
    void failureLeavesTheOldFile_data();
    void failureLeavesTheOldFile();
    void keepsTheFilesPermissions();
    void targetRuleForEachKindOfNode_data();
    void targetRuleForEachKindOfNode();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();
    void writesANameThatIsNotUtf8();
    void replacesOnlyWhatWasSeen_data();
    void replacesOnlyWhatWasSeen();
};

// A null "old" means no file beforehand. The 40000-byte rows cross the write buffer both ways. The
// empty row shows that the old bytes are truncated away, not kept.
void TstSafeWrite::writesAndReplacesWhole_data() {
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("new file") << QByteArray() << QByteArray("abc\r\n");
    QTest::newRow("longer over shorter") << QByteArray("x") << QByteArray(40000, 'y');
    QTest::newRow("shorter over longer") << QByteArray(40000, 'y') << QByteArray("z");
    QTest::newRow("empty content") << QByteArray("old") << QByteArray("");
}

void TstSafeWrite::writesAndReplacesWhole() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString name = dir.filePath("f.DAT");
    if (!old.isNull()) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const WriteOutcome r = writeFileSafely(name, content);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(readAll(name), content);
    // Only f.DAT remains, so no temporary sibling was left.
    QCOMPARE(entries(dir.path()), QStringList{"f.DAT"});
}

void TstSafeWrite::failureLeavesTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size"); // of the new content
    // Under QSaveFile's 16 KiB buffer the failure shows only when the buffer is written out.
    QTest::newRow("size limit, buffered write") << "limit" << 5000;
    QTest::newRow("size limit, direct write") << "limit" << 100000;
    QTest::newRow("read-only folder") << "read-only" << 10;
    QTest::newRow("target is a folder") << "folder" << 10;
    QTest::newRow("folder missing") << "missing" << 10;
    QTest::newRow("empty name") << "empty" << 10;
}

void TstSafeWrite::failureLeavesTheOldFile() {
    QFETCH(QString, how);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QByteArray old = "old bytes\r\n";
    QString folder = dir.filePath("w");
    QString name = folder + "/f.DAT";
    // Held in unique_ptrs so the read-only folder and the size limit are undone even when a
    // QVERIFY or QSKIP returns early.
    std::unique_ptr<ReadOnlyFolder> ro;
    std::unique_ptr<FileSizeLimit> limit;
    if (how == "read-only") {
        ro = std::make_unique<ReadOnlyFolder>(folder, QMap<QString, QByteArray>{{"f.DAT", old}});
        if (!ro->skipReason().isEmpty())
            QSKIP(qPrintable(ro->skipReason()));
    } else {
        QDir().mkpath(folder);
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // These rows aim the write away from f.DAT while the old f.DAT stays in place, so its survival
    // is still checked below.
    if (how == "folder")
        name = folder;
    else if (how == "missing")
        name = folder + "/gone/f.DAT";
    else if (how == "empty")
        name.clear();
    const QStringList before = entries(folder);

    WriteOutcome r;
    {
        if (how == "limit") {
            // A 1024-byte file size limit. Both row sizes exceed it, one inside the write buffer
            // and one past it.
            limit = std::make_unique<FileSizeLimit>(1024);
            QVERIFY(limit->active());
        }
        r = writeFileSafely(name, QByteArray(size, 'n'));
        // Lifted right after the write, so the reads and listings that follow run without it.
        limit.reset();
    }
    QVERIFY(!r.ok);
    // WriteOutcome also converts to bool, the form used in QVERIFY(writeFileSafely(...))
    // elsewhere.
    QVERIFY(!r);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(readAll(folder + "/f.DAT"), old);
    QCOMPARE(entries(folder), before); // no temporary file left behind
    QVERIFY(QFileInfo(folder).isDir());
}

// The file is set to owner read-write and group read only. After the write, exactly those mode
// bits must remain. QFile::permissions also reports the current user's bits, so the comparison is
// masked to the owner, group and other bits.
void TstSafeWrite::keepsTheFilesPermissions() {
    QTemporaryDir dir;
    const QString name = dir.filePath("f.INI");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(name, perms));
    QVERIFY(writeFileSafely(name, "new"));
    const auto modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(name) & modeBits, perms);
}

namespace {

// The kind of node at a path, as lstat sees it, with a device's numbers.
QString nodeKind(const QString& path) {
    // lstat does not follow links, so a link reports "link", never its target's kind.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    if (S_ISREG(st.st_mode))
        return QStringLiteral("file");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    // A character device also reports its major and minor numbers, so the (1,3) node can be
    // checked after a refused write.
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("char %1,%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    return QStringLiteral("other");
}

// The target is stored as given. A relative target resolves against the link's own folder.
bool makeLink(const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

} // namespace

void TstSafeWrite::targetRuleForEachKindOfNode_data() {
    // The name written is always "name" in a fresh folder; "node" says what is there, and
    // "written" where the bytes must end up ("" when the write is refused).
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("written");
    QTest::newRow("regular file") << "file"
                                  << "name";
    QTest::newRow("nothing") << "none"
                             << "name";
    QTest::newRow("link to a file") << "link>file"
                                    << "real.DAT";
    QTest::newRow("relative link to a file in a subfolder") << "link>sub/file"
                                                            << "sub/real.DAT";
    QTest::newRow("two links to a file") << "link>link>file"
                                         << "real.DAT";
    QTest::newRow("dangling link, folder exists") << "link>none"
                                                  << "real.DAT";
    QTest::newRow("dangling link into a missing folder") << "link>missing/x"
                                                         << "";
    QTest::newRow("link to itself") << "link>self"
                                    << "";
    QTest::newRow("link loop") << "link>loop"
                               << "";
    QTest::newRow("folder") << "folder"
                            << "";
    QTest::newRow("link to a folder") << "link>folder"
                                      << "";
    QTest::newRow("FIFO") << "fifo"
                          << "";
    QTest::newRow("link to a FIFO") << "link>fifo"
                                    << "";
    QTest::newRow("socket") << "socket"
                            << "";
    QTest::newRow("link to a socket") << "link>socket"
                                      << "";
    QTest::newRow("character device (1,3)") << "chardev"
                                            << "";
    QTest::newRow("link to a character device (1,3)") << "link>chardev"
                                                      << "";
    QTest::newRow("inside a folder link to /proc") << "proc"
                                                   << "";
}

// Builds the row's node, with any links pointing at it, in a fresh folder. It then writes through
// "name" and checks where the bytes landed. A refused write must leave the node's kind and the
// folder listing unchanged.
void TstSafeWrite::targetRuleForEachKindOfNode() {
    QFETCH(QString, node);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old = "old bytes\r\n";
    const QByteArray content = "new content\r\n";
    QString name = dir.filePath("name");
    const QString real = dir.filePath("real.DAT");
    auto writeOld = [&](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(old) == old.size();
    };
    int sock = -1;
    // The last part after '>' is the node's kind: "link>link>file" gives "file".
    const QString what = node.section('>', -1);
    // For link rows the node sits at real.DAT and "name" becomes the link. For the self, loop and
    // missing-folder rows, real.DAT is never made, so its kind stays "none".
    const QString thing = node.startsWith("link>") ? real : name; // where the node itself sits
    if (what == "file") {
        QVERIFY(writeOld(thing));
    } else if (what == "sub/file") {
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QVERIFY(writeOld(dir.filePath("sub/real.DAT")));
        QVERIFY(makeLink("sub/real.DAT", name));
    } else if (what == "folder") {
        QVERIFY(QDir().mkdir(thing));
    } else if (what == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(thing).constData(), 0600), 0);
    } else if (what == "socket") {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(thing);
        // sun_path has a fixed size. The zeroed address keeps a terminating zero after the copied
        // bytes only while the path is shorter than that size.
        if (p.size() >= qsizetype(sizeof a.sun_path))
            QSKIP("temporary folder path too long for a socket");
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    } else if (what == "chardev") {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        // Some systems refuse mknod even for root. Such a refusal skips the row instead of failing
        // it.
        if (::mknod(QFile::encodeName(thing).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP(qPrintable(QStringLiteral("mknod refused here: %1").arg(strerror(errno))));
    } else if (what == "self") {
        QVERIFY(makeLink("name", name));
    } else if (what == "loop") {
        // name points at "other" and "other" points back at "name", so resolving either never
        // ends.
        QVERIFY(makeLink("other", name));
        QVERIFY(makeLink("name", dir.filePath("other")));
    } else if (what == "missing/x") {
        QVERIFY(makeLink("missing/x", name));
    } else if (what == "proc") {
        // The write goes into a folder reached through a link to /proc, where no regular file can
        // be created.
        QVERIFY(makeLink("/proc", dir.filePath("data")));
        name = dir.filePath("data/061226.DAT");
    }
    // The links are made after their target, pointing at real.DAT directly or through "middle".
    // Rows whose kind is not in this list built their own link above.
    const QStringList linkedKinds{"file", "none", "folder", "fifo", "socket", "chardev"};
    if (node.startsWith("link>") && linkedKinds.contains(what)) {
        if (node.startsWith("link>link>")) {
            QVERIFY(makeLink("middle", name));
            QVERIFY(makeLink("real.DAT", dir.filePath("middle")));
        } else {
            QVERIFY(makeLink("real.DAT", name));
        }
    }
    const QStringList before = entries(dir.path());
    const QString kindBefore = nodeKind(thing);

    const WriteOutcome r = writeFileSafely(name, content);
    // Closed only after the write, so the socket was bound while the write ran. Its file stays in
    // the folder.
    if (sock >= 0)
        ::close(sock);

    if (written.isEmpty()) {
        QVERIFY2(!r.ok, "a node that is no file must not be written");
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(nodeKind(thing), kindBefore); // the node itself untouched
        QCOMPARE(entries(dir.path()), before); // nothing new, no temporary file left
        if (what == "chardev")
            QCOMPARE(nodeKind(thing), QStringLiteral("char 1,3"));
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readAll(dir.filePath(written)), content);
    // Writing through a link replaces the target, not the link. Reading through the link then
    // gives the new bytes.
    if (node.startsWith("link"))
        QCOMPARE(nodeKind(name), QStringLiteral("link")); // the link stays a link
    QCOMPARE(readAll(name), content);
}

void TstSafeWrite::fileNamesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("061226.DAT") << "061226.DAT";
    QTest::newRow("UTF-8") << QByteArray("m\xC3\xA4nty.DAT")
                           << QString::fromUtf8("m\xC3\xA4nty.DAT");
    QTest::newRow("Latin-1 a umlaut")
        << QByteArray("lat1-\xE4.DAT") << QString::fromUtf8("lat1-\uFFFDE4.DAT");
    QTest::newRow("Latin-1 o umlaut")
        << QByteArray("lat1-\xF6.DAT") << QString::fromUtf8("lat1-\uFFFDF6.DAT");
    QTest::newRow("cut-off sequence at the end")
        << QByteArray("a\xC3") << QString::fromUtf8("a\uFFFDC3");
    QTest::newRow("overlong slash")
        << QByteArray("\xC0\xAF") << QString::fromUtf8("\uFFFDC0\uFFFDAF");
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xB3\xA4") << QString::fromUtf8("\uFFFDED\uFFFDB3\uFFFDA4");
    QTest::newRow("a real U+FFFD")
        << QByteArray("x\xEF\xBF\xBD") << QString::fromUtf8("x\uFFFDEF\uFFFDBF\uFFFDBD");
    QTest::newRow("four-byte character")
        << QByteArray("\xF0\x9F\x8C\xB2.DAT") << QString::fromUtf8("\xF0\x9F\x8C\xB2.DAT");
}

void TstSafeWrite::fileNamesKeepTheirBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // Decoding then encoding must give back the exact bytes, whatever displayFileName prints.
    const QString name = decodeFileName(bytes);
    QCOMPARE(encodeFileName(name), bytes);
    QCOMPARE(displayFileName(name), shown);
}

// Two names that differ only in one non-UTF-8 byte must stay two files. Rewriting the first must
// leave the second alone.
void TstSafeWrite::writesANameThatIsNotUtf8() {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString a = decodeFileName(folder + "/lat1-\xE4.DAT");
    const QString b = decodeFileName(folder + "/lat1-\xF6.DAT");
    QVERIFY(a != b);
    QVERIFY(writeFileSafely(a, "first"));
    QVERIFY(writeFileSafely(b, "second"));
    QVERIFY(writeFileSafely(a, "first again"));
    auto bytesOf = [](const QByteArray& path) {
        QFile f;
        // Opened by its raw bytes, so the check does not depend on how Qt would encode the name.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray("<missing>");
        return f.readAll();
    };
    QCOMPARE(bytesOf(folder + "/lat1-\xE4.DAT"), QByteArray("first again"));
    QCOMPARE(bytesOf(folder + "/lat1-\xF6.DAT"), QByteArray("second"));
    // Qt cannot list or remove such names: the system's calls do both.
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        // Skips ".", ".." and any other dot name.
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    // Sorted by byte value, so the 0xE4 name comes before the 0xF6 one.
    std::sort(names.begin(), names.end());
    // Removed before the comparison, so the files are gone even if the comparison fails and
    // returns.
    for (const QByteArray& n : names)
        ::unlink((folder + '/' + n).constData());
    QCOMPARE(names, (QList<QByteArray>{"lat1-\xE4.DAT", "lat1-\xF6.DAT"}));
}

// Each case states whether f.DAT existed when its identity was taken, what another process does
// afterwards, and what f.DAT must hold at the end. In the "removed" case the writer must not
// recreate the file, so "<missing>" is expected.
void TstSafeWrite::replacesOnlyWhatWasSeen_data() {
    QTest::addColumn<bool>("existed");  // f.DAT held "seen" when it was looked at
    QTest::addColumn<QString>("other"); // what another process does afterwards (empty: nothing)
    QTest::addColumn<QString>("after"); // f.DAT afterwards: its content, "<folder>", "<fifo>"
    const QString theirs = QStringLiteral("printf theirs > .t && mv .t f.DAT");
    struct Case {
        const char* name;
        bool existed;
        QString other;
        QString after;
    };
    const Case cases[] = {
        {"nothing, still nothing", false, QString(), "ours"},
        {"nothing, then another's file", false, theirs, "theirs"},
        {"a file, unchanged", true, QString(), "ours"},
        {"a file, replaced by another's", true, theirs, "theirs"},
        {"a file, written to in place", true, "printf more >> f.DAT", "seenmore"},
        {"a file, removed", true, "rm f.DAT", "<missing>"},
        {"a file, then a folder", true, "rm f.DAT && mkdir f.DAT", "<folder>"},
        {"a file, then a FIFO", true, "rm f.DAT && mkfifo f.DAT", "<fifo>"},
    };
    // The change comes before the writer starts, or in the moment between its last look and
    // the rename; with the atomic renames and with the comparison used where they are refused.
    // The comparison cannot see a change made after it: that moment is the atomic renames'.
    for (const Case& c : cases)
        for (const char* when : {"before", "at rename"})
            for (bool atomic : {true, false})
                if (atomic || c.other.isEmpty() || QLatin1String(when) == "before")
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                                 .arg(QLatin1String(c.name), QLatin1String(when),
                                                      atomic ? "atomic" : "compared")))
                        << c.existed << c.other << c.after;
}

void TstSafeWrite::replacesOnlyWhatWasSeen() {
    QFETCH(bool, existed);
    QFETCH(QString, other);
    QFETCH(QString, after);
    // When the change happens and which mode is used are read from the row's name, since they are
    // not columns.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const bool atRename = tag.contains(QLatin1String("at rename"));
    const bool atomic = tag.endsWith(QLatin1String("atomic"));
    QTemporaryDir dir;
    const QString name = dir.filePath("f.DAT");
    if (existed)
        QVERIFY(writeFileSafely(name, "seen"));
    // Taken before any change, so it records what the user saw.
    const FileIdentity seen = writeTargetIdentity(name);
    QCOMPARE(seen.kind, existed ? FileIdentity::Kind::File : FileIdentity::Kind::Nothing);

    setAtomicRenameEnabled(atomic);
    // The hooks are global. The guard restores atomic renames and clears the hook even when a
    // check returns early.
    auto restore = qScopeGuard([] {
        setAtomicRenameEnabled(true);
        setBeforeRenameForTests({});
    });
    // Starts true when there is nothing to run. Otherwise it records whether the script succeeded,
    // whether it ran here or through the hook just before the rename.
    bool otherRan = other.isEmpty();
    auto change = [&] { otherRan = otherProcess(other, dir.path()); };
    if (!other.isEmpty() && !atRename)
        change();
    if (!other.isEmpty() && atRename)
        setBeforeRenameForTests(change);
    const WriteOutcome r = writeFileSafely(name, "ours", &seen);
    // Proves the hook was actually called in the "at rename" rows.
    QVERIFY(otherRan);

    // Our bytes replace f.DAT exactly when nothing changed it. Any change must be reported through
    // "changed".
    const bool replaced = other.isEmpty();
    QCOMPARE(r.ok, replaced);
    QCOMPARE(r.changed, !replaced);
    struct stat st {};
    QString now;
    // lstat tells a folder or FIFO apart without opening it, since opening a FIFO for reading
    // would wait for a writer.
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
        now = QStringLiteral("<missing>");
    else if (S_ISDIR(st.st_mode))
        now = QStringLiteral("<folder>");
    else if (S_ISFIFO(st.st_mode))
        now = QStringLiteral("<fifo>");
    else
        now = QString::fromLatin1(readAll(name));
    QCOMPARE(now, after);
    // No temporary file is left behind, whatever happened.
    QStringList left = entries(dir.path());
    // Only f.DAT may remain, or nothing at all, so no temporary file is left.
    left.removeAll(QStringLiteral("f.DAT"));
    QCOMPARE(left, QStringList());
}

// Runs the tests without any application object.
QTEST_APPLESS_MAIN(TstSafeWrite)
#include "tst_safewrite.moc"
