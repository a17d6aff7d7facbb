/*
 * Tries the host, then the browser, and stops at the first success. Callers get no result;
 * failures only reach the log.
 */
#include "systemopener.h"

#include "hostbridge.h"
#include "shelllogging.h"

#include <QDesktopServices>

namespace zorv {

void openWithSystem(HostBridge *host, const QUrl &url, const BrowserOpener &browser)
{
    if (url.isEmpty())
        return;
    if (host) {
        const QString error = host->openUrl(url);
        if (error.isEmpty())
            return;
        qCWarning(lcShell).noquote() << "[zorv] native open failed, falling back:" << error;
    }
    // An empty function tests false, so the default argument selects QDesktopServices.
    const bool opened = browser ? browser(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcShell).noquote() << "[zorv] could not open link:" << url.toDisplayString();
}

} // namespace zorv
