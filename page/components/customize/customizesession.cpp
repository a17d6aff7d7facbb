#include "customizesession.h"

#include "agentselect.h"
#include "agentsprovider.h"
#include "agentstage.h"
#include "authprovider.h"
#include "corestage.h"
#include "modelchip.h"

namespace zorv {

CustomizeSession::CustomizeSession(AgentServiceClient *client, Preferences *preferences, Texts *texts,
                                   AuthProvider *auth, QObject *parent)
    : QObject(parent),
      m_client(client),
      m_texts(texts),
      m_agents(new AgentsProvider(client, preferences, this)),
      m_stage(new AgentStage(m_agents, texts, this)),
      m_agentSelect(new AgentSelect(m_agents, texts, this)),
      m_modelChip(new ModelChip(m_agents, texts, this)),
      m_coreStage(new CoreStage(this))
{
    connect(auth, &AuthProvider::statusChanged, m_agents,
            [this, auth] { m_agents->setAuthenticated(auth->status() == AuthProvider::Authenticated); });
    connect(m_agents, &AgentsProvider::accountCheckNeeded, auth, [auth] { auth->refresh(); });
    connect(m_agents, &AgentsProvider::currentAgentChanged, this, &CustomizeSession::publishTheme);
}

void CustomizeSession::start()
{
    m_agents->start();
}

void CustomizeSession::publishTheme()
{
    const CoreTheme theme = m_agents->currentTheme();
    if (m_publishedTheme == theme)
        return;
    m_publishedTheme = theme;
    emit coreThemeChanged(theme);
}

void CustomizeSession::prepareEditor(const QString &focusPackage, const QStringList &freshPackages)
{
    m_opening = {focusPackage, freshPackages};
}

CustomizeSession::EditorOpening CustomizeSession::takeEditorOpening()
{
    return std::exchange(m_opening, {});
}

} // namespace zorv
