/*
 * Builds the certificate's print request and hands it to DocumentPrinter. The request holds the
 * queue name, a PDF name proposed from the certificate number, the dialog texts and a plain
 * 10-point font. The printer later calls a page-drawing lambda, which holds by value the record,
 * the handler's name, the language and the time stamp.
 */
#include "CertPrinter.h"

#include "PlainFont.h"
#include "setup/CertFile.h"

namespace kelotari {

QFont certificateFont(const QString& face) {
    QFont f(face);
    f.setPointSize(kCertFontPoints);
    return plainFont(f);
}

bool printCertificateJob(DocumentPrinter& printer, Dialogs& dialogs, const CertPrintJob& job,
                         const CalRecord& record, CertLanguage language,
                         const std::function<void(const PrintOutcome&)>& done) {
    // The PDF name uses the same cleaning as Save As, with only the extension changed.
    const PrintRequest request{
        job.printerName,
        proposedCertFileName(job.dataPath, record.CertNumber, QStringLiteral(".pdf")),
        job.dialogTitle,
        job.fileExistsMsg,
        certificateFont(job.fontFace),
        job.savedBy};
    return printer.print(
        dialogs, request,
        [record, handler = job.handlerName, language, now = job.now](PageCanvas& canvas) {
            return printCertificate(canvas, record, handler, language, now);
        },
        done);
}

// The calibration test needs only the result, not the rest of the outcome.
CertPrintOutcome certPrintOutcome(const PrintOutcome& outcome) {
    return outcome.result;
}

} // namespace kelotari
