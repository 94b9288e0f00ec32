#include "FileChooser.h"

#include "FastIconProvider.h"
#include "PlainText.h"
#include "QtDialogs.h"
#include "files/FileNames.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace kelotari {

namespace {

// A list changed row by row moves the rows after each change: above this many row moves in
// all, one new list is cheaper.
constexpr size_t kRowMovesPerChange = 2000000;

bool isFolder(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

QString parentOf(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// "/media/x/MY\040STICK" as /proc/self/mounts writes a space.
QString unescapeMountPoint(const QByteArray& field) {
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return decodeFileName(out);
}

} // namespace

// ---- the list model ----

ChooserModel::ChooserModel(const FastIconProvider* icons, QObject* parent)
    : QAbstractListModel(parent), m_icons(icons),
      m_rows(std::make_shared<const std::vector<ChooserEntry>>()) {}

int ChooserModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows->size());
}

QVariant ChooserModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows->size()))
        return QVariant();
    const ChooserEntry& e = (*m_rows)[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return e.shown;
    case Qt::DecorationRole:
        return m_icons->entryIcon(e.folder, e.link);
    case NameRole:
        return e.name;
    case FolderRole:
        return e.folder;
    case TypeRole:
    case Qt::ToolTipRole:
        return e.folder ? FastIconProvider::folderType()
                        : FastIconProvider::typeForFileName(e.name);
    default:
        return QVariant();
    }
}

int ChooserModel::rowOf(const ChooserEntry& entry) const {
    const auto at = std::lower_bound(m_rows->cbegin(), m_rows->cend(), entry, chooserOrder);
    return at != m_rows->cend() && at->name == entry.name && at->folder == entry.folder
               ? int(at - m_rows->cbegin())
               : -1;
}

void ChooserModel::replace(std::shared_ptr<const std::vector<ChooserEntry>> rows) {
    beginResetModel();
    m_rows = rows ? std::move(rows) : std::make_shared<const std::vector<ChooserEntry>>();
    m_own.reset();
    endResetModel();
}

void ChooserModel::change(const ListingChanges& changes, const std::vector<ChooserEntry>& after) {
    if (!m_own) {
        m_own = std::make_shared<std::vector<ChooserEntry>>(*m_rows);
        m_rows = m_own;
    }
    std::vector<ChooserEntry>& rows = *m_own;
    for (auto r = changes.removed.crbegin(); r != changes.removed.crend(); ++r) {
        beginRemoveRows(QModelIndex(), *r, *r);
        rows.erase(rows.begin() + *r);
        endRemoveRows();
    }
    for (const int i : changes.inserted) {
        beginInsertRows(QModelIndex(), i, i);
        rows.insert(rows.begin() + i, after[size_t(i)]);
        endInsertRows();
    }
}

// ---- the dialog ----

// One reading of a folder on a worker: what to read, and what it found.
struct FileChooser::Listing {
    int generation = 0;
    QString folder;
    QStringList patterns;
    bool foldersOnly = false;
    // When valid: a folder still of this stamp is not read again.
    FolderStamp known;
    // The rows shown, when they are of the same folder and patterns: the reading then says
    // how it differs from them.
    std::shared_ptr<const std::vector<ChooserEntry>> before;

    bool unchanged = false;
    bool readable = true;
    FolderStamp stamp;
    std::shared_ptr<const std::vector<ChooserEntry>> rows;
    ListingChanges changes;
};

// What a reading thread reports back to; the dialog unhooks itself when it goes.
struct FileChooser::Relay {
    std::mutex mutex;
    FileChooser* chooser = nullptr;
};

FileChooser::FileChooser(Mode mode, const QString& filters, const FastIconProvider* icons,
                         QWidget* parent)
    : QDialog(parent), m_mode(mode), m_icons(icons), m_relay(std::make_shared<Relay>()) {
    m_relay->chooser = this;
    if (mode != Mode::Folder)
        m_filters = filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    build();
    applyTexts();

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    // The first change of a burst puts the watch away until the look, which watches again
    // before it reads: a folder written into every few milliseconds wakes the dialog once.
    connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_settle.isActive())
            m_settle.start();
        if (!m_watch.directories().isEmpty())
            m_watch.removePaths(m_watch.directories());
    });
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watch();
        listAgain(false);
    });
}

FileChooser::~FileChooser() {
    const std::lock_guard<std::mutex> lock(m_relay->mutex);
    m_relay->chooser = nullptr;
}

void FileChooser::build() {
    setObjectName(QStringLiteral("FileChooser"));
    auto* grid = new QGridLayout(this);

    m_lookInLabel = new QLabel(this);
    m_lookInLabel->setObjectName(QStringLiteral("lookInLabel"));
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QStringLiteral("folderEdit"));
    m_folderEdit->installEventFilter(this);
    m_up = new QPushButton(this);
    m_up->setObjectName(QStringLiteral("upButton"));
    m_up->setAutoDefault(false);
    m_places = new QComboBox(this);
    m_places->setObjectName(QStringLiteral("placesBox"));
    grid->addWidget(m_lookInLabel, 0, 0);
    grid->addWidget(m_folderEdit, 0, 1);
    grid->addWidget(m_up, 0, 2);
    grid->addWidget(m_places, 0, 3);

    m_model = new ChooserModel(m_icons, this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("fileList"));
    // Every row is one line of text beside an icon of one size: the view lays out a folder of
    // any size without measuring its rows, and draws only those in sight.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(m_model);
    m_view->installEventFilter(this);
    grid->addWidget(m_view, 1, 0, 1, 4);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("noteLabel"));
    m_note->setTextFormat(Qt::PlainText);
    grid->addWidget(m_note, 2, 0, 1, 4);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("fileNameEdit"));
    m_accept = new QPushButton(this);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_accept->setDefault(true);
    grid->addWidget(m_nameLabel, 3, 0);
    grid->addWidget(m_name, 3, 1, 1, 2);
    grid->addWidget(m_accept, 3, 3);

    m_typeLabel = new QLabel(this);
    m_typeLabel->setObjectName(QStringLiteral("fileTypeLabel"));
    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("fileTypeCombo"));
    m_types->addItems(m_filters);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    grid->addWidget(m_typeLabel, 4, 0);
    grid->addWidget(m_types, 4, 1, 1, 2);
    grid->addWidget(m_cancel, 4, 3);
    m_typeLabel->setVisible(m_mode != Mode::Folder);
    m_types->setVisible(m_mode != Mode::Folder);
    grid->setColumnStretch(1, 1);
    resize(620, 420);

    connect(m_accept, &QPushButton::clicked, this, &FileChooser::tryAccept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_up, &QPushButton::clicked, this, [this] { setFolder(parentOf(m_folder)); });
    connect(m_places, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { setFolder(m_places->itemData(i).toString()); });
    connect(m_types, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FileChooser::filterChosen);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &FileChooser::activateRow);
    connect(m_view, &QAbstractItemView::clicked, this, &FileChooser::rowPicked);
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        if (m_name->text() != m_picked.shown)
            m_picked = ChooserEntry();
    });
}

void FileChooser::setTexts(const ProgramTexts& texts) {
    m_texts = texts;
    applyTexts();
}

void FileChooser::applyTexts() {
    setLabelCaption(m_lookInLabel, m_texts.FileDialogLookIn);
    setLabelCaption(m_nameLabel, m_mode == Mode::Folder ? m_texts.FileDialogFolderName
                                                        : m_texts.FileDialogFileName);
    setLabelCaption(m_typeLabel, m_texts.FileDialogFileType);
    m_up->setText(literalCaption(m_texts.FileDialogUp));
    m_accept->setText(literalCaption(m_mode == Mode::Save   ? m_texts.FileDialogSave
                                     : m_mode == Mode::Open ? m_texts.FileDialogOpen
                                                            : m_texts.FileDialogChoose));
    m_cancel->setText(literalCaption(m_texts.FileDialogCancel));
    fillPlaces();
    showNote();
}

// Home, the root and the mounted volumes (from the kernel's table: no volume is asked
// anything, so a hung network mount cannot hold the dialog up).
void FileChooser::fillPlaces() {
    m_places->clear();
    m_places->addItem(m_texts.FileDialogHome, QDir::homePath());
    m_places->addItem(QStringLiteral("/"), QStringLiteral("/"));
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return;
    QStringList seen;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 2 || !f[0].startsWith("/dev/"))
            continue;
        const QString point = unescapeMountPoint(f[1]);
        if (point == QLatin1String("/") || seen.contains(point))
            continue;
        seen << point;
        m_places->addItem(displayFileName(point), point);
    }
}

QString FileChooser::selectedFilter() const {
    return m_types->currentText();
}

QStringList FileChooser::patterns() const {
    if (m_mode == Mode::Folder)
        return {};
    if (!m_typedPatterns.isEmpty())
        return m_typedPatterns;
    return filterPatterns(m_types->currentText());
}

void FileChooser::prepare(const QString& title, const QString& path, const QString& name,
                          const QString& suffix) {
    setWindowTitle(title);
    m_callerSuffix = suffix;
    m_typedPatterns.clear();
    m_chosen.clear();
    fillPlaces();
    if (m_types->count() > 0 && m_types->currentIndex() != 0)
        m_types->setCurrentIndex(0); // re-lists with that filter's patterns
    else
        filterChosen(m_types->currentIndex());

    const QString absolute = path.startsWith(QLatin1Char('/'))
                                 ? QDir::cleanPath(path)
                                 : QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
    bool there = false;
    if (isFolder(absolute))
        there = setFolder(absolute);
    else if (isFolder(parentOf(absolute)))
        there = setFolder(parentOf(absolute));
    if (!there && m_folder.isEmpty())
        setFolder(QDir::homePath());

    // A name in a folder that is not there keeps its folder: accepting it then gives the
    // folder-missing note rather than a file saved somewhere else.
    m_picked = ChooserEntry();
    const bool pattern = name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
    if (pattern) {
        m_name->setText(name);
    } else {
        if (!name.isEmpty()) {
            m_picked.name = there ? name : absolute;
            m_picked.shown = displayFileName(m_picked.name);
        }
        m_name->setText(m_picked.shown);
    }
    m_view->clearSelection();
    m_view->setCurrentIndex(QModelIndex());
    m_name->setFocus();
}

bool FileChooser::setFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(folder);
    if (!isFolder(absolute))
        return false;
    if (absolute == m_folder && (m_shown || m_pending))
        return true; // what is shown stays; showing it again checks it is up to date
    m_folder = absolute;
    m_folderEdit->setText(displayFileName(absolute));
    m_model->replace(nullptr);
    m_shown.reset();
    m_shownStamp = FolderStamp();
    m_readable = true;
    if (isVisible())
        watch();
    listAgain(false);
    return true;
}

void FileChooser::filterChosen(int index) {
    const QString own = singleFilterSuffix(m_filters.value(index));
    const bool ownDiffers = !own.isEmpty() && own.compare(m_callerSuffix, Qt::CaseInsensitive);
    m_suffix = ownDiffers ? own : m_callerSuffix;
    m_typedPatterns.clear();
    if (!m_folder.isEmpty() && (m_shown || m_pending) && patterns() != m_shownPatterns)
        listAgain(false);
}

// Reads the folder on a worker. With `unlessUnchanged`, a folder whose stamp is still that
// of the rows shown is not read at all.
void FileChooser::listAgain(bool unlessUnchanged) {
    auto l = std::make_shared<Listing>();
    l->generation = ++m_generation;
    l->folder = m_folder;
    l->patterns = patterns();
    l->foldersOnly = m_mode == Mode::Folder;
    if (m_shown && m_shownFolder == m_folder && m_shownPatterns == l->patterns) {
        l->before = m_shown;
        if (unlessUnchanged)
            l->known = m_shownStamp;
    }
    m_pending = true;
    showNote();
    std::thread([relay = m_relay, l] {
        const FolderStamp now = folderStamp(l->folder);
        if (l->known.valid() && now == l->known) {
            l->unchanged = true;
        } else {
            // Taken before the reading: a change made while it reads gives a newer stamp.
            l->stamp = now;
            auto rows = std::make_shared<std::vector<ChooserEntry>>(
                scanChooserFolder(l->folder, l->patterns, l->foldersOnly, &l->readable));
            if (l->before)
                l->changes = listingChanges(*l->before, *rows);
            l->rows = std::move(rows);
        }
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (FileChooser* chooser = relay->chooser)
            QMetaObject::invokeMethod(
                chooser, [chooser, l] { chooser->take(l); }, Qt::QueuedConnection);
    }).detach();
}

void FileChooser::take(const std::shared_ptr<Listing>& l) {
    if (l->generation != m_generation)
        return; // overtaken by a newer reading, another folder, or the dialog put away
    m_pending = false;
    if (l->unchanged) {
        showNote();
        return;
    }
    m_readable = l->readable;
    const bool followUp = bool(l->before);
    bool changed = true;
    if (followUp && l->changes.empty()) {
        changed = false;
    } else if (followUp && (l->changes.removed.size() + l->changes.inserted.size()) *
                                   std::max<size_t>(1, l->rows->size()) <=
                               kRowMovesPerChange) {
        m_model->change(l->changes, *l->rows);
    } else {
        // One new list; the entry the user is on stays current while it is listed.
        const QModelIndex current = m_view->currentIndex();
        ChooserEntry was;
        if (current.isValid())
            was = m_model->rows()[size_t(current.row())];
        m_model->replace(l->rows);
        const int row = was.name.isEmpty() ? -1 : m_model->rowOf(was);
        if (row >= 0) {
            m_view->setCurrentIndex(m_model->index(row));
            m_view->scrollTo(m_model->index(row));
        }
    }
    m_shown = l->rows;
    m_shownFolder = l->folder;
    m_shownPatterns = l->patterns;
    m_shownStamp = l->stamp;
    showNote();
    // One more look once it has settled: in a long burst the system may drop change reports.
    if (changed && followUp && isVisible())
        m_settle.start();
}

void FileChooser::showNote() {
    QString note;
    if (!m_readable)
        note = m_texts.FileDialogUnreadable;
    else if (m_pending && m_model->rowCount() == 0)
        note = m_texts.FileDialogReading;
    m_note->setText(note);
}

void FileChooser::watch() {
    // The watcher takes names as UTF-8 text: a folder whose name is not is listed, not followed.
    if (m_folder.isEmpty() || encodeFileName(m_folder) != QFile::encodeName(m_folder))
        return;
    if (m_watch.directories() == QStringList{m_folder})
        return;
    if (!m_watch.directories().isEmpty())
        m_watch.removePaths(m_watch.directories());
    m_watch.addPath(m_folder);
}

// Put away until the next opening: nothing watches or reads its folder while it is hidden.
void FileChooser::rest() {
    if (!m_watch.directories().isEmpty())
        m_watch.removePaths(m_watch.directories());
    const bool behind = m_settle.isActive() || m_pending;
    m_settle.stop();
    ++m_generation; // a reading under way is dropped when it comes
    m_pending = false;
    if (behind)
        m_shownStamp = FolderStamp(); // read again on the next opening
}

void FileChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    watch();
    if (!m_pending)
        listAgain(true);
}

void FileChooser::hideEvent(QHideEvent* event) {
    rest();
    QDialog::hideEvent(event);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Taken here: the dialog's default button would accept as well.
            if (watched == m_view && m_view->currentIndex().isValid()) {
                activateRow(m_view->currentIndex());
                return true;
            }
            if (watched == m_folderEdit) {
                const QString typed = m_folderEdit->text();
                if (typed != displayFileName(m_folder) && !setFolder(resolve(typed)))
                    m_folderEdit->setText(displayFileName(m_folder));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::rowPicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const ChooserEntry& e = m_model->rows()[size_t(index.row())];
    if (e.folder != (m_mode == Mode::Folder))
        return;
    m_picked = e;
    m_name->setText(e.shown);
}

void FileChooser::activateRow(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const ChooserEntry e = m_model->rows()[size_t(index.row())];
    if (e.folder) {
        if (m_picked.folder)
            m_picked = ChooserEntry();
        if (m_mode == Mode::Folder)
            m_name->clear();
        setFolder(m_folder + QLatin1Char('/') + e.name);
        return;
    }
    rowPicked(index);
    tryAccept();
}

QString FileChooser::typedName() const {
    const QString text = m_name->text();
    if (!m_picked.name.isEmpty() && text == m_picked.shown)
        return m_picked.name;
    return text;
}

QString FileChooser::resolve(const QString& typed) const {
    if (typed.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(typed);
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    return QDir::cleanPath(m_folder + QLatin1Char('/') + typed);
}

void FileChooser::accept() {
    tryAccept();
}

void FileChooser::tryAccept() {
    const QString typed = typedName();
    if (m_mode == Mode::Folder) {
        const QString target = typed.isEmpty() ? m_folder : resolve(typed);
        if (!isFolder(target))
            return;
        m_chosen = target;
        QDialog::accept();
        return;
    }
    if (typed.trimmed().isEmpty())
        return;
    const bool picked = !m_picked.name.isEmpty() && typed == m_picked.name;
    if (!picked && (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?')))) {
        // A pattern lists what it matches, as a filter would.
        m_typedPatterns = typed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        listAgain(false);
        return;
    }
    QString target = resolve(typed);
    if (isFolder(target)) {
        m_name->clear();
        m_picked = ChooserEntry();
        setFolder(target);
        return;
    }
    const QString last = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    if (m_mode == Mode::Save && !m_suffix.isEmpty() && !last.contains(QLatin1Char('.')))
        target += QLatin1Char('.') + m_suffix;
    m_chosen = target;
    QDialog::accept();
}

} // namespace kelotari
