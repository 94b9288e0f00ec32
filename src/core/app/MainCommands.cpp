#include "app/MainCommands.h"

#include "base/Dialogs.h"
#include "base/Failure.h"
#include "files/FileEntry.h"
#include "files/FileNames.h"
#include "files/SafeWrite.h"
#include "packets/CsvExport.h"
#include "packets/DataFile.h"
#include "packets/ExportName.h"
#include "packets/XlsxExport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace kelotari {

QString finishDownload(const DownloadResult& result, MainState& state, const QString& timeoutMsg) {
    state.PacketCount = result.packets;
    if (result.end == DownloadResult::End::Complete || result.rowsWritten)
        state.Unsaved = true;

    switch (result.end) {
    case DownloadResult::End::Complete:
    case DownloadResult::End::Cancelled:
        return {};
    case DownloadResult::End::TimedOut:
        return timeoutMsg;
    case DownloadResult::End::Failed:
        break;
    }
    return withAdvice(timeoutMsg + QLatin1Char('\r') + result.failure, result.advice);
}

namespace {

const QString kBoxTitle = QStringLiteral("Kelotari");
// The two kinds of file an export writes, as its save dialog offers them.
const QString kWorkbookFilter = QStringLiteral("Excel workbook (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

SavedByTexts savedByTexts(const ProgramTexts& t) {
    return {t.SavedBy, t.SavedByPackets};
}

// The packets of a data file, for the owner line of the overwrite question.
int countDataFilePackets(QIODevice& device) {
    PacketTable table;
    const LoadResult r = loadDataFile(device, table);
    return r.ok ? r.packetCount : -1;
}

} // namespace

MainCommands::MainCommands(MainState& state, const MainTexts& texts, Dialogs& dialogs,
                           MainView& view)
    : m_state(state), m_texts(texts), m_dialogs(dialogs), m_view(view) {}

void MainCommands::showBox(const QString& text) {
    m_dialogs.showMessage(kBoxTitle, text, Dialogs::Icon::None);
}

bool MainCommands::askSaveQuestion() {
    if (!m_state.Unsaved)
        return false;
    if (m_dialogs.askYesNo(QStringLiteral("Confirm"), m_texts.AskSaveMsg))
        return true;
    m_state.Unsaved = false;
    return false;
}

bool MainCommands::saveQuestionAndSave(const QString& saveTitle) {
    if (!askSaveQuestion())
        return true;
    return saveAs(saveTitle) && !m_state.Unsaved;
}

bool MainCommands::saveAs(const QString& title) {
    if (!m_state.Unsaved)
        return true;
    const QString name = m_dialogs.chooseSaveFileName(
        title, proposedDataFileName(m_state.settings.DataPath, m_today()),
        QStringLiteral("Data files (*.dat *.DAT)"), QStringLiteral("DAT"));
    if (name.isEmpty())
        return false;
    return writeDataFile(name, m_state.PacketCount);
}

QString MainCommands::writeFailureText(const QString& fileName, const WriteOutcome& out) const {
    if (out.changed) {
        // Whose file the name holds now, so the user knows whom to ask.
        return withReason(
            m_texts.program.NameChanged.arg(displayFileName(fileName)),
            savedByText(fileName, savedByTexts(m_texts.program), countDataFilePackets));
    }
    return withReason(m_texts.SaveErrorMsg, out.error);
}

bool MainCommands::writeDataFile(const QString& fileName, int count) {
    QString name = fileName;
    for (;;) {
        const OverwriteAnswer answer =
            confirmOverwrite(m_dialogs, name, m_texts.FileExistsMsg, savedByTexts(m_texts.program),
                             countDataFilePackets);
        if (!answer)
            return false;
        // Written whole to a temporary file and renamed over the target, and only over what
        // the user was asked about: a failure, or a file another user saved under the name
        // meanwhile, leaves what is there as it was, and the packets stay unsaved.
        const WriteOutcome out =
            writeFileSafely(name, serializeDataFile(m_state.table, count), &answer.seen);
        if (out) {
            m_view.refreshFileList();
            m_state.Unsaved = false;
            return true;
        }
        if (!out.changed) {
            showBox(writeFailureText(name, out));
            return false;
        }
        // Someone else's file took the name: the save dialog again, with the same proposal.
        m_view.refreshFileList();
        showBox(writeFailureText(name, out) + QLatin1Char('\r') + m_texts.program.SaveAgain);
        name = m_dialogs.chooseSaveFileName(m_texts.TB_save, name,
                                            QStringLiteral("Data files (*.dat *.DAT)"),
                                            QStringLiteral("DAT"));
        if (name.isEmpty())
            return false;
    }
}

void MainCommands::openDataFile(const QString& fileName, const QString& saveTitle) {
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("DAT"), Qt::CaseInsensitive) != 0)
        return;
    if (askSaveQuestion()) {
        saveAs(saveTitle); // the file is loaded by the next double click
        return;
    }
    loadDataFile(fileName);
}

void MainCommands::openFromCommandLine(const QString& fileName, const QString& saveTitle) {
    if (fileName.isEmpty())
        return;
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    if (QFileInfo(absolute).suffix().compare(QStringLiteral("DAT"), Qt::CaseInsensitive) != 0) {
        showBox(m_texts.program.NotDataFile.arg(displayFileName(fileName)));
        return;
    }
    openDataFile(absolute, saveTitle);
}

void MainCommands::loadDataFile(const QString& fileName) {
    // A file that cannot be opened (deleted since it was listed, or not a regular file at all)
    // leaves the table as it is. The open never waits, whatever the name stands for.
    QFile f;
    if (const int err = openDataFileForReading(f, fileName)) {
        showBox(m_texts.LoadErrorMsg + QStringLiteral(" ERR:") + QString::number(err));
        return;
    }
    m_state.table.ClearTable();
    // A row selected in the table being replaced is nobody's selection in the loaded one:
    // Delete and Print selected act on nothing until the user selects again.
    m_state.SelRow = -1;
    m_view.clearGridSelection();
    const LoadResult r = kelotari::loadDataFile(f, m_state.table);
    m_state.PacketCount = r.packetCount;
    if (!r.ok)
        showBox(m_texts.LoadErrorMsg + QStringLiteral(" ERR:") + QString::number(r.errorNumber));
    else if (r.moreBlocks)
        showBox(m_texts.program.TooManyPackets.arg(displayFileName(QFileInfo(fileName).fileName()),
                                                   QString::number(kMaxPackets)));
}

void MainCommands::deleteSelectedFile() {
    // By the name's bytes: a name that is not UTF-8 is removed as listed, never another. A
    // failure to delete is not reported; the list shows what is there.
    removeFileEntry(m_view.selectedFile());
    m_view.refreshFileList();
}

void MainCommands::exportSheet(const QString& title) {
    if (!exportAvailable())
        return;
    const QString workbook = exportSuffix(ExportKind::Workbook);
    const QString proposed = proposedExportFileName(m_state.settings.DataPath, m_today(), workbook);
    QString filter;
    const QString chosen = m_dialogs.chooseSaveFileName(
        title, proposed, kWorkbookFilter + QStringLiteral(";;") + kCsvFilter, workbook, &filter);
    if (chosen.isEmpty())
        return;
    const ExportTarget target =
        exportTarget(chosen, filter == kCsvFilter ? ExportKind::Csv : ExportKind::Workbook);
    const OverwriteAnswer answer = confirmOverwrite(
        m_dialogs, target.fileName, m_texts.FileExistsMsg, savedByTexts(m_texts.program));
    if (!answer)
        return;
    // Read-only on the table: Unsaved, PacketCount and the data files stay as they are.
    // CSV numbers follow the user's regional settings (the default locale is the system's).
    const WriteOutcome out =
        target.kind == ExportKind::Csv
            ? writeCsvFile(target.fileName, m_state.table, m_state.PacketCount, QLocale(),
                           &answer.seen)
            : writeXlsxFile(target.fileName, m_state.table, m_state.PacketCount, &answer.seen);
    // The writers' reasons name the file themselves.
    if (!out)
        showBox(writeFailureText(target.fileName, out));
}

} // namespace kelotari
