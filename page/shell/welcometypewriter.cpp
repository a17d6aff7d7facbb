#include "welcometypewriter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace zorv {

namespace {

qint64 monotonicNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool reducedMotionRequested()
{
    const QByteArray value = qgetenv("ZORV_REDUCED_MOTION");
    return !value.isEmpty() && value != "0";
}

} // namespace

// --- WelcomeCharacters ---

int WelcomeCharacters::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_characters.size());
}

QVariant WelcomeCharacters::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Character &character = m_characters[size_t(index.row())];
    switch (role) {
    case CharacterRole:
        return character.text;
    case BlankRole:
        return character.blank;
    case ResolvedRole:
        return character.resolved;
    default:
        return {};
    }
}

QHash<int, QByteArray> WelcomeCharacters::roleNames() const
{
    return {{CharacterRole, "character"}, {BlankRole, "blank"}, {ResolvedRole, "resolved"}};
}

void WelcomeCharacters::append(const QString &character, bool blank)
{
    const int row = int(m_characters.size());
    beginInsertRows({}, row, row);
    m_characters.push_back({character, blank, blank});
    endInsertRows();
}

void WelcomeCharacters::resolve(int row)
{
    Character &character = m_characters[size_t(row)];
    if (character.resolved)
        return;
    character.resolved = true;
    emit dataChanged(index(row), index(row), {ResolvedRole});
}

void WelcomeCharacters::removeFirst()
{
    if (m_characters.empty())
        return;
    beginRemoveRows({}, 0, 0);
    m_characters.pop_front();
    endRemoveRows();
}

void WelcomeCharacters::clear()
{
    if (m_characters.empty())
        return;
    beginResetModel();
    m_characters.clear();
    endResetModel();
}

// --- WelcomeTypewriter ---

WelcomeTypewriter::WelcomeTypewriter(QObject *parent)
    : QAbstractListModel(parent), m_reducedMotion(reducedMotionRequested()), m_clock(monotonicNow),
      m_placeholderTime([] {
          return int(QRandomGenerator::global()->bounded(PlaceholderShortest, PlaceholderLongest + 1));
      })
{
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
    const qsizetype due = now < m_startedAt ? 0 : std::min(total, (now - m_startedAt) / m_interval + 1);
    const bool typed = due > m_typed;
    while (m_typed < due)
        typeNext(m_startedAt + m_typed * m_interval);

    // A segment's characters are in typing order, so its n-th setting character is its row n.
    std::vector<int> rows(m_segments.size(), 0);
    for (Typed &character : m_setting) {
        const int row = rows[size_t(character.segment)]++;
        if (!character.resolved && character.resolveAt <= now) {
            character.resolved = true;
            m_segmentCharacters[size_t(character.segment)]->resolve(row);
        }
    }
    while (!m_setting.empty() && m_setting.front().foldAt <= now) {
        const Typed character = m_setting.front();
        m_setting.pop_front();
        m_settled[size_t(character.segment)] += character.text;
        m_segmentCharacters[size_t(character.segment)]->removeFirst();
        emit dataChanged(index(character.segment), index(character.segment), {TextRole});
    }

    if (typed)
        emit shownChanged();
    if (m_typed == total)
        finish();
    scheduleNext(now);
}

void WelcomeTypewriter::typeNext(qint64 at)
{
    const auto &[segment, text] = m_sequence[size_t(m_typed++)];
    Typed character;
    character.segment = segment;
    character.text = text;
    character.blank = text.front().isSpace();
    character.resolved = character.blank;
    // A blank has nothing to set: it joins as soon as the characters before it have.
    character.resolveAt = character.blank ? at : at + m_placeholderTime();
    character.foldAt = character.blank ? at : character.resolveAt + SettingTime;
    m_segmentCharacters[size_t(segment)]->append(text, character.blank);
    m_setting.push_back(character);
}

void WelcomeTypewriter::showAll()
{
    m_timer.stop();
    m_setting.clear();
    for (size_t segment = 0; segment < m_segmentCharacters.size(); ++segment) {
        m_segmentCharacters[segment]->clear();
        m_settled[segment] = m_segments.at(int(segment)).text;
    }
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
    for (const Typed &character : m_setting) {
        if (!character.resolved)
            consider(character.resolveAt);
    }
    if (!m_setting.empty())
        consider(m_setting.front().foldAt);
    if (next)
        m_timer.start(int(std::max<qint64>(0, *next - now)));
    else
        m_timer.stop();
}

} // namespace zorv
