// Renders a long agent answer (mixed prose, lists, tables, quotes and code) and reports the time of
// parsing and rendering it to blocks, the time until an offscreen window showing it in the agent
// text view has drawn its first frame with the answer in it, and how long the rest takes to follow
// (and the longest the window went without a frame meanwhile).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_markdown [kilobytes] [view.qml]

#include "agenttext.h"
#include "markdown.h"
#include "pagemodules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString answer(qsizetype size)
{
    const QString section = QStringLiteral(
        "## Part %1: what changed\n\n"
        "The **request handler** now reads `settings.toml` once and keeps it; before, every call opened the "
        "file again. See [the notes](https://example.com/notes/%1) and https://example.org/issues/%1 for "
        "the ~~old~~ discussion.[^p%1] The numbers below come from three runs on the same machine.\n\n"
        "1. Read the file once at start-up.\n2. Watch it for changes and *reload* when it changes.\n"
        "3. Keep the old value when the new one does not parse:\n   - log a warning\n   - carry on\n\n"
        "- [x] handler updated\n- [ ] documentation\n\n"
        "| case | before (ms) | after (ms) |\n|:-----|-----------:|----------:|\n"
        "| cold | 41.2 | 12.9 |\n| warm | 8.4 | 1.1 |\n| reload | 44.0 | 13.5 |\n\n"
        "> Reloading is not free: a large file still takes a few milliseconds to parse,\n"
        "> so it happens on the worker.\n\n"
        "```rust\nfn load(path: &Path) -> Result<Settings, Error> {\n    let text = "
        "fs::read_to_string(path)?;\n"
        "    let settings: Settings = toml::from_str(&text)?;\n    Ok(settings)\n}\n```\n\n"
        "[^p%1]: Measured with the release build.\n\n");
    QString text;
    for (int i = 1; text.size() < size; ++i)
        text += section.arg(i);
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    zorv::registerPageModules();
    const qsizetype size = (argc > 1 ? std::atoi(argv[1]) : 200) * 1024;
    const QString text = answer(size);

    // Parse and render to blocks, as the worker thread does.
    std::vector<double> blockTimes;
    std::vector<double> rowTimes;
    qsizetype blocks = 0;
    qsizetype rows = 0;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        blocks = zorv::renderMarkdown(text).size();
        blockTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        rows = zorv::agentTextRows(text).size();
        rowTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // The first render on the worker pool meets a cold thread; a page has rendered other answers
    // before, so the view below is measured with a warm pool.
    QElapsedTimer coldClock;
    coldClock.start();
    QtConcurrent::run([text] { return zorv::agentTextRows(text); }).waitForFinished();
    const double coldWorker = double(coldClock.nsecsElapsed()) / 1e6;

    // The view: from loading it until its first frame, and until the first frame with the rows.
    // The module's types are loaded once beforehand, as they are in a running page.
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    {
        QQmlComponent warmUp(view.engine(),
                             argc > 2
                                 ? QUrl::fromUserInput(QString::fromLocal8Bit(argv[2]), QDir::currentPath())
                                 : QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/AgentText.qml")));
        delete warmUp.createWithInitialProperties(
            {{"text", QStringLiteral("Warm **up**\n\n```\nx\n```\n\n![a](b)")}});
    }
    // A window of a usual size showing the answer's top, as a thread does.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(760, 900);
    view.setColor(QColor(QStringLiteral("#050505")));
    QElapsedTimer clock;
    zorv::AgentTextDocument *document = nullptr;
    double firstFrame = -1;
    double contentFrame = -1;
    double lastFrame = -1;
    double longestGap = 0;
    double allShown = -1;
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        ++frames;
        if (firstFrame < 0)
            firstFrame = now;
        if (contentFrame >= 0)
            longestGap = std::max(longestGap, now - lastFrame);
        lastFrame = now;
        if (contentFrame < 0 && document && document->count() > 0)
            contentFrame = now;
        if (contentFrame >= 0 && document && !document->rendering()) {
            allShown = now;
            QGuiApplication::quit();
        }
    });
    clock.start();
    view.setInitialProperties({{"text", text}});
    // Another view of the same text may be given to compare with.
    view.setSource(argc > 2 ? QUrl::fromUserInput(QString::fromLocal8Bit(argv[2]), QDir::currentPath())
                            : QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/AgentText.qml")));
    if (!view.rootObject()) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    const double created = double(clock.nsecsElapsed()) / 1e6;
    document = view.rootObject()->findChild<zorv::AgentTextDocument *>();
    // When the worker's rows arrive. Later rows are handed out a slice per frame.
    double rowsArrived = -1;
    if (document) {
        QObject::connect(document, &QAbstractItemModel::rowsAboutToBeInserted, &view, [&] {
            if (rowsArrived < 0)
                rowsArrived = double(clock.nsecsElapsed()) / 1e6;
        });
    }
    // Frames keep coming while the rows are handed out.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &view, &QQuickWindow::update);
    ticker.start(4);
    view.show();
    app.exec();
    if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty())
        view.grabWindow().save(QString::fromLocal8Bit(folder) + QStringLiteral("/bench_markdown.png"));

    std::printf("answer: %.0f KB, %lld blocks, %lld rows\n", double(text.toUtf8().size()) / 1024.0,
                static_cast<long long>(blocks), static_cast<long long>(rows));
    std::printf("parse + render to blocks: median %.1f ms (min %.1f)\n", median(blockTimes),
                *std::min_element(blockTimes.begin(), blockTimes.end()));
    std::printf("whole text to rows (segments + blocks): median %.1f ms\n", median(rowTimes));
    std::printf("same on a cold worker thread: %.1f ms\n", coldWorker);
    std::printf("view created: %.1f ms, first frame: %.1f ms\n", created, firstFrame);
    std::printf("rows arrived from the worker: %.1f ms\n", rowsArrived);
    std::printf("first frame with the answer: %.1f ms (target 50 ms)\n", contentFrame);
    std::printf("all rows shown: %.1f ms, %d frames, longest gap between frames meanwhile: %.1f ms\n",
                allShown, frames, longestGap);
    std::printf("answer height: %.0f px\n", view.rootObject()->childrenRect().height());
    return 0;
}
