#include "widgetcontroller.h"

#include "hostbridge.h"
#include "pageevents.h"

namespace zorv {

WidgetController::WidgetController(HostBridge *host, PageEvents *events, QObject *parent)
    : QObject(parent), m_host(host), m_events(events)
{
    m_events->listen(QStringLiteral("zorv:toggle"), this, [this](const auto &) { toggleOverlay(); });
}

void WidgetController::toggleOverlay()
{
    if (!m_host)
        return;
    HostWindow *overlay = m_host->window(QStringLiteral("overlay"));
    HostWindow *widget = m_host->currentWindow();
    if (!overlay || !widget)
        return;
    if (overlay->isVisible()) {
        overlay->hide();
        return;
    }
    if (const auto monitor = widget->currentMonitor()) {
        overlay->setPosition(monitor->position);
        overlay->setSize(monitor->size);
    }
    m_events->emitToAll(QStringLiteral("zorv:expanded"));
}

} // namespace zorv
