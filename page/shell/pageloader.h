#pragma once

#include "serviceaddresses.h"

#include <QString>

class QQuickView;

namespace zorv {

class HostBridge;
class Page;

// Boots the page for an address in a view: picks its role, builds its providers and shows its
// root. Each view has its own QML engine, so each window has its own page.
// host is null for a page outside the desktop host (tests, previews).
Page *loadPage(QQuickView *view, const QString &address, HostBridge *host,
               const ServiceAddresses &services = {});

} // namespace zorv
