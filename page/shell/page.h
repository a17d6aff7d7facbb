/*
 * Declares the object through which QML reaches one window's state. Its properties are CONSTANT
 * because the pointers behind them are set during construction and not replaced afterwards. Which
 * of them are null depends on the page's address: a widget page has only the widget controller
 * beside the shared pieces, an overlay page has the shell and domains, and a preview has neither.
 * Code that uses an accessor must allow for that.
 */
#pragma once

#include "pageaddress.h"
#include "serviceaddresses.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The generated meta-object code needs the full type of each pointer property, while this header
// only forward-declares them. A new property of such a type needs its own line here; types used by
// plain accessors alone, such as StartupGate, do not.
Q_MOC_INCLUDE("accountsession.h")
Q_MOC_INCLUDE("conversationsession.h")
Q_MOC_INCLUDE("customizesession.h")
Q_MOC_INCLUDE("i18nprovider.h")
Q_MOC_INCLUDE("imageeditorsession.h")
Q_MOC_INCLUDE("navigation.h")
Q_MOC_INCLUDE("newagentprovider.h")
Q_MOC_INCLUDE("overlay.h")
Q_MOC_INCLUDE("supportsession.h")
Q_MOC_INCLUDE("toolssession.h")
Q_MOC_INCLUDE("tutorialprovider.h")
Q_MOC_INCLUDE("updatesprovider.h")
Q_MOC_INCLUDE("widgetcontroller.h")

class QNetworkAccessManager;

namespace zorv {

class AccountSession;
class AgentServiceClient;
class Choreography;
class ConversationSession;
class CustomizeSession;
class HostBridge;
class I18nProvider;
class ImageEditorSession;
class LauncherClient;
class Navigation;
class NewAgentProvider;
class Overlay;
class OverlayPresence;
class PageEvents;
class Preferences;
class StartupGate;
class SupportSession;
class ToolsServiceClient;
class ToolsSession;
class TutorialProvider;
class UpdatesProvider;
class WidgetController;

// One window's page and the composition root of its state: the shared pieces (network, host
// bridge, events, preferences, texts, service clients), the shell's own objects, and one object
// per domain, which builds and wires that domain's providers. QML reaches everything through its
// own window's page, so two windows never share a provider.
class Page : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the host for each window")
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)
    Q_PROPERTY(bool corePreview READ corePreview CONSTANT)
    Q_PROPERTY(bool insideHost READ insideHost CONSTANT)
    Q_PROPERTY(I18nProvider *i18n READ i18n CONSTANT)
    Q_PROPERTY(Navigation *navigation READ navigation CONSTANT)
    Q_PROPERTY(Overlay *overlay READ overlay CONSTANT)
    Q_PROPERTY(WidgetController *widget READ widget CONSTANT)
    Q_PROPERTY(UpdatesProvider *updates READ updates CONSTANT)
    Q_PROPERTY(AccountSession *account READ account CONSTANT)
    Q_PROPERTY(CustomizeSession *customize READ customize CONSTANT)
    Q_PROPERTY(ToolsSession *tools READ tools CONSTANT)
    Q_PROPERTY(TutorialProvider *tutorial READ tutorial CONSTANT)
    Q_PROPERTY(NewAgentProvider *newAgent READ newAgent CONSTANT)
    Q_PROPERTY(ConversationSession *conversation READ conversation CONSTANT)
    Q_PROPERTY(SupportSession *support READ support CONSTANT)
    Q_PROPERTY(ImageEditorSession *imageEditor READ imageEditor CONSTANT)
public:
    // The address is copied. The host may be null, for a page shown outside it, and is not owned:
    // it must stay valid for as long as the page's objects use it.
    Page(const PageAddress &address, HostBridge *host, const ServiceAddresses &services,
         QObject *parent = nullptr);
    ~Page() override;

    // Reads stored preferences and starts the overlay's start-up gate.
    void start();

    // The QML file that shows this page.
    QUrl rootComponent() const;

    // Both names are worked out from the stored address at each call, which does not change, so
    // CONSTANT holds for them.
    QString role() const { return roleName(m_address.role); }
    QString preview() const { return previewName(m_address.preview); }
    // True for the one preview route, Core; for other previews only the preview name tells them
    // apart.
    bool corePreview() const { return m_address.preview == PreviewRoute::Core; }
    PageAddress address() const { return m_address; }
    bool insideHost() const { return m_host != nullptr; }

    // Shared pieces.
    HostBridge *host() const { return m_host; }
    PageEvents *events() const { return m_events; }
    Preferences *preferences() const { return m_preferences; }
    I18nProvider *i18n() const { return m_i18n; }
    // The three clients are children of the page and share its network manager. Callers borrow
    // them and must not delete them or keep them beyond the page.
    AgentServiceClient *agentService() const { return m_agentService; }
    LauncherClient *launcher() const { return m_launcher; }
    ToolsServiceClient *toolsService() const { return m_toolsService; }

    // The shell.
    Navigation *navigation() const { return m_navigation; }
    Overlay *overlay() const { return m_overlay; }
    // Not a property of the page; QML reaches the gate through the overlay's startup property.
    StartupGate *startupGate() const { return m_startupGate; }
    OverlayPresence *presence() const { return m_presence; }
    // Null on overlay and preview pages.
    WidgetController *widget() const { return m_widget; }
    // Present on every page, unlike the rest of this group, since it is made before the role is
    // looked at. The widget controller and the overlay's presence both take it.
    Choreography *choreography() const { return m_choreography; }

    // Domains (overlay only).
    UpdatesProvider *updates() const { return m_updates; }
    AccountSession *account() const { return m_account; }
    CustomizeSession *customize() const { return m_customize; }
    ToolsSession *tools() const { return m_tools; }
    TutorialProvider *tutorial() const { return m_tutorial; }
    NewAgentProvider *newAgent() const { return m_newAgent; }
    ConversationSession *conversation() const { return m_conversation; }
    SupportSession *support() const { return m_support; }
    ImageEditorSession *imageEditor() const { return m_imageEditor; }

signals:
    // Outside the host, asks whoever shows the page to build it afresh; the host does that itself.
    void reloadRequested();

private:
    // Called once, from the constructor, and only for an overlay that is not a preview. The shared
    // pieces must already exist.
    void buildOverlay();

    // Members are initialised in the order they stand here, whatever the constructor's list says.
    // The network manager must stay above the clients, and events and preferences above the
    // choreography.
    PageAddress m_address;
    HostBridge *m_host;
    QNetworkAccessManager *m_network;
    PageEvents *m_events;
    Preferences *m_preferences;
    I18nProvider *m_i18n;
    AgentServiceClient *m_agentService;
    LauncherClient *m_launcher;
    ToolsServiceClient *m_toolsService;
    Choreography *m_choreography;
    // From here down, null means that this page does not have the object. The constructor fills in
    // what applies, and start() tests these pointers to decide what to start.
    WidgetController *m_widget = nullptr;
    Navigation *m_navigation = nullptr;
    StartupGate *m_startupGate = nullptr;
    Overlay *m_overlay = nullptr;
    OverlayPresence *m_presence = nullptr;
    UpdatesProvider *m_updates = nullptr;
    AccountSession *m_account = nullptr;
    CustomizeSession *m_customize = nullptr;
    ToolsSession *m_tools = nullptr;
    TutorialProvider *m_tutorial = nullptr;
    NewAgentProvider *m_newAgent = nullptr;
    ConversationSession *m_conversation = nullptr;
    SupportSession *m_support = nullptr;
    ImageEditorSession *m_imageEditor = nullptr;
};

} // namespace zorv
