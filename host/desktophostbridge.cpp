#include "desktophostbridge.h"

#include "commandregistry.h"
#include "eventhub.h"
#include "platform/filereveal.h"
#include "platform/motionpreference.h"
#include "storefacility.h"

namespace zorv {

DesktopHostBridge::DesktopHostBridge(QString label, WindowLookup windows, EventHub *events,
                                     const CommandRegistry *commands, StoreFacility *stores, Opener opener,
                                     QObject *parent)
    : HostBridge(parent),
      m_label(std::move(label)),
      m_windows(std::move(windows)),
      m_events(events),
      m_commands(commands),
      m_stores(stores),
      m_opener(std::move(opener))
{
    connect(m_events, &EventHub::event, this, &HostBridge::event);
}

void DesktopHostBridge::emitEvent(const QString &name, const boost::json::value &payload)
{
    // Delivered from the event loop, as the shell's events are: never inside the sender's call.
    QMetaObject::invokeMethod(
        m_events, [events = m_events, name, payload] { events->emitEvent(name, payload); }, Qt::QueuedConnection);
}

QCoro::Task<boost::json::value> DesktopHostBridge::invoke(QString command, boost::json::value args)
{
    co_return co_await m_commands->invoke(std::move(command), std::move(args));
}

QString DesktopHostBridge::revealPath(const QString &path)
{
    return revealFile(path);
}

void DesktopHostBridge::reloadPage()
{
    if (m_reloader)
        QMetaObject::invokeMethod(this, m_reloader, Qt::QueuedConnection);
}

std::shared_ptr<JsonFileStore> DesktopHostBridge::openStore(const QString &fileName)
{
    return m_stores->open(fileName);
}

void DesktopHostBridge::setMotionPreference(MotionPreference *motion)
{
    m_motion = motion;
    connect(motion, &MotionPreference::changed, this, &HostBridge::reducedMotionChanged);
}

bool DesktopHostBridge::reducedMotion() const
{
    return m_motion && m_motion->reduced();
}

} // namespace zorv
