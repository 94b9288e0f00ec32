// The certificate printed to PDF and read back with poppler; Next pressed while the test is
// busy; and the whole test against the simulated meter over a pseudo-terminal, then Save As,
// Load and Print in both languages.
#include "CertPrinter.h"
#include "ComPort.h"
#include "PdfText.h"
#include "QtMeterLink.h"
#include "RecordingView.h"
#include "SampleCertificate.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "WriteLimit.h"
#include "setup/CalibrationTest.h"
#include "setup/CertFile.h"

#include <QMouseEvent>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace kelotari;

namespace {

const QString kName = QStringLiteral("Liisa Lehtim\u00E4ki");

// Returns the nth match, counting from 0; `nth--` runs only when the text matches, so `nth` counts
// matches alone (nth 1 skips the first match and returns the second). With no match it warns and
// returns a word with -1 fields, so the position checks in checkPdf fail instead of the test
// crashing.
PdfWord find(const QList<PdfWord>& words, const QString& text, int nth = 0) {
    for (const PdfWord& w : words)
        if (w.text == text && nth-- == 0)
            return w;
    qWarning() << "no word" << text;
    return PdfWord{-1, -1, -1, QString()};
}

// A job that prints to the PDF printer with a fixed handler and a fixed clock, so the name and
// time on every certificate are the same on each run.
CertPrintJob pdfJob(const QString& dataPath) {
    CertPrintJob job;
    job.printerName = QStringLiteral("PDF");
    job.fontFace = QStringLiteral("MS Sans Serif");
    job.dataPath = dataPath;
    job.dialogTitle = QStringLiteral("Print document");
    job.fileExistsMsg = QStringLiteral("File already exist!\rWrite anyway ?");
    job.handlerName = kName;
    job.now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    return job;
}

// What a printed certificate must show, read back from its PDF.
void checkPdf(const QString& pdf, CertLanguage language, const QStringList& deviations,
              const QString& certNumber) {
    // The font's ligatures (fi, ff) come back as single characters: compare letters.
    const QString text = pdfText(pdf).normalized(QString::NormalizationForm_KC);
    // The certificate number must follow the title directly, because the check looks for the two
    // joined as one string.
    const QString title = language == CertLanguage::Finnish
                              ? QStringLiteral("Kalibrointip\u00F6yt\u00E4kirja, Kelotari "
                                               "mittarille Nro : ")
                              : QStringLiteral("Measuring Certificate for Kelotari, Nbr : ");
    QVERIFY2(text.contains(title + certNumber), qPrintable(text));
    QVERIFY2(text.contains(kName), qPrintable(text));
    if (language == CertLanguage::Finnish) {
        QVERIFY(text.contains(QStringLiteral("K\u00E4sittelij\u00E4n nimi")));
        QVERIFY(text.contains(QStringLiteral("Kelotarin sis\u00E4iset offset-arvot.")));
    }
    int pages = 0;
    const QList<PdfWord> words = pdfWords(pdf, &pages);
    QCOMPARE(pages, 1);
    // The four rows of the resistor table: reference, reading, deviation left to right, each
    // row below the one before, all below the title.
    const QStringList refs = {"25.90", "19.80", "16.10", "10.80"};
    // The first word read back is taken as the title's height; `value(0)` gives a default word
    // rather than failing when nothing was read.
    const double titleY = words.value(0).y;
    double lastY = titleY;
    // For each row, the deviation must lie to the right of its reference and on the same line
    // (within 1 unit), and each row must lie lower than the one before; y grows down the page
    // here.
    for (int i = 0; i < 4; ++i) {
        const PdfWord ref = find(words, refs[i]);
        const PdfWord dev = find(words, deviations[i]);
        QVERIFY2(dev.x > ref.x, qPrintable(deviations[i]));
        QVERIFY(qAbs(dev.y - ref.y) < 1.0);
        QVERIFY(ref.y > lastY);
        lastY = ref.y;
    }
}

// Prints a certificate and waits for the outcome.
CertPrintOutcome printCert(Dialogs& dialogs, const CertPrintJob& job, const CalRecord& record,
                           CertLanguage language) {
    // The outcome comes through the callback; `qWaitFor` keeps events flowing until it arrives or
    // 60 s pass, and a missing outcome counts as Failed.
    DocumentPrinter printer;
    std::optional<CertPrintOutcome> outcome;
    printCertificateJob(printer, dialogs, job, record, language,
                        [&](const PrintOutcome& o) { outcome = certPrintOutcome(o); });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
        qWarning("no outcome within a minute");
    return outcome.value_or(CertPrintOutcome::Failed);
}

} // namespace

// Each `_data` slot gives the rows for the test slot of the same name; QtTest runs that slot once
// per row.
class TstCalPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsToPdf_data();
    void printsToPdf();
    void pdfThatCannotBeWrittenFails();
    void pdfOnAFullDiskFailsAndKeepsTheOldFile_data();
    void pdfOnAFullDiskFailsAndKeepsTheOldFile();
    void pdfWithTheLongestNamePrints();
    void pdfDialogCancelled();
    void noPrinterAtAllFails();
    void nextPressedWhileBusyIsNotRemembered();
    void wholeTestAgainstTheSimulatedMeter();
};

// Every PDF check reads text back with pdftotext, so without it the whole suite stops here instead
// of each test failing on its own.
void TstCalPrint::initTestCase() {
    if (findTool("pdftotext").isEmpty())
        QFAIL("pdftotext is needed");
}

void TstCalPrint::printsToPdf_data() {
    // The language goes into the row as an int and is cast back to CertLanguage in the test.
    QTest::addColumn<int>("language");
    QTest::newRow("Finnish") << int(CertLanguage::Finnish);
    QTest::newRow("English") << int(CertLanguage::English);
}

void TstCalPrint::printsToPdf() {
    QFETCH(int, language);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    dialogs.saveNames << pdf;
    const CertPrintJob job = pdfJob(dir.path() + '/');
    QCOMPARE(printCert(dialogs, job, sampleCertificate(), CertLanguage(language)),
             CertPrintOutcome::Printed);
    // Exactly one dialog is shown, a save dialog. It offers the certificate number plus `.pdf` in
    // the data folder, but the file goes where the scripted answer points (`cert.pdf`).
    QCOMPARE(dialogs.kinds(), QStringList{"save"});
    QCOMPARE(dialogs.calls[0].title, job.dialogTitle);
    QCOMPARE(dialogs.calls[0].text, dir.filePath(QStringLiteral("97-0412.pdf")));
    keepPdfCopy(pdf, QLatin1String(QTest::currentDataTag()));
    checkPdf(pdf, CertLanguage(language), {"0.03", "0.04", "-0.03", "0.01"}, "97-0412");
}

void TstCalPrint::pdfThatCannotBeWrittenFails() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // The folder does not exist, so the PDF cannot be opened for writing.
    dialogs.saveNames << dir.filePath(QStringLiteral("no-such-folder/cert.pdf"));
    QCOMPARE(
        printCert(dialogs, pdfJob(dir.path() + '/'), sampleCertificate(), CertLanguage::English),
        CertPrintOutcome::Failed);
}

void TstCalPrint::pdfOnAFullDiskFailsAndKeepsTheOldFile_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("new file") << false;
    QTest::newRow("over an older certificate") << true;
}

// A PDF the disk could take only part of is no printed certificate, and the one it was to
// replace stays whole.
void TstCalPrint::pdfOnAFullDiskFailsAndKeepsTheOldFile() {
    QFETCH(bool, oldFile);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    const QByteArray old = "%PDF-1.4 an older certificate\n";
    if (oldFile) {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    ScriptedDialogs dialogs;
    dialogs.saveNames << pdf;
    // Answers the "already exists" question with yes; in the new-file row no question is asked and
    // the answer goes unused.
    dialogs.yesNoAnswers << true;
    CertPrintOutcome outcome;
    {
        // The size limit lasts only for this scope, so the checks below run without it. `active()`
        // is checked so that a limit which could not be set does not let the test pass without a
        // full disk.
        FileSizeLimit limit(2048);
        QVERIFY(limit.active());
        outcome = printCert(dialogs, pdfJob(dir.path() + '/'), sampleCertificate(),
                            CertLanguage::English);
    }
    QCOMPARE(outcome, CertPrintOutcome::Failed);
    QFile f(pdf);
    if (oldFile) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    } else {
        QVERIFY(!f.exists());
    }
    // No temporary or hidden file may be left behind beside the certificate.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), oldFile ? 1 : 0);
}

void TstCalPrint::pdfWithTheLongestNamePrints() {
    QTemporaryDir dir;
    // 251 letters plus `.pdf` make 255 characters, the longest single name common Linux file
    // systems take.
    const QString pdf = dir.filePath(QString(251, QLatin1Char('c')) + QStringLiteral(".pdf"));
    ScriptedDialogs dialogs;
    dialogs.saveNames << pdf;
    QCOMPARE(
        printCert(dialogs, pdfJob(dir.path() + '/'), sampleCertificate(), CertLanguage::English),
        CertPrintOutcome::Printed);
    // Exactly one file is left in the folder: the certificate itself, with no leftover temporary
    // copy.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    checkPdf(pdf, CertLanguage::English, {"0.03", "0.04", "-0.03", "0.01"}, "97-0412");
}

void TstCalPrint::pdfDialogCancelled() {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // No save name is queued, so the scripted dialog gives none; the job must count that as
    // Cancelled and write nothing.
    QCOMPARE(
        printCert(dialogs, pdfJob(dir.path() + '/'), sampleCertificate(), CertLanguage::English),
        CertPrintOutcome::Cancelled);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TstCalPrint::noPrinterAtAllFails() {
    // The case of having no printer can only be made where none is installed.
    if (!QPrinterInfo::availablePrinterNames().isEmpty() ||
        !QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a printer is installed here");
    ScriptedDialogs dialogs;
    CertPrintJob job = pdfJob(QString());
    job.printerName = QStringLiteral("None");
    QCOMPARE(printCert(dialogs, job, sampleCertificate(), CertLanguage::English),
             CertPrintOutcome::Failed);
    // With no printer at all the job fails before any dialog is shown.
    QVERIFY(dialogs.calls.isEmpty());
}

void TstCalPrint::nextPressedWhileBusyIsNotRemembered() {
    TCustomComPort port;
    int countdown = 0;
    QtMeterLink link(port, countdown, nullptr);
    QPushButton next(QStringLiteral("Next"));
    QObject::connect(&next, &QPushButton::pressed, &link, &QtMeterLink::next);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));

    // Pressed and released while the test was in a blocking pause: the events wait in the
    // queue until the test waits for Next again.
    const QPointF at(5, 5);
    QCoreApplication::postEvent(&next,
                                new QMouseEvent(QEvent::MouseButtonPress, at, next.mapToGlobal(at),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&next, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                       next.mapToGlobal(at), Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
    // The press and release are posted before this pause, so they are still queued when
    // waitForNext starts.
    link.pause(50);
    bool pressedNow = false;
    // A real click 300 ms later is the only press that should end the wait; `pressedNow` shows the
    // wait outlasted the queued one.
    QTimer::singleShot(300, &next, [&] {
        pressedNow = true;
        QTest::mouseClick(&next, Qt::LeftButton);
    });
    // Cancelling makes waitForNext return, so a wait that never ends fails this check instead of
    // hanging.
    QTimer::singleShot(20000, &link, [&] { link.cancel(); }); // never hang the suite
    QVERIFY(link.waitForNext());
    QVERIFY2(pressedNow, "the queued press advanced the wait");
}

void TstCalPrint::wholeTestAgainstTheSimulatedMeter() {
    QTemporaryDir dir;
    SimProcess sim;
    // Starts the simulated meter in the temporary folder with the calibration scenario; its
    // pseudo-terminal is handed to the view below.
    QVERIFY(sim.start(dir.path(), {"--scenario", KELOTARI_SIM_SCENARIOS "/calibration.scn"}));

    TCustomComPort port;
    int countdown = 0;
    QTimer tick;
    tick.setInterval(500); // time-outs of 2 to 2.5 s: a loaded machine does not end the test
    // The link and this timer share `countdown` by reference; the timer is what ticks it.
    QObject::connect(&tick, &QTimer::timeout, [&] { tickCountdown(countdown); });
    QtMeterLink link(port, countdown, &tick);
    tick.start();

    RecordingView view;
    view.port = sim.port();
    view.handler = kName;
    ScriptedDialogs dialogs;
    CalibrationTest test(link, view, dialogs);
    test.setRegional(QLocale(QLocale::Finnish, QLocale::Finland));

    // The user presses Next now and then; a press only counts while the test waits for it.
    QPushButton next(QStringLiteral("Next"));
    QObject::connect(&next, &QPushButton::pressed, &link, &QtMeterLink::next);
    QTimer presser;
    presser.setInterval(150);
    QObject::connect(&presser, &QTimer::timeout, [&] { QTest::mouseClick(&next, Qt::LeftButton); });
    presser.start();
    // Cancels a run that has not ended within two minutes, so `run()` returns and the checks fail.
    QTimer::singleShot(120000, &link, [&] { link.cancel(); });
    test.run();
    presser.stop();

    const CalTexts t;
    // The full step sequence must appear in order: each step text followed by the result the
    // simulator produced.
    QCOMPARE(view.info,
             (QStringList{t.StepText1, "1. 265", "2. 256", "Result :17 = OK.", t.StepText2,
                          "Result :17 = OK.", t.StepText3, "Result :-4 = OK.", t.StepText4,
                          "Result :25.90", t.StepText5, "Result :19.80", t.StepText6,
                          "Result :16.10", t.StepText7, "Result :10.80", t.DoneText}));
    QCOMPARE(test.record().CertNumber, QByteArray("KT-2041"));
    QCOMPARE(test.record().slot(5), 19.76f);
    // Waiting until the simulator has sent the S reply makes sure its command log is complete
    // before it is compared.
    QVERIFY(sim.waitFor(QStringLiteral("SENT S")));
    QCOMPARE(sim.commands(), (QStringList{"O", "O", "O", "O", "O", "K", "K", "K", "K", "S"}));
    // The run must leave the port closed and no dialog shown.
    QVERIFY(!port.Connected());
    QVERIFY(view.isButtonEnabled(CalView::Button::CertSave));
    QVERIFY(dialogs.calls.isEmpty());

    // Save As, then Load into a fresh record, then print in both languages.
    const CertFileContext ctx{dir.path() + '/', "Save As",    "Load", "exists?",
                              "save error",     "load error", {},     "changed"};
    dialogs.saveNames << dir.filePath("KT-2041.cal");
    test.saveAs(ctx);
    // The Save As dialog offered the certificate number plus `.cal` in the data folder.
    QCOMPARE(dialogs.calls.last().text, dir.filePath("KT-2041.cal"));
    const CalRecord saved = test.record();
    // The record and the handler are cleared, so only Load can restore them; the checks after Load
    // compare all seven slots and the name.
    test.record() = CalRecord();
    view.handler.clear();
    dialogs.openNames << dir.filePath("KT-2041.cal");
    test.load(ctx);
    QCOMPARE(dialogs.kinds(), (QStringList{"save", "open"}));
    QCOMPARE(view.handler, kName);
    for (int k = 1; k <= 7; ++k)
        QCOMPARE(test.record().slot(k), saved.slot(k));
    QVERIFY(view.isButtonEnabled(CalView::Button::CertPrint));

    // Index 0 prints Finnish and index 1 English, as the checkPdf call below expects.
    for (int index : {0, 1}) {
        view.languageIndex = index;
        const QString pdf = dir.filePath(QStringLiteral("cert-%1.pdf").arg(index));
        dialogs.saveNames << pdf;
        test.print([&](CertLanguage language) {
            CertPrintJob job = pdfJob(dir.path() + '/');
            // The handler name is taken from the view, where Load put it.
            job.handlerName = view.handlerName();
            return printCert(dialogs, job, test.record(), language);
        });
        QCOMPARE(view.info.last(), t.PrintingText);
        keepPdfCopy(pdf,
                    index == 0 ? QStringLiteral("sim-Finnish") : QStringLiteral("sim-English"));
        checkPdf(pdf, index == 0 ? CertLanguage::Finnish : CertLanguage::English,
                 {"0.03", "-0.04", "0.04", "-0.01"}, "KT-2041");
    }
    // No message dialog was shown at any point in the run, Save As, Load and both prints included.
    QVERIFY(!dialogs.kinds().contains("message"));
}

QTEST_MAIN(TstCalPrint)
#include "tst_cal_print.moc"
