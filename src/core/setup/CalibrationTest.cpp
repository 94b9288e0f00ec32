/*
 * Runs the seven-step meter calibration and the certificate's Save As, Load and Print. run() opens
 * the port and disables the buttons that would act on the record. Steps 1 to 3 each send "O", read
 * eight raw values and retry until the offset is within its limit. Steps 4 to 7 each send "K" for
 * one reading, and "S" then fetches the serial number that becomes the certificate number. Every
 * early exit goes through endEarly (with a line of text) or unwind (silently when cancelled), and
 * both put the print and save buttons back as they were. m_running makes save, load and print do
 * nothing during a test.
 */
#include "setup/CalibrationTest.h"

#include "base/Failure.h"
#include "files/FileEntry.h"
#include "setup/CalNumbers.h"
#include "setup/CertFile.h"

#include <cstdlib>

namespace kelotari {

namespace {

const QString kBoxTitle = QStringLiteral("Kelotari");
const QString kCertFilter = QStringLiteral("cal (*.cal)");

// "Com port error!", with the port's own reason (and how to put it right) below it.
QString comPortErrorText(const Failure& failure) {
    QString text = kComPortErrorText;
    if (!failure.message().isEmpty())
        text += QLatin1Char('\r') + failure.message();
    return withAdvice(text, adviceOf(failure));
}

} // namespace

CalibrationTest::CalibrationTest(MeterLink& link, CalView& view, Dialogs& dialogs)
    : m_link(link), m_view(view), m_dialogs(dialogs) {}

// One "O" command is answered by eight lines, stored into OffsetRaw[1] to OffsetRaw[8]. A
// cancelled wait returns before anything is stored. A time-out or a line that is not a number
// gives Failed, and the slots written before it stay written.
CalibrationTest::Exchange CalibrationTest::offsetExchange() {
    try {
        m_link.purge();
        m_link.send(QByteArrayLiteral("O"));
        for (int i = 1; i <= 8; ++i) {
            const ReadResult r = m_link.readResult(kCalTimeoutTicks);
            if (r.kind == ReadResult::Kind::Cancelled)
                return Exchange::Cancelled;
            const std::optional<qint32> v =
                r.kind == ReadResult::Kind::Line ? parseInt32(r.line) : std::nullopt;
            if (!v)
                return Exchange::Failed;
            m_record.OffsetRaw[static_cast<size_t>(i)] = *v;
        }
    } catch (const Failure& e) {
        portError(e);
        return Exchange::PortError;
    }
    return Exchange::Ok;
}

// Used by both offsetExchange and request, so after any port failure the box has been shown and
// the link is closed before the caller ends the test.
void CalibrationTest::portError(const Failure& failure) {
    m_dialogs.showMessage(kBoxTitle, comPortErrorText(failure), Dialogs::Icon::Error);
    // The device has gone or misbehaves: let it go now rather than when the dialog closes.
    closeQuietly(m_link);
}

// resetButtons runs first, and the two certificate buttons are then set back to their state before
// the test. A record that could be printed or saved before the test still can be, although the
// test may have overwritten its slots.
void CalibrationTest::endEarly(const QString& line) {
    m_view.appendInfo(line);
    m_view.resetButtons();
    m_view.setButtonEnabled(CalView::Button::CertPrint, m_printWas);
    m_view.setButtonEnabled(CalView::Button::CertSave, m_saveWas);
}

// The wait was cancelled: the program is going away. Nothing more is said.
void CalibrationTest::unwind() {
    closeQuietly(m_link);
    m_view.resetButtons();
    m_view.setButtonEnabled(CalView::Button::CertPrint, m_printWas);
    m_view.setButtonEnabled(CalView::Button::CertSave, m_saveWas);
}

// The step's instruction is shown before the link blocks for Next; false means the wait was
// cancelled, not that the meter failed.
bool CalibrationTest::waitForNext(int step) {
    m_view.appendInfo(m_texts.stepText(step));
    return m_link.waitForNext();
}

// `answer` is written only when the exchange completes. On a port failure it is left untouched,
// and the caller must not read it.
bool CalibrationTest::request(const QByteArray& command, ReadResult* answer) {
    try {
        m_link.purge();
        m_link.send(command);
        *answer = m_link.readResult(kCalTimeoutTicks);
        return true;
    } catch (const Failure& e) {
        portError(e);
        return false;
    }
}

void CalibrationTest::run() {
    if (m_running)
        return;
    m_running = true;
    // The guard clears m_running on every way out of run(), including the many early returns and
    // any exception, so save, load and print work again afterwards.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    using B = CalView::Button;

    // Marking slots 1 to 7 lets the check after step 3 tell which offsets never passed. A value
    // left from an earlier test or a loaded file would otherwise count as measured.
    for (int k = 1; k <= 7; ++k)
        m_record.slot(k) = NotMeasured;

    try {
        m_link.setPort(m_view.selectedPort());
        m_link.open();
    } catch (const Failure& e) {
        m_dialogs.showMessage(kBoxTitle, comPortErrorText(e), Dialogs::Icon::Error);
        // The port did not open, so nothing else in the view has changed yet; only the buttons are
        // reset.
        m_view.resetButtons();
        return;
    }

    m_view.clearInfo();
    for (B b : {B::Info, B::ProbeInfo, B::MakeCert, B::Ok, B::CertLoad})
        m_view.setButtonEnabled(b, false);
    m_view.setButtonEnabled(B::Next, true);
    // Saving or printing a record the test is rewriting would act on half a result.
    m_printWas = m_view.isButtonEnabled(B::CertPrint);
    m_saveWas = m_view.isButtonEnabled(B::CertSave);
    m_view.setButtonEnabled(B::CertPrint, false);
    m_view.setButtonEnabled(B::CertSave, false);

    // Steps 1 to 3: the meter's internal offsets, each within its limit.
    for (int step = 1; step <= 3; ++step) {
        if (!waitForNext(step))
            return unwind();
        // Up to kOffsetAttempts (10) exchanges per step, with a kCalPauseMs (500 ms) pause after
        // each one whose value is out of limit.
        for (int attempt = 1; attempt <= kOffsetAttempts; ++attempt) {
            switch (offsetExchange()) {
            case Exchange::Ok:
                break;
            case Exchange::Failed:
            case Exchange::PortError:
                return endEarly(m_texts.CertTimeoutText);
            case Exchange::Cancelled:
                return unwind();
            }
            // The meter's values are 32-bit; their difference is taken without wrapping, so
            // two far-apart values are never mistaken for a small offset.
            const qint64 value = step == 3 ? qint64(m_record.raw(4)) - m_record.raw(8)
                                           : qint64(m_record.raw(1)) - m_record.raw(5);
            // Steps 1 and 2 use the same difference, raw(1) minus raw(5), but different limits.
            // For example, raw(1) 1300 and raw(5) 1000 give 300: this fails step 1 (limit 250) but
            // passes step 2 (limit 400).
            if (std::llabs(value) < offsetLimit(step)) {
                m_record.slot(step) = static_cast<float>(value);
                m_view.appendInfo(m_texts.ResultLabel + QString::number(value) +
                                  QStringLiteral(" = OK."));
                // This leaves only the attempt loop; the next step follows.
                break;
            }
            m_view.appendInfo(QString::number(attempt) + QStringLiteral(". ") +
                              QString::number(value));
            m_link.pause(kCalPauseMs);
        }
    }
    // A step whose attempts all failed does not stop the loop above. Its slot stays NotMeasured,
    // so the test ends with FailText only after all three steps have been tried.
    for (int k = 1; k <= 3; ++k)
        if (m_record.slot(k) == NotMeasured)
            return endEarly(m_texts.FailText);

    // Steps 4 to 7: readings on the four reference resistors.
    for (int step = 4; step <= 7; ++step) {
        if (!waitForNext(step))
            return unwind();
        ReadResult r;
        // A failed request has already shown the port error box and closed the link; endEarly only
        // adds the time-out line.
        if (!request(QByteArrayLiteral("K"), &r))
            return endEarly(m_texts.CertTimeoutText);
        if (r.kind == ReadResult::Kind::Cancelled)
            return unwind();
        // A reading that timed out or does not parse in the dialog's number form ends the test
        // with the time-out text; slots from earlier steps stay written.
        const std::optional<float> v =
            r.kind == ReadResult::Kind::Line ? m_numbers.parse(r.line) : std::nullopt;
        if (!v)
            return endEarly(m_texts.CertTimeoutText);
        m_record.slot(step) = *v;
        m_view.appendInfo(m_texts.ResultLabel + m_numbers.twoDecimals(*v));
    }

    // Completion: the serial number becomes the certificate number.
    m_view.appendInfo(m_texts.DoneText);
    m_link.pause(kCalPauseMs);
    ReadResult r;
    if (!request(QByteArrayLiteral("S"), &r))
        return endEarly(m_texts.CertTimeoutText);
    if (r.kind == ReadResult::Kind::Cancelled)
        return unwind();
    m_record.CertNumber = r.shownBytes(); // a time-out gives its marker
    // The link closes after the last answer. Both certificate buttons are enabled regardless of
    // their earlier state, since the record is now complete.
    closeQuietly(m_link);
    m_view.setButtonEnabled(B::CertPrint, true);
    m_view.setButtonEnabled(B::CertSave, true);
}

void CalibrationTest::saveAs(const CertFileContext& context) {
    if (m_running)
        return;
    // The name is proposed from the current certificate number, so after a silent meter it is
    // "_.cal".
    const QString name = m_dialogs.chooseSaveFileName(
        context.saveTitle, proposedCertFileName(context.dataPath, m_record.CertNumber), kCertFilter,
        QStringLiteral("cal"));
    if (name.isEmpty())
        return;
    const OverwriteAnswer answer =
        confirmOverwrite(m_dialogs, name, context.fileExistsMsg, context.savedBy);
    if (!answer)
        return;
    // answer.seen is passed so the write can tell whether the file changed after the overwrite
    // question was asked.
    const WriteOutcome written =
        saveCertificate(name, m_record, m_view.handlerName(), m_regional, &answer.seen);
    // A certificate file someone else wrote meanwhile is not replaced; the note says so.
    if (!written)
        m_dialogs.showMessage(kBoxTitle,
                              written.changed ? context.nameChangedMsg.arg(name)
                                              : withReason(context.saveErrorMsg, written.error),
                              Dialogs::Icon::Warning);
    // Buttons are reset in every case after the dialog. CertSave is disabled afterwards only when
    // the file was written.
    m_view.resetButtons();
    // A certificate that did not reach the disk can be saved again.
    if (written)
        m_view.setButtonEnabled(CalView::Button::CertSave, false);
    m_view.clearInfo();
}

void CalibrationTest::load(const CertFileContext& context) {
    if (m_running)
        return;
    m_view.clearInfo();
    // MakeCert is disabled and the info is cleared before the dialog, so they stay that way even
    // when the dialog is cancelled.
    m_view.setButtonEnabled(CalView::Button::MakeCert, false);
    const QString name = m_dialogs.chooseOpenFileName(
        context.loadTitle, context.dataPath + QStringLiteral("*.cal"), kCertFilter);
    if (name.isEmpty())
        return;
    QString handler = m_view.handlerName();
    const CertLoadResult loaded = loadCertificate(name, m_record, handler, m_regional);
    if (loaded.nameRead)
        m_view.setHandlerName(handler);
    // A failed load may already have overwritten the certificate number and some slots. CertPrint
    // is enabled only after all nine lines were read.
    if (!loaded) {
        m_dialogs.showMessage(kBoxTitle, context.loadErrorMsg, Dialogs::Icon::Warning);
        return;
    }
    m_view.setButtonEnabled(CalView::Button::CertPrint, true);
    m_view.appendInfo(m_texts.DoneText);
}

void CalibrationTest::print(const std::function<CertPrintOutcome(CertLanguage)>& print) {
    if (m_running)
        return;
    // The language comes from the view's selected index; the outcome then goes through the same
    // handling as the two-half path.
    finishPrint(print(certLanguageForIndex(m_view.certLanguageIndex())));
}

bool CalibrationTest::startPrint(const std::function<bool(CertLanguage)>& start) {
    if (m_running)
        return false;
    return start(certLanguageForIndex(m_view.certLanguageIndex()));
}

// Failed still falls through: after the warning box, PrintingText is appended and the buttons are
// reset, just as for a success.
void CalibrationTest::finishPrint(CertPrintOutcome outcome) {
    if (outcome == CertPrintOutcome::Cancelled)
        return;
    if (outcome == CertPrintOutcome::Failed)
        m_dialogs.showMessage(kBoxTitle, kCertPrintFailureText, Dialogs::Icon::Warning);
    if (m_running)
        return; // a test started while the printer was asked: the buttons are the test's
    m_view.appendInfo(m_texts.PrintingText);
    m_view.resetButtons();
}

} // namespace kelotari
