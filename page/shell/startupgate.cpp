#include "startupgate.h"

#include "agentserviceclient.h"

#include <QCoroTimer>
#include <QPointer>

namespace zorv {
namespace {

QCoro::Task<> waitUntilHealthy(QPointer<StartupGate> gate, AgentServiceClient *client,
                               std::chrono::milliseconds retryInterval, std::function<void()> attempted)
{
    while (gate) {
        attempted();
        try {
            co_await client->health();
            co_return;
        } catch (const std::exception &) {
            // The service is not up yet; the notice stays and we ask again.
        }
        if (!gate)
            co_return;
        co_await QCoro::sleepFor(retryInterval);
    }
}

} // namespace

StartupGate::StartupGate(AgentServiceClient *client, QObject *parent, std::chrono::milliseconds retryInterval)
    : QObject(parent), m_client(client), m_retryInterval(retryInterval)
{
}

void StartupGate::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<StartupGate> self(this);
    auto attempted = [self] {
        if (self) {
            ++self->m_attempts;
            emit self->attemptsChanged();
        }
    };
    QCoro::connect(waitUntilHealthy(self, m_client, m_retryInterval, attempted), this, [this] {
        m_ready = true;
        emit readyChanged();
    });
}

} // namespace zorv
