/*
 * Runs a real control server on the loopback address, sends it raw HTTP and checks three results:
 * the reply, the shared ControlState and the window work that was queued. exchange() blocks the
 * test's thread and still gets its answer, so the server works without that thread's event loop.
 * The window actions do need it, which is why tests poll for them with QTRY_COMPARE after the
 * reply. start() must come before port(), since passing 0 leaves the choice of a free port to the
 * system. The parsers for the port setting and for shortcut texts are tested here as well, without
 * a server.
 */
#include "controlserver.h"
#include "controlstate.h"
#include "platform/shortcut.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace zorv;

namespace {

// Records the window work the server queued, in order.
struct Host {
    // The server receives pointers to the other members and callbacks that hold this object's
    // address, so a Host has to stay where it was built.
    explicit Host(int maxConnections = ControlServer::defaultMaxConnections)
        : server(&state, actions(), &ui, maxConnections)
    {
    }

    ControlActions actions()
    {
        // The callbacks are matched by position: show, hide, exit. They share a type, so a swapped
        // pair would still compile.
        return {[this] { work << QStringLiteral("show"); }, [this] { work << QStringLiteral("hide"); },
                [this] { work << QStringLiteral("exit"); }};
    }

    // Starts out visible, so a test can tell a hide request that was carried out from one that was
    // not.
    ControlState state;
    // The queued actions run on this object's thread, which is the test's own, so the list of work
    // needs no lock.
    QObject ui;
    QStringList work;
    // Declared last: members are built in this order and destroyed in reverse, so the server
    // starts after what it points to exists and is gone before that is.
    ControlServer server;
};

// A status of 0 means that no connection or no readable status line came, and it matches none of
// the expected codes.
struct Response {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Sends raw bytes and reads the whole reply (the server closes the connection after it).
Response exchange(quint16 port, const QByteArray &request)
{
    // Uses the blocking socket calls, so the event loop of this thread does not run during an
    // exchange and queued window work has to wait until after it.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(request);
    QByteArray data;
    // Ends when the server closes the connection or when nothing arrives for two seconds.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000))
        data += socket.readAll();
    // The last bytes can arrive together with the close, which ends the loop before they are read.
    data += socket.readAll();
    Response response;
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(end).split('\n');
    // "HTTP/1.1 200 OK" split at blanks has the code at index 1. value() gives an empty array
    // where a part is missing, which turns into 0.
    response.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : lines) {
        // Header names ignore case, so a lowered copy is compared. The name with its colon is 13
        // characters long, and trimmed() also removes the carriage return left by splitting at
        // line feeds.
        if (line.toLower().startsWith("content-type:"))
            response.contentType = line.mid(13).trimmed();
    }
    response.body = data.mid(end + 4);
    return response;
}

// The Host header has to carry the server's real port, or the request is refused. Extra headers
// must each end in CRLF, because the final CRLF written here is the blank line that ends the head.
QByteArray request(const QByteArray &method, const QByteArray &target, quint16 port, const QByteArray &extra = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extra + "\r\n";
}

} // namespace

class ControlServerTest : public QObject {
    Q_OBJECT
private slots:
    void portParsing_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<int>("port");
        // 19313 is the default port, which takes the place of an absent text and of one that is
        // not a valid port.
        QTest::newRow("absent") << QVariant() << 19313;
        QTest::newRow("plain") << QVariant("20001") << 20001;
        QTest::newRow("blanks around") << QVariant("  20001\t") << 20001;
        // Outer blanks and a single plus sign are accepted; a second sign or a blank between
        // digits is not.
        QTest::newRow("plus sign") << QVariant("+20001") << 20001;
        QTest::newRow("negative") << QVariant("-1") << 19313;
        QTest::newRow("too large") << QVariant("65536") << 19313;
        QTest::newRow("trailing letters") << QVariant("20001x") << 19313;
        QTest::newRow("empty") << QVariant("") << 19313;
        QTest::newRow("only a plus") << QVariant("+") << 19313;
        QTest::newRow("two signs") << QVariant("++1") << 19313;
        // Zero counts as a valid port and is not replaced by the default.
        QTest::newRow("zero") << QVariant("0") << 0;
        QTest::newRow("largest") << QVariant("65535") << 65535;
        QTest::newRow("inner blank") << QVariant("200 01") << 19313;
        // Too large even for a 64-bit integer, so the overflow must be noticed and not wrap round
        // to some port.
        QTest::newRow("huge") << QVariant("99999999999999999999") << 19313;
    }

    void portParsing()
    {
        QFETCH(QVariant, text);
        // An invalid variant means no setting at all, while an empty string is a setting without a
        // number. They reach the parser as different values, though both lead to the default.
        const auto value = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
        QTEST(int(parseControlPort(value)), "port");
    }

    // The method makes no difference to these routes. The path must match exactly, case and
    // trailing slash included, after the query has been cut off.
    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("health") << QByteArray("GET") << QByteArray("/health") << 200 << QByteArray("{\"ok\":true}");
        QTest::newRow("POST health") << QByteArray("POST") << QByteArray("/health") << 200 << QByteArray("{\"ok\":true}");
        QTest::newRow("DELETE health") << QByteArray("DELETE") << QByteArray("/health") << 200 << QByteArray("{\"ok\":true}");
        QTest::newRow("status") << QByteArray("GET") << QByteArray("/ui/status") << 200
                                << QByteArray("{\"ok\":true,\"visible\":true}");
        QTest::newRow("status with query") << QByteArray("GET") << QByteArray("/ui/status?x=1&y") << 200
                                           << QByteArray("{\"ok\":true,\"visible\":true}");
        QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/ui/status/") << 404
                                        << QByteArray("{\"ok\":false,\"error\":\"not found\"}");
        QTest::newRow("capitals") << QByteArray("GET") << QByteArray("/UI/STATUS") << 404
                                  << QByteArray("{\"ok\":false,\"error\":\"not found\"}");
        QTest::newRow("root") << QByteArray("GET") << QByteArray("/") << 404 << QByteArray("{\"ok\":false,\"error\":\"not found\"}");
        // Cutting at the question mark leaves an empty path, and the text after it is not taken
        // for a route.
        QTest::newRow("only a query") << QByteArray("GET") << QByteArray("?/health") << 404
                                      << QByteArray("{\"ok\":false,\"error\":\"not found\"}");
    }

    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        Host host;
        QVERIFY(host.server.start(0));
        const Response response = exchange(host.server.port(), request(method, target, host.server.port()));
        QTEST(response.status, "status");
        QTEST(response.body, "body");
        // Error replies are JSON too.
        QCOMPARE(response.contentType, QByteArray("application/json"));
    }

    void hideThenShowInRequestOrder()
    {
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        QCOMPARE(exchange(port, request("GET", "/ui/hide", port)).status, 200);
        // Checked without waiting: the state has changed by the time the reply is read, even
        // though the window work is still queued.
        QVERIFY(!host.state.visible);
        // The status comes from that state, so it reports hidden before the window has been told.
        QCOMPARE(exchange(port, request("GET", "/ui/status", port)).body, QByteArray("{\"ok\":true,\"visible\":false}"));
        QTRY_COMPARE(host.work, QStringList{"hide"});
        QCOMPARE(exchange(port, request("POST", "/ui/show?now", port)).status, 200);
        QVERIFY(host.state.visible);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(host.work, (QStringList{"hide", "show"}));
    }

    // Requests that come while the UI thread is busy ask it for one window change, to the state
    // the last of them set.
    void aBurstOfShowAndHideIsOneChange_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("last");
        // Even numbers hide and odd ones show, starting at 0. With 200 requests the last is 199, a
        // show; with 201 it is 200, a hide.
        QTest::newRow("ending shown") << 200 << "show";
        QTest::newRow("ending hidden") << 201 << "hide";
    }

    void aBurstOfShowAndHideIsOneChange()
    {
        QFETCH(int, requests);
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        // exchange() blocks this (the UI) thread, so nothing queued runs before the burst is over.
        for (int i = 0; i < requests; ++i)
            QCOMPARE(exchange(port, request("GET", i % 2 ? "/ui/show" : "/ui/hide", port)).status, 200);
        QFETCH(QString, last);
        QTRY_COMPARE(host.work, QStringList{last});
        // QTRY_COMPARE returns at the first match, so a further change that comes late needs this
        // time to be noticed.
        QTest::qWait(50);
        QCOMPARE(host.work, QStringList{last});
    }

    // A newcomer beyond the limit takes the place of the connection that has waited longest for
    // its head; the others keep theirs.
    void slowClientsMakeRoomForNewcomers()
    {
        constexpr int room = 40;
        Host host(room);
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        constexpr int extra = 10;
        // Sockets cannot be copied or moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < room + extra; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(socket->waitForConnected(2000));
            // Stops within the request line, so the server keeps waiting for the rest of the head.
            socket->write("GET /ui/hi");
            QVERIFY(socket->waitForBytesWritten(2000));
            slow.push_back(std::move(socket));
            // Each one in its turn, so that the server sees them in this order.
            QTest::qWait(1);
        }
        const auto dropped = [&](int i) {
            // The state is updated only when the socket is given a chance to look; a timeout of 0
            // does that without blocking.
            slow[size_t(i)]->waitForReadyRead(0);
            return slow[size_t(i)]->state() != QAbstractSocket::ConnectedState;
        };
        // Places are taken oldest first, so once number 9 is gone, 0 to 8 should be gone as well.
        // Numbers 10 to 49 are the 40 that fit.
        QTRY_VERIFY(dropped(extra - 1));
        for (int i = 0; i < extra; ++i)
            QVERIFY2(dropped(i), qPrintable(QString::number(i)));
        for (int i = extra; i < int(slow.size()); ++i)
            QVERIFY2(!dropped(i), qPrintable(QString::number(i)));

        // A quick client still gets its answer, in the place of the next oldest.
        QCOMPARE(exchange(port, request("GET", "/health", port)).status, 200);
        // The quick client was one more than the limit, which costs number 10 its place and leaves
        // 11 alone.
        QTRY_VERIFY(dropped(extra));
        QVERIFY(!dropped(extra + 1));
        // The unfinished "/ui/hi" requests must not have been taken for a hide.
        QVERIFY(host.state.visible);
    }

    void killAnswersFirst()
    {
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        // The whole reply is read before this thread can run the queued exit, so the caller gets
        // its answer first.
        const Response response = exchange(port, request("GET", "/kill", port));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("{\"ok\":true}"));
        QTRY_COMPARE(host.work, QStringList{"exit"});
    }

    void browserRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::newRow("curl-like") << QByteArray() << 200;
        // The port is not known when the rows are built, so this is a marker that the test turns
        // into a full request. A leading "HOST:" likewise replaces the value of the Host header.
        QTest::newRow("localhost host") << QByteArray("HOSTPORT_LOCALHOST") << 200;
        // The presence of an Origin header is enough for a refusal, whatever its value; the next
        // row sends "null".
        QTest::newRow("Origin header") << QByteArray("Origin: https://example.com\r\n") << 403;
        QTest::newRow("null Origin") << QByteArray("Origin: null\r\n") << 403;
        QTest::newRow("rebound DNS name") << QByteArray("HOST:attacker.example") << 403;
        // The right address is not enough: the port in the Host header must also be the server's
        // own.
        QTest::newRow("other port") << QByteArray("HOST:127.0.0.1:1") << 403;
    }

    void browserRequestsAreRefused()
    {
        QFETCH(QByteArray, headers);
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();
        QByteArray raw;
        // Both special forms build the request by hand, because request() would add its own
        // correct Host header. mid(5) drops the "HOST:" prefix.
        if (headers == "HOSTPORT_LOCALHOST")
            raw = "GET /ui/hide HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n\r\n";
        else if (headers.startsWith("HOST:"))
            raw = "GET /ui/hide HTTP/1.1\r\nHost: " + headers.mid(5) + "\r\n\r\n";
        else
            raw = request("GET", "/ui/hide", port, headers);
        const Response response = exchange(port, raw);
        QTEST(response.status, "status");
        QFETCH(int, status);
        if (status == 403) {
            QCOMPARE(response.body, QByteArray("{\"ok\":false,\"error\":\"forbidden\"}"));
            QVERIFY(host.state.visible);
            // Leaves time for queued work to run, so that an empty list means nothing was asked
            // for.
            QTest::qWait(50);
            QVERIFY(host.work.isEmpty());
        } else {
            QVERIFY(!host.state.visible);
        }
    }

    void badClientsDoNotStopTheServer()
    {
        Host host;
        QVERIFY(host.server.start(0));
        const quint16 port = host.server.port();

        // A client that sends half a request and stays; one that disconnects at once; garbage;
        // a header block far too large.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(slow.waitForConnected(2000));
        slow.write("GET /ui/hi");
        slow.flush();
        {
            QTcpSocket early;
            early.connectToHost(QHostAddress::LocalHost, port);
            early.waitForConnected(2000);
            // A request line without the blank line that ends the head, so the kill must not be
            // carried out when the client goes away.
            early.write("GET /kill HTTP/1.1\r\n");
            early.abort();
        }
        QCOMPARE(exchange(port, "\x01\x02 garbage\r\n\r\n").status, 400);
        // A header of 65536 bytes gets its own status, 431, and not the 400 of a malformed
        // request.
        QCOMPARE(exchange(port, "GET /health HTTP/1.1\r\nX-Big: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n").status, 431);

        // The next request is served as usual, while the slow client still waits.
        QCOMPARE(exchange(port, request("GET", "/health", port)).status, 200);
        QVERIFY(host.state.visible);
        // A wrongly accepted kill would be queued, so the event loop runs for a while before the
        // check.
        QTest::qWait(50);
        QVERIFY(!host.work.contains(QStringLiteral("exit")));
    }

    void secondServerOnTheSamePortFailsToBind()
    {
        Host first;
        QVERIFY(first.server.start(0));
        Host second;
        QVERIFY(!second.server.start(first.server.port()));
        // The failed attempt must leave the first server listening and answering.
        QCOMPARE(exchange(first.server.port(), request("GET", "/health", first.server.port())).status, 200);
    }

    // Modifiers come first, without repeats, and one key comes last. The expected letters are in
    // the order the test adds them, not that of the text: "Super+Alt+Control+Shift" gives CASW.
    void shortcutTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("modifiers");

        QTest::newRow("PageUp") << "PageUp" << true << "PageUp" << "";
        QTest::newRow("Control+Shift+KeyK") << "Control+Shift+KeyK" << true << "KeyK" << "CS";
        QTest::newRow("F5") << "F5" << true << "F5" << "";
        QTest::newRow("all modifiers") << "Super+Alt+Control+Shift+Digit1" << true << "Digit1" << "CASW";
        QTest::newRow("F24") << "F24" << true << "F24" << "";
        // Function keys end at F24, so a name of the right form is still refused beyond that.
        QTest::newRow("F25 is no key") << "F25" << false << "" << "";
        QTest::newRow("unknown key") << "Control+Banana" << false << "" << "";
        QTest::newRow("modifier alone") << "Control" << false << "" << "";
        QTest::newRow("trailing plus") << "Control+" << false << "" << "";
        QTest::newRow("repeated modifier") << "Shift+Shift+KeyA" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
        QTest::newRow("key before modifier") << "KeyA+Control" << false << "" << "";
    }

    void shortcutTexts()
    {
        QFETCH(QString, text);
        QString error;
        const auto shortcut = Shortcut::parse(text, &error);
        QTEST(shortcut.has_value(), "valid");
        if (!shortcut) {
            // A refused text must come with a message. The key and modifiers of such rows are
            // placeholders, so the test returns before comparing them.
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(shortcut->key, "key");
        QString modifiers;
        if (shortcut->control)
            modifiers += u'C';
        if (shortcut->alt)
            modifiers += u'A';
        if (shortcut->shift)
            modifiers += u'S';
        if (shortcut->super)
            modifiers += u'W';
        QTEST(modifiers, "modifiers");
    }
};

// Sockets and queued calls need an event loop but no window system, so a core application is
// enough.
QTEST_GUILESS_MAIN(ControlServerTest)
#include "tst_controlserver.moc"
