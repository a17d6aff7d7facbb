#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <boost/json/object.hpp>

Q_MOC_INCLUDE("mcpcreateinput.h")
Q_MOC_INCLUDE("mcpinstalljob.h")
Q_MOC_INCLUDE("corestage.h")

class QNetworkAccessManager;

namespace zorv {

class AgentServiceClient;
class AgentsProvider;
class CoreStage;
class CustomizeSession;
class McpCreateInput;
class McpInstallJob;
class Texts;
class ToolsServiceClient;

// The tools domain of a page: the one MCP install job and the create dialog's saved input, which
// outlive the screens, and what the workshop's screens need of the page (service clients, the
// agents store, the editor's opening).
class ToolsSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(McpInstallJob *job READ job CONSTANT)
    Q_PROPERTY(McpCreateInput *createInput READ createInput CONSTANT)
    // The core the workshop's screens show: the current agent, or the first one, with its whole
    // loadout as cubes.
    Q_PROPERTY(zorv::CoreStage *coreStage READ coreStage CONSTANT)
    Q_PROPERTY(bool hasStageAgent READ hasStageAgent NOTIFY stageChanged)
    Q_PROPERTY(QVariant stageVisuals READ stageVisuals NOTIFY stageChanged)
    Q_PROPERTY(QStringList stagePets READ stagePets NOTIFY stageChanged)
public:
    ToolsSession(ToolsServiceClient *tools, AgentServiceClient *agentService, QNetworkAccessManager *network,
                 CustomizeSession *customize, Texts *texts, QObject *parent = nullptr);
    ~ToolsSession() override;

    McpInstallJob *job() const { return m_job; }
    McpCreateInput *createInput() const { return m_createInput; }
    ToolsServiceClient *toolsService() const { return m_toolsService; }
    AgentServiceClient *agentService() const { return m_agentService; }
    QNetworkAccessManager *network() const { return m_network; }
    CustomizeSession *customize() const { return m_customize; }
    AgentsProvider *agents() const;
    CoreStage *coreStage() const;
    bool hasStageAgent() const { return !stageAgentId().isEmpty(); }
    QVariant stageVisuals() const;
    QStringList stagePets() const;
    QString stageAgentId() const;
    Texts *texts() const { return m_texts; }

    // Starts the install job with a document; false while another job runs.
    bool install(boost::json::object document);
    // Starts the job with the create dialog's document; false while another job runs or the
    // input is not valid. The input stays until the job it started is done.
    Q_INVOKABLE bool installWritten();
    // The install view's last button: the job is reset, and after a success the editor is told to
    // open on the new package, focused and fresh.
    Q_INVOKABLE void finishJob();
    // The store's packages, tools and agents, reloaded together.
    QCoro::Task<> reloadCatalogues();

signals:
    void stageChanged();

private:
    void onJobFinished(int key, bool succeeded);

    ToolsServiceClient *m_toolsService;
    AgentServiceClient *m_agentService;
    QNetworkAccessManager *m_network;
    CustomizeSession *m_customize;
    Texts *m_texts;
    McpInstallJob *m_job;
    McpCreateInput *m_createInput;
};

} // namespace zorv
