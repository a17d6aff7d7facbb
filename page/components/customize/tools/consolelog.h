#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zorv {

// The install console's text, kept as lines (UTF-8, with where each starts in the whole text)
// rather than one growing string: appending never copies what came before, and a view asks only
// for the lines it shows. Positions count UTF-16 units of the whole text, each line followed by
// its line feed.
class ConsoleLog : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The install job's console")
    Q_PROPERTY(qint64 length READ length NOTIFY appended)
public:
    enum Role { TextRole = Qt::UserRole + 1 };

    explicit ConsoleLog(QObject *parent = nullptr);

    // Appends text; its last line stays open for the next text when it does not end in a line feed.
    void append(QStringView text);
    void clear();

    qint64 length() const { return m_length; }
    int lineCount() const { return int(m_lines.size()); }
    QString line(int index) const;
    qint64 lineStart(int index) const { return m_lines[std::size_t(index)].start; }
    int lineLength(int index) const { return m_lines[std::size_t(index)].length; }
    // The line holding a position of the whole text (its line feed counts as the line's).
    int lineAt(qint64 position) const;
    // The character at a position of the whole text.
    QChar characterAt(qint64 position) const;
    // The whole text, for copying and tests.
    Q_INVOKABLE QString text() const;
    bool endsWithLineFeed() const { return !m_open; }
    // Bytes held for the lines, for the memory figures.
    qint64 heldBytes() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Text arrived; lines from `firstChanged` on are new or longer.
    void appended(int firstChanged);
    void cleared();

private:
    // Lines live in chunks of text of a bounded size, each line a slice of one chunk: a few bytes
    // per line beside its text, and no allocation per line.
    struct Line {
        qint64 start = 0;   // position in the whole text
        quint32 chunk = 0;
        quint32 offset = 0; // bytes into the chunk
        quint32 bytes = 0;
        qint32 length = 0;  // UTF-16 units, without the line feed
    };
    static constexpr qsizetype ChunkBytes = 256 * 1024;
    QByteArrayView utf8Of(const Line &line) const;
    void addLine(QStringView text);
    void extendLastLine(QStringView text);

    std::vector<QByteArray> m_chunks;
    std::vector<Line> m_lines;
    qint64 m_length = 0;
    bool m_open = false; // the last line has no line feed yet
    // Position cache of characterAt: a reveal walks forward through one line at a time.
    mutable int m_cachedLine = -1;
    mutable QString m_cachedText;
};

} // namespace zorv
