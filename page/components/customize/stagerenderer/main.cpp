// zorv-stage: the agents' core stage drawn in 3D in a process of its own. It reads requests from
// its standard input (one JSON object per line) and writes a frame for each to its standard output
// (see stageframes.h); it ends when its input closes.
#include "stageframes.h"
#include "stagerenderer.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickWindow>

#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // The scene is drawn on this thread when asked for; there is no window on screen.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);

    zorv::StageRenderer renderer;
    QString error;
    if (!renderer.start(&error)) {
        std::fprintf(stderr, "[zorv] the stage renderer could not start: %s\n", qPrintable(error));
        return 1;
    }

#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::FILE *out = stdout;
    auto answer = [&renderer, out](const QByteArray &line) {
        // The page waits for an answer to each request: one that cannot be answered ends the
        // renderer, and the page draws the stage without it.
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            std::fprintf(stderr, "[zorv] the stage renderer got a request it cannot read\n");
            QCoreApplication::exit(2);
            return;
        }
        const QJsonObject request = document.object();
        const QImage image = renderer.render(request);
        if (image.isNull()) {
            std::fprintf(stderr, "[zorv] the stage renderer could not draw a frame\n");
            QCoreApplication::exit(3);
            return;
        }
        const QByteArray header = zorv::stageframes::header(quint32(request.value(QStringLiteral("sequence")).toInteger()),
                                                            quint32(image.width()), quint32(image.height()));
        std::fwrite(header.constData(), 1, size_t(header.size()), out);
        // 32-bit pixels: the rows of an image follow each other without padding.
        std::fwrite(image.constBits(), 1, size_t(image.sizeInBytes()), out);
        std::fflush(out);
    };

    // Requests are read on a thread of their own and answered here, in order: the page sends the
    // next one only when the previous frame is in.
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray request = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(&app, [&answer, request] { answer(request); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const int code = QGuiApplication::exec();
    // The reader is blocked on the closed input or has ended; it holds nothing of ours.
    reader.detach();
    return code;
}
