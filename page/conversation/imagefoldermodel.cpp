/*
 * Presents a folder's subfolders and matching files as a list model for an image chooser, with a
 * current row, a set of selected rows, and mouse and key handling. Folders are read on a worker
 * thread; load() numbers the reads, and only the newest one replaces the rows. Selection, current
 * row and anchor are plain indexes into m_entries, so load() sets them anew with the list. The
 * anchor is the fixed end of a Shift range. Activating a folder opens it, while chosen images
 * leave through the chosen signal.
 */
#include "imagefoldermodel.h"

#include <QCollator>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <algorithm>
#include <optional>

namespace zorv {

namespace {

// Rows a Page Up or Page Down moves.
constexpr int PageRows = 10;

// A folder that could not be read lists nothing, and says so.
std::optional<QList<FolderEntry>> readFolder(const QString &folder, const QStringList &patterns)
{
    const QFileInfo info(folder);
    // An unreadable folder gives nullopt rather than an empty list, which is how load() tells it
    // from a folder with nothing to show.
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    return listImageFolder(folder, patterns);
}

// Names as people sort them: runs of digits by their value ("img2" before "img10"), the text
// between them by the collator (case aside). Done here rather than by the collator's numeric mode,
// which the C locale ignores.
int compareNames(const QCollator &collator, QStringView a, QStringView b)
{
    // Both names are walked run by run, a run being the longest stretch of digits or of other
    // characters. "img2" and "img10" tie on "img", then 2 has fewer digits than 10, so the result
    // is -1.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit();
        const bool digitB = b[j].isDigit();
        qsizetype endA = i;
        while (endA < a.size() && a[endA].isDigit() == digitA)
            ++endA;
        qsizetype endB = j;
        while (endB < b.size() && b[endB].isDigit() == digitB)
            ++endB;
        QStringView runA = a.mid(i, endA - i);
        QStringView runB = b.mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            // Leading zeros go but the last digit stays, so "0" equals "000". After that the
            // longer run is the larger number, and runs of equal length compare digit by digit:
            // "007" becomes "7" and sorts before "12". Nothing is converted to an integer, so long
            // runs cannot overflow.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            order = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1) : runA.compare(runB);
        } else {
            order = collator.compare(runA, runB);
        }
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    // Reached when one name has run out: the one with text left sorts later, as "img" against
    // "img2" gives 0 - 1 = -1. Two names that both ran out give 0.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

QList<FolderEntry> listImageFolder(const QString &folder, const QStringList &patterns)
{
    QDir dir(folder);
    // An empty pattern list filters nothing, so every file type is then listed.
    dir.setNameFilters(patterns);
    // AllDirs lists every folder whatever the patterns; hidden entries and broken links stay out.
    const QFileInfoList infos = dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<FolderEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos)
        entries.append({info.fileName(), info.absoluteFilePath(), info.isDir()});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&collator](const FolderEntry &a, const FolderEntry &b) {
        // Folders come before files, whatever their names.
        if (a.folder != b.folder)
            return a.folder;
        const int order = compareNames(collator, a.name, b.name);
        // "IMG1" and "img01" tie in compareNames. The plain comparison settles such ties, so the
        // order does not depend on how the folder was read.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

// "Images (*.png *.jpg)" gives "*.png" and "*.jpg"; a filter without parentheses, such as "*.png",
// is split as it stands. Only the first pair of parentheses in a filter is read.
QStringList filterPatterns(const QStringList &nameFilters)
{
    static const QRegularExpression inParentheses(QStringLiteral(R"(\(([^)]*)\))"));
    QStringList patterns;
    for (const QString &filter : nameFilters) {
        const QRegularExpressionMatch match = inParentheses.match(filter);
        const QString globs = match.hasMatch() ? match.captured(1) : filter;
        patterns += globs.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    }
    patterns.removeDuplicates();
    return patterns;
}

bool systemFileChooserAvailable()
{
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return false;
    // The theme may be null, which counts as having no system dialog.
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

ImageFolderModel::ImageFolderModel(QObject *parent) : QAbstractListModel(parent)
{
    // Where pictures are kept, when there is such a folder; the home folder otherwise. Listed
    // once the view has set the filters, or when a folder is set.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_folder = !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void ImageFolderModel::setFolder(const QString &folder)
{
    // Brings different spellings to one form, so "/a/b/../c" and "/a/c" count as the same folder.
    const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
    // m_listed matters for the starting folder: the constructor sets it without reading it, so
    // naming that same folder must still load it.
    if (cleaned == m_folder && m_listed)
        return;
    const bool changed = cleaned != m_folder;
    m_folder = cleaned;
    // Drops a row target left by an earlier goUp(), which belongs to another folder.
    m_currentAfterLoad.clear();
    if (changed)
        emit folderChanged();
    reload();
}

void ImageFolderModel::refresh()
{
    reload();
}

QString ImageFolderModel::folderName() const
{
    const QDir dir(m_folder);
    // dirName() is empty for a root, so the path itself is shown there.
    return dir.isRoot() ? QDir::toNativeSeparators(m_folder) : dir.dirName();
}

bool ImageFolderModel::canGoUp() const
{
    return !QDir(m_folder).isRoot();
}

void ImageFolderModel::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    emit nameFiltersChanged();
    // Before the first listing the filters are just kept, which saves a read with the wrong
    // patterns.
    if (m_listed)
        reload();
}

void ImageFolderModel::setCurrentRow(int row)
{
    // Out-of-range rows are clamped, so callers need not check: with 25 entries, Page Down from
    // row 20 asks for 30 and gets 24. An empty list has -1.
    row = m_entries.isEmpty() ? -1 : std::clamp(row, 0, int(m_entries.size()) - 1);
    if (row == m_current)
        return;
    // With nothing selected, canChoose() depends on the current row alone, so moving from a folder
    // to an image changes it and has to be announced.
    const bool couldChoose = canChoose();
    m_current = row;
    emit currentRowChanged();
    if (canChoose() != couldChoose)
        emit selectionChanged();
}

bool ImageFolderModel::canChoose() const
{
    return !m_selected.isEmpty() || isImage(m_current);
}

QString ImageFolderModel::selectionKey() const
{
    if (m_selected.isEmpty())
        return {};
    return m_selected.size() == 1 ? QStringLiteral("composer.chooser.selectedOne")
                                  : QStringLiteral("composer.chooser.selectedMany");
}

QList<QUrl> ImageFolderModel::selectedFiles() const
{
    // QSet has no order; sorting the rows hands the files over as they are displayed.
    QList<int> rows(m_selected.begin(), m_selected.end());
    std::sort(rows.begin(), rows.end());
    QList<QUrl> files;
    for (int row : rows)
        files.append(QUrl::fromLocalFile(m_entries[row].path));
    return files;
}

void ImageFolderModel::press(int row, int modifiers)
{
    if (row < 0 || row >= m_entries.size())
        return;
    setCurrentRow(row);
    if (modifiers & Qt::ShiftModifier) {
        // The anchor stays put, so further Shift presses pivot on it: from anchor 2, row 5 selects
        // 2 to 5, and then row 1 selects 1 to 2.
        selectRange(m_anchor, row);
        return;
    }
    m_anchor = row;
    if (modifiers & Qt::ControlModifier) {
        if (isImage(row)) {
            QSet<int> rows = m_selected;
            // remove() returns false when the row was not selected, which makes this a toggle.
            if (!rows.remove(row))
                rows.insert(row);
            setSelected(rows);
        }
        return;
    }
    // A plain press on a folder clears the selection.
    setSelected(isImage(row) ? QSet<int>{row} : QSet<int>());
}

void ImageFolderModel::activate(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    if (m_entries[row].folder) {
        setFolder(m_entries[row].path);
        return;
    }
    // The activated image joins those already selected, and they are chosen together.
    QSet<int> rows = m_selected;
    rows.insert(row);
    setSelected(rows);
    choose();
}

void ImageFolderModel::goUp()
{
    QDir dir(m_folder);
    if (!dir.cdUp())
        return;
    // The folder left behind is the current row of its parent, so the keys go on from there.
    const QString child = m_folder;
    setFolder(dir.absolutePath());
    // Has to follow setFolder(), which clears this field.
    m_currentAfterLoad = child;
}

void ImageFolderModel::goHome()
{
    setFolder(QDir::homePath());
}

bool ImageFolderModel::choose()
{
    QList<QUrl> files = selectedFiles();
    // With nothing selected, the current image stands in, matching canChoose().
    if (files.isEmpty() && isImage(m_current))
        files.append(QUrl::fromLocalFile(m_entries[m_current].path));
    if (files.isEmpty())
        return false;
    // Cleared first: choosing the same images again adds them again.
    clearSelection();
    emit chosen(files);
    return true;
}

void ImageFolderModel::clearSelection()
{
    setSelected({});
}

bool ImageFolderModel::handleKey(int key, int modifiers, const QString &text)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Up:
        if (alt)
            goUp();
        else
            moveTo(m_current - 1, shift);
        return true;
    case Qt::Key_Down:
        moveTo(m_current + 1, shift);
        return true;
    case Qt::Key_PageUp:
        moveTo(m_current - PageRows, shift);
        return true;
    case Qt::Key_PageDown:
        moveTo(m_current + PageRows, shift);
        return true;
    case Qt::Key_Home:
        moveTo(0, shift);
        return true;
    case Qt::Key_End:
        moveTo(int(m_entries.size()) - 1, shift);
        return true;
    case Qt::Key_Space:
        if (isImage(m_current)) {
            QSet<int> rows = m_selected;
            if (!rows.remove(m_current))
                rows.insert(m_current);
            setSelected(rows);
        }
        // Runs for folders too, so a later Shift move extends from this row.
        m_anchor = m_current;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The current row is -1 in an empty list, so it is checked before indexing; choose() then
        // finds nothing and does nothing.
        if (m_current >= 0 && m_entries[m_current].folder)
            setFolder(m_entries[m_current].path);
        else
            choose();
        return true;
    case Qt::Key_Backspace:
        goUp();
        return true;
    case Qt::Key_A:
        if (control) {
            QSet<int> rows;
            for (int row = 0; row < m_entries.size(); ++row) {
                if (isImage(row))
                    rows.insert(row);
            }
            setSelected(rows);
            return true;
        }
        // Without Control, A is an ordinary letter and goes on to the search below.
        break;
    default:
        break;
    }
    // A letter moves to the next entry that begins with it.
    if (control || alt || text.size() != 1 || !text.front().isPrint() || text.front().isSpace() || m_entries.isEmpty())
        return false;
    // The search starts after the current row and wraps, ending on that row itself: with 5 entries
    // and row 3 current it tries 4, 0, 1, 2, 3. Repeating a letter thus steps through its matches.
    // The key counts as handled even without a match.
    const int size = int(m_entries.size());
    for (int step = 1; step <= size; ++step) {
        const int row = (std::max(m_current, 0) + step) % size;
        if (m_entries[row].name.startsWith(text, Qt::CaseInsensitive)) {
            moveTo(row, false);
            break;
        }
    }
    return true;
}

int ImageFolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ImageFolderModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FolderEntry &entry = m_entries.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return entry.name;
    case UrlRole:
        return QUrl::fromLocalFile(entry.path);
    case FolderRole:
        return entry.folder;
    case SelectedRole:
        return m_selected.contains(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ImageFolderModel::roleNames() const
{
    return {{NameRole, "name"}, {UrlRole, "url"}, {FolderRole, "folder"}, {SelectedRole, "selected"}};
}

void ImageFolderModel::reload()
{
    m_listed = true;
    load(m_folder, filterPatterns(m_nameFilters));
}

QCoro::Task<> ImageFolderModel::load(QString folder, QStringList patterns)
{
    QPointer<ImageFolderModel> self(this);
    // A newer call makes this number stale. If load 5 starts while 4 is reading, 4 returns without
    // touching the rows and leaves m_loading set for 5 to clear.
    const quint64 load = ++m_loads;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    // The worker gets a free function and its own copies of the arguments, so it does not touch
    // the model.
    const std::optional<QList<FolderEntry>> listed = co_await QtConcurrent::run(&readFolder, folder, patterns);
    // The view or its chooser may be gone, or another folder asked for meanwhile.
    if (!self || load != m_loads)
        co_return;
    const bool hadSelection = !m_selected.isEmpty();
    beginResetModel();
    m_entries = listed.value_or(QList<FolderEntry>());
    // The selected rows index the old list and would point at other files in the new one.
    m_selected.clear();
    m_current = m_entries.isEmpty() ? -1 : 0;
    // Looks for the folder goUp() came from; if it is not listed, for instance because it is
    // hidden, row 0 stays current.
    for (int row = 0; row < m_entries.size() && !m_currentAfterLoad.isEmpty(); ++row) {
        if (m_entries[row].path == m_currentAfterLoad)
            m_current = row;
    }
    m_currentAfterLoad.clear();
    m_anchor = m_current;
    endResetModel();
    m_loading = false;
    m_unreadable = !listed.has_value();
    emit countChanged();
    emit currentRowChanged();
    if (hadSelection || canChoose())
        emit selectionChanged();
    emit loadingChanged();
}

bool ImageFolderModel::isImage(int row) const
{
    return row >= 0 && row < m_entries.size() && !m_entries[row].folder;
}

void ImageFolderModel::setSelected(const QSet<int> &rows)
{
    if (rows == m_selected)
        return;
    // The rows whose state differs: going from {1, 2} to {2, 3} updates 1 and 3 and leaves 2
    // alone.
    const QSet<int> changed = (rows - m_selected) + (m_selected - rows);
    m_selected = rows;
    for (int row : changed)
        emit dataChanged(index(row), index(row), {SelectedRole});
    emit selectionChanged();
}

void ImageFolderModel::selectRange(int from, int to)
{
    // Without an anchor the range is the target row alone.
    if (from < 0)
        from = to;
    QSet<int> rows;
    for (int row = std::min(from, to); row <= std::max(from, to); ++row) {
        // Folders inside the range are passed over. The result replaces the earlier selection
        // rather than adding to it.
        if (isImage(row))
            rows.insert(row);
    }
    setSelected(rows);
}

void ImageFolderModel::moveTo(int row, bool extend)
{
    if (m_entries.isEmpty())
        return;
    setCurrentRow(row);
    // Uses m_current rather than `row`, which may lie outside the list before setCurrentRow()
    // clamps it. A move without Shift leaves the selection as it is and just takes the anchor
    // along.
    if (extend)
        selectRange(m_anchor, m_current);
    else
        m_anchor = m_current;
}

} // namespace zorv
