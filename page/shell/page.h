#pragma once

#include "pageaddress.h"
#include "serviceaddresses.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("i18nprovider.h")
Q_MOC_INCLUDE("navigation.h")
Q_MOC_INCLUDE("overlay.h")
Q_MOC_INCLUDE("widgetcontroller.h")
Q_MOC_INCLUDE("updatesprovider.h")
Q_MOC_INCLUDE("overlaypresence.h")
Q_MOC_INCLUDE("authprovider.h")
Q_MOC_INCLUDE("tokensprovider.h")
Q_MOC_INCLUDE("signinform.h")
Q_MOC_INCLUDE("verification.h")

class QNetworkAccessManager;

namespace zorv {

class AgentServiceClient;
class AuthProvider;
class SignInForm;
class TokensProvider;
class Verification;
class Choreography;
class OverlayPresence;
class LauncherClient;
class ToolsServiceClient;
class UpdatesProvider;
class HostBridge;
class I18nProvider;
class Navigation;
class Overlay;
class PageEvents;
class Preferences;
class StartupGate;
class WidgetController;

// One window's page: its role and the state holders of that role. QML reaches every provider
// through the page, so two windows never share one.
class Page : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the host for each window")
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)
    Q_PROPERTY(bool insideHost READ insideHost CONSTANT)
    Q_PROPERTY(I18nProvider *i18n READ i18n CONSTANT)
    Q_PROPERTY(Navigation *navigation READ navigation CONSTANT)
    Q_PROPERTY(Overlay *overlay READ overlay CONSTANT)
    Q_PROPERTY(WidgetController *widget READ widget CONSTANT)
    Q_PROPERTY(UpdatesProvider *updates READ updates CONSTANT)
    Q_PROPERTY(OverlayPresence *presence READ presence CONSTANT)
    Q_PROPERTY(AuthProvider *auth READ auth CONSTANT)
    Q_PROPERTY(TokensProvider *tokens READ tokens CONSTANT)
    Q_PROPERTY(SignInForm *signInForm READ signInForm CONSTANT)
    Q_PROPERTY(Verification *verification READ verification CONSTANT)
    Q_PROPERTY(QString verifySubtitle READ verifySubtitle NOTIFY verifySubtitleChanged)
public:
    Page(const PageAddress &address, HostBridge *host, const ServiceAddresses &services,
         QObject *parent = nullptr);
    ~Page() override;

    // Reads stored preferences and starts the overlay's start-up gate.
    void start();

    // The QML file that shows this page.
    QUrl rootComponent() const;

    QString role() const { return roleName(m_address.role); }
    QString preview() const { return previewName(m_address.preview); }
    PageAddress address() const { return m_address; }
    bool insideHost() const { return m_host != nullptr; }

    HostBridge *host() const { return m_host; }
    PageEvents *events() const { return m_events; }
    Preferences *preferences() const { return m_preferences; }
    AgentServiceClient *agentService() const { return m_agentService; }
    LauncherClient *launcher() const { return m_launcher; }
    ToolsServiceClient *toolsService() const { return m_toolsService; }
    UpdatesProvider *updates() const { return m_updates; }
    I18nProvider *i18n() const { return m_i18n; }
    Navigation *navigation() const { return m_navigation; }
    Overlay *overlay() const { return m_overlay; }
    StartupGate *startupGate() const { return m_startupGate; }
    WidgetController *widget() const { return m_widget; }
    Choreography *choreography() const { return m_choreography; }
    OverlayPresence *presence() const { return m_presence; }

    AuthProvider *auth() const { return m_auth; }
    TokensProvider *tokens() const { return m_tokens; }
    SignInForm *signInForm() const { return m_signInForm; }
    Verification *verification() const { return m_verification; }
    QString verifySubtitle() const;

    Q_INVOKABLE void openUrl(const QString &url);
    // The account card's sign-out: `logout`, and once it has finished the account view is left for
    // the chat (the sign-in form shows meanwhile, as the status changes).
    Q_INVOKABLE void signOut() { signOutAndLeave(); }
    QCoro::Task<> signOutAndLeave();

signals:
    void verifySubtitleChanged();

private:
    void buildOverlay();

    PageAddress m_address;
    HostBridge *m_host;
    QNetworkAccessManager *m_network;
    PageEvents *m_events;
    Preferences *m_preferences;
    AgentServiceClient *m_agentService;
    LauncherClient *m_launcher;
    ToolsServiceClient *m_toolsService;
    I18nProvider *m_i18n;
    Navigation *m_navigation = nullptr;
    StartupGate *m_startupGate = nullptr;
    Overlay *m_overlay = nullptr;
    WidgetController *m_widget = nullptr;
    Choreography *m_choreography;
    OverlayPresence *m_presence = nullptr;
    UpdatesProvider *m_updates = nullptr;
    AuthProvider *m_auth = nullptr;
    TokensProvider *m_tokens = nullptr;
    SignInForm *m_signInForm = nullptr;
    Verification *m_verification = nullptr;
};

} // namespace zorv
