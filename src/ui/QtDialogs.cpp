/*
 * Implements the Dialogs interface with Qt message boxes and a file chooser that is kept and
 * reused. Every message box converts its text with boxText and shows it as plain text. fileDialog
 * creates each chooser on first use and stores it under its kind and filter; all choosers share
 * one icon provider. setParent and setTexts update every chooser still alive. The choose methods
 * run the dialog in a loop: the chosen name is checked with stat, and on a bad name a warning is
 * shown and the dialog opens again, until the user gives a usable name or cancels.
 */
#include "QtDialogs.h"

#include "FastIconProvider.h"
#include "FileChooser.h"
#include "files/FileNames.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace kelotari {

namespace {

// The key is the kind's number, a newline, then the filter, e.g. Save (0) with "CSV (*.csv)" gives
// "0\nCSV (*.csv)". The newline keeps the kind's digits apart from the filter.
QString kindKey(int kind, const QString& filter) {
    return QString::number(kind) + QLatin1Char('\n') + filter;
}

// By the name's bytes: a name that is not UTF-8 is looked at as the very entry it is.
bool folderOfNameExists(const QString& name) {
    // A name with no slash (-1), or whose only slash is the first character (0), is checked
    // against "/" as its folder.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : name.left(slash);
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(encodeFileName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool existsReadOnly(const QString& name) {
    const QByteArray bytes = encodeFileName(name);
    struct stat st {};
    // A name that does not exist yet gives false, so it can be created. Only an existing entry
    // that the process's real user may not write to gives true.
    return ::stat(bytes.constData(), &st) == 0 && ::access(bytes.constData(), W_OK) != 0;
}
bool isRegularFile(const QString& name) {
    struct stat st {};
    // stat follows links. A folder, a device or a missing name all give false.
    return ::stat(encodeFileName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
QString folderPart(const QString& name) {
    // Uses the same rule as folderOfNameExists, so the folder named in the warning is the one that
    // was checked.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : name.left(slash);
}
QString namePart(const QString& path) {
    // With no slash, lastIndexOf gives -1 and the +1 keeps the whole text; "/a/b.csv" gives
    // "b.csv", and a trailing slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString boxText(const QString& text) {
    QString t = text;
    // CRLF is replaced first so that it becomes one LF and not two; any lone CR left after that
    // becomes LF.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString singleFilterSuffix(const QString& filter) {
    // "Description (patterns)" or the bare patterns, as the dialog reads a filter.
    static const QRegularExpression described(QStringLiteral("^.*\\(([^()]*)\\)\\s*$"));
    // The greedy ".*" makes the capture the last parenthesised group at the end; "CSV (*.csv)"
    // captures "*.csv". A filter without one is read as bare patterns.
    const QRegularExpressionMatch m = described.match(filter);
    const QString patterns = m.hasMatch() ? m.captured(1) : filter;
    QString suffix;
    // Each pattern must be "*." followed by a plain extension. "*" and "*." are refused, as is any
    // extension holding * ? or [. An empty filter never enters the loop and gives an empty suffix.
    for (const QString& p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!p.startsWith(QLatin1String("*.")) || p.size() < 3)
            return QString();
        const QString ext = p.mid(2);
        if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ||
            ext.contains(QLatin1Char('[')))
            return QString();
        if (suffix.isEmpty())
            suffix = ext;
        else if (suffix.compare(ext, Qt::CaseInsensitive) != 0)
            return QString();
    }
    return suffix;
}

QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

QtDialogs::~QtDialogs() {
    // Choosers whose parent window already deleted them hold a null QPointer here, and deleting
    // null does nothing.
    for (const QPointer<FileChooser>& d : std::as_const(m_fileDialogs))
        delete d.data();
}

void QtDialogs::setParent(QWidget* parent) {
    m_parent = parent;
    for (const QPointer<FileChooser>& d : std::as_const(m_fileDialogs))
        if (d)
            d->setParent(parent, d->windowFlags());
}

void QtDialogs::setTexts(const ProgramTexts& texts) {
    // The stored texts go to choosers made later; the ones already made are updated here.
    m_texts = texts;
    for (const QPointer<FileChooser>& d : std::as_const(m_fileDialogs))
        if (d)
            d->setTexts(texts);
}

FileChooser* QtDialogs::keptFileDialog(const QString& kind, const QString& filter) const {
    static const QStringList kinds{QStringLiteral("save"), QStringLiteral("open"),
                                   QStringLiteral("folder")};
    // "save", "open" and "folder" map to 0, 1 and 2, the order of Kind. An unknown text gives -1,
    // which matches no stored key, so the result is null.
    return m_fileDialogs.value(kindKey(int(kinds.indexOf(kind)), filter)).data();
}

FileChooser* QtDialogs::fileDialog(Kind kind, const QString& filter) {
    // operator[] inserts a null QPointer on first use. A chooser that has been deleted also reads
    // as null, so a new one is built and stored through this reference.
    QPointer<FileChooser>& kept = m_fileDialogs[kindKey(int(kind), filter)];
    if (kept)
        return kept;
    if (!m_icons)
        m_icons = std::make_unique<FastIconProvider>();
    const FileChooser::Mode mode = kind == Kind::Save   ? FileChooser::Mode::Save
                                   : kind == Kind::Open ? FileChooser::Mode::Open
                                                        : FileChooser::Mode::Folder;
    auto* dlg = new FileChooser(mode, filter, m_icons.get(), m_parent);
    dlg->setTexts(m_texts);
    kept = dlg;
    return dlg;
}

bool QtDialogs::askYesNo(const QString& title, const QString& text, const QString& informative) {
    QMessageBox box(QMessageBox::Question, title, boxText(text), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    box.setTextFormat(Qt::PlainText);
    // The informative text is a label of its own, which does not take the box's text format.
    if (!informative.isEmpty()) {
        box.setInformativeText(boxText(informative));
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Every Icon value maps to the matching QMessageBox icon; the initial NoIcon covers a value
// outside the switch.
void QtDialogs::showMessage(const QString& title, const QString& text, Icon icon) {
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        i = QMessageBox::NoIcon;
        break;
    case Icon::Information:
        i = QMessageBox::Information;
        break;
    case Icon::Warning:
        i = QMessageBox::Warning;
        break;
    case Icon::Error:
        i = QMessageBox::Critical;
        break;
    case Icon::Question:
        i = QMessageBox::Question;
        break;
    }
    QMessageBox box(i, title, boxText(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString QtDialogs::chooseSaveFileName(const QString& title, const QString& proposed,
                                      const QString& filter, const QString& defaultSuffix,
                                      QString* selectedFilter) {
    FileChooser* dlg = fileDialog(Kind::Save, filter);
    // The proposed name's folder, and the name; a folder that is not there stays in the name.
    dlg->prepare(title, proposed, namePart(proposed), defaultSuffix);
    for (;;) {
        // exec runs a nested event loop during which the chooser may be deleted, for example with
        // its parent window; the QPointer is checked before the chooser is used again.
        const QPointer<FileChooser> kept(dlg);
        if (dlg->exec() != QDialog::Accepted || !kept)
            return QString();
        const QString name = dlg->chosen();
        // On this warning and the next, continue shows the same chooser again instead of
        // returning.
        if (!folderOfNameExists(name)) {
            showMessage(title, m_texts.SaveFolderMissing.arg(displayFileName(folderPart(name))),
                        Icon::Warning);
            continue;
        }
        if (existsReadOnly(name)) {
            showMessage(title, m_texts.SaveFolderReadOnly.arg(displayFileName(name)),
                        Icon::Warning);
            continue;
        }
        // selectedFilter is written only when a name is returned.
        if (selectedFilter)
            *selectedFilter = dlg->selectedFilter();
        return name;
    }
}

QString QtDialogs::chooseOpenFileName(const QString& title, const QString& folder,
                                      const QString& filter) {
    FileChooser* dlg = fileDialog(Kind::Open, filter);
    // A path that is no folder proposes its last part as the name ("*.cal" lists those).
    struct stat st {};
    const bool isDir = ::stat(encodeFileName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    dlg->prepare(title, folder, folder.isEmpty() || isDir ? QString() : namePart(folder),
                 QString());
    for (;;) {
        const QPointer<FileChooser> kept(dlg);
        if (dlg->exec() != QDialog::Accepted || !kept)
            return QString();
        const QString name = dlg->chosen();
        // Only a regular file ends the loop; a folder or a missing name brings a warning and the
        // chooser again.
        if (isRegularFile(name))
            return name;
        showMessage(title, m_texts.OpenFileMissing.arg(displayFileName(name)), Icon::Warning);
    }
}

QString QtDialogs::chooseFolder(const QString& title, const QString& folder) {
    // Folder choosers all use the empty filter, so one folder chooser serves every call.
    FileChooser* dlg = fileDialog(Kind::Folder, QString());
    dlg->prepare(title, folder, QString(), QString());
    const QPointer<FileChooser> kept(dlg);
    if (dlg->exec() != QDialog::Accepted || !kept)
        return QString();
    // The chosen folder is returned without an existence check.
    return dlg->chosen();
}

void QtDialogs::lastResortError(const QString& text) {
    // The title is fixed and not taken from the language texts.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kelotari"), boxText(text),
                    QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace kelotari
