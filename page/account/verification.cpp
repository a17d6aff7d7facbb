#include "verification.h"

#include "authprovider.h"

#include <QPointer>

namespace zorv {

Verification::Verification(AuthProvider *auth, QObject *parent) : QObject(parent), m_auth(auth)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (--m_cooldown <= 0) {
            m_cooldown = 0;
            m_tick.stop();
        }
        emit changed();
    });
    connect(m_auth, &AuthProvider::statusChanged, this, [this] {
        if (m_auth->status() != AuthProvider::Unverified)
            reset();
    });
}

void Verification::reset()
{
    ++m_visit;
    m_tick.stop();
    if (!m_sending && m_cooldown == 0 && m_notice.isEmpty())
        return;
    m_sending = false;
    m_cooldown = 0;
    m_notice.clear();
    emit changed();
}

void Verification::resend()
{
    if (m_sending || m_cooldown > 0)
        return;
    m_sending = true;
    m_notice.clear();
    emit changed();
    auto run = [](QPointer<Verification> self, AuthProvider *auth, int visit) -> QCoro::Task<> {
        bool sent = true;
        try {
            co_await auth->resendVerification();
        } catch (const std::exception &) {
            sent = false;
        }
        if (!self || self->m_visit != visit)
            co_return;
        self->m_sending = false;
        self->m_notice = sent ? QStringLiteral("sent") : QStringLiteral("error");
        if (sent) {
            self->m_cooldown = cooldownSeconds;
            self->m_tick.start();
        }
        emit self->changed();
    };
    run(QPointer<Verification>(this), m_auth, m_visit);
}

void Verification::otherAccount()
{
    m_auth->logout();
}

} // namespace zorv
