// The stand-in for Zorv's three local services (agent service, tools service, launcher), so that
// Zorv runs end to end on one machine and tests talk to a real peer.
//
//   zorv-standin [--agent-port N] [--tools-port N] [--launcher-port N] [--verify-after MS] [--update-available VERSION]

#include "agentstandin.h"
#include "launcherstandin.h"
#include "toolsstandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in local services for Zorv."));
    parser.addHelpOption();
    const QCommandLineOption agentPort(QStringLiteral("agent-port"), QStringLiteral("agent service port"), QStringLiteral("port"), QStringLiteral("37548"));
    const QCommandLineOption toolsPort(QStringLiteral("tools-port"), QStringLiteral("tools service port"), QStringLiteral("port"), QStringLiteral("53765"));
    const QCommandLineOption launcherPort(QStringLiteral("launcher-port"), QStringLiteral("launcher port"), QStringLiteral("port"), QStringLiteral("12181"));
    const QCommandLineOption zorvPort(QStringLiteral("zorv-port"), QStringLiteral("Zorv's control server port"), QStringLiteral("port"),
                                      qEnvironmentVariable("ZORV_FRONTEND_PORT", QStringLiteral("19313")).trimmed());
    const QCommandLineOption verifyAfter(QStringLiteral("verify-after"), QStringLiteral("ms until a verification e-mail counts as opened"),
                                         QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption updateVersion(QStringLiteral("update-available"), QStringLiteral("offer this version as an update"),
                                           QStringLiteral("version"));
    parser.addOptions({agentPort, toolsPort, launcherPort, zorvPort, verifyAfter, updateVersion});
    parser.process(app);

    zorv::standin::AgentStandIn::Options options;
    options.verifyAfterMs = parser.value(verifyAfter).toInt();
    options.updateVersion = parser.value(updateVersion);
    zorv::standin::AgentStandIn agent(options);
    zorv::standin::LauncherStandIn launcher(quint16(parser.value(zorvPort).toUInt()));

    const quint16 agentBound = agent.listen(quint16(parser.value(agentPort).toUInt()));
    const quint16 launcherBound = launcher.listen(quint16(parser.value(launcherPort).toUInt()));
    zorv::standin::ToolsStandIn tools;
    agent.setInstalledPackages([&tools] { return tools.installedPackages(); });
    const quint16 toolsBound = tools.listen(quint16(parser.value(toolsPort).toUInt()));
    if (!agentBound || !launcherBound || !toolsBound) {
        std::fprintf(stderr, "[zorv-standin] could not listen (agent %u, tools %u, launcher %u)\n", agentBound,
                     toolsBound, launcherBound);
        return 1;
    }
    std::printf("[zorv-standin] agent service http://127.0.0.1:%u, tools service http://127.0.0.1:%u, "
                "launcher http://127.0.0.1:%u\n", agentBound, toolsBound, launcherBound);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
