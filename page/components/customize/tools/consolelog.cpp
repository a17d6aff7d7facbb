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
        extendLastLine(piece);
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
            addLine(piece);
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
    m_chunks.clear();
    m_chunks.shrink_to_fit();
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
    return QString::fromUtf8(utf8Of(m_lines[std::size_t(index)]));
}

QByteArrayView ConsoleLog::utf8Of(const Line &line) const
{
    return QByteArrayView(m_chunks[line.chunk]).sliced(line.offset, line.bytes);
}

void ConsoleLog::addLine(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    if (m_chunks.empty() || m_chunks.back().size() + utf8.size() > ChunkBytes) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(ChunkBytes, utf8.size()));
    }
    QByteArray &chunk = m_chunks.back();
    m_lines.push_back(Line{m_length, quint32(m_chunks.size() - 1), quint32(chunk.size()), quint32(utf8.size()),
                           qint32(text.size())});
    chunk += utf8;
}

void ConsoleLog::extendLastLine(QStringView text)
{
    // The open line is the last slice of the last chunk; when it outgrows the chunk it moves to
    // a chunk of its own.
    Line &last = m_lines.back();
    const QByteArray utf8 = text.toUtf8();
    QByteArray &chunk = m_chunks[last.chunk];
    if (chunk.size() + utf8.size() > std::max(ChunkBytes, chunk.capacity())) {
        QByteArray moved = utf8Of(last).toByteArray() + utf8;
        chunk.truncate(last.offset);
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(ChunkBytes, moved.size()));
        m_chunks.back().append(moved);
        last.chunk = quint32(m_chunks.size() - 1);
        last.offset = 0;
    } else {
        chunk += utf8;
    }
    last.bytes += quint32(utf8.size());
    last.length += qint32(text.size());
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
        m_cachedText = QString::fromUtf8(utf8Of(m_lines[std::size_t(index)]));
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
        whole += QString::fromUtf8(utf8Of(m_lines[i]));
        if (i + 1 < m_lines.size() || !m_open)
            whole += u'\n';
    }
    return whole;
}

qint64 ConsoleLog::heldBytes() const
{
    qint64 bytes = qint64(m_lines.capacity() * sizeof(Line) + m_chunks.capacity() * sizeof(QByteArray));
    for (const QByteArray &chunk : m_chunks)
        bytes += chunk.capacity() + 16; // the array's header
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
