#include "accountsession.h"

#include "authprovider.h"
#include "rechargeprovider.h"
#include "signinform.h"
#include "texts.h"
#include "tokensprovider.h"
#include "verification.h"

#include <QPointer>

namespace zorv {

AccountSession::AccountSession(AgentServiceClient *client, Preferences *preferences, Texts *texts, HostBridge *host,
                               std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_auth(new AuthProvider(client, preferences, this)),
      m_tokens(new TokensProvider(client, preferences, this)),
      m_signInForm(new SignInForm(m_auth, preferences, texts, this)),
      m_verification(new Verification(m_auth, this)),
      m_recharge(new RechargeProvider(client, m_tokens, texts, host, openUrl, this))
{
    m_signInForm->termsUrl = QUrl(qEnvironmentVariable("ZORV_TERMS_URL", QStringLiteral("https://zorv.app/terms")));
    m_signInForm->privacyUrl =
        QUrl(qEnvironmentVariable("ZORV_PRIVACY_URL", QStringLiteral("https://zorv.app/privacy")));
    m_signInForm->openUrl = std::move(openUrl);
    connect(texts, &Texts::languageChanged, this, &AccountSession::verifySubtitleChanged);
    connect(m_auth, &AuthProvider::userChanged, this, &AccountSession::verifySubtitleChanged);
    // A purchase belongs to the account that started it.
    connect(m_auth, &AuthProvider::statusChanged, m_recharge, [this] {
        if (m_auth->status() != AuthProvider::Authenticated)
            m_recharge->abandon();
    });
}

void AccountSession::start()
{
    m_auth->start();
    m_tokens->start();
}

QString AccountSession::verifySubtitle() const
{
    return m_texts->text(QStringLiteral("auth.verify.subtitle"), {{QStringLiteral("email"), m_auth->email()}});
}

QCoro::Task<> AccountSession::signOutAndLeave()
{
    QPointer<AccountSession> self(this);
    co_await m_auth->logout();
    if (self) // the window may have closed while the service answered
        emit signedOut();
}

} // namespace zorv
