// The install console and the plugin marketplace under load, in a full-screen window of a
// signed-in overlay page talking to the stand-in services:
//
//  1. An MCP set-up printing 100,000 lines (about 6 MB) as fast as the stand-in can send them,
//     with the install view open: the interval between swaps (p50, p99, max; target p99 ≤ 16 ms),
//     how long after the last piece the reveal has caught up (target ≤ 1 s), the frame that shows
//     the whole log on coming back to the view, and the log's memory against its text (target
//     ≤ 3 times).
//  2. A marketplace of 1,000 plugins: each search keystroke, from the key to the frame that shows
//     the new grid (target: within one frame).
//
//   DISPLAY=:61 build/bench/bench_tools [--lines N] [--standin PATH]

#include "consoledisplay.h"
#include "consolelog.h"
#include "mcpinstalljob.h"
#include "mcpscreen.h"
#include "navigation.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "pluginmarket.h"
#include "serviceaddresses.h"
#include "toolssession.h"

#include "benchsupport.h"
#include "testprocess.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zorv;
using namespace bench;

namespace {

// The CPU time of the whole process (every thread, the software rasteriser's too), in ms: on a busy
// machine the wall-clock frame times say more about the neighbours than about this program.
double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// The UI thread's own CPU time: the console's work, without the rasteriser's.
double uiThreadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

template<typename T>
T *objectIn(QQuickView &view)
{
    const auto all = view.contentItem()->findChildren<T *>();
    return all.isEmpty() ? nullptr : all.first();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("lines of set-up output"),
                                         QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption standinOption(
        QStringLiteral("standin"), QStringLiteral("the stand-in services program"), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    parser.addOptions({linesOption, standinOption});
    parser.addHelpOption();
    parser.process(app);
    const int lines = std::max(1, parser.value(linesOption).toInt());
    registerPageModules();

    QTemporaryDir data;
    QProcess standin;
    dieWithTest(standin);
    const quint16 agentPort = freePort();
    const quint16 toolsPort = freePort();
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(parser.value(standinOption),
                  {QStringLiteral("--agent-port"), QString::number(agentPort), QStringLiteral("--tools-port"),
                   QString::number(toolsPort), QStringLiteral("--launcher-port"), QString::number(freePort()),
                   QStringLiteral("--zorv-port"), QString::number(freePort()), QStringLiteral("--data-dir"), data.path()});
    const auto stop = qScopeGuard([&] {
        standin.kill();
        standin.waitForFinished();
    });
    const QString agentService = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
    const QString toolsService = QStringLiteral("http://127.0.0.1:%1").arg(toolsPort);
    if (!standin.waitForReadyRead(30000)
        || !post(QUrl(agentService + QStringLiteral("/cloud/signup?email=bench%40zorv.es&password=bench-secret")))
        || !post(QUrl(agentService + QStringLiteral("/_standin/verify")))
        || !post(QUrl(toolsService + QStringLiteral("/_standin/mcp-setup")),
                 "{\"lines\": " + QByteArray::number(lines) + ", \"lines_per_piece\": 250, \"piece_ms\": 0, \"plugins\": 1000}")) {
        std::fprintf(stderr, "bench_tools: the stand-in did not start\n");
        return 1;
    }

    QQuickView view;
    ServiceAddresses services;
    services.agent = QUrl(agentService);
    services.tools = QUrl(toolsService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page) {
        std::fprintf(stderr, "bench_tools: the overlay page did not load\n");
        return 1;
    }
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setGeometry(view.screen()->geometry());
    view.show();
    wait(3000);

    // 1. The console.
    Navigation *navigation = page->navigation();
    navigation->navigate(Navigation::AgentEditor);
    navigation->navigate(Navigation::Workshop);
    navigation->navigate(Navigation::Mcp);
    McpScreen *screen = nullptr;
    waitFor([&] { return (screen = objectIn<McpScreen>(view)) != nullptr; }, 5000, 5);
    if (!screen) {
        std::fprintf(stderr, "bench_tools: the MCP view did not open\n");
        return 1;
    }
    screen->importText(R"({"mcpServers": {"loud": {"command": "npx", "args": ["loud-mcp"]}}})", QStringLiteral("loud.json"));
    McpInstallJob *job = page->tools()->job();
    std::vector<double> intervals;
    std::vector<double> fedIntervals; // the frames while pieces still arrive
    std::atomic<bool> piecesArriving{false}; // read on the render thread, which swaps
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    // Frames count from the first piece until the reveal has caught up.
    bool measuring = false;
    const auto frameClock = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0 && measuring) {
            intervals.push_back(double(now - last) / 1e6);
            if (piecesArriving)
                fedIntervals.push_back(intervals.back());
        }
        last = now;
    }, Qt::DirectConnection);
    screen->confirmImport();
    if (!waitFor([&] { return job->phase() != McpInstallJob::Installing; }, 10000, 5)) {
        std::fprintf(stderr, "bench_tools: the install did not start\n");
        return 1;
    }
    QElapsedTimer feeding;
    feeding.start();
    const double cpuBefore = processCpuMs();
    const double uiBefore = uiThreadCpuMs();
    piecesArriving = true;
    measuring = true;
    waitFor([&] { return job->phase() != McpInstallJob::Initializing; }, 600000, 5);
    piecesArriving = false;
    const qint64 fed = feeding.elapsed();
    QElapsedTimer catchUp;
    catchUp.start();
    ConsoleDisplay *display = objectIn<ConsoleDisplay>(view);
    waitFor([&] { return display && display->revealed() == job->log()->length(); }, 60000, 5);
    const qint64 caughtUp = catchUp.elapsed();
    const double cpuUsed = processCpuMs() - cpuBefore;
    const double uiUsed = uiThreadCpuMs() - uiBefore;
    measuring = false;
    QObject::disconnect(frameClock);
    waitFor([&] { return display && !display->animating(); }, 60000, 5);
    const qint64 settled = catchUp.elapsed();
    ConsoleLog *log = job->log();
    const qint64 textBytes = log->text().toUtf8().size();
    std::printf("console: %d lines, %.1f MB of text, fed in %lld ms\n", log->lineCount(), double(textBytes) / 1e6,
                static_cast<long long>(fed));
    std::printf("  frames while fed and revealed: %zu  p50 %.2f  p99 %.2f  max %.2f ms  (target p99 <= 16: %s)\n", intervals.size(),
                percentile(intervals, 0.5), percentile(intervals, 0.99),
                intervals.empty() ? -1.0 : *std::max_element(intervals.begin(), intervals.end()),
                percentile(intervals, 0.99) <= 16 ? "met" : "MISSED");
    std::printf("    of which while pieces arrived: %zu  p50 %.2f  max %.2f ms\n", fedIntervals.size(),
                percentile(fedIntervals, 0.5),
                fedIntervals.empty() ? -1.0 : *std::max_element(fedIntervals.begin(), fedIntervals.end()));
    std::printf("  CPU time of the process while fed and revealed: %.0f ms, %.1f ms per frame\n", cpuUsed,
                cpuUsed / double(std::max<std::size_t>(1, intervals.size())));
    std::printf("  CPU time of the UI thread: %.0f ms, %.1f ms per frame\n", uiUsed,
                uiUsed / double(std::max<std::size_t>(1, intervals.size())));
    std::printf("  reveal caught up %lld ms after the last piece (target <= 1000: %s); last character settled at %lld ms\n",
                static_cast<long long>(caughtUp), caughtUp <= 1000 ? "met" : "MISSED", static_cast<long long>(settled));
    std::printf("  log memory %.1f MB, %.2f times its text (target <= 3: %s)\n", double(log->heldBytes()) / 1e6,
                double(log->heldBytes()) / double(textBytes), log->heldBytes() <= 3 * textBytes ? "met" : "MISSED");

    // Away and back: the whole log in the first frame of the new view.
    navigation->navigate(Navigation::Mcp);
    wait(500);
    int framesToWhole = -1;
    int frames = 0;
    QElapsedTimer back;
    const auto counter = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        ++frames;
        ConsoleDisplay *shown = objectIn<ConsoleDisplay>(view);
        if (framesToWhole < 0 && shown && shown->revealed() == log->length())
            framesToWhole = frames;
    });
    back.start();
    navigation->navigate(Navigation::McpInstall);
    waitFor([&] { return framesToWhole >= 0; }, 5000, 5);
    QObject::disconnect(counter);
    std::printf("  back in the install view: whole log at frame %d, %lld ms (target: the first frame)\n",
                framesToWhole, static_cast<long long>(back.elapsed()));

    // 2. The marketplace.
    navigation->navigate(Navigation::Workshop);
    wait(300);
    navigation->navigate(Navigation::Plugins);
    PluginMarket *market = nullptr;
    waitFor([&] { return (market = objectIn<PluginMarket>(view)) && market->status() == PluginMarket::Ready; }, 10000, 5);
    if (!market) {
        std::fprintf(stderr, "bench_tools: the marketplace did not load\n");
        return 1;
    }
    wait(500);
    // The same wait for a frame with nothing changed: what any keystroke costs at least here.
    std::vector<double> idle;
    std::vector<double> keystrokes;
    QString typed;
    const QString keys = QStringLiteral("number 99");
    for (int step = 0; step < 2 * keys.size(); ++step) {
        const bool measuring = step >= keys.size();
        if (measuring)
            typed += keys.at(step - keys.size());
        QEventLoop frame;
        qint64 swappedAt = -1;
        QElapsedTimer keystroke;
        const auto once = QObject::connect(&view, &QQuickWindow::frameSwapped, &frame, [&] {
            swappedAt = keystroke.nsecsElapsed();
            frame.quit();
        });
        QTimer::singleShot(2000, &frame, &QEventLoop::quit);
        keystroke.start();
        if (measuring)
            market->setSearch(typed);
        view.update();
        frame.exec();
        (measuring ? keystrokes : idle).push_back(double(swappedAt) / 1e6);
        QObject::disconnect(once);
        wait(120);
    }
    const double slowest = *std::max_element(keystrokes.begin(), keystrokes.end());
    const double idleSlowest = *std::max_element(idle.begin(), idle.end());
    std::printf("marketplace: %d plugins, search keystroke to frame p50 %.2f  max %.2f ms; an unchanged frame p50 %.2f"
                "  max %.2f ms (target: the keystroke's frame is the next one, at most 16.7 ms later: %s), %d shown\n",
                market->pluginCount(), percentile(keystrokes, 0.5), slowest, percentile(idle, 0.5), idleSlowest,
                slowest - percentile(idle, 0.5) <= 16.7 ? "met" : "MISSED", market->matchCount());
    return 0;
}
