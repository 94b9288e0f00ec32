#include "files/FileEntry.h"

#include "base/Dialogs.h"
#include "files/FileNames.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelotari {

bool nameExists(const QString& fileName) {
    if (fileName.isEmpty())
        return false;
    struct stat st {};
    return ::lstat(encodeFileName(fileName).constData(), &st) == 0;
}

namespace {

// A data file holds at most 49 packets of some hundred bytes each; anything far larger is
// not read to count them.
constexpr qint64 kMaxCountedSize = 4 * 1024 * 1024;

QString ownerName(uid_t uid) {
    // getpwuid_r: the question may be asked while another thread looks up a user too.
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

int countPacketsOf(const QByteArray& path, const PacketCounter& count) {
    // O_NONBLOCK: a FIFO swapped in after the stat below opens at once and is refused.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCountedSize) {
        ::close(fd);
        return -1;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return -1;
    }
    return count(f);
}

} // namespace

QString savedByText(const QString& fileName, const SavedByTexts& texts,
                    const PacketCounter& countPackets) {
    if (fileName.isEmpty())
        return QString();
    const QByteArray path = encodeFileName(fileName);
    struct stat st {};
    // What a link leads to is what would be replaced; a link to nothing tells of itself.
    if (::stat(path.constData(), &st) != 0 && ::lstat(path.constData(), &st) != 0)
        return QString();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    const QString owner = ownerName(st.st_uid);
    const QString time = when.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const int packets =
        countPackets && S_ISREG(st.st_mode) ? countPacketsOf(path, countPackets) : -1;
    if (packets >= 0)
        return texts.savedByPackets.arg(owner, time, QString::number(packets));
    return texts.savedBy.arg(owner, time);
}

OverwriteAnswer confirmOverwrite(Dialogs& dialogs, const QString& fileName, const QString& question,
                                 const SavedByTexts& texts, const PacketCounter& countPackets) {
    OverwriteAnswer answer;
    answer.seen = writeTargetIdentity(fileName);
    if (!nameExists(fileName)) {
        answer.go = true;
        return answer;
    }
    answer.go = dialogs.askYesNo(QStringLiteral("Confirm"), question,
                                 savedByText(fileName, texts, countPackets));
    return answer;
}

bool removeFileEntry(const QString& fileName) {
    if (fileName.isEmpty())
        return false;
    return ::unlink(encodeFileName(fileName).constData()) == 0;
}

} // namespace kelotari
