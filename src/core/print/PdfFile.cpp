/*
 * Runs the save dialog, then the shared overwrite question. It returns empty when either is
 * refused, and otherwise returns the chosen name, storing what the file held when asked into
 * `seen` if one was given.
 */
#include "print/PdfFile.h"

#include "base/Dialogs.h"
#include "files/FileEntry.h"

namespace kelotari {

QString choosePdfFileName(Dialogs& dialogs, const QString& title, const QString& proposal,
                          const QString& fileExistsQuestion, FileIdentity* seen,
                          const SavedByTexts& savedBy) {
    const QString name =
        dialogs.chooseSaveFileName(title, proposal, kPdfFilter, QStringLiteral("pdf"));
    if (name.isEmpty())
        return QString();
    const OverwriteAnswer answer = confirmOverwrite(dialogs, name, fileExistsQuestion, savedBy);
    if (!answer)
        return QString();
    if (seen)
        *seen = answer.seen;
    return name;
}

} // namespace kelotari
