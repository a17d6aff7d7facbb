#include "sessionbus.h"

#include <QtGlobal>

#if !defined(Q_OS_WIN) && __has_include(<QDBusConnection>)
#include <QDBusConnection>
#include <QGuiApplication>
#include <QThreadPool>
#define ZORV_HAVE_DBUS 1
#endif

namespace zorv {

void openSessionBusInBackground()
{
#ifdef ZORV_HAVE_DBUS
    // Only where the bridge will ask for it: elsewhere (offscreen) an absent bus would be
    // autolaunched for nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && platform != u"wayland")
        return;
    // The connection is Qt's own, shared by every later caller; the pool waits for the task
    // when the application ends.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
}

} // namespace zorv
