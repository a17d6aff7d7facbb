#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("authprovider.h")
Q_MOC_INCLUDE("rechargeprovider.h")
Q_MOC_INCLUDE("signinform.h")
Q_MOC_INCLUDE("tokensprovider.h")
Q_MOC_INCLUDE("verification.h")

namespace zorv {

class AgentServiceClient;
class AuthProvider;
class HostBridge;
class Preferences;
class RechargeProvider;
class SignInForm;
class Texts;
class TokensProvider;
class Verification;

// The account domain of a page: who is signed in, the token balance, the sign-in form and the
// verification screen and the recharge view, wired together. The page creates one and shows its screens.
class AccountSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(AuthProvider *auth READ auth CONSTANT)
    Q_PROPERTY(TokensProvider *tokens READ tokens CONSTANT)
    Q_PROPERTY(SignInForm *signInForm READ signInForm CONSTANT)
    Q_PROPERTY(Verification *verification READ verification CONSTANT)
    Q_PROPERTY(RechargeProvider *recharge READ recharge CONSTANT)
    Q_PROPERTY(QString verifySubtitle READ verifySubtitle NOTIFY verifySubtitleChanged)
public:
    // openUrl is the system opener (terms and privacy pages, and the payment page outside the
    // host); host is null outside the desktop host.
    AccountSession(AgentServiceClient *client, Preferences *preferences, Texts *texts, HostBridge *host,
                   std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);

    // Asks who is signed in and shows the stored balance, then refreshes it.
    void start();

    AuthProvider *auth() const { return m_auth; }
    TokensProvider *tokens() const { return m_tokens; }
    SignInForm *signInForm() const { return m_signInForm; }
    Verification *verification() const { return m_verification; }
    RechargeProvider *recharge() const { return m_recharge; }
    // The verification screen's subtitle, with the address filled in.
    QString verifySubtitle() const;

    // The account card's sign-out: `logout`, then signedOut() so the page leaves the account view
    // (the sign-in form shows meanwhile, as the status changes).
    Q_INVOKABLE void signOut() { signOutAndLeave(); }
    QCoro::Task<> signOutAndLeave();

signals:
    void verifySubtitleChanged();
    void signedOut();

private:
    Texts *m_texts;
    AuthProvider *m_auth;
    TokensProvider *m_tokens;
    SignInForm *m_signInForm;
    Verification *m_verification;
    RechargeProvider *m_recharge;
};

} // namespace zorv
