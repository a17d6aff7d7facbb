#include "page.h"

#include "agentserviceclient.h"
#include "authprovider.h"
#include "signinform.h"
#include "tokensprovider.h"
#include "verification.h"
#include "choreography.h"
#include "overlaypresence.h"
#include "hostbridge.h"
#include "i18nprovider.h"
#include "launcherclient.h"
#include "toolsserviceclient.h"
#include "updatesprovider.h"
#include "navigation.h"
#include "overlay.h"
#include "pageevents.h"
#include "preferences.h"
#include "startupgate.h"
#include "systemopener.h"
#include "widgetcontroller.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace zorv {

Page::Page(const PageAddress &address, HostBridge *host, const ServiceAddresses &services, QObject *parent)
    : QObject(parent),
      m_address(address),
      m_host(host),
      m_network(new QNetworkAccessManager(this)),
      m_events(new PageEvents(host, this)),
      m_preferences(new Preferences(host, this)),
      m_agentService(new AgentServiceClient(services.agent, m_network, this)),
      m_launcher(new LauncherClient(services.launcher, m_network, this)),
      m_toolsService(new ToolsServiceClient(services.tools, m_network, this)),
      m_i18n(new I18nProvider(m_preferences, this)),
      m_choreography(new Choreography(host, m_preferences, m_events, this))
{
    if (m_address.preview != PreviewRoute::None)
        return;
    if (m_address.role == PageRole::Widget)
        m_widget = new WidgetController(m_address, m_host, m_preferences, m_events, m_choreography, this);
    else
        buildOverlay();
}

Page::~Page()
{
    // Requests still out are aborted while every provider is whole: their coroutines resume
    // (with a failure) into live objects, and none is left waiting on a deleted reply.
    m_agentService->shutDown();
    m_launcher->shutDown();
    m_toolsService->shutDown();
}

void Page::buildOverlay()
{
    // Providers in their fixed order, outermost first; the overlay root comes last.
    m_auth = new AuthProvider(m_agentService, m_preferences, this);
    m_tokens = new TokensProvider(m_agentService, m_preferences, this);
    m_updates = new UpdatesProvider(m_agentService, m_launcher, this);
    connect(m_auth, &AuthProvider::statusChanged, m_updates, [this] { m_updates->setAuthenticated(m_auth->loggedInLayout()); });
    // Periodic update checks run only while the overlay is on screen.
    if (HostWindow *window = m_host ? m_host->currentWindow() : nullptr) {
        m_updates->setVisible(window->isVisible());
        connect(window, &HostWindow::visibleChanged, m_updates, &UpdatesProvider::setVisible);
    }

    m_signInForm = new SignInForm(m_auth, m_preferences, [this](const QString &key) { return m_i18n->text(key); }, this);
    m_signInForm->termsUrl = QUrl(qEnvironmentVariable("ZORV_TERMS_URL", QStringLiteral("https://zorv.app/terms")));
    m_signInForm->privacyUrl = QUrl(qEnvironmentVariable("ZORV_PRIVACY_URL", QStringLiteral("https://zorv.app/privacy")));
    m_signInForm->openUrl = [this](const QUrl &url) { openWithSystem(m_host, url); };
    connect(m_i18n, &I18nProvider::languageChanged, m_signInForm, &SignInForm::retranslate);
    m_verification = new Verification(m_auth, this);
    connect(m_i18n, &I18nProvider::languageChanged, this, &Page::verifySubtitleChanged);
    connect(m_auth, &AuthProvider::userChanged, this, &Page::verifySubtitleChanged);

    m_navigation = new Navigation(this);
    m_startupGate = new StartupGate(m_agentService, this);
    m_overlay = new Overlay(m_navigation, m_startupGate, this);
    m_overlay->hooks().closeUpdateDialog = [this] {
        if (!m_updates->dialogOpen())
            return false;
        m_updates->closeDialog(); // stays open during the hand-off, and Escape does nothing else
        return true;
    };

    m_presence = new OverlayPresence(m_host, m_preferences, m_events, m_choreography, this);
    connect(m_overlay, &Overlay::collapseRequested, m_choreography, [this] { m_choreography->collapse(); });
}

void Page::start()
{
    m_i18n->start();
    if (m_auth)
        m_auth->start();
    if (m_tokens)
        m_tokens->start();
    if (m_startupGate)
        m_startupGate->start();
    if (m_updates)
        m_updates->start();
    if (m_presence)
        m_presence->start();
    if (m_widget)
        m_widget->start();
}

QUrl Page::rootComponent() const
{
    const QString base = QStringLiteral("qrc:/qt/qml/Zorv/Shell/");
    if (m_address.preview != PreviewRoute::None)
        return QUrl(base + QStringLiteral("PreviewRoot.qml"));
    if (m_address.role == PageRole::Widget)
        return QUrl(base + QStringLiteral("WidgetRoot.qml"));
    return QUrl(base + QStringLiteral("OverlayRoot.qml"));
}

QString Page::verifySubtitle() const
{
    if (!m_auth)
        return {};
    return m_i18n->text(QStringLiteral("auth.verify.subtitle"), {{QStringLiteral("email"), m_auth->email()}});
}

QCoro::Task<> Page::signOutAndLeave()
{
    if (!m_auth)
        co_return;
    QPointer<Page> self(this);
    co_await m_auth->logout();
    if (self) // the window may have closed while the service answered
        self->m_navigation->resetSilent();
}

void Page::openUrl(const QString &url)
{
    openWithSystem(m_host, QUrl(url));
}

} // namespace zorv
