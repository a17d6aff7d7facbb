/*
 * Builds the providers and the session on one shared client and one set of preferences, and passes
 * sign-in changes to the agents and their requests for an account check back.
 */
#include "pagehost.h"

namespace zorv::reliability {

PageHost::PageHost(const QUrl &agentService, QObject *parent)
    : QObject(parent),
      m_client(agentService, &m_network),
      m_preferences(nullptr),
      m_texts(&m_preferences),
      m_auth(&m_client, &m_preferences),
      m_tokens(&m_client, &m_preferences),
      m_agents(&m_client, &m_preferences),
      m_session(&m_client, &m_agents, &m_auth, &m_tokens, &m_preferences, &m_texts, {})
{
    connect(&m_auth, &AuthProvider::statusChanged, &m_agents,
            [this] { m_agents.setAuthenticated(m_auth.status() == AuthProvider::Authenticated); });
    connect(&m_agents, &AgentsProvider::accountCheckNeeded, &m_auth, [this] { m_auth.refresh(); });
}

PageHost::~PageHost()
{
    // Requests still out end (with a failure) while every provider is whole.
    m_client.shutDown();
}

// The constructor has already connected the signals, so a status change during these calls reaches
// the agents.
void PageHost::start()
{
    m_texts.start();
    m_auth.start();
    m_tokens.start();
    m_agents.start();
    m_session.start();
}

} // namespace zorv::reliability
