// The control server against hostile requests, one by one with the exact reply each must get,
// then zorv itself through 2,000 mixed ones (the driver of reliability/flood; scripts/reliability.sh
// runs it for 100,000).
#include "controlserver.h"
#include "controlstate.h"
#include "displaytest.h"
#include "floodrequests.h"
#include "testprocess.h"

#include <QTcpSocket>
#include <QTest>

using namespace zorv;

namespace {

// A control server whose actions only write their names into work, so a test can see which ran.
// The server comes last because it takes the addresses of state and ui, and must be gone before
// they are.
struct Host {
    Host() : server(&state, actions(), &ui) {}

    // Called while the server member is being built. The lambdas only keep this, and touch work
    // when an action runs.
    ControlActions actions()
    {
        return {[this] { work << QStringLiteral("show"); }, [this] { work << QStringLiteral("hide"); },
                [this] { work << QStringLiteral("exit"); }};
    }

    ControlState state;
    QObject ui;
    QStringList work;
    ControlServer server;
};

// All the bytes of the reply, read until the server closes.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Returned in place of a reply, so a comparison fails with a readable text.
    if (!socket.waitForConnected(2000))
        return "(no connection)";
    socket.write(request);
    QByteArray data;
    // Ends when the server closes or stays silent for five seconds. These waits do not run this
    // thread's event loop, so the reply must not depend on it.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        data += socket.readAll();
    // The last bytes can arrive together with the close, which ends the loop before they are read.
    return data + socket.readAll();
}

// The whole reply byte by byte, with fields in fixed order. The length is taken from the body: 11
// for {"ok":true}.
QByteArray fullReply(const QByteArray &statusLine, const QByteArray &body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const QByteArray ok = R"({"ok":true})";
const QByteArray notFound = R"({"ok":false,"error":"not found"})";
// Serves both 400 and 431, so only the status line tells these two apart.
const QByteArray badRequest = R"({"ok":false,"error":"bad request"})";
const QByteArray forbidden = R"({"ok":false,"error":"forbidden"})";

} // namespace

class FloodTest : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, the last moment for settings
    // that must precede it.
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    // Each row gives the bytes to send, the exact reply and whether the window still counts as
    // visible. Most aim at the hide route, so a request wrongly accepted shows in the state as
    // well as in the reply.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("request"); // PORT stands for the server's port
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("visible"); // afterwards

        const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
        QByteArray tenThousand;
        // At least 8 bytes per field, so over 80,000 in all: too many fields and also far past 16
        // KB.
        for (int i = 0; i < 10000; ++i)
            tenThousand += "X-" + QByteArray::number(i) + ": v\r\n";

        // The route matches its exact path. A trailing slash or capitals must give a 404 and leave
        // the server running for the health check.
        QTest::newRow("the stopping route with a slash") << "GET /kill/ HTTP/1.1\r\n" + host + "\r\n" << QByteArray("404 Not Found") << notFound << true;
        QTest::newRow("the stopping route in capitals") << "GET /KILL HTTP/1.1\r\n" + host + "\r\n" << QByteArray("404 Not Found") << notFound << true;
        QTest::newRow("line feeds alone") << QByteArray("GET /ui/hide HTTP/1.1\nHost: 127.0.0.1:PORT\n\n") << QByteArray("400 Bad Request") << badRequest << true;
        QTest::newRow("a bare CR") << "GET /ui/hide HTTP/1.1\r" + host + "\r\n" << QByteArray("400 Bad Request") << badRequest << true;
        // The length is given because a C string would end at the NUL: 12 bytes before it, the
        // NUL, 9 for the version and 4 line ends make 26.
        QTest::newRow("a NUL in the target") << QByteArray("GET /ui/hide\0 HTTP/1.1\r\n\r\n", 26) << QByteArray("400 Bad Request") << badRequest << true;
        QTest::newRow("a NUL and nothing more") << QByteArray("GET /ui\0", 8) << QByteArray("400 Bad Request") << badRequest << true;
        QTest::newRow("ten thousand fields") << "GET /ui/hide HTTP/1.1\r\n" + host + tenThousand + "\r\n"
                                             << QByteArray("431 Request Header Fields Too Large") << badRequest << true;
        QTest::newRow("a head past 16 KB") << "GET /ui/hide HTTP/1.1\r\n" + host + "X-Big: " + QByteArray(17000, 'b') + "\r\n\r\n"
                                           << QByteArray("431 Request Header Fields Too Large") << badRequest << true;
        QTest::newRow("a TLS hello") << QByteArray::fromHex("16030100c4010000c00303") + QByteArray(32, 'Z')
                                     << QByteArray("400 Bad Request") << badRequest << true;
        // Both requests go out in one write. The window staying visible proves that the second was
        // not carried out.
        QTest::newRow("pipelined: the hide after it is not read") << "GET /health HTTP/1.1\r\n" + host + "\r\nGET /ui/hide HTTP/1.1\r\n" + host + "\r\n"
                                                                   << QByteArray("200 OK") << ok << true;
        // The body looks like a request to show. Were it read as one, the window would be visible
        // again at the end.
        QTest::newRow("a body is not read") << "POST /ui/hide HTTP/1.1\r\n" + host + "Content-Length: 20\r\n\r\nGET /ui/show HTTP/1.1"
                                             << QByteArray("200 OK") << ok << false;
        // Even the server's own address as Origin is refused.
        QTest::newRow("an Origin") << "GET /ui/hide HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:PORT\r\n\r\n"
                                   << QByteArray("403 Forbidden") << forbidden << true;
        QTest::newRow("another host") << QByteArray("GET /ui/hide HTTP/1.1\r\nHost: attacker.example:PORT\r\n\r\n")
                                      << QByteArray("403 Forbidden") << forbidden << true;
        QTest::newRow("a host without the port") << QByteArray("GET /ui/hide HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                                 << QByteArray("403 Forbidden") << forbidden << true;
        // A repeated Host is malformed and gets 400, while a single foreign one gets 403.
        QTest::newRow("a second host") << "GET /ui/hide HTTP/1.1\r\n" + host + "Host: attacker.example\r\n\r\n"
                                       << QByteArray("400 Bad Request") << badRequest << true;
        QTest::newRow("a blank before the colon") << QByteArray("GET /ui/hide HTTP/1.1\r\nHost : attacker.example\r\n\r\n")
                                                  << QByteArray("400 Bad Request") << badRequest << true;
        QTest::newRow("a folded line") << "GET /ui/hide HTTP/1.1\r\n" + host + "X-A: a\r\n Origin: x\r\n\r\n"
                                       << QByteArray("400 Bad Request") << badRequest << true;
        // This reads as a well-formed request without a Host. A missing Host is accepted, as in
        // the health check below, so it gets as far as the routes and matches none.
        QTest::newRow("the HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << QByteArray("404 Not Found") << notFound << true;
        QTest::newRow("binary") << QByteArray("\xff\xfe\x01\x80 \r\n\r\n") << QByteArray("400 Bad Request") << badRequest << true;
        // Neither the method nor a query matters to the route: DELETE with ?x still hides.
        QTest::newRow("a plain hide") << "DELETE /ui/hide?x HTTP/1.1\r\n" + host + "\r\n" << QByteArray("200 OK") << ok << false;
    }

    void hostileRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, body);
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        // Port 0 lets the system choose, so the real number can be filled in only now that the
        // server runs.
        QCOMPARE(exchange(port, request.replace("PORT", QByteArray::number(port))), fullReply(statusLine, body));
        QTEST(bool(host.state.visible), "visible");
        // The action reaches work through this thread's event loop, which the blocking exchange
        // did not run. The state is already set when the reply arrives.
        QTest::qWait(20);
        // A hidden window must come from exactly one hide, and a visible one from no action at
        // all.
        QCOMPARE(host.work, host.state.visible ? QStringList() : QStringList{"hide"});
        // And it goes on serving.
        QCOMPARE(exchange(port, "GET /health HTTP/1.1\r\n\r\n"), fullReply("200 OK", ok));
    }

    // The flood's judge knows each of these replies, and no other.
    void theDriverKnowsTheRepliesExactly()
    {
        const QList<QByteArray> replies = flood::serverReplies();
        for (const auto &[statusLine, body] :
             QList<std::pair<QByteArray, QByteArray>>{{"200 OK", ok}, {"404 Not Found", notFound}, {"400 Bad Request", badRequest},
                                                      {"403 Forbidden", forbidden}})
            QVERIFY(replies.contains(fullReply(statusLine, body)));
        flood::FloodRequest health;
        health.expect = flood::FloodRequest::Expect::Health;
        QVERIFY(flood::judgeReply(health, fullReply("200 OK", ok)).isEmpty());
        QVERIFY(!flood::judgeReply(health, fullReply("404 Not Found", notFound)).isEmpty());
        // One byte too many, or one field changed, is already a wrong reply.
        QVERIFY(!flood::judgeReply(health, fullReply("200 OK", ok) + "\n").isEmpty());
        QVERIFY(!flood::judgeReply(health, fullReply("200 OK", ok).replace("close", "keep-alive")).isEmpty());
        // A query still reaches the stopping route. A different path does not, nor does a head
        // without its closing blank line.
        QVERIFY(flood::reachesKill("GET /kill?now HTTP/1.1\r\n\r\n"));
        QVERIFY(!flood::reachesKill("GET /kill/ HTTP/1.1\r\n\r\n"));
        QVERIFY(!flood::reachesKill("GET /kill HTTP/1.1\r\n"));
    }

    // Zorv itself, on this display, through 2,000 mixed requests.
    void mixedFlood()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        TestProcess driver;
        driver.setProcessChannelMode(QProcess::MergedChannels);
        // Sanitizer builds run several times slower and keep freed memory in a quarantine.
        const int scale = std::max(1, qEnvironmentVariableIntValue("ZORV_TEST_TIME_SCALE"));
        // 2,000 requests cannot tell a leak from the allocator's and caches' swing while the rest
        // of the suite runs beside it (+2.0 MB seen once); the 100,000-request campaign of the
        // reliability script keeps the 2 MB margin.
        QStringList arguments{"--requests", "2000", "--seed", "7", "--time-limit", QString::number(40 * scale),
                              "--memory-margin", "6"};
        // Given twice, the margin of 1024 overrides the 6 above, because freed memory that is held
        // back would look like growth.
        if (qEnvironmentVariableIsSet("ZORV_TEST_SANITIZED"))
            arguments << "--probe-p99" << QString::number(100 * scale) << "--settle" << QString::number(1000 * scale)
                      << "--memory-margin" << "1024"; // the later one wins
        driver.start(QStringLiteral(ZORV_BINARY_DIR "/reliability/flood/zorv-flood"), arguments);
        // In milliseconds, well above the driver's own limit of 40 seconds times the scale, so
        // that the driver normally ends first and can say why.
        QVERIFY(driver.waitForFinished(400000));
        const QString output = QString::fromUtf8(driver.readAll());
        QVERIFY2(driver.exitCode() == 0, qPrintable(output));
        // An exit code of 0 is not enough: the summary line proves that all 2,000 requests were
        // run.
        QVERIFY2(output.contains(QStringLiteral("[zorv] flood: 2000 requests")), qPrintable(output));
    }
};

QTEST_MAIN(FloodTest)
#include "tst_flood.moc"
