/*
 * Checks a run-stream client against a WebSocket server in the same process. Each test gives the
 * server a script of frames and closes per connection, points a `RunStream` at it and lets the
 * event loop run until the recorded events, ends or connections reach the expected state. Together
 * the tests pin down the contract: resume after the highest sequence number, back off between
 * drops, report an end once and only when the connection closes after a terminal event, and go
 * silent after `close()` or deletion. Client and server share one thread, so nothing arrives
 * unless a test waits.
 */
#include "json.h"
#include "runstream.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace zorv;

namespace {

// A run-stream endpoint on a free port. `script` decides what each connection gets.
class FakeRunServer : public QObject {
public:
    using Script = std::function<void(QWebSocket *socket, int connection, qint64 since)>;

    explicit FakeRunServer(Script script)
        : m_server(QStringLiteral("runs"), QWebSocketServer::NonSecureMode), m_script(std::move(script))
    {
        // Port 0 lets the system pick a free port; `url()` reads the chosen one back, so it is
        // only useful after this call.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                const QUrl url = socket->requestUrl();
                paths << url.path();
                const qint64 since = QUrlQuery(url).queryItemValue(QStringLiteral("since")).toLongLong();
                // Appended before the script runs, because the script's connection number is this
                // list's size minus one: the first connection is 0.
                sinces << since;
                times << clock.elapsed();
                m_script(socket, int(sinces.size()) - 1, since);
            }
        });
        // Connections are only accepted once the event loop runs, so the clock has started before
        // the first `elapsed()`.
        clock.start();
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort())); }

    // `sinces`, `times` and `paths` each gain one entry per connection, in order of arrival, so
    // the same index in all three means the same connection.
    QList<qint64> sinces;
    QList<qint64> times;
    QStringList paths;
    QElapsedTimer clock;

private:
    QWebSocketServer m_server;
    Script m_script;
};

void send(QWebSocket *socket, const QString &frame)
{
    socket->sendTextMessage(frame);
}

QString frameOf(qint64 seq, const char *type)
{
    return QStringLiteral("{\"seq\":%1,\"event_type\":\"%2\",\"data\":null}").arg(seq).arg(QLatin1String(type));
}

// The handlers capture `this`, so a recorder must outlive the stream that holds them. The tests
// declare it before the stream, which is therefore destroyed first.
struct Recorder {
    QStringList events;
    QList<RunEnd> ends;
    RunStream::EventHandler onEvent()
    {
        return [this](const boost::json::value &value) { events << json::serialize(value); };
    }
    RunStream::EndHandler onEnd()
    {
        return [this](const RunEnd &end) { ends << end; };
    }
};

// Delays in milliseconds before the first, second, third and later reconnects, short enough for
// several to pass within one wait.
RunStreamOptions fast()
{
    return RunStreamOptions{{20, 40, 80, 160}};
}

} // namespace

class RunStreamTest : public QObject {
    Q_OBJECT
private slots:
    // The digests are fixed literals, so a change in how entries are joined or encoded shows up as
    // a failing row. The non-ASCII entry covers the encoding.
    void branchFingerprint_data()
    {
        QTest::addColumn<QStringList>("fingerprints");
        QTest::addColumn<QString>("digest");
        QTest::newRow("two entries") << QStringList{"a1", "b2"}
                                     << "61f661674c14a921c7389248edbc08badb7f36f82e3ffdf95657d232f55d1028";
        QTest::newRow("empty branch") << QStringList{}
                                      << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("utf-8") << QStringList{"ñ"} << "7fa32900d4257035ae322aa29c0ef3332128a17847e67622ff81d4683b14ab35";
    }

    void branchFingerprint()
    {
        QFETCH(QStringList, fingerprints);
        QTEST(RunStream::branchFingerprint(fingerprints), "digest");
    }

    void backOffSequence()
    {
        QList<int> delays;
        // Runs past the four-step table on purpose: attempts 0 to 3 walk through it, and 4 to 6
        // must stay at its last value, 4000.
        for (int attempts = 0; attempts < 7; ++attempts)
            delays << RunStream::reconnectDelay(attempts);
        QCOMPARE(delays, (QList<int>{500, 1000, 2000, 4000, 4000, 4000, 4000}));
        // The terminal type is spelled "unsufficient", and the usual spelling must not count as
        // terminal. Correcting the word here would break the match.
        QVERIFY(RunStream::isTerminal(QStringLiteral("run.unsufficient_tokens")));
        QVERIFY(!RunStream::isTerminal(QStringLiteral("run.insufficient_tokens")));
        QVERIFY(!RunStream::isTerminal(QStringLiteral("run.sync_required")));
    }

    void replayThenEndOnce()
    {
        FakeRunServer server([](QWebSocket *socket, int, qint64) {
            send(socket, frameOf(1, "message.created"));
            send(socket, frameOf(2, "message.chunk"));
            send(socket, frameOf(3, "run.completed"));
            socket->close();
        });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("run-7"), 0, recorder.onEvent(), recorder.onEnd(), nullptr, fast());
        QTRY_COMPARE(recorder.ends.size(), 1);
        QCOMPARE(recorder.ends[0].terminalType, QStringLiteral("run.completed"));
        QCOMPARE(recorder.events.size(), 3);
        QVERIFY(recorder.events[0].contains(QStringLiteral("message.created")));
        QCOMPARE(server.paths, QStringList{"/runs/run-7/events"});
        QCOMPARE(server.sinces, QList<qint64>{0});
        // Leaves time for a second end report, which the next check would catch.
        QTest::qWait(100);
        QCOMPARE(recorder.ends.size(), 1);
        QVERIFY(stream.isEnded());
    }

    void resumesAfterTheHighestSeq()
    {
        FakeRunServer server([](QWebSocket *socket, int connection, qint64) {
            if (connection == 0) {
                send(socket, frameOf(4, "message.created"));
                send(socket, frameOf(9, "message.chunk"));
                send(socket, frameOf(6, "message.chunk")); // an older one arrives late
                send(socket, QStringLiteral("{\"event_type\":\"message.updated\"}")); // no seq
                socket->close();
            } else {
                send(socket, frameOf(10, "run.stopped"));
                socket->close();
            }
        });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 2, recorder.onEvent(), recorder.onEnd(), nullptr, fast());
        QTRY_COMPARE(recorder.ends.size(), 1);
        // The first connection asks from the constructor's 2. The frames then carry 4, 9 and 6, so
        // the second must ask from 9, the highest, and not from 6, the last one received.
        QCOMPARE(server.sinces, (QList<qint64>{2, 9}));
        QCOMPARE(recorder.events.size(), 5); // the frame without seq is delivered too
        QCOMPARE(recorder.ends[0].terminalType, QStringLiteral("run.stopped"));
    }

    void malformedFramesAreSkippedAndKeepTheBackOff_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("attemptsAfter");
        QTest::addColumn<int>("delivered");
        // Attempts are traced over two drops. The first makes 1; a frame that isn't JSON leaves
        // that alone, so the second makes 2. A frame that parses sets the count back to 0, so the
        // second drop makes 1. An array counts as parsed and is delivered too.
        QTest::newRow("not JSON") << "{oops" << 2 << 0;
        QTest::newRow("valid frame resets") << "{\"seq\":1,\"event_type\":\"message.chunk\"}" << 1 << 1;
        QTest::newRow("JSON but not an object") << "[1,2]" << 1 << 1;
    }

    void malformedFramesAreSkippedAndKeepTheBackOff()
    {
        QFETCH(QString, frame);
        FakeRunServer server([frame](QWebSocket *socket, int connection, qint64) {
            if (connection == 1)
                send(socket, frame);
            // The third connection stays open and silent, so the attempt count stands still while
            // it is compared.
            if (connection < 2)
                QTimer::singleShot(20, socket, [socket] { socket->close(); });
        });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr,
                         RunStreamOptions{{30, 60, 120, 240}});
        QTRY_COMPARE(server.sinces.size(), 3);
        QTEST(stream.attempts(), "attemptsAfter");
        QTEST(int(recorder.events.size()), "delivered");
        QVERIFY(recorder.ends.isEmpty());
    }

    void twoTerminalEventsReportTheSecond()
    {
        FakeRunServer server([](QWebSocket *socket, int, qint64) {
            send(socket, frameOf(1, "run.failed"));
            send(socket, frameOf(2, "run.unsufficient_tokens"));
            // `abort()` skips the closing handshake and discards unsent data, so the delay lets
            // both frames leave first.
            QTimer::singleShot(30, socket, [socket] { socket->abort(); }); // an error after the terminal event
        });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr, fast());
        QTRY_COMPARE(recorder.ends.size(), 1);
        QCOMPARE(recorder.ends[0].terminalType, QStringLiteral("run.unsufficient_tokens"));
        QTest::qWait(150);
        QCOMPARE(recorder.ends.size(), 1);
        QCOMPARE(server.sinces.size(), 1);
    }

    // A terminal event alone is not an end: the stream reports one only when the connection drops
    // afterwards, which this server never does.
    void terminalOnAnOpenConnectionDoesNotEnd()
    {
        FakeRunServer server([](QWebSocket *socket, int, qint64) { send(socket, frameOf(1, "run.completed")); });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr, fast());
        QTRY_COMPARE(recorder.events.size(), 1);
        QTest::qWait(150);
        QVERIFY(recorder.ends.isEmpty());
        QVERIFY(!stream.isEnded());
    }

    void dropsBeforeAnyFrameBackOff()
    {
        FakeRunServer server([](QWebSocket *socket, int connection, qint64) {
            if (connection < 5)
                socket->close();
        });
        Recorder recorder;
        const RunStreamOptions options{{100, 200, 400, 800}};
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr, options);
        // The expected gaps add up to 2300 ms, and the 600 ms allowed on each of the five brings
        // that to 5300, more than the default five-second wait.
        QTRY_VERIFY_WITH_TIMEOUT(server.times.size() >= 6, 6000);
        const QList<int> expected{100, 200, 400, 800, 800};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const qint64 gap = server.times[i + 1] - server.times[i];
            // Accepts a timer up to a tenth early and under 600 ms late: for 400 ms, gaps from 360
            // to 999 pass.
            QVERIFY2(gap >= expected[i] * 9 / 10 && gap < expected[i] + 600,
                     qPrintable(QStringLiteral("gap %1 was %2 ms, expected about %3").arg(i).arg(gap).arg(expected[i])));
        }
        // The sixth connection is open but has sent nothing. Connecting alone does not reset the
        // count; only a frame does.
        QCOMPARE(stream.attempts(), 5);
    }

    void closeCancelsAPendingReconnect()
    {
        FakeRunServer server([](QWebSocket *socket, int, qint64) { socket->close(); });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr,
                         RunStreamOptions{{200, 200, 200, 200}});
        QTRY_COMPARE(server.sinces.size(), 1);
        QTRY_COMPARE(stream.attempts(), 1); // the reconnect is now pending
        stream.close();
        // Twice the reconnect delay, so a timer that survived `close()` would have made a second
        // connection by now.
        QTest::qWait(400);
        QCOMPARE(server.sinces.size(), 1);
        QVERIFY(recorder.ends.isEmpty());
        QVERIFY(stream.isClosed());
    }

    void closeStopsDeliveryAtOnce()
    {
        FakeRunServer server([](QWebSocket *socket, int, qint64) {
            for (int i = 1; i <= 50; ++i)
                QTimer::singleShot(i * 5, socket, [socket, i] { send(socket, frameOf(i, "message.chunk")); });
            QTimer::singleShot(300, socket, [socket] {
                send(socket, frameOf(51, "run.completed"));
                socket->close();
            });
        });
        Recorder recorder;
        RunStream stream(server.url(), QStringLiteral("r"), 0, recorder.onEvent(), recorder.onEnd(), nullptr, fast());
        QTRY_VERIFY(recorder.events.size() >= 3);
        stream.close();
        // Read before the event loop runs again, so a frame delivered after `close()` would raise
        // the count above it.
        const qsizetype seen = recorder.events.size();
        // Outlasts the server's whole script, whose terminal frame and close come at 300 ms.
        QTest::qWait(400);
        QCOMPARE(recorder.events.size(), seen);
        QVERIFY(recorder.ends.isEmpty());
    }

    // The id contains `%1`, which building the address with chained `arg()` calls could replace
    // with the `since` value, giving `run7`. The address is read without waiting for a connection.
    void runIdIsTakenAsItIs()
    {
        FakeRunServer server([](QWebSocket *, int, qint64) {});
        RunStream stream(server.url(), QStringLiteral("run%1"), 7, {}, {}, nullptr, fast());
        const QUrl address = stream.currentAddress();
        QCOMPARE(address.path(), QStringLiteral("/runs/run%1/events"));
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("since")), QStringLiteral("7"));
    }

    // The owner drops the stream from inside its own callbacks (a run ends, a chat is deleted):
    // nothing of the stream or its handler may be touched afterwards, and nothing is called again.
    void deletedOrClosedInsideItsCallback_data()
    {
        QTest::addColumn<bool>("onEnd");
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("deleted in the event handler") << false << true;
        QTest::newRow("deleted in the end handler") << true << true;
        QTest::newRow("closed in the event handler") << false << false;
        QTest::newRow("closed in the end handler") << true << false;
    }

    void deletedOrClosedInsideItsCallback()
    {
        QFETCH(bool, onEnd);
        QFETCH(bool, deleteIt);
        FakeRunServer server([](QWebSocket *socket, int, qint64) {
            send(socket, frameOf(1, "message.chunk"));
            send(socket, frameOf(2, "message.chunk"));
            send(socket, frameOf(3, "run.completed"));
            socket->close();
        });
        struct State {
            RunStream *stream = nullptr;
            int events = 0;
            int ends = 0;
            QString note;
        } state;
        // The pointer is cleared before the delete, so `state` never holds a dangling stream.
        // `state` is captured by reference and outlives the handlers.
        auto drop = [&state, deleteIt](const QString &captured) {
            if (deleteIt)
                delete std::exchange(state.stream, nullptr);
            else
                state.stream->close();
            state.note = captured; // reads this handler's own capture after the drop
        };
        const QString tag = QStringLiteral("handler capture");
        // On the heap, because a handler may delete it. `tag` is copied into each handler, so
        // reading it after the drop shows whether the running handler itself was kept alive.
        auto *stream = new RunStream(
            server.url(), QStringLiteral("r"), 0,
            [&state, onEnd, drop, tag](const boost::json::value &) {
                ++state.events;
                if (!onEnd && state.events == 1)
                    drop(tag);
            },
            [&state, onEnd, drop, tag](const RunEnd &) {
                ++state.ends;
                if (onEnd)
                    drop(tag);
            },
            nullptr, fast());
        // Set in time for the handlers, since no frame can arrive before the wait below runs the
        // event loop.
        state.stream = stream;
        QTRY_COMPARE(state.note, tag);
        QTest::qWait(150);
        // Carries out deletions still queued by `deleteLater()`, so that late destruction happens
        // inside this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Dropping at the end comes after all three frames; dropping at the first event must
        // suppress the other two and the end.
        QCOMPARE(state.events, onEnd ? 3 : 1);
        QCOMPARE(state.ends, onEnd ? 1 : 0);
        // A closed stream still belongs to the test; a deleted one must not be touched through
        // `stream`.
        if (!deleteIt) {
            QVERIFY(stream->isClosed());
            delete stream;
        }
    }
};

// A core application without a window is enough: the sockets and timers only need an event loop.
QTEST_GUILESS_MAIN(RunStreamTest)
#include "tst_runstream.moc"
