#include "hostapplication.h"

#include "names.h"

#include "controlserver.h"
#include "desktophostbridge.h"
#include "frametrace.h"
#include "platform/globalshortcut.h"
#include "platform/motionpreference.h"
#include "platform/sessionbus.h"
#include "page.h"
#include "pageloader.h"
#include "webpaymentwindow.h"
#include "pagemodules.h"
#include "paths.h"
#include "platform/windowplatform.h"
#include "qthostwindow.h"
#include "serviceaddresses.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickView>
#include <QSurfaceFormat>

#include <utility>

namespace zorv {

HostApplication::HostApplication(QObject *parent) : QObject(parent) {}

HostApplication::~HostApplication()
{
    m_controlServer.reset();
    m_payments.reset();
    for (Window &window : m_windows)
        delete window.view;
}

void HostApplication::start()
{
    openSessionBusInBackground();
    // Facilities first, in the order the pages rely on them: opener, store, shared state, commands.
    m_platform = WindowPlatform::create();
    m_motion = std::make_unique<MotionPreference>();
    m_stores = std::make_unique<StoreFacility>(dataDirectory());
    m_control.visible = true;

    // The toggle shortcut: "PageUp" until the widget page restores the user's own.
    m_shortcuts = GlobalShortcuts::create();
    const auto pageUp = Shortcut::parse(QStringLiteral("PageUp"), nullptr);
    if (!pageUp)
        qFatal("failed to parse the PageUp shortcut");
    m_shortcuts->registerShortcut(*pageUp);
    connect(m_shortcuts.get(), &GlobalShortcuts::pressed, this, [this] {
        if (m_control.visible)
            m_events.emitEvent(QString(events::toggle), nullptr);
    });
    // The payment window and its web engine are made only when a payment is opened.
    m_payments = std::make_unique<PaymentGateway>(&m_events, [](QString *error) -> PaymentWindow * {
        return WebPaymentWindow::create(error);
    });
    registerHostCommands(m_commands, m_shortcuts.get(), m_payments.get());

    // The shown window first. The control server and the hidden windows (a view, an engine and a
    // native window each) come once it has painted, so the emblem appears as soon as it can; a
    // second later at the latest, whatever happens to that frame.
    const QList<WindowConfig> &configs = windowConfigs();
    m_laterWindows = configs.mid(1);
    openWindow(configs.front());
    // Queued: on the GUI-thread render loop the frame is announced from inside its render pass.
    connect(m_windows.front().view, &QQuickWindow::frameSwapped, this, &HostApplication::openLaterWindows,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(1000, this, &HostApplication::openLaterWindows);
    // A toggle that comes before the overlay or its page was built builds them first.
    m_events.beforeEmit = [this] {
        openLaterWindows();
        for (size_t i = 0; i < m_windows.size(); ++i)
            loadPending(i);
    };
}

void HostApplication::startControlServer()
{
    // On its own thread. Window work it asks for runs here, in order.
    ControlActions actions;
    actions.showWidget = [this] {
        if (HostWindow *main = window(QStringLiteral("main")))
            main->show();
    };
    actions.hideWindows = [this] {
        if (HostWindow *overlay = window(QStringLiteral("overlay")))
            overlay->hide();
        if (HostWindow *main = window(QStringLiteral("main")))
            main->hide();
    };
    actions.exitApplication = [] { QCoreApplication::exit(0); };
    m_controlServer = std::make_unique<ControlServer>(&m_control, std::move(actions), this);
    m_controlServer->start(controlPortFromEnvironment());
}

void HostApplication::openLaterWindows()
{
    if (!m_controlServer)
        startControlServer();
    const QList<WindowConfig> configs = std::exchange(m_laterWindows, {});
    for (const WindowConfig &config : configs)
        openWindow(config);
}

void HostApplication::loadPending(size_t index)
{
    if (m_windows[index].pageRequested)
        return;
    m_windows[index].pageRequested = true;
    // The widget shows no text: the fonts are read when the first page that has text is built,
    // after the widget's first frame.
    if (index > 0)
        registerPageModules();
    Page *page = loadPage(m_windows[index].view, m_windows[index].config.pageAddress, m_windows[index].bridge,
                          ServiceAddresses::fromEnvironment());
    m_windows[index].page = page;
}

void HostApplication::reloadPage(size_t index)
{
    Window &window = m_windows[index];
    if (!window.page)
        return;
    // The views go first, then the providers they bound to; the engine keeps its types.
    window.view->setSource(QUrl());
    window.page->deleteLater();
    window.page = nullptr;
    window.view->engine()->clearComponentCache();
    window.pageRequested = false;
    loadPending(index);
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
    // The pages are 2D: without a depth buffer the scene graph draws opaque batches back to front,
    // and no view clips through a rotated item (the one case for a stencil). Each window saves a
    // depth-stencil buffer of 4 bytes a pixel, 8 MB for the overlay on a 1920 x 1080 monitor.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    view->setFormat(format);
    QQuickGraphicsConfiguration graphics = view->graphicsConfiguration();
    graphics.setDepthBufferFor2D(false);
    view->setGraphicsConfiguration(graphics);
    view->resize(config.innerSize);
    view->setMinimumSize(config.innerSize);
    view->setMaximumSize(config.innerSize);
    if (!config.focusOnCreate)
        view->setProperty("_q_showWithoutActivating", true);

    // Both windows exist from the start; only "main" is shown.
    view->create();
    traceFrames(view, config.label, /*traceShows*/ !config.visibleAtStart);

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
    const size_t index = m_windows.size() - 1;
    window.bridge->setReloader([this, index] { reloadPage(index); });
    window.bridge->setMotionPreference(m_motion.get());
    loadPending(index);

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
