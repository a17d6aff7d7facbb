// The image editor under load, in a full-screen window of a signed-in overlay page talking to the
// stand-in services (started with a 1,000-entry history), on a 4096 × 4096 image:
//
//  1. Baseline: a bare full-screen Qt Quick window panning the same image, in the same run.
//  2. Zoom: the wheel turning in and out every frame.
//  3. Pan: the zoomed image dragged every frame.
//  4. Painting: strokes of a brush of size 200 and softness 1, a move every frame; and how long
//     each stroke's end holds the UI thread.
//  5. The history rail with 1,000 entries scrolled every frame.
//  6. Memory: the signed-in overlay, then with the image, 100 strokes and the perspective panel,
//     then with the image removed and the view left.
//
// Reported: the interval between swaps (p50, p99, max) of each, and p99 against the baseline's
// (target: at most 1.3 times). Run it on each backend and on two cores:
//
//   DISPLAY=:62 taskset -c 0,1 build/bench/bench_imageeditor [--standin PATH]
//   DISPLAY=:62 QT_QUICK_BACKEND=software taskset -c 0,1 build/bench/bench_imageeditor
//
// It needs an X display (Xvfb is fine) and starts its own stand-in on free ports.

#include "editorprovider.h"
#include "imageeditorsession.h"
#include "maskcanvas.h"
#include "navigation.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "serviceaddresses.h"
#include "viewerzoom.h"

#include "benchsupport.h"
#include "testprocess.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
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
#include <vector>

using namespace zorv;
using namespace bench;

namespace {

// Runs `step` about once per frame (every 8 ms, so a frame always has a change to show) for `ms`.
template<typename Step>
void everyFrame(QQuickWindow *, int ms, Step step)
{
    // Counts timer ticks, not swaps: 3000 ms at 8 ms gives at most about 375 steps, however many
    // frames the window manages to show. Callers build their motion on this number, so a slow
    // backend sees bigger jumps per frame, not a longer run.
    int frame = 0;
    QTimer timer;
    timer.setInterval(8);
    // The lambda holds references to frame and step, which is sound because the timer is a local:
    // it dies when wait returns, so no step runs after the call.
    QObject::connect(&timer, &QTimer::timeout, [&] { step(frame++); });
    timer.start();
    wait(ms);
}

// Prints one line of figures and, when baseline is above 0, a verdict on p99. With a baseline of
// 16.8 ms the limit is 1.3 × 16.8 = 21.84 ms, so 21 ms is met and 22 ms is missed. The baseline
// itself is reported with 0, which leaves the verdict out.
void report(const char *name, const std::vector<double> &intervals, double baseline)
{
    const double p99 = percentile(intervals, 0.99);
    std::printf("  %-36s %5zu frames  p50 %6.2f  p99 %6.2f  max %6.2f ms", name, intervals.size(),
                percentile(intervals, 0.5), p99,
                intervals.empty() ? -1.0 : *std::max_element(intervals.begin(), intervals.end()));
    // A run without a single interval is a miss, so a window that stopped drawing can't pass for
    // lack of figures.
    if (intervals.empty())
        std::printf("  no frames: MISSED");
    else if (baseline > 0)
        std::printf("  p99 x%.2f of the bare window: %s", p99 / baseline, p99 <= 1.3 * baseline ? "met" : "MISSED");
    std::printf("\n");
}

// Resident memory of this process, in MB.
double residentMb()
{
    // The kernel gives the figure in kB: "VmRSS:   204800 kB" loses its label, then its padding,
    // then its unit, and 204800 / 1024 gives 200. Heap that was freed but not handed back to the
    // system still counts. The result is -1 when the file or the line can't be read.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// A 4096 × 4096 picture with detail everywhere (gradients, rings and text), as PNG.
QByteArray testPicture()
{
    QImage image(4096, 4096, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4096, 4096);
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(0.5, QColor(200, 120, 60));
    gradient.setColorAt(1, QColor(40, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 6));
    // The radii run from 100 to 2890, 32 rings in all. The corners lie about 2896 pixels from the
    // centre, so the rings beyond 2048 are cut by the edges and still put detail into the corners.
    for (int r = 100; r < 2900; r += 90)
        painter.drawEllipse(QPoint(2048, 2048), r, r);
    // Painting has to be over before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

std::vector<double> bareWindow(const QString &file, int ms)
{
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(QStringLiteral(R"(
        import QtQuick
        Rectangle {
            color: "#101014"
            clip: true
            Image {
                id: picture
                width: parent.height * 2
                height: parent.height * 2
                source: "file://%1"
                asynchronous: true
                mipmap: true
                NumberAnimation on x { from: 0; to: -picture.width / 2; duration: 1500; loops: Animation.Infinite }
            }
        })").arg(file).toUtf8(), QUrl());
    // The picture is twice the window's height and slides by half its width: in a window 1080
    // high, 1080 pixels in 1.5 s, or about 12 per frame at 60 Hz.
    view.setContent(QUrl(), &component, component.create());
    showFull(view);
    // The image loads asynchronously, so this pause keeps its decoding and first upload out of the
    // measured intervals.
    wait(2500);
    return swapIntervals(&view, [&] { wait(ms); });
}

void mouse(QQuickWindow *window, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent returns only once the window has handled the event, which is what lets the
    // painting run time a stroke's end around this call.
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// Runs the scenarios in a fixed order, since each memory figure builds on the state the steps
// before it left. The exit code is 1 only when a setup step fails; a missed target is printed and
// still ends with 0.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // The default path starts from the program's own directory, so it doesn't depend on where the
    // bench is run from.
    const QCommandLineOption standinOption(
        QStringLiteral("standin"), QStringLiteral("the stand-in services program"), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    parser.addOptions({standinOption});
    parser.addHelpOption();
    parser.process(app);
    registerPageModules();

    QTemporaryDir data;
    const QByteArray png = testPicture();
    const QString pictureFile = data.filePath(QStringLiteral("picture.png"));
    {
        // The inner scope closes the file, and so flushes it, before the bare window reads it.
        QFile file(pictureFile);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    QProcess standin;
    dieWithTest(standin);
    const quint16 agentPort = freePort();
    // Only the error channel is forwarded to the terminal. Standard output stays piped, because
    // waitForReadyRead below takes the first output on it as the sign that the service is up.
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(parser.value(standinOption),
                  {QStringLiteral("--agent-port"), QString::number(agentPort), QStringLiteral("--tools-port"),
                   QString::number(freePort()), QStringLiteral("--launcher-port"), QString::number(freePort()),
                   QStringLiteral("--zorv-port"), QString::number(freePort()), QStringLiteral("--seed-history"),
                   QStringLiteral("1000"), QStringLiteral("--data-dir"), data.path()});
    // Covers the early returns below as well as the normal end.
    const auto stop = qScopeGuard([&] {
        standin.kill();
        standin.waitForFinished();
    });
    const QString agentService = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
    // The order matters: output first, then the sign-up, then the verification of that account.
    // The first failure skips the rest.
    if (!standin.waitForReadyRead(30000)
        || !post(QUrl(agentService + QStringLiteral("/cloud/signup?email=bench%40zorv.es&password=bench-secret")))
        || !post(QUrl(agentService + QStringLiteral("/_standin/verify")))) {
        std::fprintf(stderr, "bench_imageeditor: the stand-in did not start\n");
        return 1;
    }

    // The bare window is gone when this returns, so it neither draws nor competes during the later
    // runs.
    const std::vector<double> bare = bareWindow(pictureFile, 3000);
    const double baseline = percentile(bare, 0.99);

    QQuickView view;
    ServiceAddresses services;
    services.agent = QUrl(agentService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page) {
        std::fprintf(stderr, "bench_imageeditor: the overlay page did not load\n");
        return 1;
    }
    showFull(view);
    // Anything but Qt Quick's software renderer is printed as hardware, also when a CPU driver
    // does the drawing beneath the RHI.
    const char *backend = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                                                    : "hardware (RHI)";
    std::printf("backend: %s, window %dx%d\n", backend, view.width(), view.height());
    if (!waitFor([&] { return findShownItem(view.rootObject(), QStringLiteral("appLayout")); }, 30000)) {
        std::fprintf(stderr, "bench_imageeditor: the signed-in layout did not show\n");
        return 1;
    }
    wait(1500);
    const double signedIn = residentMb();

    EditorProvider *editor = page->imageEditor()->editor();
    ViewerZoom *zoom = page->imageEditor()->zoom();
    page->navigation()->navigate(Navigation::ImageEditor);
    if (!waitFor([&] { return editor->history().size() == 1000 && !editor->modelsLoading(); }, 20000)) {
        std::fprintf(stderr, "bench_imageeditor: the editor's history did not load\n");
        return 1;
    }
    // The view left once without an image: what staying signed in costs after the editor's screen
    // was first made (its types, history and texts), without any picture.
    wait(1500);
    page->navigation()->navigate(Navigation::Main);
    wait(3000);
    const double visited = residentMb();
    page->navigation()->navigate(Navigation::ImageEditor);
    wait(1500);
    // Base64 turns 3 bytes into 4 characters and a QString takes 2 bytes for each, so a 3 MB PNG
    // passes through here as about 8 MB of text.
    editor->setImage(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    if (!waitFor([&] {
            QQuickItem *image = findShownItem(view.rootObject(), QStringLiteral("viewerImage"));
            // The item is looked up again at each poll, as it may not exist yet when the wait
            // begins. In Qt Quick's Image, status 1 is Ready.
            return image && image->property("status").toInt() == 1;
        }, 30000)) {
        std::fprintf(stderr, "bench_imageeditor: the image did not load\n");
        return 1;
    }
    wait(1000);
    const double withImage = residentMb();

    const auto zoomIntervals = swapIntervals(&view, [&] {
        // The sign flips every 40 steps: steps 0 to 39 add up to -1200 and steps 40 to 79 to
        // +1200, about 320 ms each way, so the zoom swings instead of running to one end and
        // staying there.
        everyFrame(&view, 3000, [&](int frame) { zoom->wheel(0.4, 0.6, (frame / 40) % 2 ? 30 : -30); });
    });
    zoom->reset();
    // After the reset the pan starts from the same zoom in each run, wherever the swing above
    // stopped. -450 equals fifteen of its steps.
    zoom->wheel(0.5, 0.5, -450);
    const auto panIntervals = swapIntervals(&view, [&] {
        // Sideways, 60 steps of 0.004 move 0.24 one way and the next 60 bring it back, while the
        // sine adds a slow sway that repeats about every 63 steps.
        everyFrame(&view, 3000, [&](int frame) { zoom->pan((frame / 60) % 2 ? 0.004 : -0.004, 0.002 * std::sin(frame / 10.0)); });
    });
    zoom->reset();

    editor->openCategory(QStringLiteral("edit"));
    editor->openSubmenu(QStringLiteral("area"));
    editor->setBrushSize(200);
    editor->setBrushSoftness(1);
    if (!waitFor([&] { return findShownItem(view.rootObject(), QStringLiteral("maskCanvas")); }, 10000)) {
        std::fprintf(stderr, "bench_imageeditor: the mask canvas did not show\n");
        return 1;
    }
    auto *canvas = qobject_cast<MaskCanvas *>(findShownItem(view.rootObject(), QStringLiteral("maskCanvas")));
    std::vector<double> strokeEnds;
    int strokes = 0;
    // Gives scene coordinates, as the events go to the window and not to the canvas. Points stay
    // between 0.15 and 0.85 of each side; frame 0 of the first stroke is at 0.85 of the width and
    // half the height. The stroke count is captured by reference and shifts the horizontal phase
    // by one radian per stroke, so strokes don't retrace each other.
    const auto strokeAt = [&](int frame) {
        const double t = frame / 30.0;
        return canvas->mapToScene(QPointF(canvas->width() * (0.5 + 0.35 * std::cos(t + strokes)),
                                          canvas->height() * (0.5 + 0.35 * std::sin(1.3 * t))));
    };
    const auto paintIntervals = swapIntervals(&view, [&] {
        everyFrame(&view, 4000, [&](int frame) {
            // A stroke is a press, 34 moves and a release, about 288 ms, so 4 s hold about 13
            // finished strokes.
            const int inStroke = frame % 36;
            if (inStroke == 0) {
                mouse(&view, QEvent::MouseButtonPress, strokeAt(frame));
            } else if (inStroke == 35) {
                QElapsedTimer blocked;
                blocked.start();
                mouse(&view, QEvent::MouseButtonRelease, strokeAt(frame));
                // Nanoseconds to milliseconds. Only work done inside the release's handling is
                // counted; anything it queues for later is not.
                strokeEnds.push_back(double(blocked.nsecsElapsed()) / 1e6);
                // Raised after the release, so that the release still lies on the path of its own
                // stroke.
                ++strokes;
            } else {
                mouse(&view, QEvent::MouseMove, strokeAt(frame));
            }
        });
    });
    // Up to 100 strokes for the memory figure.
    while (strokes < 100) {
        // These short strokes run outside swapIntervals and are not timed, so they affect neither
        // the painting intervals nor the stroke-end figures.
        mouse(&view, QEvent::MouseButtonPress, strokeAt(0));
        for (int frame = 1; frame < 6; ++frame)
            mouse(&view, QEvent::MouseMove, strokeAt(frame));
        mouse(&view, QEvent::MouseButtonRelease, strokeAt(6));
        ++strokes;
        // Lets the event loop run between strokes, so frames and queued work aren't held back
        // until the last one.
        wait(5);
    }

    wait(1500);
    const double painted = residentMb();
    editor->goUp();
    editor->openSubmenu(QStringLiteral("perspective"));
    wait(1500);
    const double working = residentMb();

    QQuickItem *rail = findShownItem(view.rootObject(), QStringLiteral("editorHistoryList"));
    const auto railIntervals = swapIntervals(&view, [&] {
        everyFrame(&view, 3000, [&](int frame) {
            // The end is read anew at each step, so a content height that changes during the
            // scroll is followed. The position advances 24 pixels a step and wraps: with an end of
            // 500, step 20 is at 480 and step 21 at 4.
            const double end = std::max(0.0, rail->property("contentHeight").toDouble() - rail->height());
            rail->setProperty("contentY", std::fmod(frame * 24.0, end));
        });
    });

    editor->setImage({});
    editor->goHome();
    page->navigation()->navigate(Navigation::Main);
    // Gives deferred deletions and cache releases time to happen before the last reading.
    wait(3000);
    const double after = residentMb();

    report("bare window panning the image", bare, 0);
    report("zoom, the wheel every frame", zoomIntervals, baseline);
    report("pan of the zoomed image", panIntervals, baseline);
    report("painting, size 200, softness 1", paintIntervals, baseline);
    report("history rail of 1,000, scrolled", railIntervals, baseline);
    // Judged by the slowest stroke, not the median. With no stroke timed the maximum prints as -1
    // and the verdict is a miss.
    std::printf("  stroke end on the UI thread: p50 %.2f  max %.2f ms over %zu strokes (target 4 ms): %s\n",
                percentile(strokeEnds, 0.5), strokeEnds.empty() ? -1.0 : *std::max_element(strokeEnds.begin(), strokeEnds.end()),
                strokeEnds.size(),
                !strokeEnds.empty() && *std::max_element(strokeEnds.begin(), strokeEnds.end()) <= 4 ? "met" : "MISSED");
    std::printf("  memory on the way: with the image %.0f MB, after the strokes %.0f MB\n", withImage, painted);
    // Compared with the visit without an image, this isolates what the picture and the strokes
    // leave. If that visit stood at 300 MB, ending at 308 is +8 and met. The line after it
    // compares with the signed-in figure instead, so there the editor's own types and history
    // count too.
    std::printf("  memory after leaving against the editor once left without an image (%.0f MB): +%.0f (target 10): %s\n",
                visited, after - visited, after - visited <= 10 ? "met" : "MISSED");
    std::printf("  memory: signed in %.0f MB, with image + 100 strokes + perspectives %.0f MB (+%.0f, target 250): %s; "
                "after leaving %.0f MB (+%.0f, target 10): %s\n",
                signedIn, working, working - signedIn, working - signedIn <= 250 ? "met" : "MISSED", after,
                after - signedIn, after - signedIn <= 10 ? "met" : "MISSED");
    return 0;
}
