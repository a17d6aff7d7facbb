#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// One entry of a folder as the chooser lists it.
struct FolderEntry {
    QString name;
    QString path;
    bool folder = false;

    bool operator==(const FolderEntry &) const = default;
};

// The folders of `folder`, then its files that match one of the glob `patterns` (any case), each
// group by name as people sort (case aside, numbers by value); hidden entries are left out.
// Nothing when the folder cannot be read. Pure; runs on a worker thread.
QList<FolderEntry> listImageFolder(const QString &folder, const QStringList &patterns);

// The glob patterns of file-chooser name filters: "Images (*.png *.jpg)" or "*.png *.jpg".
QStringList filterPatterns(const QStringList &nameFilters);

// Whether the platform offers a file chooser of its own that Qt's dialogs use (a desktop's
// platform theme); without one, the attach chooser is ours.
bool systemFileChooserAvailable();

// The folders and images of one folder for the composer's own attach chooser, used where the
// platform has no file chooser: folders open, any number of images are selected and chosen at
// once. The keys work as in a file list: the arrows move the current row, Shift with them selects
// the range, Space selects or unselects the current image, Enter opens the current folder or
// chooses, Backspace (or Alt+Up) goes to the parent folder, Ctrl+A selects every image, and a
// letter moves to the next entry that begins with it. A folder is listed on a worker thread, once
// a folder is set or refresh() is called; only the last folder asked for is shown.
class ImageFolderModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // The folder's own name ("/" for the root), and whether it has a parent to go up to.
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // As a file chooser takes them: "Images (*.png *.jpg)" or "*.png *.jpg".
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // Something would be chosen now: a selected image, or else the current row is an image.
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY selectionChanged)
    // The dictionary key that tells how many images are selected; empty when none is.
    Q_PROPERTY(QString selectionKey READ selectionKey NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The folder could not be read.
    Q_PROPERTY(bool unreadable READ unreadable NOTIFY loadingChanged)
    Q_PROPERTY(bool systemChooserAvailable READ systemChooserAvailable CONSTANT)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        UrlRole,      // a file address
        FolderRole,   // the entry is a folder
        SelectedRole, // an image that is selected
    };
    Q_ENUM(Role)

    explicit ImageFolderModel(QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    QString folderName() const;
    bool canGoUp() const;
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList &filters);
    int count() const { return int(m_entries.size()); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    int selectedCount() const { return int(m_selected.size()); }
    bool canChoose() const;
    QString selectionKey() const;
    bool loading() const { return m_loading; }
    bool unreadable() const { return m_unreadable; }
    bool systemChooserAvailable() const { return systemFileChooserAvailable(); }
    const QList<FolderEntry> &entries() const { return m_entries; }
    // The selected images, in list order.
    QList<QUrl> selectedFiles() const;

    // A click on a row: it becomes current; with Ctrl an image is selected or unselected, with
    // Shift the images from the last clicked row to it are selected, and otherwise that image
    // alone is (a folder clears the selection).
    Q_INVOKABLE void press(int row, int modifiers = 0);
    // A double click, or Enter: a folder opens, an image is chosen (with the others selected).
    Q_INVOKABLE void activate(int row);
    // Lists the folder again (the chooser does so each time it opens).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void goHome();
    // The selected images, else the current one when it is an image; false when there is none.
    Q_INVOKABLE bool choose();
    Q_INVOKABLE void clearSelection();
    // True when the key did something here.
    Q_INVOKABLE bool handleKey(int key, int modifiers, const QString &text = {});

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void folderChanged();
    void nameFiltersChanged();
    void countChanged();
    void currentRowChanged();
    void selectionChanged();
    void loadingChanged();
    // The images to attach; the selection is cleared after it.
    void chosen(const QList<QUrl> &files);

private:
    QCoro::Task<> load(QString folder, QStringList patterns);
    void reload();
    bool isImage(int row) const;
    void setSelected(const QSet<int> &rows);
    void selectRange(int from, int to);
    void moveTo(int row, bool extend);

    QString m_folder;
    QStringList m_nameFilters;
    QList<FolderEntry> m_entries;
    QSet<int> m_selected;
    int m_current = -1;
    int m_anchor = -1; // where a Shift range starts
    QString m_currentAfterLoad; // the entry to make current once the folder is listed
    quint64 m_loads = 0;
    bool m_listed = false; // a folder was asked for: later filters list it again
    bool m_loading = false;
    bool m_unreadable = false;
};

} // namespace zorv
