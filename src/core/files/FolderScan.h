#pragma once
// Reading a folder for the file panel, fast enough for folders of thousands of data files or
// hundreds of subfolders: one pass over the directory, a status call only for links (and on
// file systems that do not report the type), names sorted without regard to case.
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kelotari {

enum class FolderEntries {
    DataFiles, // regular files (or links to one) named *.dat in any case, hidden ones included
    Folders,   // subfolders (or links to one), hidden ones included, without "." and ".."
};

// The names in `folder` of the given kind, as decodeFileName gives them (bytes that are not
// UTF-8 kept); empty when it cannot be read. `folder` may hold such bytes too.
QStringList scanFolder(const QString& folder, FolderEntries kind);

// The same names as the file system's bytes, in the order the folder gives them: the cheap
// form for telling what changed between two readings. `readable` (when given) tells whether the
// folder could be read.
std::vector<std::string> scanFolderBytes(const QString& folder, FolderEntries kind,
                                         bool* readable = nullptr);

// The data files and the subfolders in one pass over the folder (either may be null), each in
// the order the folder gives them.
void scanFolderBytes(const QString& folder, std::vector<std::string>* dataFiles,
                     std::vector<std::string>* folders, bool* readable = nullptr);

// The order the lists show names in: without regard to case; names that differ only in case in
// a fixed order among them.
bool listedBefore(const QString& a, const QString& b);
void sortNames(QStringList& names);

// One entry of a file dialog's list.
struct ChooserEntry {
    QString name;  // as decodeFileName gives it: opens, writes and removes the very entry
    QString shown; // displayFileName(name)
    bool folder = false;
    bool link = false;
    bool operator==(const ChooserEntry& o) const {
        return folder == o.folder && link == o.link && name == o.name;
    }
};

// The order a file dialog lists entries in: folders first, then as listedBefore orders names.
bool chooserOrder(const ChooserEntry& a, const ChooserEntry& b);

// What a file dialog lists of a folder: its subfolders and, unless foldersOnly, the regular
// files (links to one included) whose names match one of `patterns` ("*.dat", "report?.pdf":
// '*' and '?' as in a shell, letters matched without regard to case; no pattern matches every
// name), sorted by chooserOrder. Hidden entries (a leading '.'), FIFOs, sockets, devices and
// links to nothing are left out. `readable` (when given) tells whether the folder could be read.
std::vector<ChooserEntry> scanChooserFolder(const QString& folder, const QStringList& patterns,
                                            bool foldersOnly, bool* readable = nullptr);

// Whether `name` (bytes) matches the pattern as scanChooserFolder matches it.
bool matchesPattern(const char* pattern, const char* name);

// The patterns a file-dialog filter names: "Data files (*.dat *.DAT)" gives both, a bare
// "*.cal" gives itself.
QStringList filterPatterns(const QString& filter);

// How two sorted listings differ: the rows of `before` that went (ascending) and the rows of
// `after` that came (ascending). Removing the first and then inserting the second, in that
// order, turns `before` into `after`.
struct ListingChanges {
    std::vector<int> removed;
    std::vector<int> inserted;
    bool empty() const { return removed.empty() && inserted.empty(); }
};
ListingChanges listingChanges(const std::vector<ChooserEntry>& before,
                              const std::vector<ChooserEntry>& after);

// What tells that a folder's entries changed: any entry made, removed or renamed changes the
// folder's modification and change times; another folder under the same name has another
// inode. A stamp that is not valid (the folder could not be looked at) equals no other.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = -1;
    std::int64_t changed = -1;
    bool valid() const { return modified >= 0; }
    bool operator==(const FolderStamp& o) const {
        return valid() && device == o.device && inode == o.inode && modified == o.modified &&
               changed == o.changed;
    }
    bool operator!=(const FolderStamp& o) const { return !(*this == o); }
};
FolderStamp folderStamp(const QString& folder);

} // namespace kelotari
