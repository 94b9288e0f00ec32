#pragma once
// The program's own save, open and folder dialog. A folder is read and sorted off the GUI
// thread and handed over as one sorted list, shown by a list model whose rows are all alike
// (the view lays out and draws only what is visible), so a folder of 100,000 files never
// stalls the window. While on screen the dialog follows its folder (by inotify, changes of a
// burst taken together, the list changed by the difference); hidden, it watches and reads
// nothing.
#include "files/FolderScan.h"
#include "lang/MainTexts.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kelotari {

class FastIconProvider;

// The entries of one folder as the dialog lists them.
class ChooserModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, FolderRole, TypeRole };

    ChooserModel(const FastIconProvider* icons, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<ChooserEntry>& rows() const { return *m_rows; }
    // The row of this entry, or -1.
    int rowOf(const ChooserEntry& entry) const;
    // A new list in one reset. The list is shared, never copied: the model only reads it.
    void replace(std::shared_ptr<const std::vector<ChooserEntry>> rows);
    // `after` reached from the rows shown by the changes given: row by row.
    void change(const ListingChanges& changes, const std::vector<ChooserEntry>& after);

private:
    const FastIconProvider* m_icons;
    std::shared_ptr<const std::vector<ChooserEntry>> m_rows;
    // The model's own copy once it changes row by row (a shared list stays as it was made).
    std::shared_ptr<std::vector<ChooserEntry>> m_own;
};

class FileChooser : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Save, Open, Folder };

    FileChooser(Mode mode, const QString& filters, const FastIconProvider* icons, QWidget* parent);
    ~FileChooser() override;

    // Set up as a new dialog for this path would be: the first filter and the caller's suffix,
    // in the folder the path names (or names a file in), the name field holding `name`.
    void prepare(const QString& title, const QString& path, const QString& name,
                 const QString& suffix);
    void setTexts(const ProgramTexts& texts);

    Mode mode() const { return m_mode; }
    QString folder() const { return m_folder; }
    // Goes to a folder (a path the program holds: bytes that are not UTF-8 kept); false when
    // it is no folder, and the dialog stays where it was.
    bool setFolder(const QString& folder);
    // The name chosen on accepting, folder included (see files/FileNames.h for its bytes).
    QString chosen() const { return m_chosen; }
    QString selectedFilter() const;
    QString defaultSuffix() const { return m_suffix; }
    const FastIconProvider* iconProvider() const { return m_icons; }

    // For tests and the benchmark.
    ChooserModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* typeBox() const { return m_types; }
    bool listing() const { return m_pending; }

    // How long the dialog waits after a change in its folder before it looks again.
    static constexpr int kSettleMs = 300;

    // Accepting, by any way (the button, Return, a caller), takes what the name field says:
    // a folder is entered, a pattern filters the list, a name is chosen.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listing;
    struct Relay;

    void build();
    void applyTexts();
    void fillPlaces();
    QStringList patterns() const;
    void listAgain(bool unlessUnchanged);
    void take(const std::shared_ptr<Listing>& listing);
    void watch();
    void rest();
    void filterChosen(int index);
    void activateRow(const QModelIndex& index);
    void rowPicked(const QModelIndex& index);
    void tryAccept();
    QString typedName() const;
    QString resolve(const QString& typed) const;
    void showNote();

    const Mode m_mode;
    const FastIconProvider* m_icons;
    ProgramTexts m_texts;
    QStringList m_filters;
    QString m_callerSuffix;
    QString m_suffix;
    QStringList m_typedPatterns; // a pattern typed into the name field, until the next filter
    QString m_folder;
    QString m_chosen;
    // The entry picked in the list, while the name field shows it: its name is returned as
    // the file system has it, also when it is not UTF-8.
    ChooserEntry m_picked;

    QLabel* m_lookInLabel = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_up = nullptr;
    QComboBox* m_places = nullptr;
    QListView* m_view = nullptr;
    ChooserModel* m_model = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_typeLabel = nullptr;
    QComboBox* m_types = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;

    QFileSystemWatcher m_watch{this}; // a child, so that what it watches can be looked at
    QTimer m_settle;                  // started by the first change of a burst
    // The rows shown, as the reading that gave them had them, with what it was of: a reading
    // on a worker compares itself with it.
    std::shared_ptr<const std::vector<ChooserEntry>> m_shown;
    QString m_shownFolder;
    QStringList m_shownPatterns;
    FolderStamp m_shownStamp;
    bool m_readable = true;
    bool m_pending = false;
    int m_generation = 0;
    std::shared_ptr<Relay> m_relay;
};

} // namespace kelotari
