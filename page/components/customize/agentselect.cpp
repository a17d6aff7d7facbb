#include "agentselect.h"

#include "agentsprovider.h"
#include "catalogue.h"
#include "texts.h"

namespace zorv {

AgentSelect::AgentSelect(AgentsProvider *agents, Texts *texts, QObject *parent)
    : QObject(parent), m_agents(agents), m_texts(texts)
{
    connect(agents, &AgentsProvider::currentAgentChanged, this, &AgentSelect::changed);
    connect(agents->agents(), &Catalogue::statusChanged, this, &AgentSelect::changed);
    connect(agents->agents(), &Catalogue::countChanged, this, &AgentSelect::changed);
    connect(texts, &Texts::languageChanged, this, &AgentSelect::changed);
}

QString AgentSelect::triggerText() const
{
    const Catalogue *list = m_agents->agents();
    if (list->indexOf(m_agents->currentId()) >= 0)
        return list->nameOf(m_agents->currentId());
    return m_texts->text(list->loading() ? QStringLiteral("agents.loading") : QStringLiteral("composer.agents"));
}

bool AgentSelect::currentUnavailable() const
{
    const Catalogue *list = m_agents->agents();
    const int row = list->indexOf(m_agents->currentId());
    return row >= 0 && !list->data(list->index(row), Catalogue::AvailableRole).toBool();
}

QString AgentSelect::unavailableReason() const
{
    if (!currentUnavailable())
        return {};
    const Catalogue *list = m_agents->agents();
    return list->data(list->index(list->indexOf(m_agents->currentId())), Catalogue::UnavailableReasonRole).toString();
}

QString AgentSelect::errorRow() const
{
    const Catalogue *list = m_agents->agents();
    if (list->status() != Catalogue::Error)
        return {};
    return list->error().isEmpty() ? m_texts->text(QStringLiteral("agents.loadError")) : list->error();
}

QString AgentSelect::emptyRow() const
{
    const Catalogue *list = m_agents->agents();
    if (list->status() == Catalogue::Error || list->count() > 0)
        return {};
    return m_texts->text(list->loading() ? QStringLiteral("agents.loading") : QStringLiteral("agents.empty"));
}

bool AgentSelect::choose(const QString &agentId)
{
    const Catalogue *list = m_agents->agents();
    const int row = list->indexOf(agentId);
    if (row < 0 || !list->data(list->index(row), Catalogue::AvailableRole).toBool())
        return false;
    m_agents->selectAgent(agentId);
    return true;
}

} // namespace zorv
