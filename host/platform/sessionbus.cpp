#include "sessionbus.h"

#include <QtGlobal>

#if !defined(Q_OS_WIN) && __has_include(<QDBusConnection>)
#include <QDBusConnection>
#include <QThreadPool>
#define ZORV_HAVE_DBUS 1
#endif

namespace zorv {

void openSessionBusInBackground()
{
#ifdef ZORV_HAVE_DBUS
    // The connection is Qt's own, shared by every later caller; the pool waits for the task
    // when the application ends.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
}

} // namespace zorv
