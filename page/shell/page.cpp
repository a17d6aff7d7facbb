/*
 * Builds the objects behind one window, connects them and starts them. The constructor makes the
 * shared pieces first, then stops for a preview, builds a widget controller, or builds the whole
 * overlay. In the overlay, objects take pointers to those made before them and otherwise talk
 * through signals and callbacks connected here. Nothing is started until start() is called, which
 * goes through whatever this kind of page has.
 */
#include "page.h"

#include "accountsession.h"
#include "agentserviceclient.h"
#include "authprovider.h"
#include "choreography.h"
#include "composer.h"
#include "conversationsession.h"
#include "customizesession.h"
#include "hostbridge.h"
#include "i18nprovider.h"
#include "imageeditorsession.h"
#include "launcherclient.h"
#include "navigation.h"
#include "newagentprovider.h"
#include "newsprovider.h"
#include "overlay.h"
#include "overlaypresence.h"
#include "pageevents.h"
#include "tokensprovider.h"
#include "preferences.h"
#include "startupgate.h"
#include "supportsession.h"
#include "systemopener.h"
#include "toolsserviceclient.h"
#include "toolssession.h"
#include "tutorialprovider.h"
#include "updatesprovider.h"
#include "widgetcontroller.h"

#include <QNetworkAccessManager>

namespace zorv {

// The initialisers use one another: the clients need m_network, and the choreography needs the
// preferences and events. They run in the order the members are declared, so that order must hold
// too.
Page::Page(const PageAddress &address, HostBridge *host, const ServiceAddresses &services, QObject *parent)
    : QObject(parent),
      m_address(address),
      m_host(host),
      m_network(new QNetworkAccessManager(this)),
      m_events(new PageEvents(host, this)),
      m_preferences(new Preferences(host, this)),
      m_i18n(new I18nProvider(m_preferences, this)),
      m_agentService(new AgentServiceClient(services.agent, m_network, this)),
      m_launcher(new LauncherClient(services.launcher, m_network, this)),
      m_toolsService(new ToolsServiceClient(services.tools, m_network, this)),
      m_choreography(new Choreography(host, m_preferences, m_events, this))
{
    // A preview wins over the role. Such a page has the shared pieces, but its shell, widget and
    // domain pointers stay null.
    if (m_address.preview != PreviewRoute::None)
        return;
    if (m_address.role == PageRole::Widget)
        m_widget = new WidgetController(m_address, m_host, m_preferences, m_events, m_choreography, this);
    else
        buildOverlay();
}

// The children are deleted by the QObject base destructor, after this body has run, so the clients
// can be shut down here while the providers still exist.
Page::~Page()
{
    // Requests still out are aborted while every provider is whole: their coroutines resume
    // (with a failure) into live objects, and none is left waiting on a deleted reply.
    m_agentService->shutDown();
    m_launcher->shutDown();
    m_toolsService->shutDown();
}

// The order below matters: the account supplies auth() to the customize session, whose agents()
// then go to the tutorial, the conversation and the new-agent wizard. Moving a line above its
// source would pass on a null pointer.
void Page::buildOverlay()
{
    // The shell.
    m_navigation = new Navigation(this);
    m_startupGate = new StartupGate(m_agentService, this);
    m_presence = new OverlayPresence(m_host, m_preferences, m_events, m_choreography, this);

    // One object per domain, in the fixed order of their providers.
    m_account = new AccountSession(m_agentService, m_preferences, m_i18n, m_host,
                                   [this](const QUrl &url) { openWithSystem(m_host, url); }, this);
    connect(m_account, &AccountSession::signedOut, m_navigation, &Navigation::resetSilent);
    m_navigation->addScreen(Navigation::Recharge);
    m_customize = new CustomizeSession(m_agentService, m_preferences, m_i18n, m_account->auth(), this);
    connect(m_customize, &CustomizeSession::coreThemeChanged, m_presence, &OverlayPresence::reportCoreTheme);
    m_tools = new ToolsSession(m_toolsService, m_agentService, m_network, m_customize, m_i18n, this);
    m_tutorial = new TutorialProvider(m_account->auth(), m_customize->agents(), m_navigation,
                                      [this](std::optional<QPointF> origin) { return m_choreography->handOff(origin); },
                                      this);
    m_conversation = new ConversationSession(m_agentService, m_customize->agents(), m_account->auth(), m_account->tokens(), m_preferences,
                                             m_i18n, [this](const QUrl &url) { openWithSystem(m_host, url); }, this);
    // Destinations are view names; navigate() logs and ignores an unknown one. No returnTo is
    // passed, so "recharge" asked for from "main" leads back to "main".
    connect(m_conversation, &ConversationSession::destinationRequested, m_navigation,
            [this](const QString &destination) { m_navigation->navigate(destination); });
    m_support = new SupportSession(m_agentService, m_preferences, m_i18n, m_host,
                                   [this](const QUrl &url) { openWithSystem(m_host, url); }, this);
    // The gate's state is read on each change, so news is told only when the gate is ready, not
    // when it stops being so.
    connect(m_startupGate, &StartupGate::readyChanged, m_support->news(), [this] {
        if (m_startupGate->ready())
            m_support->news()->serviceReached();
    });
    m_updates = new UpdatesProvider(m_agentService, m_launcher, this);
    connect(m_account->auth(), &AuthProvider::statusChanged, m_updates,
            [this] { m_updates->setAuthenticated(m_account->auth()->loggedInLayout()); });
    // Periodic update checks run only while the overlay is on screen.
    if (HostWindow *window = m_host ? m_host->currentWindow() : nullptr) {
        // The signal reports later changes only, so the present visibility is handed over first.
        // Without a host or a current window neither step happens.
        m_updates->setVisible(window->isVisible());
        connect(window, &HostWindow::visibleChanged, m_updates, &UpdatesProvider::setVisible);
    }

    m_imageEditor = new ImageEditorSession(m_agentService, m_network, m_account->auth(), m_i18n,
                                           [this](const QUrl &url) { openWithSystem(m_host, url); }, this);
    m_newAgent = new NewAgentProvider(m_agentService, m_customize->agents(), m_i18n, this);

    m_overlay = new Overlay(m_navigation, m_startupGate, m_updates, this);
    // The wizard's Back and Escape step back through its steps before leaving it; "Cancel" starts
    // it over and shows the stage.
    m_overlay->setTutorial(m_tutorial);
    // Same pattern as for visibility: the current setting first, then its changes. Without a host
    // the tutorial keeps its own default.
    if (m_host) {
        m_tutorial->setReducedMotion(m_host->reducedMotion());
        connect(m_host, &HostBridge::reducedMotionChanged, m_tutorial,
                [this] { m_tutorial->setReducedMotion(m_host->reducedMotion()); });
    }
    // While the tutorial leads, the composer does not take the keyboard by itself.
    connect(m_tutorial, &TutorialProvider::phaseChanged, m_conversation,
            [this] { m_conversation->composer()->setTutorialActive(m_tutorial->active()); });
    // Each provider is asked to step back only while its view is current, as && stops early. True
    // ends Overlay::goBack() there; false lets Navigation::back() leave the view.
    m_overlay->setStepBack([this] {
        return (m_navigation->view() == Navigation::NewAgent && m_newAgent->back())
            || (m_navigation->view() == Navigation::ImageEditor && m_imageEditor->stepBack());
    });
    // Cancel goes straight to the stage from whichever step the wizard is on, without passing
    // through the step-back callback.
    connect(m_overlay, &Overlay::cancelRequested, this, [this] {
        m_newAgent->reset();
        m_navigation->navigate(Navigation::Customize);
    });
    connect(m_overlay, &Overlay::collapseRequested, m_choreography, [this] { m_choreography->collapse(); });
}

void Page::start()
{
    // The stored language is applied first, so texts looked up while the others start are already
    // in it.
    m_i18n->start();
    if (m_account)
        m_account->start();
    if (m_customize)
        m_customize->start();
    if (m_conversation)
        m_conversation->start();
    if (m_support)
        m_support->start();
    // Starts after the sessions. Its readyChanged connections were made in buildOverlay(), so a
    // change during this call is still heard.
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
    // Tests preview and role in the same order as the constructor, so the QML root matches the
    // objects that were built.
    const QString base = QStringLiteral("qrc:/qt/qml/Zorv/Shell/");
    if (m_address.preview != PreviewRoute::None)
        return QUrl(base + QStringLiteral("PreviewRoot.qml"));
    if (m_address.role == PageRole::Widget)
        return QUrl(base + QStringLiteral("WidgetRoot.qml"));
    return QUrl(base + QStringLiteral("OverlayRoot.qml"));
}

} // namespace zorv
