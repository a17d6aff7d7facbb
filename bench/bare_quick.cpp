// The baseline of bench/startup_memory: a bare Qt Quick program with windows like Zorv's, each
// showing one rectangle and nothing else. The 90 x 90 window (frameless, always on top, shown
// without activation, transparent background, like the widget) is shown at once; unless
// --widget-only is given, a full-screen window (like the overlay) is created hidden beside it.
//
// It writes the same frame-trace lines as the zorv host when ZORV_FRAME_TRACE is set, labelling
// its windows "main" and "overlay", and reads commands from standard input, one a line:
// "show" and "hide" (the full-screen window) and "quit". The graphics API it got is written to the
// standard error stream once the first frame is out.
//
//   build/bench/bench_bare_quick [--widget-only]

#include "frametrace.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

QQuickView *makeView(const QString &label, QSize size, Qt::WindowFlags extraFlags, const QColor &fill, bool traceShows)
{
    auto *view = new QQuickView();
    view->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | extraFlags);
    view->setTitle(QStringLiteral("bare ") + label);
    view->setColor(Qt::transparent);
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->resize(size);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->create();
    zorv::traceFrames(view, label, traceShows);
    view->setInitialProperties({{QStringLiteral("color"), fill}});
    view->setSource(QUrl(QStringLiteral("qrc:/bench/BareRect.qml")));
    for (const QQmlError &error : view->errors())
        std::fprintf(stderr, "[bench] %s\n", qPrintable(error.toString()));
    return view;
}

// Reports, once, which graphics API and render loop thread drew the first frame.
void reportGraphics(QQuickView *view)
{
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [view] {
            static std::atomic_bool reported{false};
            if (reported.exchange(true))
                return;
            const QSGRendererInterface::GraphicsApi api = view->rendererInterface()->graphicsApi();
            QByteArray name = api == QSGRendererInterface::Software ? "software"
                              : api == QSGRendererInterface::OpenGL ? "opengl"
                                                                    : QByteArray::number(int(api));
            if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
                if (const auto *renderer = context->functions()->glGetString(GL_RENDERER))
                    name += QByteArray(" (") + reinterpret_cast<const char *>(renderer) + ')';
            }
            const bool threaded = QThread::currentThread() != qApp->thread();
            std::fprintf(stderr, "[bench] graphics: %s, %s render loop\n", name.constData(),
                         threaded ? "threaded" : "GUI-thread");
        },
        Qt::DirectConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool widgetOnly = app.arguments().contains(QStringLiteral("--widget-only"));

    QQuickView *widget = makeView(QStringLiteral("main"), QSize(90, 90), Qt::WindowStaysOnTopHint, QColor(0x6c5ce7),
                                  /*traceShows*/ false);
    widget->setProperty("_q_showWithoutActivating", true);
    reportGraphics(widget);

    QQuickView *panel = nullptr;
    if (!widgetOnly)
        panel = makeView(QStringLiteral("overlay"), QSize(1280, 800), {}, QColor(0x10121a), /*traceShows*/ true);

    widget->show();

    auto command = [panel](const std::string &line) {
        if (line == "quit") {
            QCoreApplication::quit();
        } else if (panel && line == "show") {
            panel->setGeometry(panel->screen()->geometry());
            panel->show();
            panel->raise();
            panel->requestActivate();
        } else if (panel && line == "hide") {
            panel->hide();
        }
    };
    // Standard input is read on its own thread; each command runs on the GUI thread.
    std::thread([&app, command] {
        std::string line;
        while (std::getline(std::cin, line))
            QMetaObject::invokeMethod(&app, [command, line] { command(line); }, Qt::QueuedConnection);
    }).detach();

    const int code = QGuiApplication::exec();
    delete panel;
    delete widget;
    return code;
}
