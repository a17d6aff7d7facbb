#include "toolssession.h"

#include "agentsprovider.h"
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
    m_createInput->setStartedJob(m_job->key());
    return true;
}

void ToolsSession::finishJob()
{
    if (m_job->running())
        return;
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
    co_await packages;
    co_await tools;
    co_await agentsReload;
}

void ToolsSession::onJobFinished(int key, bool succeeded)
{
    if (!succeeded)
        return;
    reloadCatalogues();
    if (m_createInput->startedJob() == key)
        m_createInput->reset();
}

} // namespace zorv
