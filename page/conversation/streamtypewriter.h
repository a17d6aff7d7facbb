#pragma once

#include "closedprefix.h"

#include "rowmemory.h"
#include "typedcharacters.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>


class QTextDocument;

namespace zorv {

class StreamTextStore;

// The characters of a stream typewriter that are still animating, oldest first. `offset` is where
// each sits in the shown text, so the view can put its placeholder over the right spot of the one
// text run that lays the whole shown text out.
class StreamCharacters : public TypedCharacters {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a stream typewriter")
public:
    using TypedCharacters::TypedCharacters;
};

// Types out an agent's growing text: each new character shows as a placeholder bar that then sets
// into the letter, at a pace that keeps up with the stream (a fifth of the backlog per frame, at
// least two). Characters that have finished form the leading run; complete markdown blocks in it are
// reported as the closed prefix, and once the caller renders them above (the base) they leave the
// leading run.
//
// The shown text is written into the document of the view's text item: the leading run in the
// item's colour, the animating tail transparent (its placeholders drawn over it), so that the text
// is laid out once, as one run, and a character does not move when it settles.
//
// Frames come from the view, only while `frameRequested`; `advance()` is one frame at a given time.
class StreamTypewriter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zorv::StreamTextStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(QString base READ base WRITE setBase NOTIFY baseChanged)
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // Where a thread row keeps how far its message was typed: a typewriter made again for the
    // same message goes on from there instead of typing it from the start.
    Q_PROPERTY(zorv::RowMemory *memory READ memory WRITE setMemory NOTIFY memoryChanged)
    Q_PROPERTY(QString leadingText READ leadingText NOTIFY shownChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownChanged)
    Q_PROPERTY(zorv::StreamCharacters *characters READ characters CONSTANT)
    Q_PROPERTY(QString closedPrefix READ closedPrefix NOTIFY closedPrefixReported)
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
    Q_PROPERTY(bool frameRequested READ frameRequested NOTIFY frameRequestedChanged)
public:
    static constexpr int AnimatedPerFrame = 32;
    static constexpr int AnimatingAtMost = 240;
    // While frames come slower than SlowFrame ms apart, fewer characters animate at once (down to
    // AnimatingAtLeast): each costs a little of every frame, and a frame that is already late
    // cannot afford them. Frames back at SmoothFrame or quicker let the number grow back.
    static constexpr int AnimatingAtLeast = 64;
    static constexpr int SlowFrame = 25;
    static constexpr int SmoothFrame = 18;
    static constexpr int PlaceholderShortest = TypedCharacters::PlaceholderShortest;
    static constexpr int PlaceholderLongest = TypedCharacters::PlaceholderLongest;
    static constexpr int SettingTime = TypedCharacters::SettingTime;

    using Clock = std::function<qint64()>;
    // Milliseconds a new character stays a placeholder.
    using PlaceholderTime = std::function<int()>;

    explicit StreamTypewriter(QObject *parent = nullptr);
    ~StreamTypewriter() override;

    StreamTextStore *store() const { return m_store; }
    void setStore(StreamTextStore *store);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool live() const { return m_live; }
    void setLive(bool live);
    QString base() const { return m_base; }
    void setBase(const QString &base);
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    QQuickTextDocument *document() const { return m_quickDocument; }
    void setDocument(QQuickTextDocument *document);
    RowMemory *memory() const { return m_memory; }
    void setMemory(RowMemory *memory);

    QString leadingText() const { return m_target.mid(m_baseLength, m_folded - m_baseLength); }
    QString shownText() const { return m_target.mid(m_baseLength, m_emitted - m_baseLength); }
    StreamCharacters *characters() const { return m_characters; }
    QString closedPrefix() const { return m_target.left(m_closedLength); }
    bool settled() const { return m_settled; }
    bool frameRequested() const { return m_frameRequested; }
    QString target() const { return m_target; }
    qsizetype emittedLength() const { return m_emitted; }
    // How many characters may animate at once now.
    int animatingCap() const { return m_animatingCap; }

    // One display frame at `now` (milliseconds of the clock).
    void advance(qint64 now);
    // One display frame now; the view calls it while a frame is requested.
    Q_INVOKABLE void frame() { advance(m_clock()); }

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPlaceholderTime(PlaceholderTime placeholderTime) { m_placeholderTime = std::move(placeholderTime); }

    void classBegin() override { m_completing = true; }
    void componentComplete() override;

signals:
    void storeChanged();
    void messageIdChanged();
    void textChanged();
    void liveChanged();
    void baseChanged();
    void hiddenChanged();
    void documentChanged();
    void memoryChanged();
    void shownChanged();
    void settledChanged();
    void frameRequestedChanged();
    // Once, when everything has been shown and no more text will come.
    void settledReported();
    // The closed prefix grew, or (empty) the typewriter started over.
    void closedPrefixReported(const QString &prefix);
    // Characters were added to the screen, or text left it to be rendered above.
    void grew();

private:
    void subscribe();
    void unsubscribe();
    void chooseTarget();
    void setTarget(const QString &target);
    void reset();
    void start();
    bool frameHasWork() const;
    void flush();
    void settle();
    void applyBase();
    void lookForClosedPrefix();
    void setFrameRequested(bool requested);
    void syncDocument();
    void resume();
    void noteTyped();

    QPointer<StreamTextStore> m_store;
    QPointer<RowMemory> m_memory;
    QString m_subscribedId;
    quint64 m_subscription = 0;
    QString m_messageId;
    QString m_text;
    bool m_live = false;
    QString m_base;
    bool m_hidden = false;

    QString m_target;
    qsizetype m_emitted = 0;
    qsizetype m_folded = 0;     // the base and the leading run, from the start of the target
    qsizetype m_baseLength = 0;
    qsizetype m_closedLength = 0;
    qsizetype m_lookedAt = 0;   // the folded length at the last look for a closed prefix
    StreamCharacters *m_characters;
    quint64 m_nextKey = 1;
    int m_animatingCap = AnimatingAtMost;
    qint64 m_previousFrame = -1; // the frame before, while frames follow one another
    bool m_settled = false;
    bool m_frameRequested = false;
    bool m_completing = false;

    // What the document holds: the target from m_documentBase to m_documentEmitted, settled up to
    // m_documentFolded. It is brought up to date after every change instead of rewritten.
    QPointer<QQuickTextDocument> m_quickDocument;
    QPointer<QTextDocument> m_document;
    bool m_documentStale = true;
    qsizetype m_documentBase = 0;
    qsizetype m_documentFolded = 0;
    qsizetype m_documentEmitted = 0;

    Clock m_clock;
    PlaceholderTime m_placeholderTime;
};

} // namespace zorv
