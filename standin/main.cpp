// The stand-in for Zorv's three local services (agent service, tools service, launcher), so that
// Zorv runs end to end on one machine and tests talk to a real peer. `zorv-standin --help` lists
// the options: ports, timings, offered updates, persistence and injected faults.

#include "agentstandin.h"
#include "imageeditorstandin.h"
#include "launcherstandin.h"
#include "serviceaddresses.h"
#include "toolsstandin.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Ctrl+C and kill end the event loop normally, so the state file gets its last changes.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    for (int number : {SIGINT, SIGTERM}) {
        std::signal(number, [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
        });
    }
}

} // namespace
#else
namespace {
void quitOnSignals(QCoreApplication &) {}
} // namespace
#endif

int main(int argc, char *argv[])
{
    // Pictures are drawn off screen; the stand-in never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in local services for Zorv."));
    parser.addHelpOption();
    const auto option = [&parser](const QString &name, const QString &description, const QString &value = {},
                                  const QString &fallback = {}) {
        QCommandLineOption made(name, description, value, fallback);
        parser.addOption(made);
        return made;
    };
    // Where Zorv looks for the services: the fixed ports, unless ZORV_AGENT_PORT and the like move them.
    const zorv::ServiceAddresses zorvSees = zorv::ServiceAddresses::fromEnvironment();
    const auto agentPort = option(u"agent-port"_qs, u"agent service port"_qs, u"port"_qs,
                                  QString::number(zorvSees.agent.port()));
    const auto toolsPort = option(u"tools-port"_qs, u"tools service port"_qs, u"port"_qs,
                                  QString::number(zorvSees.tools.port()));
    const auto launcherPort = option(u"launcher-port"_qs, u"launcher port"_qs, u"port"_qs,
                                     QString::number(zorvSees.launcher.port()));
    const auto zorvPort = option(u"zorv-port"_qs, u"Zorv's control server port"_qs, u"port"_qs,
                                 qEnvironmentVariable("ZORV_FRONTEND_PORT", u"19313"_qs).trimmed());
    const auto verifyAfter = option(u"verify-after"_qs, u"ms until a verification e-mail counts as opened"_qs, u"ms"_qs, u"5000"_qs);
    const auto paymentDelay = option(u"payment-delay"_qs, u"ms until a confirmed payment is credited"_qs, u"ms"_qs, u"2000"_qs);
    const auto updateVersion = option(u"update-available"_qs, u"offer this version as an update"_qs, u"version"_qs);
    const auto channel = option(u"channel"_qs, u"update channel (prod, beta, dev)"_qs, u"name"_qs, u"prod"_qs);
    const auto developerMode = option(u"developer-mode"_qs, u"the service runs in developer mode"_qs);
    const auto updateFailure = option(u"update-failure"_qs, u"the launcher reports a failed update: download or install, then :error"_qs,
                                      u"phase[:error]"_qs);
    const auto restartMarker = option(u"restart-marker"_qs,
                                      u"the launcher writes this file before it stops Zorv to restart or update it, "
                                      "and removes it before a shut-down (the run script starts Zorv again while it exists)"_qs,
                                      u"file"_qs);
    const auto dataDir = option(u"data-dir"_qs, u"folder for logs and saved reports"_qs, u"dir"_qs);
    const auto stateFile = option(u"state"_qs, u"keep accounts, chats and images in this JSON file"_qs, u"file"_qs);
    const auto latency = option(u"latency"_qs, u"hold every request back this long"_qs, u"ms"_qs, u"0"_qs);
    const auto dropEvery = option(u"drop-every"_qs, u"cut run-stream sockets after this many frames"_qs, u"frames"_qs, u"0"_qs);
    const auto malformedAfter = option(u"malformed-after"_qs, u"send a frame that is not JSON after this many frames"_qs,
                                       u"frames"_qs, u"0"_qs);
    const auto streamRate = option(u"stream-rate"_qs,
                                   u"how fast the demo agent writes, in tokens per second (a token taken as 4 characters; "
                                   "the streaming benchmark uses 800)"_qs,
                                   u"tokens/s"_qs, QString::number(zorv::standin::AgentStandIn::Options().streamTokensPerSecond));
    const auto noAgents = option(u"no-agents"_qs, u"start without agents, as a new user's service does"_qs);
    const auto imageReplies = option(u"image-replies"_qs,
                                     u"how image operations name their result: saved, webp (a plain address of a "
                                     u"WebP copy) or no-url"_qs,
                                     u"form"_qs, u"saved"_qs);
    const auto seedHistory = option(u"seed-history"_qs, u"start with this many saved image-editor results"_qs,
                                    u"count"_qs, u"0"_qs);
    const auto fail = option(u"fail"_qs, u"answer \"[METHOD] /path[*]=STATUS\" with that status (repeatable)"_qs, u"rule"_qs);
    parser.process(app);

    zorv::standin::Faults faults;
    faults.setLatencyMs(parser.value(latency).toInt());
    faults.setDropEvery(parser.value(dropEvery).toInt());
    faults.setMalformedAfter(parser.value(malformedAfter).toInt());
    for (const QString &rule : parser.values(fail)) {
        const auto failure = zorv::standin::Faults::parseFailure(rule);
        if (!failure) {
            std::fprintf(stderr, "[zorv-standin] --fail wants \"[METHOD] /path=STATUS\", not \"%s\"\n", qPrintable(rule));
            return 2;
        }
        faults.addFailure(*failure);
    }

    zorv::standin::AgentStandIn::Options options;
    bool rateGiven = false;
    options.streamTokensPerSecond = parser.value(streamRate).toDouble(&rateGiven);
    if (!rateGiven || !(options.streamTokensPerSecond > 0)) {
        std::fprintf(stderr, "[zorv-standin] --stream-rate wants a number of tokens per second above 0, not \"%s\"\n",
                     qPrintable(parser.value(streamRate)));
        return 2;
    }
    options.verifyAfterMs = parser.value(verifyAfter).toInt();
    options.paymentDelayMs = parser.value(paymentDelay).toInt();
    options.updateVersion = parser.value(updateVersion);
    options.channel = parser.value(channel);
    options.developerMode = parser.isSet(developerMode);
    options.dataDirectory = parser.value(dataDir);
    options.stateFile = parser.value(stateFile);
    options.withAgents = !parser.isSet(noAgents);
    options.imageReplies = parser.value(imageReplies);
    if (!zorv::standin::ImageEditorStandIn::parseReplyForm(options.imageReplies)) {
        std::fprintf(stderr, "[zorv-standin] --image-replies wants saved, webp or no-url, not \"%s\"\n",
                     qPrintable(options.imageReplies));
        return 2;
    }
    options.seedHistory = std::max(0, parser.value(seedHistory).toInt());
    zorv::standin::AgentStandIn agent(options, &faults);
    zorv::standin::LauncherStandIn launcher(quint16(parser.value(zorvPort).toUInt()), &faults);
    if (parser.isSet(updateFailure)) {
        const QString failure = parser.value(updateFailure);
        launcher.setFailedUpdate(failure.section(u':', 0, 0), parser.isSet(updateVersion) ? options.updateVersion : u"0.2.3"_qs,
                                 failure.section(u':', 1));
    }
    launcher.setRestartMarker(parser.value(restartMarker));
    QObject::connect(&launcher, &zorv::standin::LauncherStandIn::updateInstalled, &agent,
                     &zorv::standin::AgentStandIn::installVersion);
    zorv::standin::ToolsStandIn tools(&faults);
    agent.setInstalledPackages([&tools] {
        auto packages = tools.installedPackages();
        tools.countReload();
        return packages;
    });

    const quint16 agentBound = agent.listen(quint16(parser.value(agentPort).toUInt()));
    const quint16 launcherBound = launcher.listen(quint16(parser.value(launcherPort).toUInt()));
    const quint16 toolsBound = tools.listen(quint16(parser.value(toolsPort).toUInt()));
    if (!agentBound || !launcherBound || !toolsBound) {
        std::fprintf(stderr, "[zorv-standin] could not listen (agent %u, tools %u, launcher %u)\n", agentBound,
                     toolsBound, launcherBound);
        return 1;
    }
    std::printf("[zorv-standin] agent service http://127.0.0.1:%u, tools service http://127.0.0.1:%u, "
                "launcher http://127.0.0.1:%u\n", agentBound, toolsBound, launcherBound);
    std::fflush(stdout);
    quitOnSignals(app);
    return QGuiApplication::exec();
}
