// Feeds 10,000 growing message.chunk frames (up to 20 KB each) through a real local WebSocket to a
// run stream and reports frames per second and the consumer thread's CPU time per frame.
//
//   build/bench/bench_runstream [frames]

#include "runstream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <ctime>

namespace {

// Covers only the thread that calls it, so two readings can be subtracted only when both come from
// the same thread.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Serves one run on its own thread so the consumer's thread measures only the stream's work.
class Producer : public QObject {
public:
    explicit Producer(int frames) : m_frames(frames) {}

    // Has to run on the thread this object was moved to, because the server is created here as its
    // child and its connections are then served by that thread's event loop. Port 0 lets the
    // system pick a free port, which is returned.
    quint16 start()
    {
        m_server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = m_server->nextPendingConnection();
            const QString words = QStringLiteral("Zorv streams markdown text, **bold**, `code` and more. ");
            QString text;
            for (int i = 1; i <= m_frames; ++i) {
                // Each round adds 55 characters until 20,000 is passed: frame 364 reaches 20,020,
                // and later frames repeat that text. It holds no quotes or backslashes, so it goes
                // into the JSON unescaped.
                if (text.size() < 20000)
                    text += words;
                socket->sendTextMessage(QStringLiteral(
                    "{\"seq\":%1,\"event_type\":\"message.chunk\",\"data\":{\"id\":\"m1\",\"role\":\"ai\",\"content\":{\"text\":\"%2\"}}}")
                                            .arg(i)
                                            .arg(text));
            }
            socket->sendTextMessage(QStringLiteral("{\"seq\":%1,\"event_type\":\"run.completed\"}").arg(m_frames + 1));
            socket->flush();
            socket->close();
        });
        return m_server->serverPort();
    }

private:
    int m_frames;
    QWebSocketServer *m_server = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;

    QThread producerThread;
    Producer producer(frames);
    producer.moveToThread(&producerThread);
    producerThread.start();
    quint16 port = 0;
    // Blocks until start() has returned, so the port is set before the URL is built. The producer
    // thread must already be running, or this would wait forever.
    QMetaObject::invokeMethod(&producer, [&] { port = producer.start(); }, Qt::BlockingQueuedConnection);

    int received = 0;
    qint64 bytes = 0;
    QElapsedTimer wall;
    double cpuStart = 0;
    zorv::RunStream stream(
        QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), QStringLiteral("bench"), 0,
        [&](const boost::json::value &event) {
            // Both clocks start at the first event, which leaves connection setup out of the
            // figures.
            if (received++ == 0) {
                wall.start();
                cpuStart = threadCpuSeconds();
            }
            // The closing run.completed frame carries no data, so it adds no bytes.
            if (const auto *data = event.get_object().if_contains("data"); data && data->is_object())
                bytes += qint64(data->at("content").at("text").as_string().size());
        },
        [&](const zorv::RunEnd &) { QCoreApplication::quit(); });
    app.exec();

    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = threadCpuSeconds() - cpuStart;
    std::printf("frames: %d (%.1f MB of text)\n", received, double(bytes) / 1e6);
    std::printf("wall: %.3f s, %.0f frames/s\n", seconds, received / seconds);
    std::printf("consumer CPU: %.3f s, %.1f us/frame\n", cpu, cpu / received * 1e6);

    // The thread must have finished before the producer and the QThread are destroyed on return.
    producerThread.quit();
    producerThread.wait();
    // One more than the chunks, for run.completed.
    return received == frames + 1 ? 0 : 1;
}
