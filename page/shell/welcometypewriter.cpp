/*
 * A list model that types styled segments one visible character at a time. setSegments() cuts the
 * text into a single sequence; advance() types what is due, resolves it and folds finished
 * characters into their segment's settled text; scheduleNext() then sets the timer for the next
 * event. A character is thus waiting in m_sequence, setting in its segment's characters, or
 * settled in m_settled. Times are counted from m_startedAt, so late timers do not add up to a
 * drift.
 */
#include "welcometypewriter.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace zorv {

namespace {

bool reducedMotionRequested()
{
    // Unset, empty and "0" mean no; any other value, even "false", means yes.
    const QByteArray value = qgetenv("ZORV_REDUCED_MOTION");
    return !value.isEmpty() && value != "0";
}

} // namespace

// --- WelcomeTypewriter ---

WelcomeTypewriter::WelcomeTypewriter(QObject *parent)
    : QAbstractListModel(parent), m_reducedMotion(reducedMotionRequested()), m_clock(monotonicMilliseconds),
      m_placeholderTime(randomPlaceholderTime)
{
    // Single-shot because each advance() works out the next wake-up anew.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { advance(m_clock()); });
}

WelcomeTypewriter::~WelcomeTypewriter() = default;

int WelcomeTypewriter::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant WelcomeTypewriter::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case StyleRole:
        return m_segments.at(row).style;
    case TextRole:
        // Settled text only; characters still setting come through CharactersRole, so a delegate
        // needs both to show the whole segment.
        return m_settled[size_t(row)];
    case CharactersRole:
        return QVariant::fromValue(static_cast<QObject *>(m_segmentCharacters[size_t(row)]));
    default:
        return {};
    }
}

QHash<int, QByteArray> WelcomeTypewriter::roleNames() const
{
    return {{StyleRole, "style"}, {TextRole, "text"}, {CharactersRole, "characters"}};
}

QVariantList WelcomeTypewriter::segments() const
{
    QVariantList list;
    for (const Segment &segment : m_segments)
        list.append(QVariantMap{{QStringLiteral("text"), segment.text}, {QStringLiteral("style"), segment.style}});
    return list;
}

void WelcomeTypewriter::setSegments(const QVariantList &segments)
{
    QList<Segment> parsed;
    for (const QVariant &entry : segments) {
        const QVariantMap map = entry.toMap();
        parsed.append({map.value(QStringLiteral("text")).toString(), map.value(QStringLiteral("style")).toString()});
    }
    setSegments(parsed);
}

void WelcomeTypewriter::setSegments(const QList<Segment> &segments)
{
    // Equal segments do not replay the animation; a real change does, through restart() below.
    if (segments == m_segments)
        return;
    beginResetModel();
    m_segments = segments;
    // A view's delegates may still read the old characters until they are gone themselves.
    for (WelcomeCharacters *characters : m_segmentCharacters)
        characters->deleteLater();
    m_segmentCharacters.clear();
    m_settled.assign(size_t(m_segments.size()), QString());
    m_sequence.clear();
    for (int index = 0; index < m_segments.size(); ++index) {
        m_segmentCharacters.push_back(new WelcomeCharacters(this));
        const QString &text = m_segments.at(index).text;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        // Cutting at grapheme boundaries keeps a letter and its combining accent together. The
        // finder returns -1 at the end, so an empty segment keeps its row but adds nothing to the
        // sequence.
        for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
            m_sequence.emplace_back(index, text.mid(start, end - start));
            start = end;
        }
    }
    m_typed = 0;
    m_setting.clear();
    endResetModel();
    emit segmentsChanged();
    restart();
}

void WelcomeTypewriter::setInterval(int milliseconds)
{
    // Zero must stay out because advance() divides by the interval.
    if (milliseconds == m_interval || milliseconds <= 0)
        return;
    m_interval = milliseconds;
    emit intervalChanged();
}

void WelcomeTypewriter::setInstant(bool instant)
{
    if (instant == m_instant)
        return;
    m_instant = instant;
    emit instantChanged();
    // Before the start there is nothing to complete, as restart() reads the flag itself. Switching
    // it off later does not bring the typing back.
    if (instant && m_started)
        showAll();
}

void WelcomeTypewriter::setReducedMotion(bool reducedMotion)
{
    if (reducedMotion == m_reducedMotion)
        return;
    m_reducedMotion = reducedMotion;
    emit reducedMotionChanged();
    if (reducedMotion && m_started)
        showAll();
}

QString WelcomeTypewriter::shown() const
{
    QString text;
    // Counts characters that are still setting, and uses their final text.
    for (qsizetype at = 0; at < m_typed; ++at)
        text += m_sequence[size_t(at)].second;
    return text;
}

WelcomeCharacters *WelcomeTypewriter::characters(int segment) const
{
    return segment >= 0 && segment < int(m_segmentCharacters.size()) ? m_segmentCharacters[size_t(segment)] : nullptr;
}

void WelcomeTypewriter::componentComplete()
{
    m_completing = false;
    restart();
}

// Starts the clock but does not rewind m_typed or the settled text; setSegments() has done that
// before calling. While m_completing is set it does nothing, and componentComplete() makes the
// call up.
void WelcomeTypewriter::restart()
{
    if (m_completing)
        return;
    m_started = true;
    m_timer.stop();
    if (m_done) {
        m_done = false;
        emit doneChanged();
    }
    emit shownChanged();
    if (m_instant || m_reducedMotion) {
        showAll();
        return;
    }
    m_startedAt = m_clock();
    advance(m_startedAt);
}

void WelcomeTypewriter::advance(qint64 now)
{
    if (!m_started)
        return;
    const qsizetype total = qsizetype(m_sequence.size());
    // The first character is due at once, hence the + 1. With an interval of 40, 100 ms after the
    // start gives 100 / 40 + 1 = 3, for the times 0, 40 and 80. A clock behind the start gives 0.
    const qsizetype due = now < m_startedAt ? 0 : std::min(total, (now - m_startedAt) / m_interval + 1);
    const bool typed = due > m_typed;
    // Each character gets its planned time instead of now, so a late call catches up with the
    // timing that punctual calls would have given.
    while (m_typed < due)
        typeNext(m_startedAt + m_typed * m_interval);

    for (WelcomeCharacters *characters : m_segmentCharacters)
        characters->resolveDue(now);
    // Characters join in typing order across segments: a segment's first setting character is the
    // oldest of all only when its segment is at the front.
    while (!m_setting.empty() && m_segmentCharacters[size_t(m_setting.front())]->at(0).foldAt <= now) {
        const int segment = m_setting.front();
        m_setting.pop_front();
        WelcomeCharacters *characters = m_segmentCharacters[size_t(segment)];
        m_settled[size_t(segment)] += characters->at(0).text;
        characters->foldFront(1);
        emit dataChanged(index(segment), index(segment), {TextRole});
    }

    if (typed)
        emit shownChanged();
    // Done means fully typed. The last characters may still be setting, so scheduling goes on
    // after it. Without any text, total is 0 and the run is done at once.
    if (m_typed == total)
        finish();
    scheduleNext(now);
}

void WelcomeTypewriter::typeNext(qint64 at)
{
    const auto &[segment, text] = m_sequence[size_t(m_typed++)];
    WelcomeCharacters::Character character = TypedCharacters::typed(text, at, m_placeholderTime);
    // A blank has nothing to set: it joins as soon as the characters before it have.
    if (character.blank)
        character.foldAt = at;
    m_segmentCharacters[size_t(segment)]->append({std::move(character)});
    // One entry for each character still setting, in typing order. It must stay in step with the
    // character lists, since advance() reads at(0) of the front segment unchecked.
    m_setting.push_back(segment);
}

void WelcomeTypewriter::showAll()
{
    m_timer.stop();
    m_setting.clear();
    for (size_t segment = 0; segment < m_segmentCharacters.size(); ++segment) {
        m_segmentCharacters[segment]->clear();
        // The full text replaces the settled part while the character lists are emptied, so
        // nothing shows twice.
        m_settled[segment] = m_segments.at(int(segment)).text;
    }
    // With no segments the last row would be -1, which is no valid index.
    if (!m_segments.isEmpty())
        emit dataChanged(index(0), index(int(m_segments.size()) - 1), {TextRole});
    const bool typed = m_typed < qsizetype(m_sequence.size());
    m_typed = qsizetype(m_sequence.size());
    if (typed)
        emit shownChanged();
    finish();
}

void WelcomeTypewriter::finish()
{
    // restart() clears the flag with doneChanged alone, so doneReported marks completions only,
    // once for each run.
    if (m_done)
        return;
    m_done = true;
    emit doneChanged();
    emit doneReported();
}

void WelcomeTypewriter::scheduleNext(qint64 now)
{
    std::optional<qint64> next;
    const auto consider = [&](qint64 at) { next = next ? std::min(*next, at) : at; };
    if (m_typed < qsizetype(m_sequence.size()))
        consider(m_startedAt + m_typed * m_interval);
    for (const WelcomeCharacters *characters : m_segmentCharacters) {
        if (const std::optional<qint64> resolveAt = characters->nextResolveAt())
            consider(*resolveAt);
    }
    // Only the front matters, as later characters cannot fold before it.
    if (!m_setting.empty())
        consider(m_segmentCharacters[size_t(m_setting.front())]->at(0).foldAt);
    // An event already overdue gives a delay of 0, never a negative one.
    if (next)
        m_timer.start(int(std::max<qint64>(0, *next - now)));
    else
        m_timer.stop();
}

} // namespace zorv
