#pragma once
// The one way this program writes a file: the whole content is made first, written to a
// temporary file beside the target, checked written and flushed, then renamed over the target.
// On any failure the old file is left as it was and the temporary file is removed. The name
// may hold bytes that are not UTF-8 (see FileNames.h).
//
// What may be written at all: a name that is a regular file, or a symbolic link (or chain of
// them) that ends at one, is replaced (the links stay, the file they lead to is replaced); a
// name that does not exist, or a link that leads to a name that does not exist yet in an
// existing folder, is created. A device, FIFO, socket or folder, a link loop and a link that
// leads nowhere that can be created are refused, and the node is left untouched.
#include <QByteArray>
#include <QString>

#include <functional>

namespace kelotari {

struct WriteOutcome {
    bool ok = false;
    QString error; // the system's reason when !ok (for messages and logs), else empty
    // The name no longer held what the caller expected (another user or program wrote it
    // after the user was asked): nothing was replaced.
    bool changed = false;
    explicit operator bool() const { return ok; }
};

// What a name held at one moment: nothing, a regular file (told apart by device, inode, size
// and modification time, so a file written anew under the same name differs too) or
// something else. What the user was asked about is compared with what is there when the new
// file takes the name, so a save never replaces a file nobody saw.
struct FileIdentity {
    enum class Kind { Nothing, File, Other };
    Kind kind = Kind::Nothing;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileIdentity& o) const;
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// What writing fileName would replace now: the file the name (or its links) leads to, nothing
// when that is still to be made, or Other when the name must not be written at all.
FileIdentity writeTargetIdentity(const QString& fileName);

// Where writing fileName would put the bytes: the file itself, or the file its links lead to.
// Empty with *why set when the name must not be written.
QString writeTarget(const QString& fileName, QString* why = nullptr);

// With `expected`, the new file takes the name only while the name holds what was expected:
// nothing (the new file never replaces one that appeared meanwhile) or that very file. Else
// nothing is replaced and the outcome says `changed`.
WriteOutcome writeFileSafely(const QString& fileName, const QByteArray& content,
                             const FileIdentity* expected = nullptr);

// For tests: whether the atomic forms of rename are tried (else the compare-then-rename used
// where the file system refuses them), and what runs after every check, just before the new
// file takes the name (another process saving in that moment).
void setAtomicRenameEnabled(bool enabled);
void setBeforeRenameForTests(std::function<void()> hook);

} // namespace kelotari
