#pragma once

#include "terminaltext.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <boost/json/object.hpp>

Q_MOC_INCLUDE("consolelog.h")

namespace zorv {

class AgentServiceClient;
class AgentsProvider;
class ConsoleLog;
class ToolsServiceClient;

// The page's one MCP installation: install, set-up with its output in the console, reload, and
// the tools it made. It runs beside the screens, which only watch it; only start() and reset()
// change it.
class McpInstallJob : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page's tools")
    Q_PROPERTY(int key READ key NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString mcpId READ mcpId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(Phase failedPhase READ failedPhase NOTIFY changed)
    Q_PROPERTY(QStringList tools READ tools NOTIFY changed)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    Q_PROPERTY(ConsoleLog *log READ log CONSTANT)
public:
    // Idle doubles as "none" for the failed phase.
    enum Phase { Idle, Installing, Initializing, Reloading, Done, Error };
    Q_ENUM(Phase)
    enum Mark { Pending, Active, Past, Failed };
    Q_ENUM(Mark)

    McpInstallJob(ToolsServiceClient *tools, AgentServiceClient *agentService, QObject *parent = nullptr);
    ~McpInstallJob() override;

    // Starts a job unless one runs; false when it was refused.
    bool start(boost::json::object document);
    // Back to the initial state, key kept; nothing while a job runs.
    Q_INVOKABLE void reset();

    int key() const { return m_key; }
    Phase phase() const { return m_phase; }
    bool running() const { return m_running; }
    QString mcpId() const { return m_mcpId; }
    QString displayName() const { return m_displayName; }
    QString error() const { return m_error; }
    Phase failedPhase() const { return m_failedPhase; }
    QStringList tools() const { return m_tools; }
    ConsoleLog *log() const { return m_log; }

    // The four steps (Install, Initialize, Reload, Done) as {label key, mark}.
    QVariantList steps() const;
    // The mark of step `step` (0 to 3) in a phase, after a failure in `failedPhase` when the
    // phase is Error.
    static Mark stepMark(Phase phase, Phase failedPhase, int step);

    // Appends one piece of the server's output as the console shows it.
    void appendOutput(QStringView piece);

signals:
    void changed();
    // A job ended, done or failed.
    void finished(int key, bool succeeded);

private:
    QCoro::Task<> run(boost::json::object document);
    void appendLine(const QString &text);

    ToolsServiceClient *m_toolsService;
    AgentServiceClient *m_agentService;
    ConsoleLog *m_log;
    TerminalText m_terminal;
    int m_key = 0;
    Phase m_phase = Idle;
    bool m_running = false;
    QString m_mcpId;
    QString m_displayName;
    QString m_error;
    Phase m_failedPhase = Idle;
    QStringList m_tools;
};

} // namespace zorv
