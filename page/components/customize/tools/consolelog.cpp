#include "consolelog.h"

#include <algorithm>

namespace zorv {

ConsoleLog::ConsoleLog(QObject *parent) : QAbstractListModel(parent) {}

void ConsoleLog::append(QStringView text)
{
    if (text.isEmpty())
        return;
    const int firstChanged = m_open ? lineCount() - 1 : lineCount();
    qsizetype from = 0;
    // The first piece may finish the open line; the rest are lines of their own.
    if (m_open) {
        const qsizetype feed = text.indexOf(u'\n');
        const QStringView piece = text.left(feed < 0 ? text.size() : feed);
        Line &last = m_lines.back();
        last.utf8 += piece.toUtf8();
        last.length += int(piece.size());
        m_length += piece.size();
        if (m_cachedLine == lineCount() - 1)
            m_cachedLine = -1;
        if (feed >= 0) {
            m_length += 1;
            m_open = false;
        }
        from = feed < 0 ? text.size() : feed + 1;
        emit dataChanged(index(lineCount() - 1), index(lineCount() - 1), {TextRole});
    }
    if (from < text.size()) {
        const QStringView rest = text.mid(from);
        const qsizetype added = rest.count(u'\n') + (rest.endsWith(u'\n') ? 0 : 1);
        beginInsertRows({}, lineCount(), lineCount() + int(added) - 1);
        qsizetype at = 0;
        while (at < rest.size()) {
            const qsizetype feed = rest.indexOf(u'\n', at);
            const QStringView piece = rest.mid(at, feed < 0 ? rest.size() - at : feed - at);
            m_lines.push_back(Line{piece.toUtf8(), m_length, int(piece.size())});
            m_length += piece.size();
            if (feed < 0) {
                m_open = true;
                break;
            }
            m_length += 1;
            m_open = false;
            at = feed + 1;
        }
        endInsertRows();
    }
    emit appended(firstChanged);
}

void ConsoleLog::clear()
{
    if (m_lines.empty() && m_length == 0)
        return;
    beginResetModel();
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_length = 0;
    m_open = false;
    m_cachedLine = -1;
    m_cachedText.clear();
    endResetModel();
    emit cleared();
}

QString ConsoleLog::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    if (index == m_cachedLine)
        return m_cachedText;
    return QString::fromUtf8(m_lines[std::size_t(index)].utf8);
}

int ConsoleLog::lineAt(qint64 position) const
{
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), position,
                                        [](qint64 p, const Line &line) { return p < line.start; });
    return int(after - m_lines.begin()) - 1;
}

QChar ConsoleLog::characterAt(qint64 position) const
{
    const int index = lineAt(position);
    if (index < 0)
        return {};
    if (index != m_cachedLine) {
        m_cachedText = QString::fromUtf8(m_lines[std::size_t(index)].utf8);
        m_cachedLine = index;
    }
    const qint64 offset = position - m_lines[std::size_t(index)].start;
    return offset < m_cachedText.size() ? m_cachedText.at(offset) : QChar(u'\n');
}

QString ConsoleLog::text() const
{
    QString whole;
    whole.reserve(m_length);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        whole += QString::fromUtf8(m_lines[i].utf8);
        if (i + 1 < m_lines.size() || !m_open)
            whole += u'\n';
    }
    return whole;
}

qint64 ConsoleLog::heldBytes() const
{
    qint64 bytes = qint64(m_lines.capacity() * sizeof(Line));
    for (const Line &line : m_lines)
        bytes += line.utf8.capacity() + 16; // the array's header
    return bytes;
}

int ConsoleLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

QVariant ConsoleLog::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != TextRole)
        return {};
    return line(index.row());
}

QHash<int, QByteArray> ConsoleLog::roleNames() const
{
    return {{TextRole, "text"}};
}

} // namespace zorv
