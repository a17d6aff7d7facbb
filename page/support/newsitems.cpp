#include "newsitems.h"

#include "json.h"
#include "newsmedia.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

// Titles compare in the order of the user's locale; without one (the C locale) in English order,
// so that accents and letter case do not sort as code points.
QCollator titleCollator()
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return QCollator(locale);
}

// An id written as a number is still an id; anything else is no id at all.
QString idOf(const boost::json::value &value)
{
    if (value.is_string())
        return json::stringOr(value);
    if (value.is_number())
        return json::serialize(value);
    return {};
}

bool sameItem(const NewsItem &a, const NewsItem &b)
{
    return a.newsId == b.newsId && a.version == b.version && a.title == b.title && a.summary == b.summary &&
           a.author == b.author && a.createdAt == b.createdAt;
}

} // namespace

QList<NewsItem> newsItemsFromFeed(const boost::json::value &feed)
{
    QList<const boost::json::value *> values;
    if (const auto *object = feed.if_object()) {
        for (const auto &member : *object)
            values << &member.value();
    } else if (const auto *array = feed.if_array()) {
        for (const auto &element : *array)
            values << &element;
    }

    QList<NewsItem> items;
    for (const boost::json::value *value : std::as_const(values)) {
        if (!value->is_object())
            continue;
        const boost::json::value *id = json::member(*value, "news_id");
        NewsItem item;
        item.newsId = id ? idOf(*id) : QString();
        if (item.newsId.isEmpty())
            continue;
        if (const boost::json::value *version = json::member(*value, "version"))
            item.version = *version;
        item.title = json::textMember(*value, "title");
        item.summary = json::textMember(*value, "summary");
        item.author = json::textMember(*value, "author");
        item.createdAt = json::textMember(*value, "created_at");
        items << item;
    }

    const QCollator collator = titleCollator();
    std::stable_sort(items.begin(), items.end(), [&collator](const NewsItem &a, const NewsItem &b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        return collator.compare(a.title, b.title) < 0;
    });

    QSet<QString> seen;
    items.removeIf([&seen](const NewsItem &item) {
        if (seen.contains(item.newsId))
            return true;
        seen.insert(item.newsId);
        return false;
    });
    return items;
}

const NewsItem *NewsItemsModel::find(const QString &newsId) const
{
    const int row = rowOf(newsId);
    return row < 0 ? nullptr : &m_rows[row].item;
}

QList<NewsItem> NewsItemsModel::items() const
{
    QList<NewsItem> items;
    for (const Row &row : m_rows)
        items << row.item;
    return items;
}

int NewsItemsModel::rowOf(const QString &newsId, int from) const
{
    for (int i = from; i < m_rows.size(); ++i) {
        if (m_rows[i].item.newsId == newsId)
            return i;
    }
    return -1;
}

void NewsItemsModel::setItems(const QList<NewsItem> &items, const QList<bool> &unread)
{
    const int oldCount = count();
    QSet<QString> wanted;
    for (const NewsItem &item : items)
        wanted.insert(item.newsId);

    // Articles that left the feed go first, from the end so the rows above keep their numbers.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[i].item.newsId))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }

    // Then row by row: the article already there is updated, one further down moves up, a new
    // one is inserted.
    for (int i = 0; i < items.size(); ++i) {
        const Row wantedRow{items[i], unread.value(i)};
        const int found = rowOf(wantedRow.item.newsId, i);
        if (found == i) {
            Row &row = m_rows[i];
            if (sameItem(row.item, wantedRow.item) && row.unread == wantedRow.unread)
                continue;
            row = wantedRow;
            emit dataChanged(index(i), index(i));
        } else if (found > i) {
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
            if (!sameItem(m_rows[i].item, wantedRow.item) || m_rows[i].unread != wantedRow.unread) {
                m_rows[i] = wantedRow;
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, wantedRow);
            endInsertRows();
        }
    }
    if (count() != oldCount)
        emit countChanged();
}

void NewsItemsModel::setUnread(const QString &newsId, bool unread)
{
    const int row = rowOf(newsId);
    if (row < 0 || m_rows[row].unread == unread)
        return;
    m_rows[row].unread = unread;
    emit dataChanged(index(row), index(row), {UnreadRole});
}

void NewsItemsModel::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {DateTextRole});
}

int NewsItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant NewsItemsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case NewsIdRole:
        return row.item.newsId;
    case TitleRole:
    case Qt::DisplayRole:
        return row.item.title;
    case SummaryRole:
        return row.item.summary;
    case AuthorRole:
        return row.item.author;
    case CreatedAtRole:
        return row.item.createdAt;
    case DateTextRole:
        return newsDateText(row.item.createdAt, m_language);
    case UnreadRole:
        return row.unread;
    default:
        return {};
    }
}

QHash<int, QByteArray> NewsItemsModel::roleNames() const
{
    return {{NewsIdRole, "newsId"},   {TitleRole, "title"},       {SummaryRole, "summary"},
            {AuthorRole, "author"},   {CreatedAtRole, "createdAt"}, {DateTextRole, "dateText"},
            {UnreadRole, "unread"}};
}

} // namespace zorv
