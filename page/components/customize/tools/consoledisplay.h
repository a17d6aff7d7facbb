#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QPointer>
#include <QRandomGenerator>
#include <QtQml/qqmlregistration.h>

#include <deque>

Q_MOC_INCLUDE("consolelog.h")

namespace zorv {

class ConsoleLog;

// The characters of the console that are being revealed: each shows first as a block, then as
// itself. Only these are items; everything before them is plain text of the rows. The rows are
// slots that are used again: a character landing frees its slot, the next one takes it, so a
// fast reveal changes a few items' data each frame instead of making and destroying them.
class ConsoleFlight : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a console display")
public:
    enum Role { CharacterRole = Qt::UserRole + 1, LineRole, ColumnRole, ResolvedRole, ActiveRole };
    using QAbstractListModel::QAbstractListModel;

    struct Item {
        QChar character;
        int line = 0;
        int column = 0;
        bool resolved = false;
        bool active = false; // a character in flight holds the slot
    };
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The characters in flight, oldest first.
    std::vector<Item> items() const;
    int count() const { return int(m_order.size()); }

private:
    friend class ConsoleDisplay;
    void push(Item item);
    void popFront(int count);
    // The `position`-th character in flight, oldest first.
    void resolve(int position);
    void clear();
    std::vector<Item> m_slots;
    std::deque<int> m_order; // slots of the characters in flight, oldest first
    std::vector<int> m_free;
};

// Shows a console log progressively: on each frame some of the pending text is revealed, a few
// characters at a time when little is pending and most of it at once when much is. The rows are
// the log's lines up to what is shown, each with its plain part; the characters still in flight
// are in `flight`. While the window is hidden, everything is written at once.
class ConsoleDisplay : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConsoleLog *log READ log WRITE setLog NOTIFY logChanged)
    Q_PROPERTY(bool documentVisible READ documentVisible WRITE setDocumentVisible NOTIFY documentVisibleChanged)
    Q_PROPERTY(ConsoleFlight *flight READ flight CONSTANT)
    Q_PROPERTY(qint64 shownLength READ revealed NOTIFY advanced)
    Q_PROPERTY(bool pending READ hasPending NOTIFY advanced)
    // Whether frames still change something: text is pending or characters are in flight.
    Q_PROPERTY(bool animating READ animating NOTIFY advanced)
    // The longest line shown, in characters: the console scrolls sideways to it rather than
    // wrapping, since characters in flight are placed by line and column.
    Q_PROPERTY(int widestLine READ widestLine NOTIFY advanced)
    // The system's fixed-pitch font: characters in flight are placed by column, so every
    // character must be as wide as the next.
    Q_PROPERTY(QFont font READ font CONSTANT)
public:
    enum Role { PlainRole = Qt::UserRole + 1 };

    // Timing of a character's reveal.
    static constexpr int MinResolveMs = 8;
    static constexpr int MaxResolveMs = 42;
    static constexpr int MergeAfterResolveMs = 260;
    static constexpr int MaxInFlight = 300;
    static constexpr int OneByOne = 40;
    // The follow rule: a view within this distance of the bottom keeps following new text.
    static constexpr qreal FollowDistance = 28;

    explicit ConsoleDisplay(QObject *parent = nullptr);

    ConsoleLog *log() const { return m_log; }
    // A display that starts on a log already written shows it whole at once: it was written while
    // nobody looked.
    void setLog(ConsoleLog *log);
    bool documentVisible() const { return m_documentVisible; }
    void setDocumentVisible(bool visible);
    ConsoleFlight *flight() { return &m_flight; }
    static QFont font();
    static constexpr int FontPixelSize = 13;

    // One animation frame at `nowMs` (a steady clock). Returns whether new text was revealed.
    Q_INVOKABLE bool advance(qint64 nowMs);
    Q_INVOKABLE static bool follows(qreal contentY, qreal height, qreal contentHeight);

    // Where the plain text ends and how far the reveal has gone, in positions of the log.
    qint64 plainEnd() const { return m_plainEnd; }
    qint64 revealed() const { return m_revealEnd; }
    int inFlight() const { return int(m_flying.size()); }
    int widestLine() const { return m_widestLine; }
    bool hasPending() const;
    bool animating() const { return hasPending() || !m_flying.empty(); }
    void seed(quint32 seed) { m_random.seed(seed); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void logChanged();
    void documentVisibleChanged();
    void advanced();
    // Around text written at once (a display opened on a written log, a hidden window): the view
    // sees where it stood before the new rows and can keep following.
    void writingAll();
    void wroteAll();

private:
    struct Flying {
        qint64 resolveAt = 0; // 0: white space, plain at once
        qint64 mergeAt = 0;
        bool resolved = false;
        bool drawn = false; // has an item in the flight model
    };
    void restart();
    void writeAll();
    void mergeFront(int count);
    void setPlainEnd(qint64 end);
    void setRevealEnd(qint64 end);
    void onAppended();

    QPointer<ConsoleLog> m_log;
    bool m_documentVisible = true;
    ConsoleFlight m_flight;
    std::deque<Flying> m_flying; // the characters from m_plainEnd to m_revealEnd
    qint64 m_plainEnd = 0;
    qint64 m_revealEnd = 0;
    int m_rows = 0;
    int m_widestLine = 0;
    QRandomGenerator m_random;
};

} // namespace zorv
