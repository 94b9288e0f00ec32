/*
 * Writes and reads the nine-line certificate file and proposes its name. certificateFileContent
 * builds the bytes, and saveCertificate hands them to writeFileSafely. Loading reads through
 * LineSource, which takes one byte at a time and splits on CR LF or LF under the kMaxCertLine cap.
 * Writing and reading both use regionalNumberFormat of the given locale, so a file read back with
 * the same locale uses the same decimal separator.
 */
#include "setup/CertFile.h"

#include "setup/CalNumbers.h"
#include "text/Codec.h"

#include <QFile>
#include <QFileInfo>

namespace kelotari {

namespace {

// Turning CR and LF into spaces keeps a field from adding lines and shifting the slots below it.
QByteArray oneLine(QByteArray bytes) {
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

// Reads lines from a file with a cap on their length.
class LineSource {
public:
    explicit LineSource(QIODevice& file) : m_file(file) {}

    // False on a read error or an over-long line. At the end of the file a line reads empty.
    bool next(QByteArray* line) {
        line->clear();
        for (;;) {
            char c = 0;
            // Reading single bytes leaves the device just past the line's end, so the next call
            // starts exactly at the next line.
            const qint64 got = m_file.read(&c, 1);
            if (got < 0)
                return false;
            // At end of file the collected bytes count as a line, so a last line without an ending
            // still reads. Every later call gives an empty line, which the number lines then fail
            // to convert.
            if (got == 0) {
                if (m_pendingCr)
                    m_pendingCr = false;
                return true;
            }
            // A CR is held until the next byte. For example, "12\r\n" gives "12", while "1\r2\n"
            // gives "12" because the CR is dropped.
            if (m_pendingCr) {
                m_pendingCr = false;
                if (c == '\n')
                    return true;
                // a CR not followed by LF is dropped
            }
            if (c == '\r') {
                m_pendingCr = true;
                continue;
            }
            if (c == '\n')
                return true;
            // The check comes before the append: a line of exactly kMaxCertLine bytes is accepted,
            // and one byte more fails.
            if (line->size() >= kMaxCertLine)
                return false;
            *line += c;
        }
    }

private:
    QIODevice& m_file;
    bool m_pendingCr = false;
};

} // namespace

// A step outside 1 to 7 gives a static empty string, so the returned reference stays valid after
// the call.
const QString& CalTexts::stepText(int step) const {
    switch (step) {
    case 1:
        return StepText1;
    case 2:
        return StepText2;
    case 3:
        return StepText3;
    case 4:
        return StepText4;
    case 5:
        return StepText5;
    case 6:
        return StepText6;
    case 7:
        return StepText7;
    default: {
        static const QString none;
        return none;
    }
    }
}

char certDecimalPoint(const QLocale& regional) {
    return regionalNumberFormat(regional).decimalSeparator;
}

QByteArray certificateFileContent(const CalRecord& record, const QString& handlerName,
                                  const QLocale& regional) {
    const NumberFormat form = regionalNumberFormat(regional);
    QByteArray out;
    out += oneLine(record.CertNumber) + "\r\n";
    out += oneLine(toCp1252(handlerName)) + "\r\n";
    for (int k = 1; k <= 7; ++k)
        out += form.general(record.slot(k)).toLatin1() + "\r\n";
    return out;
}

WriteOutcome saveCertificate(const QString& fileName, const CalRecord& record,
                             const QString& handlerName, const QLocale& regional,
                             const FileIdentity* expected) {
    return writeFileSafely(fileName, certificateFileContent(record, handlerName, regional),
                           expected);
}

CertLoadResult loadCertificate(const QString& fileName, CalRecord& record, QString& handlerName,
                               const QLocale& regional) {
    CertLoadResult result;
    // Only a regular file: opening a FIFO or a device would wait for a writer.
    if (!QFileInfo(fileName).isFile())
        return result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    return loadCertificate(file, record, handlerName, regional);
}

CertLoadResult loadCertificate(QIODevice& device, CalRecord& record, QString& handlerName,
                               const QLocale& regional) {
    CertLoadResult result;
    LineSource lines(device);
    const NumberFormat form = regionalNumberFormat(regional);
    QByteArray line;
    for (int n = 1; n <= 9; ++n) {
        // failedLine is set before each line is read, so any early return names the line that
        // failed; it is cleared only after all nine lines succeed.
        result.failedLine = n;
        if (!lines.next(&line))
            return result;
        if (n == 1) {
            record.CertNumber = line;
        } else if (n == 2) {
            handlerName = fromCp1252(line);
            result.nameRead = true;
        } else {
            const std::optional<float> v = form.parse(line);
            if (!v)
                return result;
            record.slot(n - 2) = *v;
        }
    }
    result.ok = true;
    result.failedLine = 0;
    return result;
}

QString proposedCertFileName(const QString& dataPath, const QByteArray& certNumber,
                             const QString& extension) {
    QString name;
    for (const QChar c : fromCp1252(certNumber)) {
        // The limit is checked before each character is added, so the name holds at most 64
        // characters.
        if (name.size() >= 64)
            break;
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                          c == QLatin1Char('.') || c == QLatin1Char(' ');
        name += keep ? c : QLatin1Char('_');
    }
    // "." or ".." would name a directory, and a name of only spaces would be invisible. For
    // example, "A/B 7" becomes "A_B 7", and "  " becomes "_".
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return dataPath + name + extension;
}

} // namespace kelotari
