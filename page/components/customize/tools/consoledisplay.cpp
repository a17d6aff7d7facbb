#include "consoledisplay.h"

#include "consolelog.h"

#include <QFontDatabase>

#include <algorithm>

namespace zorv {

int ConsoleFlight::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_slots.size());
}

QVariant ConsoleFlight::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Item &item = m_slots[std::size_t(index.row())];
    switch (role) {
    case CharacterRole:
        return QString(item.character);
    case LineRole:
        return item.line;
    case ColumnRole:
        return item.column;
    case ResolvedRole:
        return item.resolved;
    case ActiveRole:
        return item.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConsoleFlight::roleNames() const
{
    return {{CharacterRole, "character"}, {LineRole, "line"}, {ColumnRole, "column"}, {ResolvedRole, "resolved"},
            {ActiveRole, "active"}};
}

std::vector<ConsoleFlight::Item> ConsoleFlight::items() const
{
    std::vector<Item> inFlight;
    inFlight.reserve(m_order.size());
    for (int slot : m_order)
        inFlight.push_back(m_slots[std::size_t(slot)]);
    return inFlight;
}

void ConsoleFlight::push(Item item)
{
    item.active = true;
    if (m_free.empty()) {
        const int row = int(m_slots.size());
        beginInsertRows({}, row, row);
        m_slots.push_back(item);
        endInsertRows();
        m_order.push_back(row);
        return;
    }
    const int slot = m_free.back();
    m_free.pop_back();
    m_slots[std::size_t(slot)] = item;
    m_order.push_back(slot);
    emit dataChanged(index(slot), index(slot));
}

void ConsoleFlight::popFront(int count)
{
    count = std::min(count, int(m_order.size()));
    for (int i = 0; i < count; ++i) {
        const int slot = m_order.front();
        m_order.pop_front();
        m_slots[std::size_t(slot)].active = false;
        m_free.push_back(slot);
        emit dataChanged(index(slot), index(slot), {ActiveRole});
    }
}

void ConsoleFlight::resolve(int position)
{
    const int slot = m_order[std::size_t(position)];
    m_slots[std::size_t(slot)].resolved = true;
    emit dataChanged(index(slot), index(slot), {ResolvedRole});
}

void ConsoleFlight::clear()
{
    if (m_slots.empty())
        return;
    beginResetModel();
    m_slots.clear();
    m_order.clear();
    m_free.clear();
    endResetModel();
}

ConsoleDisplay::ConsoleDisplay(QObject *parent)
    : QAbstractListModel(parent), m_flight(this), m_random(QRandomGenerator::securelySeeded())
{
}

void ConsoleDisplay::setLog(ConsoleLog *log)
{
    if (log == m_log)
        return;
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    m_log = log;
    restart();
    if (m_log) {
        connect(m_log, &ConsoleLog::appended, this, &ConsoleDisplay::onAppended);
        connect(m_log, &ConsoleLog::cleared, this, &ConsoleDisplay::restart);
        connect(m_log, &QObject::destroyed, this, &ConsoleDisplay::restart);
        writeAll();
    }
    emit logChanged();
}

void ConsoleDisplay::setDocumentVisible(bool visible)
{
    if (visible == m_documentVisible)
        return;
    m_documentVisible = visible;
    if (!visible)
        writeAll();
    emit documentVisibleChanged();
}

void ConsoleDisplay::onAppended()
{
    if (!m_documentVisible)
        writeAll();
    emit advanced();
}

QFont ConsoleDisplay::font()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(FontPixelSize);
    return fixed;
}

bool ConsoleDisplay::hasPending() const
{
    return m_log && m_revealEnd < m_log->length();
}

bool ConsoleDisplay::follows(qreal contentY, qreal height, qreal contentHeight)
{
    return contentHeight - (contentY + height) <= FollowDistance;
}

bool ConsoleDisplay::advance(qint64 nowMs)
{
    if (!m_log)
        return false;
    if (!m_documentVisible) {
        const bool any = hasPending();
        writeAll();
        return any;
    }

    // Characters whose block time is over show as themselves; those shown long enough join the
    // plain text, in order.
    int drawnRow = 0;
    for (Flying &flying : m_flying) {
        if (!flying.resolved && flying.resolveAt <= nowMs) {
            flying.resolved = true;
            flying.mergeAt = flying.resolveAt + MergeAfterResolveMs;
            m_flight.resolve(drawnRow);
        }
        if (flying.drawn)
            ++drawnRow;
    }
    int due = 0;
    while (due < int(m_flying.size()) && m_flying[std::size_t(due)].resolved
           && m_flying[std::size_t(due)].mergeAt <= nowMs)
        ++due;
    mergeFront(due);

    const qint64 pending = m_log->length() - m_revealEnd;
    if (pending <= 0) {
        if (due > 0)
            emit advanced();
        return false;
    }
    qint64 count = std::min(pending, std::max<qint64>(3, (pending + 3) / 4));
    if (count > OneByOne) {
        // Far behind: what is in flight lands, and all but the last few characters are written at once.
        mergeFront(int(m_flying.size()));
        setRevealEnd(m_revealEnd + count - OneByOne);
        setPlainEnd(m_revealEnd);
        count = OneByOne;
    }
    const qint64 end = m_revealEnd + count;
    for (qint64 position = m_revealEnd; position < end; ++position) {
        const QChar character = m_log->characterAt(position);
        if (character.isSpace()) {
            m_flying.push_back(Flying{0, nowMs, true, false});
            continue;
        }
        const int line = m_log->lineAt(position);
        m_flying.push_back(Flying{nowMs + m_random.bounded(MinResolveMs, MaxResolveMs + 1), 0, false, true});
        m_flight.push({character, line, int(position - m_log->lineStart(line)), false});
    }
    setRevealEnd(end);
    if (m_flying.size() > std::size_t(MaxInFlight))
        mergeFront(int(m_flying.size()) - MaxInFlight);
    emit advanced();
    return true;
}

void ConsoleDisplay::mergeFront(int count)
{
    if (count <= 0)
        return;
    int drawn = 0;
    for (int i = 0; i < count; ++i)
        drawn += m_flying[std::size_t(i)].drawn ? 1 : 0;
    m_flying.erase(m_flying.begin(), m_flying.begin() + count);
    m_flight.popFront(drawn);
    setPlainEnd(m_plainEnd + count);
}

void ConsoleDisplay::setPlainEnd(qint64 end)
{
    if (end == m_plainEnd)
        return;
    const int first = m_log->lineAt(m_plainEnd);
    const int last = std::min(m_rows - 1, m_log->lineAt(end));
    m_plainEnd = end;
    if (first >= 0 && last >= first)
        emit dataChanged(index(first), index(last), {PlainRole});
}

void ConsoleDisplay::setRevealEnd(qint64 end)
{
    const int from = m_log->lineAt(m_revealEnd);
    m_revealEnd = end;
    const int rows = end > 0 ? m_log->lineAt(end - 1) + 1 : 0;
    // Only the line the reveal was in and those after it can have grown.
    for (int line = std::max(0, from); line < rows; ++line)
        m_widestLine = std::max<int>(m_widestLine, int(std::min<qint64>(end - m_log->lineStart(line), m_log->lineLength(line))));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

void ConsoleDisplay::writeAll()
{
    if (!m_log)
        return;
    mergeFront(int(m_flying.size()));
    if (m_revealEnd == m_log->length())
        return;
    emit writingAll();
    setRevealEnd(m_log->length());
    setPlainEnd(m_revealEnd);
    emit wroteAll();
    emit advanced();
}

void ConsoleDisplay::restart()
{
    beginResetModel();
    m_flying.clear();
    m_flight.clear();
    m_plainEnd = 0;
    m_revealEnd = 0;
    m_rows = 0;
    m_widestLine = 0;
    endResetModel();
    emit advanced();
}

int ConsoleDisplay::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ConsoleDisplay::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != PlainRole || !m_log)
        return {};
    const int row = index.row();
    const qint64 shown = std::clamp<qint64>(m_plainEnd - m_log->lineStart(row), 0, m_log->lineLength(row));
    return m_log->line(row).left(shown);
}

QHash<int, QByteArray> ConsoleDisplay::roleNames() const
{
    return {{PlainRole, "plain"}};
}

} // namespace zorv
