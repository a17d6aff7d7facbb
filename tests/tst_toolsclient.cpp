/*
 * Exercises the tools service HTTP client and its UTF-8 stream decoder against scripted replies,
 * without a GUI. Client tests with a server give it a handler that returns the byte pieces to
 * write, point a ToolsServiceClient at its URL and drive the returned task to its end with
 * runTask, which hands back the value or lets the client's exception through. They then read
 * server.requests, kept in order of arrival, to check what was sent. The decoder and errorDetail
 * tests need no network at all.
 */
#include "coro.h"
#include "fakeserver.h"
#include "json.h"
#include "rawhttpserver.h"
#include "toolsserviceclient.h"
#include "utf8streamdecoder.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace zorv;

namespace {

// A 200 text/plain reply written as chunked pieces, one per write.
QList<QByteArray> streamedReply(const QList<QByteArray> &pieces)
{
    // The headers are a write of their own, so body pieces arrive separately. There is no
    // Content-Length; the chunk framing alone marks where the body ends.
    QList<QByteArray> writes{"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"};
    // Chunk sizes are hexadecimal and count bytes: "Installing\n" has 11 bytes and goes out as
    // "b\r\nInstalling\n\r\n". A piece must not be empty, because a chunk of size zero ends the
    // body.
    for (const QByteArray &piece : pieces)
        writes << QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    // The closing zero-size chunk makes the reply complete; without it the body would count as cut
    // off.
    writes << "0\r\n\r\n";
    return writes;
}

} // namespace

// The slots share no members. Each builds the server, network manager and client it needs, so a
// test can run alone or in another order.
class ToolsClientTest : public QObject {
    Q_OBJECT
private slots:
    // A row pairs byte pieces with the text each decode call must return, one text per piece. A
    // piece that completes no character yields an empty string; it is not skipped.
    void decoder_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("texts");
        // Spelled as bytes so that left() and mid() can cut inside a character.
        const QByteArray enye = "\xc3\xb1";       // ñ
        const QByteArray euro = "\xe2\x82\xac";   // €
        const QByteArray grin = "\xf0\x9f\x98\x80"; // 😀
        QTest::newRow("whole") << QList<QByteArray>{"ab", "c"} << QStringList{"ab", "c"};
        QTest::newRow("two-byte split") << QList<QByteArray>{"a" + enye.left(1), enye.mid(1) + "b"} << QStringList{"a", "ñb"};
        // The sign takes three bytes, one per piece: two calls hold their byte back and return "",
        // the third returns the whole character.
        QTest::newRow("three-byte split thrice") << QList<QByteArray>{euro.left(1), euro.mid(1, 1), euro.mid(2)}
                                                 << QStringList{"", "", "€"};
        // This character needs two UTF-16 units, and both must come out of the same call once its
        // last two bytes are in.
        QTest::newRow("four-byte split") << QList<QByteArray>{"x" + grin.left(2), grin.mid(2)} << QStringList{"x", "\U0001F600"};
        // The literal is split because "\xffb" would read as one hex escape. The byte 0xff cannot
        // occur in UTF-8, so it is replaced at once and decoding goes on with "b".
        QTest::newRow("invalid byte") << QList<QByteArray>{"a\xff" "b"} << QStringList{"a\uFFFDb"};
    }

    void decoder()
    {
        QFETCH(QList<QByteArray>, pieces);
        // One decoder serves all pieces of a row, since it has to carry unfinished bytes from one
        // call to the next.
        Utf8StreamDecoder decoder;
        QStringList texts;
        for (const QByteArray &piece : pieces)
            texts << decoder.decode(piece);
        QTEST(texts, "texts");
        // Every row ends on a finished character or a replaced byte, so nothing may be left over.
        QCOMPARE(decoder.flush(), QString());
    }

    void truncatedCharacterFlushesAsReplacement()
    {
        Utf8StreamDecoder decoder;
        // The two bytes begin a three-byte character. decode holds them back, and flush turns the
        // pair into one replacement character, not two.
        QCOMPARE(decoder.decode("ok\xe2\x82"), QStringLiteral("ok"));
        QCOMPARE(decoder.flush(), QStringLiteral("\uFFFD"));
    }

    // The rows fix the order of preference: the detail member, as text or as serialized JSON, then
    // the whole body, then the status text, then a fixed phrase.
    void errorDetail_data()
    {
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("text detail") << "Internal Server Error" << QByteArray("{\"detail\":\"npm failed\"}") << "npm failed";
        QTest::newRow("object detail") << "Internal Server Error" << QByteArray("{\"detail\":{\"code\":7}}") << "{\"code\":7}";
        // Zero counts as no detail, so the reader sees the body instead of a bare "0".
        QTest::newRow("falsy detail: whole body") << "Internal Server Error" << QByteArray("{\"detail\":0}") << "{\"detail\":0}";
        QTest::newRow("no detail: whole body") << "Bad Request" << QByteArray("{\"error\":\"x\"}") << "{\"error\":\"x\"}";
        QTest::newRow("not JSON") << "Internal Server Error" << QByteArray("Traceback") << "Traceback";
        QTest::newRow("empty body") << "Internal Server Error" << QByteArray() << "Internal Server Error";
        QTest::newRow("empty body, no status text") << "" << QByteArray() << "Request failed";
    }

    void errorDetail()
    {
        QFETCH(QString, statusText);
        QFETCH(QByteArray, body);
        QTEST(ToolsServiceClient::errorDetail(statusText, body), "detail");
    }

    // A status of 0 means that no ApiError was thrown; it matches the starting value in
    // installReplies.
    void installReplies_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        // Default arguments are lost through a function pointer, so these calls must spell out the
        // content type.
        auto r = &RawHttpServer::response;
        QTest::newRow("id") << r(200, "OK", "\"mcp-weather\"", "application/json") << "mcp-weather" << 0 << "";
        // A success status is not enough: an empty id raises ApiError, which then carries the
        // reply's own 201.
        QTest::newRow("empty id") << r(201, "Created", "\"\"", "application/json") << "" << 201
                                  << "The slaveend did not return an MCP id.";
        // Valid JSON of the wrong type is refused too; 42 is not turned into the id "42".
        QTest::newRow("number") << r(200, "OK", "42", "application/json") << "" << 200
                                << "The slaveend did not return an MCP id.";
        QTest::newRow("error") << r(422, "Unprocessable Entity", "{\"detail\":\"mcpServers missing\"}", "application/json")
                               << "" << 422 << "mcpServers missing";
    }

    void installReplies()
    {
        QFETCH(QByteArray, raw);
        RawHttpServer server([raw](const RawHttpServer::Request &) { return QList<QByteArray>{raw}; });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        QString id;
        // These values stand when nothing is thrown. When installMcp throws, id keeps its empty
        // string, as the failing rows expect.
        int status = 0;
        QString detail;
        try {
            id = runTask(tools.installMcp(boost::json::object{{"mcpServers", boost::json::object{}}}));
        } catch (const ApiError &error) {
            status = error.status();
            detail = error.detail();
        }
        QTEST(id, "id");
        QTEST(status, "status");
        QTEST(detail, "detail");
        // Holds for the failing rows as well: the object is sent as compact JSON, exactly as it
        // was passed in.
        QCOMPARE(server.requests.first().body, QByteArray("{\"mcpServers\":{}}"));
        QCOMPARE(server.requests.first().headers.value("content-type"), QByteArray("application/json"));
    }

    void idsArePercentEncoded()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", "")};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        // The space must become %20 and the slash %2F; a bare slash would split the id into two
        // path segments. The empty 200 body also shows that uninstalling needs no reply text.
        runTask(tools.uninstallMcp(QStringLiteral("my server/v2")));
        QCOMPARE(server.requests.first().method, QByteArray("DELETE"));
        QCOMPARE(server.requests.first().target, QByteArray("/mcp/uninstall/my%20server%2Fv2"));
    }

    void pluginsAndReload()
    {
        RawHttpServer server([](const RawHttpServer::Request &request) {
            // Other targets get a body that is not JSON, so those calls have to succeed on the
            // status without parsing it.
            if (request.target == "/plugins/list")
                return QList<QByteArray>{RawHttpServer::response(200, "OK", "{\"plugins\":[{\"id\":\"b\"},{\"id\":\"a\"}]}")};
            return QList<QByteArray>{RawHttpServer::response(200, "OK", "ignored body")};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        // The result is the inner array in the server's order, "b" before "a", without the
        // wrapping object.
        QCOMPARE(json::serialize(runTask(tools.listPlugins())), QStringLiteral("[{\"id\":\"b\"},{\"id\":\"a\"}]"));
        runTask(tools.downloadPlugin(QStringLiteral("p1")));
        runTask(tools.uninstallPlugin(QStringLiteral("p1")));
        runTask(tools.reloadActionDb());
        // Index 0 is the list request, so the calls after it sit at 1 to 3. Reordering the calls
        // above shifts these indexes.
        QCOMPARE(server.requests[1].target, QByteArray("/plugins/download"));
        QCOMPARE(server.requests[1].body, QByteArray("{\"plugin_id\":\"p1\"}"));
        QCOMPARE(server.requests[2].target, QByteArray("/plugins/uninstall"));
        QCOMPARE(server.requests[3].target, QByteArray("/action_db/reload"));
        QCOMPARE(server.requests[3].method, QByteArray("POST"));
    }

    void initializeStreamsText()
    {
        const QByteArray euro = "\xe2\x82\xac";
        RawHttpServer server([euro](const RawHttpServer::Request &) {
            // The second chunk ends after two of the euro sign's three bytes. Its callback text
            // must stop at the space, and the third must start with the whole sign. The colour
            // escapes pass through untouched.
            return streamedReply({"Installing\n", "\x1b[32mok\x1b[0m " + euro.left(2), euro.mid(2) + " done\n"});
        }, 60);
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        QStringList texts;
        runTask(tools.initializeMcp(QStringLiteral("mcp 1"), [&](const QString &text) { texts << text; }));
        QCOMPARE(texts, (QStringList{"Installing\n", "\x1b[32mok\x1b[0m ", "€ done\n"}));
        QCOMPARE(server.requests.first().target, QByteArray("/mcp/initialize/mcp%201"));
        QCOMPARE(server.requests.first().headers.value("accept"), QByteArray("text/plain"));
    }

    void initializeFailures()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(500, "Internal Server Error", "{\"detail\":\"server crashed\"}")};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        QStringList texts;
        try {
            runTask(tools.initializeMcp(QStringLiteral("x"), [&](const QString &text) { texts << text; }));
            // Reached only when no exception came; otherwise control is already in the handler.
            QFAIL("initialisation succeeded");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 500);
            QCOMPARE(error.detail(), QStringLiteral("server crashed"));
        }
        // The error body belongs in the exception and must not reach the text callback.
        QVERIFY(texts.isEmpty());
    }

    void initializeAbort()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            QList<QByteArray> pieces;
            for (int i = 0; i < 40; ++i)
                pieces << QByteArray("line\n");
            return streamedReply(pieces);
        }, 50);
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        AbortSignal abort;
        QStringList texts;
        QVERIFY_THROWS_EXCEPTION(AbortError, runTask(tools.initializeMcp(QStringLiteral("x"), [&](const QString &text) {
                                     texts << text;
                                     // Aborting from inside the callback makes the client cope
                                     // with cancellation while it is delivering text.
                                     if (texts.size() == 2)
                                         abort.abort();
                                 }, &abort)));
        const qsizetype seen = texts.size();
        // Keeps the event loop running so that late chunks have time to arrive; none may reach the
        // callback after the abort.
        QTest::qWait(200);
        QCOMPARE(texts.size(), seen);
        // Fewer than the 40 lines shows that the abort ended the call, not the end of the reply.
        QVERIFY(seen < 40);
    }

    // A success reply without a plugin list is an error the marketplace can show, not an empty list.
    void malformedPluginLists_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>");
        QTest::newRow("no plugins member") << QByteArray("{\"items\":[]}");
        QTest::newRow("plugins not a list") << QByteArray("{\"plugins\":{\"a\":1}}");
        // An empty body is enough for uninstallMcp, but a list needs a document.
        QTest::newRow("empty body") << QByteArray();
    }

    void malformedPluginLists()
    {
        QFETCH(QByteArray, body);
        RawHttpServer server([body](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", body)};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        QVERIFY_THROWS_EXCEPTION(MalformedReplyError, runTask(tools.listPlugins()));
    }

    void cutOffRepliesAreNetworkErrors()
    {
        RawHttpServer server([](const RawHttpServer::Request &request) {
            // The headers promise 50 and 20 bytes, but 17 and 5 arrive. The fragments are also
            // broken JSON, yet the failure must be reported as a lost connection, not as a
            // malformed reply.
            if (request.target == "/plugins/list")
                return QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n{\"plugins\":[{\"id\""};
            return QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\n\"mcp-"};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(tools.listPlugins()));
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(tools.installMcp(boost::json::object{{"name", "x"}})));
    }

    void cookiesAreNeitherKeptNorSent()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{"HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Length: 14\r\n"
                                     "Connection: close\r\n\r\n{\"plugins\":[]}"};
        });
        QNetworkAccessManager network;
        ToolsServiceClient tools(server.url(), &network);
        runTask(tools.listPlugins());
        runTask(tools.reloadActionDb());
        runTask(tools.listPlugins());
        QCOMPARE(server.requests.size(), 3);
        // The cookie's path covers every target, so a client that kept it would send it from the
        // second request on. as_const keeps the loop from detaching the list.
        for (const auto &request : std::as_const(server.requests))
            QVERIFY2(!request.headers.contains("cookie"), request.headers.value("cookie").constData());
    }

    void unreachable()
    {
        QNetworkAccessManager network;
        ToolsServiceClient tools(closedPortUrl(), &network);
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(tools.listPlugins()));
        // The callback may be empty here, since no text arrives before the failure.
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(tools.initializeMcp(QStringLiteral("x"), {})));
    }
};

// Gives the tests an event loop, which networking needs, but no display. The moc file is included
// below because the Q_OBJECT class lives in a source file.
QTEST_GUILESS_MAIN(ToolsClientTest)
#include "tst_toolsclient.moc"
