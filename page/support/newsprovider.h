#pragma once

#include "agentserviceclient.h"
#include "newsitems.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <boost/json.hpp>

#include <functional>

namespace zorv {

class Preferences;

// The product news: the feed, loaded at page start and on retry (never polled), and which version
// of each article the user has read, kept in the preference `news.read` so that an article that
// changes counts as unread again.
class NewsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(zorv::NewsItemsModel *items READ items CONSTANT)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY hasUnreadChanged)
public:
    enum class Status { Idle, Loading, Ready, Error };
    Q_ENUM(Status)

    // Opens an address with the system.
    using LinkOpener = std::function<void(const QUrl &)>;

    static constexpr const char *readKey = "news.read";

    NewsProvider(AgentServiceClient *agentService, Preferences *preferences, QObject *parent = nullptr);

    // Loads the read map and the feed.
    void start();

    Status status() const { return m_status; }
    QString error() const { return m_error; }
    NewsItemsModel *items() const { return m_items; }
    bool hasUnread() const { return m_hasUnread; }
    AgentServiceClient *agentService() const { return m_agentService; }

    Q_INVOKABLE void reload();
    // The agent service answered for the first time. A feed that could not be read at start (the
    // page came up before the service) is read now; the feed is not polled otherwise.
    void serviceReached();
    // Whether the article is listed and the version last read is not its current one.
    Q_INVOKABLE bool isUnread(const QString &newsId) const;
    // Remembers the article's current version as read, in the preferences too.
    Q_INVOKABLE void markRead(const QString &newsId);

    // Dates of the list are written in this language ("es" or "en").
    void setLanguage(const QString &language) { m_items->setLanguage(language); }

    // How links of the articles are opened; by default with the desktop's browser.
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }
    void openLink(const QUrl &url) const;

    QCoro::Task<> load();

signals:
    void statusChanged();
    void hasUnreadChanged();
    // The feed was replaced by a newer one.
    void itemsLoaded();

private:
    bool unread(const NewsItem &item) const;
    void setStatus(Status status, const QString &error);
    void updateHasUnread();

    QPointer<AgentServiceClient> m_agentService;
    Preferences *m_preferences;
    NewsItemsModel *m_items;
    Status m_status = Status::Idle;
    QString m_error;
    bool m_hasUnread = false;
    boost::json::object m_read; // news id -> version last read
    quint64 m_loads = 0;        // a reply to an older load is dropped
    LinkOpener m_linkOpener;
};

} // namespace zorv
