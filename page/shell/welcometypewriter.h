#pragma once

#include "typedcharacters.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <vector>

namespace zorv {

// The characters of one segment that are still setting, oldest first.
class WelcomeCharacters : public TypedCharacters {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a welcome typewriter")
public:
    using TypedCharacters::TypedCharacters;
};

// Types fixed texts out one character (grapheme) at a time, one every `interval` ms, the first at
// once. Each text is a segment with its own style (a name the view gives a look to, such as the
// word mark). A new character shows as a placeholder bar that sets into the letter after a random
// placeholder time and, a setting time later, joins the segment's plain text.
//
// `instant`, or reduced motion, shows everything at once. Qt 6.4 offers no reduced-motion setting:
// it is read from the environment variable ZORV_REDUCED_MOTION (any value but "" or "0").
//
// The typewriter is itself the list of segments: `style`, `text` (what has settled) and
// `characters` (the segment's characters still setting, a WelcomeCharacters model).
class WelcomeTypewriter : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool instant READ instant WRITE setInstant NOTIFY instantChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(QString shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
public:
    enum Role { StyleRole = Qt::UserRole + 1, TextRole, CharactersRole };
    Q_ENUM(Role)

    static constexpr int DefaultInterval = 52;
    static constexpr int PlaceholderShortest = TypedCharacters::PlaceholderShortest;
    static constexpr int PlaceholderLongest = TypedCharacters::PlaceholderLongest;
    static constexpr int SettingTime = TypedCharacters::SettingTime;

    struct Segment {
        QString text;
        QString style;
        bool operator==(const Segment &other) const = default;
    };

    using Clock = std::function<qint64()>;
    using PlaceholderTime = std::function<int()>;

    explicit WelcomeTypewriter(QObject *parent = nullptr);
    ~WelcomeTypewriter() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each segment a map with `text` and `style`.
    QVariantList segments() const;
    void setSegments(const QVariantList &segments);
    void setSegments(const QList<Segment> &segments);
    int interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool instant() const { return m_instant; }
    void setInstant(bool instant);
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reducedMotion);
    // Everything typed so far, settled or not, all segments in a row.
    QString shown() const;
    bool done() const { return m_done; }
    WelcomeCharacters *characters(int segment) const;

    // Types, sets and settles whatever is due at `now` (milliseconds of the clock).
    void advance(qint64 now);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPlaceholderTime(PlaceholderTime placeholderTime) { m_placeholderTime = std::move(placeholderTime); }

    void classBegin() override { m_completing = true; }
    void componentComplete() override;

signals:
    void segmentsChanged();
    void intervalChanged();
    void instantChanged();
    void reducedMotionChanged();
    void shownChanged();
    void doneChanged();
    // Once per start: every character has been typed.
    void doneReported();

private:
    void restart();
    void typeNext(qint64 at);
    void showAll();
    void finish();
    void scheduleNext(qint64 now);

    QList<Segment> m_segments;
    std::vector<WelcomeCharacters *> m_segmentCharacters; // children; a view may still hold old ones
    std::vector<QString> m_settled;                    // per segment
    std::vector<std::pair<int, QString>> m_sequence;   // every character in typing order, with its segment
    qsizetype m_typed = 0;
    std::deque<int> m_setting;                         // typed but not yet joined, by segment, oldest first
    qint64 m_startedAt = 0;
    int m_interval = DefaultInterval;
    bool m_instant = false;
    bool m_reducedMotion = false;
    bool m_started = false;
    bool m_done = false;
    bool m_completing = false;
    QTimer m_timer;
    Clock m_clock;
    PlaceholderTime m_placeholderTime;
};

} // namespace zorv
