/*
 * Lists a folder's entries by their name bytes with readdir on Unix, and through QDir elsewhere.
 * scanFolderBytes collects the raw names of either the data files (a ".dat" suffix in any case) or
 * the subfolders, and scanFolder decodes and sorts them. scanChooserFolder gives a file chooser
 * its visible folders and matching files, folders first and then by case-folded name.
 * listingChanges compares two listings made in that order to find which rows went and which came.
 * folderStamp records a folder's identity and change times, and gives a default stamp when the
 * name is not a folder.
 */
#include "files/FolderScan.h"

#include "files/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#endif

namespace kelotari {

namespace {

// Compares only the last four bytes, ignoring case: "a.DAT" and even ".dat" itself (length 4)
// qualify, while "dat" (length 3) does not.
bool isDataFileName(const char* name, size_t len) {
    return len >= 4 && strncasecmp(name + len - 4, ".dat", 4) == 0;
}

} // namespace

// Case-insensitive order; names that differ only in case keep a fixed order among them.
void sortNames(QStringList& names) {
    // Pairs each name with its case-folded key; sorting the pairs compares the key first and then
    // the original text, so "Ab" and "ab" (both key "ab") always come out in the same order.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<size_t>(names.size()));
    for (QString& n : names)
        keyed.emplace_back(n.toCaseFolded(), std::move(n));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    names.reserve(qsizetype(keyed.size()));
    for (auto& k : keyed)
        names << std::move(k.second);
}

// The same order as sortNames, for two names: folded key first, the original text only to break a
// tie.
bool listedBefore(const QString& a, const QString& b) {
    const QString fa = a.toCaseFolded();
    const QString fb = b.toCaseFolded();
    return fa < fb || (fa == fb && a < b);
}

void scanFolderBytes(const QString& folder, std::vector<std::string>* dataFiles,
                     std::vector<std::string>* folders, bool* readable) {
#ifdef Q_OS_UNIX
    // readable only reports whether opendir succeeded; when it fails, both vectors are left
    // untouched.
    DIR* dir = ::opendir(encodeFileName(folder).constData());
    if (readable)
        *readable = dir != nullptr;
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        const size_t len = std::strlen(name);
        const bool wantFile = dataFiles && isDataFileName(name, len);
        const bool wantFolder =
            folders && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
        if (!wantFile && !wantFolder)
            continue;
        // Some file systems report DT_UNKNOWN. fstatat without AT_SYMLINK_NOFOLLOW follows a link,
        // so a link is kept or dropped by what it leads to.
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, 0) != 0)
                continue; // a broken link
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        // A folder whose name ends in ".dat" fails the file test and can still be taken as a
        // folder when folders are wanted.
        if (wantFile && type == DT_REG)
            dataFiles->emplace_back(name, len);
        else if (wantFolder && type == DT_DIR)
            folders->emplace_back(name, len);
    }
    ::closedir(dir);
#else
    // Hidden entries are included, as readdir includes them on Unix.
    QDir d(folder);
    if (readable)
        *readable = d.isReadable();
    if (dataFiles) {
        d.setNameFilters({QStringLiteral("*.dat")});
        for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.isFile())
                dataFiles->push_back(encodeFileName(fi.fileName()).toStdString());
        // The name filter is cleared so that the folder listing below is not limited to "*.dat"
        // names.
        d.setNameFilters({});
    }
    if (folders)
        for (const QString& n : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            folders->push_back(encodeFileName(n).toStdString());
#endif
}

// One kind per call: the other pointer is null, so the scan skips every entry of that kind.
std::vector<std::string> scanFolderBytes(const QString& folder, FolderEntries kind,
                                         bool* readable) {
    std::vector<std::string> names;
    if (kind == FolderEntries::DataFiles)
        scanFolderBytes(folder, &names, nullptr, readable);
    else
        scanFolderBytes(folder, nullptr, &names, readable);
    return names;
}

QStringList scanFolder(const QString& folder, FolderEntries kind) {
    QStringList names;
    const std::vector<std::string> raw = scanFolderBytes(folder, kind);
    names.reserve(qsizetype(raw.size()));
    for (const std::string& n : raw)
        names << decodeFileName(QByteArray::fromRawData(n.data(), qsizetype(n.size())));
    sortNames(names);
    return names;
}

// Folders sort before files. Two entries of the same kind are ordered by listedBefore, which keeps
// this a strict order for the merge in listingChanges.
bool chooserOrder(const ChooserEntry& a, const ChooserEntry& b) {
    if (a.folder != b.folder)
        return a.folder;
    return listedBefore(a.name, b.name);
}

// Example: with "*.dat" against "x.DAT", '.' mismatches 'x', so the star takes 'x' and matching
// resumes at ".DAT". The case fold covers ASCII letters only.
bool matchesPattern(const char* pattern, const char* name) {
    // Iterative wildcard match: on a mismatch after a '*', that '*' takes one more byte.
    const char* starAt = nullptr;
    const char* resumeName = nullptr;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    while (*name) {
        if (*pattern == '*') {
            starAt = ++pattern;
            resumeName = name;
        } else if (*pattern && (*pattern == '?' || fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (starAt) {
            pattern = starAt;
            name = ++resumeName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty remainder, so "a*" matches "a".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// "Data (*.dat *.DAT)" gives "*.dat" and "*.DAT", taken between the last '(' and the last ')'. A
// filter without parentheses is split on spaces as a whole.
QStringList filterPatterns(const QString& filter) {
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns =
        open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::vector<ChooserEntry> scanChooserFolder(const QString& folder, const QStringList& patterns,
                                            bool foldersOnly, bool* readable) {
    std::vector<QByteArray> wanted;
    for (const QString& p : patterns)
        wanted.push_back(encodeFileName(p));
    // With no patterns, every file matches.
    auto matches = [&wanted](const char* name) {
        if (wanted.empty())
            return true;
        for (const QByteArray& p : wanted)
            if (matchesPattern(p.constData(), name))
                return true;
        return false;
    };
    // Each entry with its sort key, made once: the sort then compares prepared keys alone.
    struct Keyed {
        QString key;
        ChooserEntry entry;
    };
    std::vector<Keyed> found;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(encodeFileName(folder).constData());
    if (readable)
        *readable = dir != nullptr;
    if (!dir)
        return {};
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.')
            continue; // hidden, "." and ".."
        unsigned char type = e->d_type;
        const bool link = type == DT_LNK;
        // Only regular files are dropped here when foldersOnly is set; links and unknown types
        // still have to be resolved first.
        if (type != DT_DIR && (foldersOnly && type == DT_REG))
            continue;
        if (type == DT_REG && !matches(name))
            continue;
        // A link keeps its link flag after being resolved. The pattern check is repeated because
        // the early check covered only entries that readdir already reported as regular.
        if (link || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, 0) != 0)
                continue; // a link to nothing, or a loop
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            if (type == DT_REG && (foldersOnly || !matches(name)))
                continue;
        }
        if (type != DT_REG && type != DT_DIR)
            continue; // FIFOs, sockets, devices: nothing to save to or load
        Keyed k;
        k.entry.name = decodeFileName(QByteArray(name));
        k.entry.folder = type == DT_DIR;
        k.entry.link = link;
        found.push_back(std::move(k));
    }
    ::closedir(dir);
#else
    QDir d(folder);
    if (readable)
        *readable = d.isReadable();
    // Without QDir::Hidden, hidden entries stay out, as the leading-dot test does on Unix.
    for (const QFileInfo& fi : d.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        if (!fi.isDir() &&
            (!fi.isFile() || foldersOnly || !matches(encodeFileName(fi.fileName()).constData())))
            continue;
        Keyed k;
        k.entry.name = fi.fileName();
        k.entry.folder = fi.isDir();
        k.entry.link = fi.isSymLink();
        found.push_back(std::move(k));
    }
#endif
    // Keys and shown names are made once here, after listing, so the sort does no folding.
    for (Keyed& k : found) {
        k.key = k.entry.name.toCaseFolded();
        k.entry.shown = displayFileName(k.entry.name);
    }
    // Matches chooserOrder, adding the original name as a final tie-break; listingChanges depends
    // on both listings being sorted in this order.
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry.folder != b.entry.folder)
            return a.entry.folder;
        if (a.key != b.key)
            return a.key < b.key;
        return a.entry.name < b.entry.name;
    });
    std::vector<ChooserEntry> entries;
    entries.reserve(found.size());
    for (Keyed& k : found)
        entries.push_back(std::move(k.entry));
    return entries;
}

// A merge walk over two sorted listings. Removed indices point into before, inserted ones into
// after. Example: before [a, c], after [b, c] gives a removed (0), b inserted (0), and c compared
// in place.
ListingChanges listingChanges(const std::vector<ChooserEntry>& before,
                              const std::vector<ChooserEntry>& after) {
    ListingChanges c;
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && chooserOrder(before[i], after[j]))) {
            c.removed.push_back(int(i++));
        } else if (i == before.size() || chooserOrder(after[j], before[i])) {
            c.inserted.push_back(int(j++));
        } else {
            // The same name: a file that became a link (or back) is shown anew.
            if (!(before[i] == after[j])) {
                c.removed.push_back(int(i));
                c.inserted.push_back(int(j));
            }
            ++i;
            ++j;
        }
    }
    return c;
}

// stat follows a link to a folder. Times are in nanoseconds on Unix; elsewhere they are
// milliseconds, and device and inode are zero.
FolderStamp folderStamp(const QString& folder) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(encodeFileName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FolderStamp{};
    return FolderStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                       std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
#else
    const QFileInfo fi(folder);
    if (!fi.isDir())
        return FolderStamp{};
    return FolderStamp{0, 0, fi.lastModified().toMSecsSinceEpoch(),
                       fi.metadataChangeTime().toMSecsSinceEpoch()};
#endif
}

} // namespace kelotari
