// The customising screens under load, in a full-screen window of a signed-in overlay page talking
// to the stand-in services (started without agents, so the first-run tutorial comes):
//
//  1. Baseline: a bare full-screen Qt Quick window animating one item, in the same run.
//  2. The tutorial's reveal sweep (and its particles) and its closing sweep, --runs times each.
//  3. A colour drag on the editor's Appearance tab: a new colour from the colour area every frame.
//  4. A 100 KB prompt: keys typed into it, and how many frames each takes to show.
//  5. What the wizard and the tutorial leave once closed: the scene's items, the process's
//     resident memory and its CPU time at rest, at home, before, after one and after --cycles
//     openings of each.
//
// Reported: the interval between swaps (p50, p99, max) of each, the CPU time a frame took, and
// p99 against the baseline's (target: at most 1.3 times). Run it on each backend and on two cores:
//
//   DISPLAY=:63 taskset -c 0,1 build/bench/bench_customize [--runs N] [--standin PATH]
//   DISPLAY=:63 QT_QUICK_BACKEND=software taskset -c 0,1 build/bench/bench_customize
//
// It needs an X display (Xvfb is fine) and starts its own stand-in on free ports.

#include "agenteditor.h"
#include "appearancetab.h"
#include "catalogue.h"
#include "colorpicker.h"
#include "customizesession.h"
#include "agentsprovider.h"
#include "navigation.h"
#include "newagentprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "serviceaddresses.h"
#include "tutorialprovider.h"

#include "benchsupport.h"
#include "testprocess.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace zorv;
using namespace bench;

namespace {

struct Result {
    const char *name;
    std::vector<double> intervals;
    double cpuMs = 0; // the process's CPU time (all its threads, the software rasteriser's too)
};

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The swaps' intervals while `during` runs, and the CPU time they took: on a loaded machine the
// intervals wander with the load, the CPU time a frame costs much less.
template<typename During>
void measure(QQuickWindow *window, Result &result, During during)
{
    const double before = cpuMs();
    auto intervals = swapIntervals(window, during);
    result.cpuMs += cpuMs() - before;
    result.intervals.insert(result.intervals.end(), intervals.begin(), intervals.end());
}

void report(const Result &result, double baseline)
{
    const double p99 = percentile(result.intervals, 0.99);
    std::printf("  %-34s %5zu frames  p50 %6.2f  p99 %6.2f  max %6.2f ms", result.name, result.intervals.size(),
                percentile(result.intervals, 0.5), p99,
                result.intervals.empty() ? -1.0 : *std::max_element(result.intervals.begin(), result.intervals.end()));
    if (result.cpuMs > 0 && !result.intervals.empty())
        std::printf("  CPU %5.1f ms/frame", result.cpuMs / double(result.intervals.size()));
    if (baseline > 0)
        std::printf("  p99 x%.2f of the bare window: %s", p99 / baseline, p99 <= 1.3 * baseline ? "met" : "MISSED");
    std::printf("\n");
}

// The bare window: one rectangle moving across a full-screen window.
Result bareWindow(int ms)
{
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(R"(
        import QtQuick
        Rectangle {
            color: "#101014"
            Rectangle {
                width: 120; height: 120; radius: 60; color: "#8B7CFF"
                NumberAnimation on x { from: 0; to: 1600; duration: 1200; loops: Animation.Infinite }
                y: 400
            }
        })", QUrl());
    view.setContent(QUrl(), &component, component.create());
    showFull(view);
    wait(800);
    Result bare{"bare window, one item moving", {}};
    measure(&view, bare, [&] { wait(ms); });
    return bare;
}

int itemCount(QQuickItem *root)
{
    int count = 1;
    for (QQuickItem *child : root->childItems())
        count += itemCount(child);
    return count;
}

double residentMiB()
{
    // Freed heap goes back to the system first, so what stays is what is still held.
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Footprint {
    int items = 0;
    double mib = 0;
    double cpuPerSecond = 0; // ms of CPU per second at rest
};

Footprint footprint(QQuickView &view)
{
    wait(600);
    Footprint print;
    const double before = cpuMs();
    QElapsedTimer clock;
    clock.start();
    wait(2000);
    print.cpuPerSecond = (cpuMs() - before) * 1000.0 / double(clock.elapsed());
    print.items = itemCount(view.contentItem());
    print.mib = residentMiB();
    return print;
}

void reportFootprint(const char *what, const Footprint &home, const Footprint &once, const Footprint &many,
                     int cycles)
{
    std::printf("  %-9s at home: %5d items %7.1f MiB %5.1f ms CPU/s | after 1: %5d items %7.1f MiB %5.1f ms/s"
                " | after %d: %5d items %7.1f MiB (%+.1f MiB over 1) %5.1f ms/s: %s\n",
                what, home.items, home.mib, home.cpuPerSecond, once.items, once.mib, once.cpuPerSecond, cycles,
                many.items, many.mib, many.mib - once.mib, many.cpuPerSecond,
                many.items == home.items && many.mib - once.mib < 4.0 ? "released" : "KEPT");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("sweeps of each kind"),
                                        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption standinOption(
        QStringLiteral("standin"), QStringLiteral("the stand-in services program"), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("openings of the wizard and the tutorial"),
                                          QStringLiteral("n"), QStringLiteral("6"));
    parser.addOptions({runsOption, standinOption, cyclesOption});
    parser.addHelpOption();
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int cycles = std::max(2, parser.value(cyclesOption).toInt());
    registerPageModules();

    QTemporaryDir data;
    QProcess standin;
    dieWithTest(standin);
    const quint16 agentPort = freePort();
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(parser.value(standinOption),
                  {QStringLiteral("--agent-port"), QString::number(agentPort), QStringLiteral("--tools-port"),
                   QString::number(freePort()), QStringLiteral("--launcher-port"), QString::number(freePort()),
                   QStringLiteral("--zorv-port"), QString::number(freePort()), QStringLiteral("--no-agents"),
                   QStringLiteral("--data-dir"), data.path()});
    const auto stop = qScopeGuard([&] {
        standin.kill();
        standin.waitForFinished();
    });
    const QString agentService = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
    if (!standin.waitForReadyRead(30000)
        || !post(QUrl(agentService + QStringLiteral("/cloud/signup?email=bench%40zorv.es&password=bench-secret")))
        || !post(QUrl(agentService + QStringLiteral("/_standin/verify")))) {
        std::fprintf(stderr, "bench_customize: the stand-in did not start\n");
        return 1;
    }

    const Result bare = bareWindow(3000);
    const double baseline = percentile(bare.intervals, 0.99);

    QQuickView view;
    ServiceAddresses services;
    services.agent = QUrl(agentService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page) {
        std::fprintf(stderr, "bench_customize: the overlay page did not load\n");
        return 1;
    }
    showFull(view);
    const char *backend = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                                                    : "hardware (RHI)";
    std::printf("backend: %s, window %dx%d\n", backend, view.width(), view.height());
    TutorialProvider *tutorial = page->tutorial();
    if (!waitFor([&] { return tutorial->phase() == TutorialProvider::Welcome; }, 15000)) {
        std::fprintf(stderr, "bench_customize: the tutorial did not start (phase %d, agents %d)\n",
                     int(tutorial->phase()), page->customize()->agents()->agents()->count());
        return 1;
    }
    wait(2500); // the welcome's heading types itself out
    // What the page draws by itself, without a sweep (its backdrop and stage move on their own).
    Result rest{"overlay at rest, on its welcome", {}};
    measure(&view, rest, [&] { wait(1500); });

    Result reveal{"tutorial reveal (860 ms)", {}};
    Result collapse{"tutorial closing sweep (820 ms)", {}};
    const QPointF centre(view.width() / 2.0, view.height() / 2.0);
    for (int run = 0; run < runs; ++run) {
        tutorial->startTutorial();
        wait(600);
        measure(&view, reveal, [&] {
            tutorial->beginReveal(centre);
            waitFor([&] { return !tutorial->hasRevealOrigin(); }, 3000);
        });
        wait(300);
        measure(&view, collapse, [&] {
            tutorial->finishTutorial(centre);
            waitFor([&] { return tutorial->phase() == TutorialProvider::Off; }, 3000);
        });
        showFull(view);
        wait(300);
    }

    // An agent to edit, made as the wizard makes one.
    const QByteArray agent = R"({"agent_id": "bench", "display_name": "Bench", "model_id": "openai:gpt-5.4-mini",
        "prompt": "", "description": "", "visuals": {"accent_color": "#8B7CFF", "accent_color_secondary": "#4CC9F0",
        "glow_color": "#6A5CFF"}})";
    post(QUrl(agentService + QStringLiteral("/agents/new")), agent);
    page->customize()->agents()->reloadAgents();
    waitFor([&] { return page->customize()->agents()->agents()->count() > 0; }, 5000);
    page->navigation()->navigate(Navigation::Customize);
    wait(300);
    page->navigation()->navigate(Navigation::AgentEditor);
    AgentEditor *editor = nullptr;
    waitFor([&] {
        QQuickItem *screen = findItem(view.rootObject(), QStringLiteral("agentEditor"));
        editor = screen ? screen->property("editor").value<AgentEditor *>() : nullptr;
        return editor && editor->hasAgent();
    }, 10000);
    if (!editor || !editor->hasAgent()) {
        std::fprintf(stderr, "bench_customize: the editor did not open\n");
        return 1;
    }
    editor->setTab(AgentEditor::Appearance);
    showFull(view);
    wait(800);
    // The editor draws its agent's core on the stage every frame by itself: the floor of the drag.
    Result editorRest{"editor's Appearance tab at rest", {}};
    measure(&view, editorRest, [&] { wait(1500); });
    Result drag{"colour drag (3 s)", {}};
    {
        // A pointer moves about once a frame.
        ColorPicker *picker = editor->appearance()->picker();
        int step = 0;
        QTimer moving;
        moving.setInterval(16);
        QObject::connect(&moving, &QTimer::timeout, picker, [&] {
            ++step;
            picker->inputChanged(QColor::fromHsv(step % 360, 200, 230).name());
        });
        moving.start();
        measure(&view, drag, [&] { wait(3000); });
        moving.stop();
    }

    // A 100 KB prompt: the frames from a key to the frame that shows it.
    editor->setTab(AgentEditor::Prompt);
    QString big;
    while (big.size() < 100 * 1024)
        big += QStringLiteral("Habla claro y con frases cortas. Responde en el idioma del usuario.\n");
    editor->setPromptDraft(big);
    QQuickItem *area = nullptr;
    waitFor([&] { return (area = findItem(view.rootObject(), QStringLiteral("promptText"))) != nullptr; }, 5000);
    wait(800);
    int worstFrames = 0;
    if (area) {
        area->forceActiveFocus();
        wait(200);
        for (int key = 0; key < 30; ++key) {
            const int before = area->property("length").toInt();
            int frames = 0;
            bool shown = false;
            const auto counting = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
                ++frames;
                if (area->property("length").toInt() != before)
                    shown = true;
            });
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QGuiApplication::sendEvent(&view, &press);
            QGuiApplication::sendEvent(&view, &release);
            waitFor([&] { return shown; }, 1000);
            QObject::disconnect(counting);
            worstFrames = std::max(worstFrames, shown ? frames : 99);
            wait(40);
        }
    }

    // What the wizard and the tutorial leave behind once closed, seen from the home view.
    page->navigation()->navigate(Navigation::Main);
    NewAgentProvider *wizard = page->newAgent();
    const auto wizardOnce = [&](int n) {
        wizard->reset();
        page->navigation()->navigate(Navigation::NewAgent);
        wait(300);
        wizard->setDisplayName(QStringLiteral("Bench %1").arg(n));
        wizard->next();
        wait(200);
        wizard->next();
        waitFor([&] { return wizard->step() == NewAgentProvider::Colors; }, 5000);
        wait(300);
        wizard->next();
        wait(500);
        page->navigation()->navigate(Navigation::Main);
    };
    const Footprint wizardHome = footprint(view);
    wizardOnce(0);
    const Footprint wizardAfterOne = footprint(view);
    for (int n = 1; n < cycles; ++n)
        wizardOnce(n);
    const Footprint wizardAfterMany = footprint(view);

    const auto tutorialOnce = [&] {
        tutorial->startTutorial();
        wait(800);
        tutorial->beginReveal(centre);
        waitFor([&] { return !tutorial->hasRevealOrigin(); }, 3000);
        page->navigation()->navigate(Navigation::Customize);
        wait(300);
        tutorial->finishTutorial(centre);
        waitFor([&] { return tutorial->phase() == TutorialProvider::Off; }, 3000);
        showFull(view);
    };
    const Footprint tutorialHome = footprint(view);
    tutorialOnce();
    const Footprint tutorialAfterOne = footprint(view);
    for (int n = 1; n < cycles; ++n)
        tutorialOnce();
    const Footprint tutorialAfterMany = footprint(view);

    std::printf("interval between swaps:\n");
    report(bare, 0);
    report(rest, 0);
    report(reveal, baseline);
    report(collapse, baseline);
    report(editorRest, baseline);
    report(drag, baseline);
    std::printf("  100 KB prompt: a key shows within %d frame(s) at worst (target: 2): %s\n", worstFrames,
                area && worstFrames <= 2 ? "met" : "MISSED");
    std::printf("once closed (home view; memory after giving freed heap back):\n");
    reportFootprint("wizard", wizardHome, wizardAfterOne, wizardAfterMany, cycles);
    reportFootprint("tutorial", tutorialHome, tutorialAfterOne, tutorialAfterMany, cycles);
    return 0;
}
