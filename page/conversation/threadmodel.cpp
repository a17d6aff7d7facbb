/*
 * Feeds the thread and the message queue to the views as Qt list models, turning each new list
 * into row changes instead of a reset. ThreadModel::apply keeps the rows that match at both ends
 * and replaces the block between them; QueueModel::apply matches rows one by one by id.
 * ThreadModel also keeps sets of item ids for typing, settled and revealed rows, which data()
 * combines with the item's own flags. The view reports back through typewriterSettled and
 * revealFinished, which move ids between those sets and announce the row. The sets must be up to
 * date before a change is signalled, because views read data() from within the signal.
 */
#include "threadmodel.h"

#include "toolvalues.h"

namespace zorv {

int ThreadModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ThreadModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ThreadItem &item = m_items.at(index.row());
    // Gives null for an unset value. The pointer leads into m_items, so it is used only within
    // this call.
    const auto optionalPointer = [](const std::optional<boost::json::value> &value) {
        return value ? &*value : nullptr;
    };
    switch (role) {
    case ItemIdRole:
        return item.id;
    case KindRole:
        return kindName(item.kind);
    case SideRole:
        return item.isUser() ? QStringLiteral("user") : QStringLiteral("agent");
    case TextRole:
        return item.text;
    case StreamingRole:
        return item.streaming;
    case RevealRole:
        // A message that was typed out is not revealed again once its typewriter settled.
        return item.reveal && !m_revealed.contains(item.id) && !m_typing.contains(item.id)
            && !m_settled.contains(item.id);
    case TypewriterRole:
        return item.typewriter;
    case TypewriterModeRole:
        return m_typing.contains(item.id);
    case IsErrorRole:
        return item.isError;
    case FailedRunRole:
        return item.failedRun;
    case ImagesRole:
        return item.images;
    case ToolNameRole:
        return item.toolName;
    case ToolStatusRole:
        return item.toolStatus;
    case ToolArgRowsRole:
        return toolvalues::toVariantList(toolvalues::argumentRows(optionalPointer(item.args)));
    case ToolResultRowsRole:
        return toolvalues::toVariantList(toolvalues::resultRows(optionalPointer(item.result)));
    case ToolErrorRowsRole:
        return toolvalues::toVariantList(toolvalues::errorRows(optionalPointer(item.error)));
    case ToolExpandableRole:
        return toolvalues::expandable(optionalPointer(item.args), optionalPointer(item.result),
                                      optionalPointer(item.error));
    case ToolMcpRole:
        return item.mcp;
    case ToolDetailRole:
        return item.detail;
    case ToolSystemRole:
        return item.system;
    case ToolSimpleRole:
        return item.simple;
    case ToolProgressRole:
        // An unset progress and a progress of zero look the same to the view.
        return item.progress.value_or(0.0);
    case SourcesRole:
        return item.sources;
    case SourcesMessageRole:
        return item.sourcesMessage;
    case VersionIndexRole:
        return item.versions ? item.versions->index : 0;
    case VersionTotalRole:
        return item.versions ? item.versions->total : 0;
    case VersionsRole:
        return item.versions ? item.versions->versions : QStringList();
    }
    return {};
}

QHash<int, QByteArray> ThreadModel::roleNames() const
{
    // QML reads the roles by these names, so renaming one breaks the delegates that use it.
    return {
        {ItemIdRole, "itemId"},
        {KindRole, "kind"},
        {SideRole, "side"},
        {TextRole, "text"},
        {StreamingRole, "streaming"},
        {RevealRole, "reveal"},
        {TypewriterRole, "typewriter"},
        {TypewriterModeRole, "typewriterMode"},
        {IsErrorRole, "isError"},
        {FailedRunRole, "failedRun"},
        {ImagesRole, "images"},
        {ToolNameRole, "toolName"},
        {ToolStatusRole, "toolStatus"},
        {ToolArgRowsRole, "toolArgRows"},
        {ToolResultRowsRole, "toolResultRows"},
        {ToolErrorRowsRole, "toolErrorRows"},
        {ToolExpandableRole, "toolExpandable"},
        {ToolMcpRole, "toolMcp"},
        {ToolDetailRole, "toolDetail"},
        {ToolSystemRole, "toolSystem"},
        {ToolSimpleRole, "toolSimple"},
        {ToolProgressRole, "toolProgress"},
        {SourcesRole, "sources"},
        {SourcesMessageRole, "sourcesMessage"},
        {VersionIndexRole, "versionIndex"},
        {VersionTotalRole, "versionTotal"},
        {VersionsRole, "versions"},
    };
}

// Adds every streaming or typewriter item that has not settled to m_typing. It does not take out
// an item that stopped streaming: such a row keeps typing until typewriterSettled is called, so
// the end of its text is still typed out. With prune set, ids no longer in m_items are forgotten
// everywhere.
void ThreadModel::noteTypewriters(bool prune)
{
    QSet<QString> present;
    present.reserve(m_items.size());
    for (const ThreadItem &item : std::as_const(m_items)) {
        present.insert(item.id);
        if ((item.streaming || item.typewriter) && !m_settled.contains(item.id))
            m_typing.insert(item.id);
    }
    // A notice that left the thread types itself again when it comes back. Another chat's
    // items leave nothing: its messages keep their state for when it is shown again.
    if (!prune)
        return;
    const auto forget = [&present](QSet<QString> &set) {
        // Erasing returns the next iterator, so the loop must not advance on its own.
        for (auto it = set.begin(); it != set.end();)
            it = present.contains(*it) ? std::next(it) : set.erase(it);
    };
    forget(m_typing);
    forget(m_settled);
    forget(m_revealed);
    // The row memory follows the same ids as the sets.
    m_memory->keepOnly(present);
}

namespace {

// Whether `next` is what the row showing `shown` shows now: the same item, or the service's copy
// of the user's message the row echoed (a row of its own would fade the echo out beside it).
QStringList imageUrls(const QVariantList &images)
{
    // Only the URLs are compared, in order, so differing image ids or names do not keep an echo
    // and its copy apart.
    QStringList urls;
    for (const QVariant &image : images)
        urls << image.toMap().value(QStringLiteral("url")).toString();
    return urls;
}

// Besides equal ids, a user row "local-7" saying "hi" matches "m42" saying "hi" with the same
// images. The reverse does not match, nor do two different "local-" ids.
bool sameRow(const ThreadItem &shown, const ThreadItem &next)
{
    if (shown.id == next.id)
        return true;
    return shown.isUser() && shown.kind == next.kind && shown.id.startsWith(u"local-")
        && !next.id.startsWith(u"local-") && shown.text == next.text
        && imageUrls(shown.images) == imageUrls(next.images);
}

} // namespace

// From [a, b, c, d] to [a, b, x, d] the prefix is 2 and the suffix 1, so row 2 is removed, x is
// inserted there and the result is 0. Rows a, b and d are announced only if their content or
// typewriter mode changed.
int ThreadModel::apply(QList<ThreadItem> items, bool sameChat)
{
    const qsizetype oldSize = m_items.size();
    const qsizetype newSize = items.size();
    // Rows that kept their place at both ends, then one block replaced in the middle.
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && sameRow(m_items[prefix], items[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    // The bounds stop the suffix where the prefix ended, so no row counts twice. From [a] to [a,
    // a] the prefix is 1, the suffix 0 and one row is inserted.
    while (suffix < oldSize - prefix && suffix < newSize - prefix
           && sameRow(m_items[oldSize - 1 - suffix], items[newSize - 1 - suffix]))
        ++suffix;

    // Typewriter state follows the new items before any row is announced.
    const QSet<QString> typingBefore = m_typing;
    // Holds positions in the new list. They are collected before m_items changes, while old and
    // new rows can still be paired from both ends.
    QList<qsizetype> changedRows;
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(m_items[i] == items[i]))
            changedRows.push_back(i);
    }
    for (qsizetype k = 0; k < suffix; ++k) {
        if (!(m_items[oldSize - 1 - k] == items[newSize - 1 - k]))
            changedRows.push_back(newSize - 1 - k);
    }

    const qsizetype removedCount = oldSize - prefix - suffix;
    const qsizetype insertedCount = newSize - prefix - suffix;
    if (removedCount > 0) {
        // The last row given to Qt is inclusive, hence the minus one, and an empty range must not
        // be announced.
        beginRemoveRows({}, int(prefix), int(prefix + removedCount - 1));
        m_items.remove(prefix, removedCount);
        endRemoveRows();
    }
    if (insertedCount > 0) {
        beginInsertRows({}, int(prefix), int(prefix + insertedCount - 1));
        // Makes room with blank items that are filled before endInsertRows, when views first read
        // them.
        m_items.insert(prefix, insertedCount, ThreadItem());
        for (qsizetype i = 0; i < insertedCount; ++i)
            m_items[prefix + i] = items[prefix + i];
        // New rows must already be in typewriter mode when the view builds them. Nothing is pruned
        // yet, because the rows in changedRows still hold their old items.
        noteTypewriters(false);
        endInsertRows();
    }
    // Done after the removal and insertion, since only then do these positions fit m_items.
    for (qsizetype row : std::as_const(changedRows))
        m_items[row] = items[row];
    // Now m_items is the complete new list, so ids that left can be told apart; for another chat
    // they are kept.
    noteTypewriters(sameChat);
    for (qsizetype row : std::as_const(changedRows)) {
        const QModelIndex at = index(int(row));
        // Without a role list, views treat every role of the row as changed.
        emit dataChanged(at, at);
    }
    // Rows whose typewriter mode changed without a change of their own.
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        const QString &id = m_items[row].id;
        const bool inserted = row >= prefix && row < prefix + insertedCount;
        // Inserted rows were read with their mode already set, and changed rows were just
        // announced in full, so both are skipped.
        if (!inserted && typingBefore.contains(id) != m_typing.contains(id) && !changedRows.contains(row)) {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at, {TypewriterModeRole});
        }
    }
    // Replacing rows one for one leaves the count as it was and stays silent.
    if (oldSize != newSize)
        emit countChanged();
    return int(newSize - oldSize);
}

void ThreadModel::clear()
{
    if (m_items.isEmpty())
        return;
    // A reset makes views drop all their rows at once, and the per-id state goes inside it so that
    // rebuilt rows start without any.
    beginResetModel();
    m_items.clear();
    m_typing.clear();
    m_settled.clear();
    m_revealed.clear();
    m_memory->clear();
    endResetModel();
    emit countChanged();
}

// Announces all roles of the first row with this id, and does nothing when the item has already
// left the thread.
void ThreadModel::changeRow(const QString &itemId)
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items[row].id == itemId) {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at);
            return;
        }
    }
}

void ThreadModel::typewriterSettled(const QString &itemId)
{
    // An id that is not typing, such as a second call for the same row, is ignored.
    if (!m_typing.remove(itemId))
        return;
    // The item may keep its streaming or typewriter flag in later lists. Without this entry
    // noteTypewriters would start it typing again on the next apply.
    m_settled.insert(itemId);
    changeRow(itemId);
}

void ThreadModel::revealFinished(const QString &itemId)
{
    if (m_revealed.contains(itemId))
        return;
    // The item's own reveal flag stays set; data() masks it through this set, also for later
    // copies of the item.
    m_revealed.insert(itemId);
    changeRow(itemId);
}

// ---- QueueModel --------------------------------------------------------------------------

int QueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QueuedItem &item = m_items.at(index.row());
    switch (role) {
    case ItemIdRole:
        return item.id;
    case TextRole:
        return item.text;
    case EditingRole:
        return item.editing;
    case BusyRole:
        return item.status == QueuedItem::Status::Posting;
    case ImageCountRole:
        // Counts the attachments without looking at what they are.
        return int(item.attachments.size());
    case FailedRole:
        return item.status == QueuedItem::Status::Failed;
    case ErrorRole:
        return item.error;
    }
    return {};
}

QHash<int, QByteArray> QueueModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {TextRole, "text"}, {EditingRole, "editing"}, {BusyRole, "busy"},
            {ImageCountRole, "imageCount"}, {FailedRole, "failed"}, {ErrorRole, "error"}};
}

// Works in three passes: remove rows whose id is gone, walk the new list updating or inserting,
// then cut the tail. After each step of the walk, the rows up to that position equal the new list.
void QueueModel::apply(const QList<QueuedItem> &items)
{
    const qsizetype oldSize = m_items.size();
    // Rows that went are removed one by one and new ones inserted where they belong, so a row
    // being edited further down keeps its field.
    QSet<QString> wanted;
    for (const QueuedItem &item : items)
        wanted.insert(item.id);
    // Goes from the bottom up so that a removal does not shift rows still to be checked.
    for (qsizetype row = m_items.size() - 1; row >= 0; --row) {
        if (!wanted.contains(m_items[row].id)) {
            beginRemoveRows({}, int(row), int(row));
            m_items.remove(row);
            endRemoveRows();
        }
    }
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (row < m_items.size() && m_items[row].id == items[row].id) {
            // An unchanged row sends no signal, so its delegate is left alone.
            if (!(m_items[row] == items[row])) {
                m_items[row] = items[row];
                emit dataChanged(index(int(row)), index(int(row)));
            }
            continue;
        }
        beginInsertRows({}, int(row), int(row));
        // An item that moved up is inserted as a new row while its old one stays further down.
        // From [a, b] to [b, a] this gives [b, a, b], and the last b is cut off below.
        m_items.insert(row, items[row]);
        endInsertRows();
    }
    // Anything left over is out of order: drop it.
    if (m_items.size() > items.size()) {
        beginRemoveRows({}, int(items.size()), int(m_items.size() - 1));
        m_items.resize(items.size());
        endRemoveRows();
    }
    // Compares only the sizes before and after, so a reorder does not announce a new count.
    if (oldSize != m_items.size())
        emit countChanged();
}

} // namespace zorv
