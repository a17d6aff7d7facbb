#include "hostapplication.h"

#include "desktophostbridge.h"
#include "page.h"
#include "pageloader.h"
#include "paths.h"
#include "platform/windowplatform.h"
#include "qthostwindow.h"

#include <QDesktopServices>
#include <QQuickView>
#include <QSurfaceFormat>

namespace zorv {

HostApplication::HostApplication(QObject *parent) : QObject(parent) {}

HostApplication::~HostApplication()
{
    for (Window &window : m_windows)
        delete window.view;
}

void HostApplication::start()
{
    // Facilities first, in the order the pages rely on them: opener, store, shared state, commands.
    m_platform = WindowPlatform::create();
    m_stores = std::make_unique<StoreFacility>(dataDirectory());
    m_control.visible = true;
    registerHostCommands(m_commands);

    for (const WindowConfig &config : windowConfigs())
        openWindow(config);
}

void HostApplication::openWindow(const WindowConfig &config)
{
    Window window{config};
    window.view = new QQuickView();
    QQuickView *view = window.view;

    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if (config.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    view->setFlags(flags);
    view->setTitle(config.title);
    view->setColor(Qt::transparent);
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->resize(config.innerSize);
    view->setMinimumSize(config.innerSize);
    view->setMaximumSize(config.innerSize);
    if (!config.focusOnCreate)
        view->setProperty("_q_showWithoutActivating", true);

    // Both windows exist from the start; only "main" is shown.
    view->create();

    window.host = new QtHostWindow(config.label, view, m_platform.get(), this);
    window.bridge = new DesktopHostBridge(
        config.label, [this](const QString &label) { return this->window(label); }, &m_events, &m_commands,
        m_stores.get(),
        [](const QUrl &url) {
            return QDesktopServices::openUrl(url) ? QString()
                                                  : QStringLiteral("the system could not open %1")
                                                        .arg(url.toDisplayString());
        },
        this);
    m_windows.push_back(window);
    m_windows.back().page = loadPage(view, config.pageAddress, window.bridge);

    if (config.visibleAtStart)
        window.host->show();
}

HostWindow *HostApplication::window(const QString &label) const
{
    for (const Window &window : m_windows) {
        if (window.config.label == label)
            return window.host;
    }
    return nullptr;
}

Page *HostApplication::page(const QString &label) const
{
    for (const Window &window : m_windows) {
        if (window.config.label == label)
            return window.page;
    }
    return nullptr;
}

} // namespace zorv
