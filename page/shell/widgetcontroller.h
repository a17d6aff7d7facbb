#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class HostBridge;
class PageEvents;

// The widget page's behaviour: the emblem's click spreads or collapses the overlay.
class WidgetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
public:
    WidgetController(HostBridge *host, PageEvents *events, QObject *parent = nullptr);

    Q_INVOKABLE void toggleOverlay();

private:
    HostBridge *m_host;
    PageEvents *m_events;
};

} // namespace zorv
