/*
 * Runs one MCP installation as a coroutine and publishes its progress for the screens that watch
 * it. start() clears the previous job's state and hands the document to run(), which installs the
 * server, initializes it, reloads both services and then looks up the tools it brought. run()
 * moves m_phase forward and emits changed(), and steps() derives its marks from that phase through
 * stepMark(). Server output reaches the console through appendOutput(), the job's own messages
 * through appendLine().
 */
#include "mcpinstalljob.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "consolelog.h"
#include "json.h"
#include "mcpdocument.h"
#include "toolsserviceclient.h"

#include <QPointer>

namespace zorv {

McpInstallJob::McpInstallJob(ToolsServiceClient *tools, AgentServiceClient *agentService, QObject *parent)
    : QObject(parent), m_toolsService(tools), m_agentService(agentService), m_log(new ConsoleLog(this))
{
}

McpInstallJob::~McpInstallJob() = default;

bool McpInstallJob::start(boost::json::object document)
{
    if (m_running)
        return false;
    // Refers into document, so the name has to be copied out before the document is moved into
    // run().
    const boost::json::object &metadata = mcp::metadataOf(document);
    QString name = json::textMember(metadata, "display_name");
    if (name.isEmpty())
        name = json::textMember(metadata, "id");
    // Set before changed() goes out and before run(), which executes at once up to its first
    // suspension: a slot that calls start() again is refused.
    m_running = true;
    ++m_key;
    m_phase = Installing;
    m_mcpId.clear();
    m_displayName = name;
    m_error.clear();
    m_failedPhase = Idle;
    m_tools.clear();
    m_log->clear();
    m_terminal.reset();
    emit changed();
    run(std::move(document));
    return true;
}

void McpInstallJob::reset()
{
    // The key survives a reset, so the next job still gets a number no earlier job of this object
    // had.
    if (m_running || m_phase == Idle)
        return;
    m_phase = Idle;
    m_mcpId.clear();
    m_displayName.clear();
    m_error.clear();
    m_failedPhase = Idle;
    m_tools.clear();
    m_log->clear();
    emit changed();
}

// A piece that cleans to nothing adds no blank line; other text gets a closing newline if it lacks
// one, so the next piece starts on a line of its own.
void McpInstallJob::appendOutput(QStringView piece)
{
    const QString text = m_terminal.clean(piece);
    if (text.isEmpty())
        return;
    m_log->append(text);
    if (!text.endsWith(u'\n'))
        m_log->append(u"\n");
}

void McpInstallJob::appendLine(const QString &text)
{
    m_log->append(text);
}

QCoro::Task<> McpInstallJob::run(boost::json::object document)
{
    // The job can be destroyed while a call is awaited, so self is tested after an await before
    // members are touched again.
    QPointer<McpInstallJob> self(this);
    try {
        const QString id = co_await m_toolsService->installMcp(std::move(document));
        if (!self)
            co_return;
        m_mcpId = id;
        m_phase = Initializing;
        emit changed();

        // The handler is made outside the awaited expression: GCC destroys a temporary of a
        // co_await expression twice.
        ToolsServiceClient::TextHandler onText = [self](const QString &text) {
            if (self)
                self->appendOutput(text);
        };
        QCoro::Task<> initialising = m_toolsService->initializeMcp(id, std::move(onText));
        co_await std::move(initialising);
        if (!self)
            co_return;
        m_phase = Reloading;
        appendLine(QStringLiteral("\n-> Reloading the action space...\n"));
        emit changed();
        co_await m_toolsService->reloadActionDb();
        if (!self)
            co_return;
        co_await m_agentService->reloadPackages();
        if (!self)
            co_return;
    } catch (...) {
        const QString text = errorDisplayText(std::current_exception());
        if (!self)
            co_return;
        appendLine(u"\n!! "_qs + text + u'\n');
        m_error = text;
        // Must come before m_phase is overwritten: stepMark() needs the phase that failed to place
        // the Failed mark.
        m_failedPhase = m_phase;
        m_phase = Error;
        m_running = false;
        emit changed();
        emit finished(m_key, false);
        co_return;
    }

    // A failed tools list leaves the list empty: the server is installed all the same.
    QStringList tools;
    try {
        const boost::json::value reply = co_await m_agentService->tools();
        // The dot closes the id: for "files" the prefix "mcp:files." takes "mcp:files.read" but
        // not "mcp:files2.read".
        const QString prefix = u"mcp:"_qs + m_mcpId + u'.';
        if (const auto *records = reply.if_object()) {
            for (const auto &entry : *records) {
                const QString toolId = json::toQString(entry.key());
                if (toolId.startsWith(prefix))
                    tools << toolId;
            }
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    appendLine(QStringLiteral("-> Done.\n"));
    m_tools = tools;
    m_phase = Done;
    m_running = false;
    emit changed();
    emit finished(m_key, true);
}

// Relies on the order of Phase, where Idle is 0 and Done is 4. Reloading (3) gives Past, Past,
// Active, Pending; Error after Initializing (2) gives Past, Failed, Pending, Pending. In Done the
// last step is Past rather than Active, as nothing is left to run.
McpInstallJob::Mark McpInstallJob::stepMark(Phase phase, Phase failedPhase, int step)
{
    // Steps sit at positions 1 to 4 of idle, installing, initializing, reloading, done.
    const int stepPosition = step + 1;
    const bool failed = phase == Error;
    int current = int(phase);
    if (failed)
        current = failedPhase == Idle ? int(Installing) : int(failedPhase);
    if (stepPosition < current)
        return Past;
    if (stepPosition > current)
        return Pending;
    if (failed)
        return Failed;
    return stepPosition == int(Done) ? Past : Active;
}

QVariantList McpInstallJob::steps() const
{
    static const char *const labels[] = {"mcp.step.install", "mcp.step.initialize", "mcp.step.reload", "mcp.step.done"};
    QVariantList steps;
    for (int step = 0; step < 4; ++step)
        steps << QVariantMap{{QStringLiteral("label"), QString::fromLatin1(labels[step])},
                             {QStringLiteral("mark"), int(stepMark(m_phase, m_failedPhase, step))}};
    return steps;
}

} // namespace zorv
