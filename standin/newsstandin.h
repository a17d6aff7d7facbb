#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>

namespace zorv::standin {

// The product news feed: Markdown articles whose pictures and video the service serves beside them.
class NewsStandIn : public QObject {
    Q_OBJECT
public:
    explicit NewsStandIn(QHttpServer &server, QObject *parent = nullptr);

private:
    struct Article {
        QString id;
        int version = 1;
        QString title;
        QString summary;
        QString author;
        QString createdAt;
        QString markdown;
    };

    QByteArray asset(const QString &name, const Article &article);
    static QHttpServerResponse rangeReply(const QByteArray &mimeType, const QByteArray &bytes, const QByteArray &range);

    QList<Article> m_articles;
    QHash<QString, QByteArray> m_assets; // "{news id}/{name}" -> bytes, drawn on first use
};

} // namespace zorv::standin
