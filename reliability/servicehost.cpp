/*
 * Builds the service afresh on each start, over one data directory and one set of faults. Both
 * starts go through listen(), which sets the demo agent's pace before it opens the port; stop()
 * saves the state and then destroys the service.
 */
#include "servicehost.h"

#include "agentstandin.h"
#include "chatstandin.h"

namespace zorv::reliability {

ServiceHost::ServiceHost(QObject *parent) : QObject(parent) {}

// Defined here, where AgentStandIn is a complete type: the header only declares it, and unique_ptr
// cannot delete it there.
ServiceHost::~ServiceHost() = default;

bool ServiceHost::start()
{
    return listen(0);
}

void ServiceHost::stop()
{
    if (!m_service)
        return;
    m_service->saveNow();
    m_service.reset();
}

bool ServiceHost::startAgain()
{
    return !m_service && m_port != 0 && listen(m_port);
}

bool ServiceHost::listen(quint16 port)
{
    standin::AgentStandIn::Options options;
    options.dataDirectory = m_data.path();
    options.stateFile = m_data.filePath(QStringLiteral("state.json"));
    options.startingTokens = 1e9; // thousands of runs, and never the out-of-tokens notice
    m_service = std::make_unique<standin::AgentStandIn>(options, &m_faults);
    auto *chats = m_service->findChild<standin::ChatStandIn *>();
    chats->chunkIntervalMs = chunkIntervalMs;
    chats->chunkCharacters = chunkCharacters;
    connect(chats, &standin::ChatStandIn::changed, this, &ServiceHost::changed);
    const quint16 listening = m_service->listen(port);
    // A restart that got a different port counts as failed, because url() must not change.
    if (listening == 0 || (port != 0 && listening != port)) {
        m_service.reset();
        return false;
    }
    m_port = listening;
    return true;
}

} // namespace zorv::reliability
