#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zorv {

// The characters a typewriter has typed that are still animating, oldest first. Each row is one
// user-perceived character: a placeholder bar until its time comes (`resolved`), then the letter,
// which a setting time later leaves the list (folds) to join the typewriter's plain text.
// `offset` is where the character sits in the shown text and `key` names it for the view; a
// typewriter that lays its characters out itself may leave both unused.
class TypedCharacters : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a typewriter")
public:
    enum Role { CharacterRole = Qt::UserRole + 1, BlankRole, ResolvedRole, OffsetRole, KeyRole };
    Q_ENUM(Role)

    // How long a new character stays a placeholder, and how long it then takes to set.
    static constexpr int PlaceholderShortest = 70;
    static constexpr int PlaceholderLongest = 170;
    static constexpr int SettingTime = 320;

    struct Character {
        QString text;
        qsizetype start = 0; // in the typewriter's text
        qint64 resolveAt = 0;
        qint64 foldAt = 0;
        bool blank = false;
        bool resolved = false;
        quint64 key = 0;
    };

    // A character typed at `at`: a blank has nothing to set and is resolved at once; any other
    // stays a placeholder for `placeholderTime()` ms. It folds a setting time after it resolves.
    static Character typed(QString text, qint64 at, const std::function<int()> &placeholderTime);

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qsizetype size() const { return qsizetype(m_characters.size()); }
    bool empty() const { return m_characters.empty(); }
    const Character &at(qsizetype row) const { return m_characters[size_t(row)]; }

    void append(std::vector<Character> characters);
    // Sets the placeholders whose time has come.
    void resolveDue(qint64 now);
    // The earliest time a placeholder still waits for, if any does.
    std::optional<qint64> nextResolveAt() const;
    // Removes characters from the front and returns how much text they held.
    qsizetype foldDue(qint64 now);
    qsizetype foldFront(qsizetype count);
    qsizetype foldAll() { return foldFront(size()); }
    void clear();
    // Offsets count from the start of what is shown, which moves when the caller takes text over.
    void setBaseLength(qsizetype length);

private:
    std::deque<Character> m_characters;
    qsizetype m_baseLength = 0;
};

// Milliseconds of a clock that only goes forward, for typewriters that are not given another.
qint64 monotonicMilliseconds();
// A placeholder time between the shortest and the longest, so that characters do not set in step.
int randomPlaceholderTime();

} // namespace zorv
