#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <boost/json.hpp>

namespace zorv {

// One article of the news feed, as the agent service lists it.
struct NewsItem {
    QString newsId;
    boost::json::value version; // text or number; changes when the article changes
    QString title;
    QString summary;
    QString author;
    QString createdAt;
};

// The articles of a feed reply (the values of its object; the keys are not used), newest first:
// by `created_at` descending compared as text, ties by title in locale order. Values that are not
// objects, and articles without an id or with the id of one already listed, are left out.
QList<NewsItem> newsItemsFromFeed(const boost::json::value &feed);

// The feed as the news list shows it. A new feed changes the rows in place: rows of articles that
// stay keep their place in the model (moved, not removed and inserted), so a view keeps its
// delegates and focus.
class NewsItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the news provider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NewsIdRole = Qt::UserRole + 1,
        TitleRole,
        SummaryRole,
        AuthorRole,
        CreatedAtRole,
        DateTextRole, // created_at formatted in the page's language
        UnreadRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    const NewsItem *find(const QString &newsId) const;
    QList<NewsItem> items() const;

    // The feed's articles in order, with whether each is unread.
    void setItems(const QList<NewsItem> &items, const QList<bool> &unread);
    void setUnread(const QString &newsId, bool unread);
    // "es" or "en": the language dates are written in.
    void setLanguage(const QString &language);
    QString language() const { return m_language; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Row {
        NewsItem item;
        bool unread = false;
    };
    int rowOf(const QString &newsId, int from = 0) const;

    QList<Row> m_rows;
    QString m_language = QStringLiteral("es");
};

} // namespace zorv
