#include "pageevents.h"

#include "hostbridge.h"

namespace zorv {

PageEvents::PageEvents(HostBridge *host, QObject *parent) : QObject(parent), m_host(host)
{
    if (m_host)
        connect(m_host, &HostBridge::event, this, &PageEvents::delivered);
}

PageEvents::Subscription PageEvents::listen(const QString &name, QObject *context, Handler handler)
{
    return Subscription(connect(this, &PageEvents::delivered, context,
                                [name, handler = std::move(handler)](const QString &eventName,
                                                                     const boost::json::value &payload) {
                                    if (eventName == name)
                                        handler(payload);
                                }));
}

void PageEvents::emitToAll(const QString &name, const boost::json::value &payload)
{
    if (m_host)
        m_host->emitEvent(name, payload);
}

void PageEvents::emitAlsoInWindow(const QString &name, const boost::json::value &payload)
{
    emitToAll(name, payload);
    dispatchInWindow(name, payload);
}

void PageEvents::dispatchInWindow(const QString &name, const boost::json::value &payload)
{
    emit delivered(name, payload);
}

} // namespace zorv
