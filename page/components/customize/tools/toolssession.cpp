/*
 * Runs a page's MCP installs and answers which agent the workshop's stage shows. An install starts
 * in install() or installWritten(), onJobFinished() reloads the store after a success, and
 * finishJob() puts the job back for the next one. The agents store is reached through the
 * customize session at each use, and without it the stage queries return empty values.
 */
#include "toolssession.h"

#include "agentsprovider.h"
#include "catalogue.h"
#include "json.h"
#include "customizesession.h"
#include "mcpcreateinput.h"
#include "mcpinstalljob.h"

#include <QCoroTask>

namespace zorv {

ToolsSession::ToolsSession(ToolsServiceClient *tools, AgentServiceClient *agentService, QNetworkAccessManager *network,
                           CustomizeSession *customize, Texts *texts, QObject *parent)
    : QObject(parent), m_toolsService(tools), m_agentService(agentService), m_network(network),
      m_customize(customize), m_texts(texts), m_job(new McpInstallJob(tools, agentService, this)),
      m_createInput(new McpCreateInput(this))
{
    connect(m_job, &McpInstallJob::finished, this, &ToolsSession::onJobFinished);
    // The stage values are computed at each read and never stored, so QML reads them again only
    // because of these connections.
    if (AgentsProvider *store = agents()) {
        connect(store, &AgentsProvider::currentAgentChanged, this, &ToolsSession::stageChanged);
        connect(store->agents(), &Catalogue::itemsChanged, this, &ToolsSession::stageChanged);
        connect(store->packages(), &Catalogue::itemsChanged, this, &ToolsSession::stageChanged);
    }
}

CoreStage *ToolsSession::coreStage() const
{
    return m_customize ? m_customize->coreStage() : nullptr;
}

QString ToolsSession::stageAgentId() const
{
    AgentsProvider *store = agents();
    if (!store)
        return {};
    // The current id counts only while there is a current agent; otherwise the first agent's key
    // stands in.
    if (store->currentAgent())
        return store->currentId();
    return store->agents()->keyAt(0);
}

QVariant ToolsSession::stageVisuals() const
{
    AgentsProvider *store = agents();
    const QString id = stageAgentId();
    if (!store || id.isEmpty())
        return {};
    const boost::json::value *visuals = Catalogue::visualsOf(store->agents()->find(id));
    return visuals ? json::toVariant(*visuals) : QVariant();
}

QStringList ToolsSession::stagePets() const
{
    AgentsProvider *store = agents();
    const QString id = stageAgentId();
    QStringList pets;
    if (!store || id.isEmpty())
        return pets;
    for (const auto &entry : store->loadout(id))
        pets << entry.id;
    return pets;
}

ToolsSession::~ToolsSession() = default;

AgentsProvider *ToolsSession::agents() const
{
    return m_customize ? m_customize->agents() : nullptr;
}

bool ToolsSession::install(boost::json::object document)
{
    return m_job->start(std::move(document));
}

bool ToolsSession::installWritten()
{
    if (m_job->running() || !m_createInput->valid())
        return false;
    if (!m_job->start(m_createInput->document()))
        return false;
    // Recorded only once the job has started, so that onJobFinished() can tell this job from one
    // started by install().
    m_createInput->setStartedJob(m_job->key());
    return true;
}

void ToolsSession::finishJob()
{
    if (m_job->running())
        return;
    // The phase and the package id must be read before reset() below puts the job back.
    if (m_job->phase() == McpInstallJob::Done && m_customize && !m_job->mcpId().isEmpty())
        m_customize->prepareEditor(m_job->mcpId(), {m_job->mcpId()});
    m_job->reset();
}

QCoro::Task<> ToolsSession::reloadCatalogues()
{
    AgentsProvider *store = agents();
    if (!store)
        co_return;
    // Each reload keeps its own failure in its catalogue; they run side by side.
    auto packages = store->reloadPackages();
    auto tools = store->reloadTools();
    auto agentsReload = store->reloadAgents();
    // All three reloads are already under way, so waiting in turn takes about as long as the
    // slowest, not the sum.
    co_await packages;
    co_await tools;
    co_await agentsReload;
}

void ToolsSession::onJobFinished(int key, bool succeeded)
{
    if (!succeeded)
        return;
    // Not awaited: the reload goes on by itself while the input is handled below.
    reloadCatalogues();
    // Only the job started from the input clears it. If the input started job 3, the end of job 4
    // leaves it as it is.
    if (m_createInput->startedJob() == key)
        m_createInput->reset();
}

} // namespace zorv
