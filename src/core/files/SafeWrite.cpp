#include "files/SafeWrite.h"

#include "files/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelotari {

namespace {

// The folder part of a path in bytes ("." for a bare name).
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString systemText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool gAtomicRename = true;
std::function<void()> gBeforeRename;

FileIdentity identityAt(const QByteArray& path) {
    FileIdentity id;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        id.kind = errno == ENOENT ? FileIdentity::Kind::Nothing : FileIdentity::Kind::Other;
        return id;
    }
    id.kind = S_ISREG(st.st_mode) ? FileIdentity::Kind::File : FileIdentity::Kind::Other;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// The file system does not know the flag (an older kernel, some network and FAT mounts).
bool flagRefused(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
    if (kind != o.kind)
        return false;
    return kind == Kind::Nothing ||
           (device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs);
}

void setAtomicRenameEnabled(bool enabled) {
    gAtomicRename = enabled;
}

void setBeforeRenameForTests(std::function<void()> hook) {
    gBeforeRename = std::move(hook);
}

QString writeTarget(const QString& fileName, QString* why) {
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (fileName.isEmpty())
        return refuse(QStringLiteral("No file name"));

    // The links are followed one by one, so that what lies at their end is looked at itself
    // and never written through: renaming over a link to a device would replace the device.
    QByteArray path = encodeFileName(fileName);
    for (int hops = 0;; ++hops) {
        if (hops > 40) // the system's own limit on links in a row
            return refuse(QStringLiteral("%1: %2").arg(fileName, systemText(ELOOP)));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT)
                return refuse(QStringLiteral("%1: %2").arg(fileName, systemText(err)));
            // Nothing there yet: it can be made when its folder exists.
            struct stat dir {};
            const QByteArray folder = folderOf(path);
            if (::stat(folder.constData(), &dir) != 0)
                return refuse(QStringLiteral("%1: %2").arg(fileName, systemText(errno)));
            if (!S_ISDIR(dir.st_mode))
                return refuse(QStringLiteral("%1: %2").arg(fileName, systemText(ENOTDIR)));
            return decodeFileName(path);
        }
        if (S_ISREG(st.st_mode))
            return decodeFileName(path);
        if (!S_ISLNK(st.st_mode))
            return refuse(QStringLiteral("%1 is %2").arg(fileName, kindOf(st.st_mode)));
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
        if (n < 0 || n >= static_cast<ssize_t>(sizeof buf))
            return refuse(
                QStringLiteral("%1: %2").arg(fileName, systemText(n < 0 ? errno : ENAMETOOLONG)));
        QByteArray next(buf, n);
        if (next.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(fileName, systemText(ENOENT)));
        if (!next.startsWith('/'))
            next = folderOf(path) + '/' + next;
        path = next;
    }
}

namespace {

// The permission bits a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const QByteArray& content, int* err) {
    const char* p = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(std::min<qsizetype>(left, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

FileIdentity writeTargetIdentity(const QString& fileName) {
    const QString target = writeTarget(fileName);
    if (!target.isEmpty())
        return identityAt(encodeFileName(target));
    // A name that must not be written (a folder, a FIFO, a link that leads into a missing
    // folder) is never "free", whatever lstat says of it.
    FileIdentity id = identityAt(encodeFileName(fileName));
    id.kind = FileIdentity::Kind::Other;
    return id;
}

namespace {

// Stranded: the way back failed, and the temporary name holds another's file, which stays.
enum class Commit { Done, Changed, Failed, Stranded };

// Puts tmp in the place of path while path holds what the user saw. renameat2 does it at
// once where the file system offers it: RENAME_NOREPLACE for "nothing was there", and for "that
// file was there" RENAME_EXCHANGE, which swaps the two names, so that what the new file
// replaced can be looked at afterwards and swapped back when it was not the file expected.
// Where the flags are refused, a new name is made by link() (which also never replaces), and
// a replacement is the comparison just made followed by rename().
Commit commitExpected(const QByteArray& tmp, const QByteArray& path, const FileIdentity& expected,
                      int* err) {
    auto failed = [err](int e) {
        *err = e;
        return Commit::Failed;
    };
    if (expected.kind == FileIdentity::Kind::Nothing) {
        if (gAtomicRename) {
            if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, path.constData(),
                            RENAME_NOREPLACE) == 0)
                return Commit::Done;
            if (errno == EEXIST)
                return Commit::Changed;
            if (!flagRefused(errno))
                return failed(errno);
        }
        if (::link(tmp.constData(), path.constData()) == 0) {
            ::unlink(tmp.constData());
            return Commit::Done;
        }
        if (errno == EEXIST)
            return Commit::Changed;
        if (errno != EPERM && !flagRefused(errno)) // EPERM: no hard links on this file system
            return failed(errno);
        if (identityAt(path) != expected)
            return Commit::Changed;
        return ::rename(tmp.constData(), path.constData()) == 0 ? Commit::Done : failed(errno);
    }
    if (gAtomicRename) {
        if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) ==
            0) {
            if (identityAt(tmp) == expected) {
                ::unlink(tmp.constData());
                return Commit::Done;
            }
            // Someone else's file: it goes back under its name, ours is dropped. Should both
            // ways back fail, their file stays under the temporary name rather than be removed.
            if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, path.constData(),
                            RENAME_EXCHANGE) == 0) {
                ::unlink(tmp.constData());
                return Commit::Changed;
            }
            if (::rename(tmp.constData(), path.constData()) == 0)
                return Commit::Changed;
            *err = errno;
            return Commit::Stranded;
        }
        if (errno == ENOENT) // the file was removed meanwhile
            return Commit::Changed;
        if (!flagRefused(errno))
            return failed(errno);
    }
    if (identityAt(path) != expected)
        return Commit::Changed;
    return ::rename(tmp.constData(), path.constData()) == 0 ? Commit::Done : failed(errno);
}

} // namespace

WriteOutcome writeFileSafely(const QString& fileName, const QByteArray& content,
                             const FileIdentity* expected) {
    auto failure = [](const QString& why) {
        WriteOutcome r;
        r.error = why;
        return r;
    };
    auto changed = [&](const QByteArray& tmpName) {
        if (!tmpName.isEmpty())
            ::unlink(tmpName.constData());
        WriteOutcome r;
        r.error = QStringLiteral("%1 changed after it was looked at").arg(fileName);
        r.changed = true;
        return r;
    };
    // Another user's file, or a folder or FIFO put there since the question, is not written.
    if (expected && writeTargetIdentity(fileName) != *expected)
        return changed(QByteArray());
    QString why;
    const QString target = writeTarget(fileName, &why);
    if (target.isEmpty())
        return failure(why);
    const QByteArray path = encodeFileName(target);

    // The temporary file sits beside the target, so the rename stays on one file system. Its
    // name is cut short so that a target of the longest name the folder takes still gets one.
    QByteArray tmp =
        folderOf(path) + "/." + path.mid(path.lastIndexOf('/') + 1).left(200) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(QStringLiteral("%1: %2").arg(target, systemText(errno)));
    auto failed = [&](int err) {
        ::close(fd);
        ::unlink(tmp.constData()); // the target stays as it was
        return failure(QStringLiteral("%1: %2").arg(target, systemText(err)));
    };
    // The file keeps its permissions; a new one gets what the umask leaves.
    struct stat old {};
    const mode_t mode = ::stat(path.constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    int err = 0;
    if (!writeAll(fd, content, &err))
        return failed(err);
    if (::fchmod(fd, mode) != 0)
        return failed(errno);
    // On the disk before it takes the old file's place: a crash leaves one or the other.
    if (::fsync(fd) != 0)
        return failed(errno);
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(tmp.constData());
        return failure(QStringLiteral("%1: %2").arg(target, systemText(err)));
    }
    // What the user was asked about must still be there.
    if (expected && writeTargetIdentity(fileName) != *expected)
        return changed(tmp);
    // The name may have been changed into something else meanwhile: look once more just
    // before the rename, which replaces whatever is then at the target.
    if (writeTarget(fileName, &why) != target) {
        if (expected)
            return changed(tmp);
        ::unlink(tmp.constData());
        return failure(
            why.isEmpty() ? QStringLiteral("%1 changed while it was written").arg(fileName) : why);
    }
    if (gBeforeRename)
        gBeforeRename();
    if (expected) {
        switch (commitExpected(tmp, path, *expected, &err)) {
        case Commit::Done:
            return {true, {}, false};
        case Commit::Changed:
            return changed(tmp);
        case Commit::Failed:
            ::unlink(tmp.constData());
            return failure(QStringLiteral("%1: %2").arg(target, systemText(err)));
        case Commit::Stranded:
            return failure(QStringLiteral("%1: %2 (the file that was there is kept as %3)")
                               .arg(target, systemText(err), decodeFileName(tmp)));
        }
    }
    if (::rename(tmp.constData(), path.constData()) != 0) {
        err = errno;
        ::unlink(tmp.constData());
        return failure(QStringLiteral("%1: %2").arg(target, systemText(err)));
    }
    return {true, {}, false};
}

} // namespace kelotari
