/*
 * Repeats a health request until one succeeds, then opens the gate. A failed attempt starts the
 * single-shot timer, which runs the next one, so attempts do not overlap.
 */
#include "startupgate.h"

#include "agentserviceclient.h"

#include <QPointer>

namespace zorv {

StartupGate::StartupGate(AgentServiceClient *client, QObject *parent, std::chrono::milliseconds retryInterval,
                         std::chrono::milliseconds attemptLimit)
    : QObject(parent), m_client(client), m_attemptLimit(attemptLimit)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &StartupGate::attempt);
}

void StartupGate::start()
{
    if (m_started)
        return;
    m_started = true;
    attempt();
}

QCoro::Task<> StartupGate::attempt()
{
    // The gate may be deleted during the wait, so this guard is checked before members are touched
    // again.
    QPointer<StartupGate> self(this);
    ++m_attempts;
    emit attemptsChanged();
    auto *deadline = AbortSignal::after(m_attemptLimit, this);
    bool healthy = false;
    try {
        co_await m_client->health(deadline);
        healthy = true;
    } catch (const std::exception &) {
        // The service is not up yet (or did not answer in time); the notice stays and we ask again.
    }
    if (!self)
        co_return;
    deadline->deleteLater();
    if (!healthy) {
        // With the defaults, an unanswered attempt ends after 5000 ms and the next follows 800 ms
        // later.
        m_retryTimer.start();
        co_return;
    }
    m_ready = true;
    emit readyChanged();
}

} // namespace zorv
