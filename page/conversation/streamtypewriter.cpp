#include "streamtypewriter.h"

#include "rowmemory.h"
#include "streamtextstore.h"

#include <QQuickTextDocument>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace zorv {

namespace {

// The ends of up to `count` user-perceived characters at the start of `rest`. A character that may
// still be incomplete (a lone high surrogate at the end of a text that is still growing) waits.
QList<qsizetype> characterEnds(QStringView rest, qsizetype count, bool moreMayCome)
{
    // Only look as far as the characters can reach: a cluster is rarely longer than a few units,
    // and the backlog can be long.
    const qsizetype reach = std::min(rest.size(), count * 8 + 8);
    const QStringView window = rest.left(reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    QList<qsizetype> ends;
    for (qsizetype at = finder.toNextBoundary(); at > 0 && ends.size() < count; at = finder.toNextBoundary()) {
        if (at == reach && reach < rest.size() && !ends.isEmpty())
            break; // the window may have cut a cluster in two
        ends.append(at);
    }
    if (moreMayCome && !ends.isEmpty() && ends.constLast() == rest.size() && rest.back().isHighSurrogate())
        ends.removeLast();
    return ends;
}

// The document turns "\r\n" into one paragraph break: a carriage return becomes an invisible
// character instead, so that a position in the document stays the position in the shown text.
QString forDocument(QString text)
{
    text.replace(u'\r', QChar(0x200B));
    return text;
}

} // namespace


// --- StreamTypewriter ---

StreamTypewriter::StreamTypewriter(QObject *parent)
    : QObject(parent), m_characters(new StreamCharacters(this)), m_clock(monotonicMilliseconds),
      m_placeholderTime(randomPlaceholderTime)
{
}

StreamTypewriter::~StreamTypewriter()
{
    unsubscribe();
}

void StreamTypewriter::setStore(StreamTextStore *store)
{
    if (store == m_store)
        return;
    unsubscribe();
    m_store = store;
    emit storeChanged();
    subscribe();
    chooseTarget();
}

void StreamTypewriter::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId)
        return;
    unsubscribe();
    m_messageId = messageId;
    emit messageIdChanged();
    subscribe();
    chooseTarget();
}

void StreamTypewriter::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    chooseTarget();
}

void StreamTypewriter::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    emit liveChanged();
    start();
}

void StreamTypewriter::setBase(const QString &base)
{
    if (base == m_base)
        return;
    m_base = base;
    emit baseChanged();
    applyBase();
}

void StreamTypewriter::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    emit hiddenChanged();
    start();
}

void StreamTypewriter::setDocument(QQuickTextDocument *document)
{
    if (document == m_quickDocument)
        return;
    m_quickDocument = document;
    m_document = document ? document->textDocument() : nullptr;
    if (m_document)
        m_document->setUndoRedoEnabled(false); // read-only text that changes every frame
    m_documentStale = true;
    emit documentChanged();
    syncDocument();
}

void StreamTypewriter::setMemory(RowMemory *memory)
{
    if (memory == m_memory)
        return;
    m_memory = memory;
    emit memoryChanged();
}

void StreamTypewriter::componentComplete()
{
    m_completing = false;
    subscribe();
    chooseTarget();
    start();
}

void StreamTypewriter::subscribe()
{
    if (m_completing || !m_store || m_messageId.isEmpty() || m_subscription)
        return;
    m_subscribedId = m_messageId;
    // The subscription goes before this object does (destructor), so `this` outlives the call.
    m_subscription = m_store->subscribe(m_messageId, [this](const QString &text) { setTarget(text); });
}

void StreamTypewriter::unsubscribe()
{
    if (m_subscription && m_store)
        m_store->unsubscribe(m_subscribedId, m_subscription);
    m_subscription = 0;
    m_subscribedId.clear();
}

void StreamTypewriter::chooseTarget()
{
    if (m_completing)
        return;
    setTarget(m_store && m_store->contains(m_messageId) ? m_store->get(m_messageId) : m_text);
}

void StreamTypewriter::setTarget(const QString &target)
{
    if (target == m_target)
        return;
    if (!target.startsWith(QStringView(m_target).left(m_emitted)))
        reset();
    else if (target.size() < m_target.size())
        return; // an older text that arrived late: what is shown already goes further
    m_target = target;
    if (m_emitted == 0)
        resume();
    start();
}

// What this message's earlier typewriter had shown is there at once, settled.
void StreamTypewriter::resume()
{
    const qsizetype typed = m_memory ? m_memory->typed(m_messageId, m_target) : 0;
    if (typed <= 0)
        return;
    m_emitted = m_folded = typed;
    syncDocument();
    emit shownChanged();
    emit grew();
    lookForClosedPrefix();
}

void StreamTypewriter::noteTyped()
{
    if (m_memory)
        m_memory->noteTyped(m_messageId, m_target, m_emitted);
}

void StreamTypewriter::reset()
{
    m_characters->clear();
    m_emitted = 0;
    m_folded = 0;
    m_baseLength = 0;
    m_closedLength = 0;
    m_lookedAt = 0;
    m_documentStale = true;
    syncDocument();
    emit shownChanged();
    emit closedPrefixReported(QString());
}

void StreamTypewriter::start()
{
    if (m_completing)
        return;
    if (m_hidden)
        flush();
    else if (frameHasWork())
        setFrameRequested(true);
}

// A frame with nothing to show, to settle or to look at is not asked for.
bool StreamTypewriter::frameHasWork() const
{
    return m_emitted < m_target.size() || !m_characters->empty() || m_folded > m_lookedAt
           || (!m_live && !m_settled);
}

void StreamTypewriter::advance(qint64 now)
{
    if (m_previousFrame >= 0) {
        const qint64 interval = now - m_previousFrame;
        if (interval > SlowFrame)
            m_animatingCap = std::max(AnimatingAtLeast, m_animatingCap * 3 / 4);
        else if (interval <= SmoothFrame)
            m_animatingCap = std::min(AnimatingAtMost, m_animatingCap + 8);
    }
    const qsizetype folded = m_folded;
    m_characters->resolveDue(now);
    m_folded += m_characters->foldDue(now);

    const qsizetype backlog = m_target.size() - m_emitted;
    bool added = false;
    if (backlog > 0) {
        const qsizetype from = m_emitted;
        const QStringView rest = QStringView(m_target).mid(from);
        const QList<qsizetype> ends = characterEnds(rest, std::max<qsizetype>(2, (backlog + 4) / 5), m_live);
        const qsizetype count = ends.size();
        qsizetype plain = 0; // how many of them go in without animation
        if (count > AnimatedPerFrame) {
            // Too many to animate: the queue settles at once and the surplus goes in as plain text.
            m_characters->foldAll();
            plain = count - AnimatedPerFrame;
            m_folded = from + ends[plain - 1];
        }
        std::vector<StreamCharacters::Character> animated;
        animated.reserve(size_t(count - plain));
        for (qsizetype i = plain; i < count; ++i) {
            const qsizetype start = i > 0 ? ends[i - 1] : 0;
            StreamCharacters::Character character =
                TypedCharacters::typed(rest.mid(start, ends[i] - start).toString(), now, m_placeholderTime);
            character.start = from + start;
            character.key = m_nextKey++;
            animated.push_back(std::move(character));
        }
        if (count > 0)
            m_emitted = from + ends.constLast();
        syncDocument(); // a new character's place must exist before the view asks for it
        m_characters->append(std::move(animated));
        if (m_characters->size() > m_animatingCap)
            m_folded += m_characters->foldFront(m_characters->size() - m_animatingCap);
        added = count > 0;
    }

    if (added || m_folded != folded) {
        syncDocument();
        emit shownChanged();
    }
    if (added) {
        noteTyped();
        emit grew();
    }
    lookForClosedPrefix();

    if (m_emitted < m_target.size() || !m_characters->empty()) {
        m_previousFrame = now;
        setFrameRequested(true);
        return;
    }
    m_previousFrame = -1;
    setFrameRequested(false);
    if (!m_live)
        settle();
}

void StreamTypewriter::flush()
{
    const qsizetype folded = m_folded;
    m_characters->foldAll();
    m_emitted = m_target.size();
    m_folded = m_emitted;
    setFrameRequested(false);
    if (m_folded != folded) {
        syncDocument();
        noteTyped();
        emit shownChanged();
        emit grew();
    }
    if (!m_live)
        settle();
}

void StreamTypewriter::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settledChanged();
    emit settledReported();
}

void StreamTypewriter::applyBase()
{
    // Only settled text can be handed over, and only when it is how the target begins.
    if (m_base.size() == m_baseLength || m_base.size() > m_folded || !m_target.startsWith(m_base))
        return;
    // The view places characters by offset in the document: neither may point past the other's end.
    const bool shrinks = m_base.size() > m_baseLength;
    m_baseLength = m_base.size();
    if (shrinks)
        m_characters->setBaseLength(m_baseLength);
    syncDocument();
    m_characters->setBaseLength(m_baseLength);
    emit shownChanged();
    emit grew();
}

void StreamTypewriter::lookForClosedPrefix()
{
    if (m_folded <= m_lookedAt)
        return;
    const bool lineEnded = QStringView(m_target).mid(m_lookedAt, m_folded - m_lookedAt).contains(u'\n');
    m_lookedAt = m_folded;
    if (!lineEnded)
        return;
    const qsizetype end = closedPrefixEnd(QStringView(m_target).left(m_folded));
    if (end <= m_closedLength)
        return;
    m_closedLength = end;
    emit closedPrefixReported(closedPrefix());
}

void StreamTypewriter::setFrameRequested(bool requested)
{
    if (requested == m_frameRequested)
        return;
    m_frameRequested = requested;
    emit frameRequestedChanged();
}

void StreamTypewriter::syncDocument()
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    QTextCharFormat settledFormat; // the text item's own colour
    QTextCharFormat animatingFormat;
    animatingFormat.setForeground(Qt::transparent); // drawn by the placeholders over it

    cursor.beginEditBlock();
    if (m_documentStale) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        m_documentBase = m_documentFolded = m_documentEmitted = m_baseLength;
        m_documentStale = false;
    }
    // Text handed to the caller leaves the front; text taken back returns there.
    if (m_baseLength > m_documentBase) {
        cursor.setPosition(0);
        cursor.setPosition(int(m_baseLength - m_documentBase), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else if (m_baseLength < m_documentBase) {
        cursor.setPosition(0);
        cursor.insertText(forDocument(m_target.mid(m_baseLength, m_documentBase - m_baseLength)), settledFormat);
    }
    m_documentBase = m_baseLength;
    if (m_emitted > m_documentEmitted) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(forDocument(m_target.mid(m_documentEmitted, m_emitted - m_documentEmitted)), animatingFormat);
        m_documentEmitted = m_emitted;
    }
    const qsizetype settleFrom = std::max(m_documentFolded, m_baseLength);
    if (m_folded > settleFrom) {
        cursor.setPosition(int(settleFrom - m_baseLength));
        cursor.setPosition(int(m_folded - m_baseLength), QTextCursor::KeepAnchor);
        cursor.setCharFormat(settledFormat);
    }
    m_documentFolded = m_folded;
    cursor.endEditBlock();
}

} // namespace zorv
