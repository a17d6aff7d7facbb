#include "newsprovider.h"

#include "agentserviceclient.h"
#include "json.h"
#include "preferences.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace zorv {


NewsProvider::NewsProvider(AgentServiceClient *agentService, Preferences *preferences, QObject *parent)
    : QObject(parent), m_agentService(agentService), m_preferences(preferences),
      m_items(new NewsItemsModel(this))
{
}

void NewsProvider::start()
{
    if (m_preferences) {
        const std::optional<boost::json::value> stored = m_preferences->get(QString::fromLatin1(readKey));
        if (stored && stored->is_object())
            m_read = stored->get_object();
    }
    reload();
}

void NewsProvider::reload()
{
    load();
}

void NewsProvider::serviceReached()
{
    if (m_status == Status::Error)
        reload();
}

QCoro::Task<> NewsProvider::load()
{
    QPointer<NewsProvider> self(this);
    const quint64 load = ++m_loads;
    setStatus(Status::Loading, {});
    if (!m_agentService) {
        setStatus(Status::Error, u"Unknown error"_s);
        co_return;
    }
    std::exception_ptr failure;
    boost::json::value feed;
    try {
        feed = co_await m_agentService->news();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || load != m_loads)
        co_return;
    if (failure) {
        setStatus(Status::Error, errorDisplayText(failure));
        co_return;
    }
    const QList<NewsItem> items = newsItemsFromFeed(feed);
    QList<bool> unreadFlags;
    for (const NewsItem &item : items)
        unreadFlags << unread(item);
    m_items->setItems(items, unreadFlags);
    updateHasUnread();
    setStatus(Status::Ready, {});
    emit itemsLoaded();
}

bool NewsProvider::unread(const NewsItem &item) const
{
    // An article without a version that was never marked compares as read, as two absent values do.
    static const boost::json::value absent;
    const boost::json::value *read = m_read.if_contains(json::fromQString(item.newsId));
    return (read ? *read : absent) != item.version;
}

bool NewsProvider::isUnread(const QString &newsId) const
{
    const NewsItem *item = m_items->find(newsId);
    return item && unread(*item);
}

void NewsProvider::markRead(const QString &newsId)
{
    const NewsItem *item = m_items->find(newsId);
    if (!item || !unread(*item))
        return;
    m_read[json::fromQString(newsId)] = item->version;
    if (m_preferences)
        m_preferences->set(QString::fromLatin1(readKey), m_read);
    m_items->setUnread(newsId, false);
    updateHasUnread();
}

void NewsProvider::openLink(const QUrl &url) const
{
    if (url.isEmpty())
        return;
    if (m_linkOpener)
        m_linkOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void NewsProvider::setStatus(Status status, const QString &error)
{
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = error;
    emit statusChanged();
}

void NewsProvider::updateHasUnread()
{
    bool any = false;
    for (const NewsItem &item : m_items->items())
        any = any || unread(item);
    if (any == m_hasUnread)
        return;
    m_hasUnread = any;
    emit hasUnreadChanged();
}

} // namespace zorv
