#pragma once

#include <QUrl>

#include <functional>

namespace zorv {

class HostBridge;

// Opens an address with the system: through the host when there is one, else (or when the
// host fails) through the desktop's browser. An empty address does nothing.
// The browser path is replaceable so tests can watch it.
using BrowserOpener = std::function<bool(const QUrl &)>;
void openWithSystem(HostBridge *host, const QUrl &url, const BrowserOpener &browser = {});

} // namespace zorv
