/*
 * Keeps a flat list of sidebar rows in step with the chat controller and serves views from that
 * copy. A history change goes through applyHistory, which compares the new list with the stored
 * rows and replaces just the part that differs. Run and active-chat changes go through
 * updateFlags, which leaves row order alone. Both paths also refresh the temporary chat, which is
 * held in its own fields and announced by its own signal.
 */
#include "historymodel.h"

namespace zorv {

HistoryModel::HistoryModel(ConversationsProvider *chats, QObject *parent)
    : QAbstractListModel(parent), m_chats(chats)
{
    connect(chats, &ConversationsProvider::historyChanged, this, &HistoryModel::applyHistory);
    connect(chats, &ConversationsProvider::runningChanged, this, &HistoryModel::updateFlags);
    connect(chats, &ConversationsProvider::activeChatChanged, this, &HistoryModel::updateFlags);
    // Fills the rows at once, because history that loaded before these connections were made will
    // not be announced again.
    applyHistory();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool HistoryModel::contains(const QString &chatId) const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return row.entry.chatId == chatId; });
}

// Works in one pass and stops at the first visible character that no longer fits. With limit 5,
// "ab  cdef" gives "ab cd" plus the ellipsis, so a cut result can be one character longer than the
// limit. Blanks at the end never count as a cut.
QString HistoryModel::shownTitle(const QString &title, qsizetype limit)
{
    QString line;
    line.reserve(std::min(title.size(), limit + 1));
    bool pendingBlank = false; // a blank is written only once something visible follows it
    bool cut = false;
    for (const QChar c : title) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            // Blanks before the first visible character are dropped, since the line is still
            // empty.
            pendingBlank = !line.isEmpty();
            continue;
        }
        // A waiting blank needs room too, so it is counted together with the character it
        // precedes.
        if (line.size() + (pendingBlank ? 1 : 0) >= limit) {
            cut = true;
            break;
        }
        if (pendingBlank)
            line += u' ';
        pendingBlank = false;
        line += c;
    }
    if (!cut)
        return line;
    // Never leave half of a surrogate pair.
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    return line.trimmed() + QStringLiteral("…");
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case ChatIdRole:
        return row.entry.chatId;
    case TitleRole:
        // An untitled chat yields an empty text; UntitledRole tells the view why.
        return row.entry.untitled() ? QString() : shownTitle(row.entry.title, 200);
    case FullTitleRole:
        return row.entry.untitled() ? QString() : shownTitle(row.entry.title, 600);
    case UntitledRole:
        return row.entry.untitled();
    case RunningRole:
        return row.running;
    case ActiveRole:
        return row.active;
    }
    return {};
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    return {{ChatIdRole, "chatId"}, {TitleRole, "title"},     {FullTitleRole, "fullTitle"},
            {UntitledRole, "untitled"}, {RunningRole, "running"}, {ActiveRole, "active"}};
}

void HistoryModel::applyHistory()
{
    // Runs before the rows change, so handlers of temporaryChanged still see the old rows.
    updateTemporary();
    const QList<HistoryEntry> entries = m_chats ? m_chats->displayHistory() : QList<HistoryEntry>();
    const QString active = m_chats ? m_chats->activeChatId() : QString();
    const auto rowFor = [&](const HistoryEntry &entry) {
        return Row{entry, m_chats && m_chats->isRunning(entry.chatId), entry.chatId == active};
    };
    // The rows that kept their place at both ends stay; the middle is replaced (a title that
    // changed in place is a change of its row).
    const qsizetype oldSize = m_rows.size();
    // Example: old A B C D and new A X C D give head 1 and tail 2, so row 1 alone is removed and
    // inserted again. A new chat on top of A B gives head 0 and tail 2, a plain insertion at row
    // 0.
    const qsizetype newSize = entries.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_rows[head].entry.chatId == entries[head].chatId)
        ++head;
    qsizetype tail = 0;
    // Subtracting head keeps the two ends from claiming the same row; with unchanged lists head
    // takes everything and tail stays 0.
    while (tail < oldSize - head && tail < newSize - head
           && m_rows[oldSize - 1 - tail].entry.chatId == entries[newSize - 1 - tail].chatId)
        ++tail;
    const int countBefore = int(oldSize);
    if (oldSize - head - tail > 0) {
        beginRemoveRows({}, int(head), int(oldSize - tail - 1));
        m_rows.remove(head, oldSize - head - tail);
        endRemoveRows();
    }
    if (newSize - head - tail > 0) {
        // Here the list holds just the kept head and tail rows, so the new ones go in at head.
        beginInsertRows({}, int(head), int(newSize - tail - 1));
        QList<Row> inserted;
        inserted.reserve(newSize - head - tail);
        for (qsizetype i = head; i < newSize - tail; ++i)
            inserted.push_back(rowFor(entries[i]));
        m_rows.insert(head, inserted.size(), Row{});
        std::move(inserted.begin(), inserted.end(), m_rows.begin() + head);
        endInsertRows();
    }
    // Rows kept at both ends whose title changed.
    for (qsizetype i = 0; i < newSize; ++i) {
        // Sizes match by now, so one index serves both lists; the middle rows were built from the
        // new entries and need no check.
        if (i >= head && i < newSize - tail)
            continue;
        if (m_rows[i].entry.title != entries[i].title) {
            m_rows[i].entry.title = entries[i].title;
            emit dataChanged(index(int(i)), index(int(i)), {TitleRole, FullTitleRole, UntitledRole});
        }
    }
    // Inserted rows came with current flags, but kept rows may still hold old ones.
    updateFlags();
    if (countBefore != m_rows.size())
        emit countChanged();
}

void HistoryModel::updateFlags()
{
    const QString active = m_chats ? m_chats->activeChatId() : QString();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const bool running = m_chats && m_chats->isRunning(row.entry.chatId);
        const bool isActive = row.entry.chatId == active;
        // Views hear only about rows whose flags differ, usually the chat left and the chat
        // opened.
        if (row.running == running && row.active == isActive)
            continue;
        row.running = running;
        row.active = isActive;
        emit dataChanged(index(int(i)), index(int(i)), {RunningRole, ActiveRole});
    }
    updateTemporary();
}

void HistoryModel::updateTemporary()
{
    const QString id = m_chats ? m_chats->temporaryChatId() : QString();
    // A missing controller leaves the id empty, and that test comes first, so the pointer is not
    // followed.
    const bool running = !id.isEmpty() && m_chats->isRunning(id);
    const bool active = !id.isEmpty() && m_chats->activeChatId() == id;
    if (id == m_temporaryId && running == m_temporaryRunning && active == m_temporaryActive)
        return;
    m_temporaryId = id;
    m_temporaryRunning = running;
    m_temporaryActive = active;
    emit temporaryChanged();
}

} // namespace zorv
