/*
 * Loads the main window's captions, grid headings and messages from a language profile. Each read
 * passes the struct's English default as the fallback, so a key absent from the file leaves that
 * text unchanged. readMainTexts reads the window's own sections and converts the six dialog
 * messages with percentConversion. It then fills the nested program texts through readProgramTexts
 * from the same profile. gridHeading and languageFileNameFor are plain lookups used once the texts
 * are loaded.
 */
#include "lang/MainTexts.h"

#include "ini/IniProfile.h"

#include <QFileInfo>

namespace kelotari {

QString percentConversion(QString text) {
    // One character replaces one, so "Write anyway?%Sure" keeps its length and shows as two lines.
    text.replace(QLatin1Char('%'), QLatin1Char('\r'));
    return text;
}

ProgramTexts readProgramTexts(const IniProfile& lang) {
    ProgramTexts t;
    auto read = [&lang](const char* key, QString& field) {
        // The field's current value is the default handed to readString, so only keys present in
        // the file replace the built-in English text.
        field = lang.readString(QStringLiteral("Kelotari"), QLatin1String(key), field);
    };
    read("CannotOpenFolder", t.CannotOpenFolder);
    read("TooManyPackets", t.TooManyPackets);
    read("SaveFolderMissing", t.SaveFolderMissing);
    read("SaveFolderReadOnly", t.SaveFolderReadOnly);
    read("ExportSheet", t.ExportSheet);
    read("FileDialogLookIn", t.FileDialogLookIn);
    read("FileDialogFileName", t.FileDialogFileName);
    read("FileDialogFolderName", t.FileDialogFolderName);
    read("FileDialogFileType", t.FileDialogFileType);
    read("FileDialogSave", t.FileDialogSave);
    read("FileDialogOpen", t.FileDialogOpen);
    read("FileDialogChoose", t.FileDialogChoose);
    read("FileDialogCancel", t.FileDialogCancel);
    read("FileDialogUp", t.FileDialogUp);
    read("FileDialogHome", t.FileDialogHome);
    read("FileDialogReading", t.FileDialogReading);
    read("FileDialogUnreadable", t.FileDialogUnreadable);
    read("OpenFileMissing", t.OpenFileMissing);
    read("PrintSending", t.PrintSending);
    read("PrintQueued", t.PrintQueued);
    read("PrintQueueStopped", t.PrintQueueStopped);
    read("PrintPrinterNotAnswering", t.PrintPrinterNotAnswering);
    // The [Saving] keys use a second lambda because they live in their own section while filling
    // the same struct.
    auto saving = [&lang](const char* key, QString& field) {
        field = lang.readString(QStringLiteral("Saving"), QLatin1String(key), field);
    };
    saving("SavedBy", t.SavedBy);
    saving("SavedByPackets", t.SavedByPackets);
    saving("NameChanged", t.NameChanged);
    saving("SaveAgain", t.SaveAgain);
    saving("NotDataFile", t.NotDataFile);
    saving("RootSettingsElsewhere", t.RootSettingsElsewhere);
    return t;
}

MainTexts readMainTexts(const IniProfile& lang) {
    MainTexts t;
    auto read = [&lang](const char* section, const char* key, QString& field) {
        field = lang.readString(QLatin1String(section), QLatin1String(key), field);
    };
    auto readMsg = [&](const char* key, QString& field) {
        read("Dialogs", key, field);
        // The conversion runs after the read, so both file text and default pass through it. The
        // defaults already hold '\r' and no '%', so they come out unchanged.
        field = percentConversion(field);
    };
    read("Font", "font", t.fontName);
    read("Toolbar", "TB_setup", t.TB_setup);
    read("Toolbar", "TB_trans", t.TB_trans);
    read("Toolbar", "TB_clr", t.TB_clr);
    read("Toolbar", "TB_quit", t.TB_quit);
    read("Toolbar", "TB_save", t.TB_save);
    read("Panels", "Packet", t.packetPanel);
    read("Panels", "Files", t.filesPanel);
    for (size_t i = 0; i < t.gridHeadings.size(); ++i) {
        // Keys are one-based: index 0 reads GR_1 and index 10 reads GR_11.
        const QByteArray key = "GR_" + QByteArray::number(static_cast<int>(i) + 1);
        read("Grid", key.constData(), t.gridHeadings[i]);
    }
    readMsg("RS", t.TimeoutMsg);
    readMsg("File", t.FileExistsMsg);
    readMsg("Save", t.SaveErrorMsg);
    readMsg("Load", t.LoadErrorMsg);
    readMsg("AskSave", t.AskSaveMsg);
    readMsg("PrnPro", t.PrintErrorMsg);
    read("Menu", "Del", t.menuDelete);
    read("Menu", "PrnSel", t.menuPrintSelected);
    read("Menu", "PrnAll", t.menuPrintAll);
    t.program = readProgramTexts(lang);
    return t;
}

QString gridHeading(const MainTexts& texts, int col) {
    if (col >= 0 && col < static_cast<int>(texts.gridHeadings.size()))
        return texts.gridHeadings[static_cast<size_t>(col)];
    // Columns outside the eleven headings are numbered from column 11: col 11 gives "Data1" and
    // col 40 gives "Data30".
    return QStringLiteral("Data%1").arg(col - 10);
}

QString languageFileNameFor(const QString& executablePath) {
    // Only the executable's folder is kept, so "/opt/k/bin/kelotari" gives
    // "/opt/k/bin/DefLang.lng".
    return QFileInfo(executablePath).absolutePath() + QStringLiteral("/DefLang.lng");
}

} // namespace kelotari
