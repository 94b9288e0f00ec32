#pragma once
// A file name as an entry of its folder, by the name's bytes (see FileNames.h): whether it
// exists, the question before it is written over, and its removal. Every save path of the
// program asks through confirmOverwrite, so they all ask alike.
#include "files/SafeWrite.h"

#include <QString>

#include <functional>

class QIODevice;

namespace kelotari {

class Dialogs;

// The line under the overwrite question that says whose file would be replaced and when it
// was last written: "%1" the owner's user name (the number when the system knows no name for
// it), "%2" the time of its last write, "%3" the packets of a data file.
struct SavedByTexts {
    QString savedBy = QStringLiteral("Saved by %1, %2");
    QString savedByPackets = QStringLiteral("Saved by %1, %2, %3 packets");
};

// Counts the packets of an open data file; negative when it is not one.
using PacketCounter = std::function<int(QIODevice&)>;

// The owner line of what the name holds (its link's target for a link), or empty when the
// name holds nothing. Read without ever waiting: the packets are counted only for a regular
// file of a data file's size, opened so that it cannot block.
QString savedByText(const QString& fileName, const SavedByTexts& texts,
                    const PacketCounter& countPackets = {});

// The answer to the overwrite question and what the name held when it was answered: the
// write that follows hands `seen` to writeFileSafely, which replaces only that.
struct OverwriteAnswer {
    bool go = false;
    FileIdentity seen;
    explicit operator bool() const { return go; }
};

// Whether the folder holds an entry of this name. A symbolic link counts whether or not it
// leads anywhere (a link to nothing, a link loop), and so does anything else that stands
// under the name (a folder, a FIFO): writing there would replace it or fail on it, and either
// deserves the question first.
bool nameExists(const QString& fileName);

// The overwrite question: when the name exists, asks `question` (titled "Confirm", Yes and
// No) with the owner line below it. Goes ahead when nothing is there, or on Yes.
OverwriteAnswer confirmOverwrite(Dialogs& dialogs, const QString& fileName, const QString& question,
                                 const SavedByTexts& texts = SavedByTexts(),
                                 const PacketCounter& countPackets = {});

// Removes the entry itself (a link, not what it leads to). False when there was none or it
// could not be removed; a folder is never removed.
bool removeFileEntry(const QString& fileName);

} // namespace kelotari
