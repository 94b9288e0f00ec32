#include "app/SettingsFile.h"

#include "base/Failure.h"
#include "ini/IniProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelotari {
namespace {

struct Key {
    const char* section;
    const char* key;
    QString Settings::*field;
};

const Key kKeys[] = {
    {"DB", "Path", &Settings::DataPath},        {"DB", "DefName", &Settings::DefName},
    {"Lang", "Set", &Settings::LangSet},        {"App", "Port", &Settings::PortName},
    {"App", "Printer", &Settings::PrinterName},
};

} // namespace

Settings defaultSettings() {
    Settings s;
    // The home the settings use, so that with HOME unset the data folder is not "//".
    const QString home = userHomeFolder();
    s.DataPath = (home == QLatin1String("/") ? QString() : home) + QLatin1Char('/');
    s.DefName = QStringLiteral("NoName.dat");
    s.LangSet = QStringLiteral("English");
    s.PortName = QStringLiteral("COM1");
    s.PrinterName = QStringLiteral("None");
    return s;
}

Settings readSettings(const QString& fileName) {
    const IniProfile ini = IniProfile::fromFile(fileName);
    const Settings def = defaultSettings();
    Settings s;
    for (const Key& k : kKeys)
        s.*k.field = ini.readString(QLatin1String(k.section), QLatin1String(k.key), def.*k.field);
    return s;
}

void writeSettings(const QString& fileName, const Settings& s) {
    writeSettings(fileName, fileName, s);
}

void writeSettings(const QString& readFrom, const QString& writeTo, const Settings& s) {
    IniProfile ini;
    try {
        ini = IniProfile::forRewrite(readFrom);
    } catch (const Failure&) {
        // Rewriting a file whose lines cannot be read would lose them; writing another file
        // loses nothing (the unreadable one stays as it is), so that goes ahead with our keys.
        if (QFileInfo(readFrom).absoluteFilePath() == QFileInfo(writeTo).absoluteFilePath())
            throw Failure(QStringLiteral("Unable to write to %1").arg(writeTo));
    }
    for (const Key& k : kKeys)
        ini.writeString(QLatin1String(k.section), QLatin1String(k.key), s.*k.field);
    // The writer replaces only a regular file (or a link's regular target); a folder, FIFO or
    // device under the name stays as it is and the write fails with the message below.
    if (QFileInfo(writeTo).absolutePath() != QFileInfo(readFrom).absolutePath())
        QDir().mkpath(QFileInfo(writeTo).absolutePath()); // a per-user copy made on first need
    ini.writeTo(writeTo);
}

namespace {

// Whether a file could be written (through a temporary file beside it and a rename): its folder,
// or the nearest folder above it that exists, takes new files, and the file, when there, is a
// writable regular file.
bool canWrite(const QString& fileName) {
    if (fileName.isEmpty())
        return false;
    const QFileInfo fi(fileName);
    if (fi.exists() && (!isRegularFile(fileName) || !fi.isWritable()))
        return false;
    QFileInfo dir(fi.absolutePath());
    while (!dir.exists()) {
        const QString up = dir.absolutePath();
        if (up == dir.absoluteFilePath())
            return false;
        dir = QFileInfo(up);
    }
    return dir.isDir() && dir.isWritable() && dir.isExecutable();
}

} // namespace

bool isRegularFile(const QString& fileName) {
    if (fileName.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    return QFileInfo(fileName).isFile();
#endif
}

bool isInstalledLayout(const QString& executablePath) {
    return QFileInfo::exists(QFileInfo(executablePath).absolutePath() + QLatin1Char('/') +
                             QLatin1String(kInstalledMarker));
}

namespace {

#ifdef Q_OS_UNIX
QString passwordHome(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_dir && *pw->pw_dir)
        return QDir::cleanPath(QFile::decodeName(pw->pw_dir));
    return QString();
}

// Whether root running with this folder (or, while it does not exist yet, the nearest folder
// above it that does) would make files in a place that belongs to someone else, as
// "sudo -E" leaves HOME: the user could then no longer write their own settings.
bool belongsToAnotherUser(const QString& folder) {
    if (::geteuid() != 0 || folder.isEmpty())
        return false;
    QString at = QDir::cleanPath(folder);
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0)
            return st.st_uid != 0;
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            return false;
        at = up;
    }
}
#endif

// The home named by the environment, with the folder that was not taken (empty: none).
struct HomeChoice {
    QString home;
    QString configBase; // XDG_CONFIG_HOME when it is used, else empty
    QString refused;
};

HomeChoice chooseHome() {
    HomeChoice c;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    QString home = qEnvironmentVariable("HOME");
#ifdef Q_OS_UNIX
    if (home.isEmpty())
        home = passwordHome(::geteuid());
    if (belongsToAnotherUser(home)) {
        c.refused = QDir::cleanPath(home);
        c.home = passwordHome(0);
        return c; // another user's XDG_CONFIG_HOME came with their HOME: not taken either
    }
#endif
    c.home = home.isEmpty() ? QString() : QDir::cleanPath(home);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) { // a relative one is to be ignored
#ifdef Q_OS_UNIX
        if (belongsToAnotherUser(xdg)) {
            c.refused = QDir::cleanPath(xdg);
            return c;
        }
#endif
        c.configBase = QDir::cleanPath(xdg);
    }
    return c;
}

} // namespace

QString userHomeFolder() {
    return chooseHome().home;
}

QString foreignHomeRefused() {
    return chooseHome().refused;
}

QString userConfigFolder() {
    const QString app = QStringLiteral("/Kelotari");
    const HomeChoice c = chooseHome();
    if (!c.configBase.isEmpty())
        return c.configBase + app;
    if (c.home.isEmpty())
        return QString();
    return (c.home == QLatin1String("/") ? QString() : c.home) + QStringLiteral("/.config") + app;
}

QString ConfigLocation::readFrom() const {
    if (isRegularFile(perUserCopy))
        return perUserCopy;
    if (installed && !shippedBeside)
        return QString();
    return besideProgram;
}

QString ConfigLocation::writeTo() const {
    if (installed)
        return perUserCopy;
    const QString read = readFrom();
    if (canWrite(read))
        return read;
    if (canWrite(perUserCopy))
        return perUserCopy;
    return QString();
}

void writeSettings(const ConfigLocation& where, const Settings& s) {
    const QString target = where.writeTo();
    // Neither place can be written: the message names the file the settings came from.
    if (target.isEmpty()) {
        const QString read = where.readFrom();
        throw Failure(QStringLiteral("Unable to write to %1")
                          .arg(read.isEmpty() ? where.besideProgram : read));
    }
    writeSettings(where.readFrom(), target, s);
}

QString settingsFileNameFor(const QString& executablePath) {
    const QFileInfo fi(executablePath);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return fi.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".INI");
}

} // namespace kelotari
