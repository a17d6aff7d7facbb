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
    if (!m_sending && m_cooldown == 0 && m_notice == NoNotice)
        return;
    m_sending = false;
    m_cooldown = 0;
    m_notice = NoNotice;
    emit changed();
}

void Verification::resend()
{
    if (m_sending || m_cooldown > 0)
        return;
    m_sending = true;
    m_notice = NoNotice;
    emit changed();
    send(m_visit);
}

QCoro::Task<> Verification::send(int visit)
{
    QPointer<Verification> self(this);
    bool sent = true;
    try {
        co_await m_auth->resendVerification();
    } catch (const std::exception &) {
        sent = false;
    }
    if (!self || m_visit != visit)
        co_return; // gone, or the screen was left meanwhile
    m_sending = false;
    m_notice = sent ? Sent : Failed;
    if (sent) {
        m_cooldown = cooldownSeconds;
        m_tick.start();
    }
    emit changed();
}

void Verification::otherAccount()
{
    m_auth->logout();
}

} // namespace zorv
