#include "typedcharacters.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>

namespace zorv {

TypedCharacters::Character TypedCharacters::typed(QString text, qint64 at, const std::function<int()> &placeholderTime)
{
    Character character;
    character.blank = text.front().isSpace();
    character.resolved = character.blank;
    character.resolveAt = character.blank ? at : at + placeholderTime();
    character.foldAt = character.resolveAt + SettingTime;
    character.text = std::move(text);
    return character;
}

int TypedCharacters::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_characters.size());
}

QVariant TypedCharacters::data(const QModelIndex &index, int role) const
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
    case OffsetRole:
        return int(character.start - m_baseLength);
    case KeyRole:
        return character.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> TypedCharacters::roleNames() const
{
    return {{CharacterRole, "character"}, {BlankRole, "blank"}, {ResolvedRole, "resolved"},
            {OffsetRole, "offset"}, {KeyRole, "key"}};
}

void TypedCharacters::append(std::vector<Character> characters)
{
    if (characters.empty())
        return;
    const int first = int(m_characters.size());
    beginInsertRows({}, first, first + int(characters.size()) - 1);
    for (Character &character : characters)
        m_characters.push_back(std::move(character));
    endInsertRows();
}

void TypedCharacters::resolveDue(qint64 now)
{
    // One change per run of neighbours, so a frame that sets many costs few signals.
    int runStart = -1;
    const auto endRun = [&](int row) {
        if (runStart >= 0)
            emit dataChanged(index(runStart), index(row - 1), {ResolvedRole});
        runStart = -1;
    };
    for (int row = 0; row < int(m_characters.size()); ++row) {
        Character &character = m_characters[size_t(row)];
        if (!character.resolved && character.resolveAt <= now) {
            character.resolved = true;
            if (runStart < 0)
                runStart = row;
        } else {
            endRun(row);
        }
    }
    endRun(int(m_characters.size()));
}

std::optional<qint64> TypedCharacters::nextResolveAt() const
{
    std::optional<qint64> next;
    for (const Character &character : m_characters) {
        if (!character.resolved)
            next = next ? std::min(*next, character.resolveAt) : character.resolveAt;
    }
    return next;
}

qsizetype TypedCharacters::foldDue(qint64 now)
{
    qsizetype count = 0;
    while (count < size() && at(count).foldAt <= now)
        ++count;
    return foldFront(count);
}

qsizetype TypedCharacters::foldFront(qsizetype count)
{
    count = std::min(count, size());
    if (count <= 0)
        return 0;
    qsizetype length = 0;
    beginRemoveRows({}, 0, int(count) - 1);
    for (qsizetype row = 0; row < count; ++row) {
        length += m_characters.front().text.size();
        m_characters.pop_front();
    }
    endRemoveRows();
    return length;
}

void TypedCharacters::clear()
{
    m_baseLength = 0;
    if (m_characters.empty())
        return;
    beginResetModel();
    m_characters.clear();
    endResetModel();
}

void TypedCharacters::setBaseLength(qsizetype length)
{
    if (length == m_baseLength)
        return;
    m_baseLength = length;
    if (!m_characters.empty())
        emit dataChanged(index(0), index(int(m_characters.size()) - 1), {OffsetRole});
}

qint64 monotonicMilliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

int randomPlaceholderTime()
{
    return int(QRandomGenerator::global()->bounded(TypedCharacters::PlaceholderShortest,
                                                   TypedCharacters::PlaceholderLongest + 1));
}

} // namespace zorv
