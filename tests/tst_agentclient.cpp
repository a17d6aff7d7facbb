/*
 * Checks an HTTP client for the agent service, and in places the one for the tools service,
 * against small servers inside the test process that give scripted raw bytes and record what
 * arrives. Some tests feed a reply in and compare the value or error the client makes of it;
 * others call the client and compare the recorded method, target, headers and body. runTask turns
 * a client's coroutine into a plain call that returns the value or throws the error. Tests that
 * need a server create it first, then the network manager, then the client that uses both, so on
 * leaving a test they go in the opposite order.
 */
#include "agentserviceclient.h"
#include "coro.h"
#include "fakeserver.h"
#include "json.h"
#include "rawhttpserver.h"
#include "runstream.h"
#include "toolsserviceclient.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QTest>

using namespace zorv;

namespace {

// One shape for success and failure, so that a table row can state either. A success fills only
// value; an ApiError fills status, detail and message; another exception fills only message.
// Status 0 with a message therefore means a failure that was not an ApiError.
struct Outcome {
    QString value;   // the reply value as "nothing", "json:<compact>" or "text:<raw>"
    int status = 0;  // of an ApiError
    QString detail;  // of an ApiError
    QString message; // of an ApiError, or another error's message
};

// The prefix keeps the kinds apart in one string: a JSON reply "chat-1" becomes json:"chat-1" with
// its quotes, while a plain text of the same words would become text:chat-1.
QString describe(const ReplyValue &reply)
{
    switch (reply.kind) {
    case ReplyValue::Kind::Nothing:
        return QStringLiteral("nothing");
    case ReplyValue::Kind::Json:
        return QStringLiteral("json:") + json::serialize(reply.json);
    case ReplyValue::Kind::Text:
        return QStringLiteral("text:") + reply.text;
    }
    // Reached only if kind holds none of the three values. The empty string then matches no
    // success row of replies_data, as those begin with "nothing", "json:" or "text:".
    return {};
}

// Runs the operation at once and turns its result or exception into an Outcome. The operation must
// return something a QString can be assigned from, which is why JSON reads are wrapped in describe
// and text reads are not. A thrown object that is not a std::exception passes through to the
// caller.
template<typename Operation>
Outcome outcomeOf(Operation operation)
{
    Outcome outcome;
    try {
        outcome.value = operation();
    } catch (const ApiError &error) {
        // The ApiError handler has to stand before the std::exception one: handlers are tried in
        // order and an ApiError is also a std::exception, so the other order would lose status and
        // detail.
        outcome.status = error.status();
        outcome.detail = error.detail();
        outcome.message = error.message();
    } catch (const std::exception &error) {
        outcome.message = QString::fromStdString(error.what());
    }
    return outcome;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a partner of the same name plus _data
// runs once per row of the table the partner fills. The class has no fields, so nothing carries
// over from one row or test to the next.
class AgentClientTest : public QObject {
    Q_OBJECT
private slots:
    void queryString_data()
    {
        // Names and values are parallel lists, joined by index in queryString into the ordered
        // pairs that encodeQuery takes.
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("query");

        QTest::newRow("nothing") << QVariantList{} << QVariantList{} << "";
        // An invalid QVariant and one holding nullptr both count as absent. With no pair left the
        // result is wholly empty, without even the "?".
        QTest::newRow("all null or absent") << QVariantList{"a", "b"} << QVariantList{QVariant(), QVariant::fromValue(nullptr)} << "";
        QTest::newRow("booleans") << QVariantList{"x", "y"} << QVariantList{true, false} << "?x=true&y=false";
        QTest::newRow("numbers") << QVariantList{"cents", "ratio"} << QVariantList{500, 0.25} << "?cents=500&ratio=0.25";
        QTest::newRow("whole double") << QVariantList{"n"} << QVariantList{3.0} << "?n=3";
        // Form encoding writes a blank as "+", so a real plus sign has to become %2B, as the
        // "unicode and plus" row shows; there "ñ" also becomes its two UTF-8 bytes, %C3%B1.
        QTest::newRow("blank and reserved") << QVariantList{"text"} << QVariantList{"a b&c=d/e?f"} << "?text=a+b%26c%3Dd%2Fe%3Ff";
        QTest::newRow("order kept, nulls dropped")
            << QVariantList{"z", "skip", "a"} << QVariantList{"1", QVariant(), "2"} << "?z=1&a=2";
        QTest::newRow("unicode and plus") << QVariantList{"email"} << QVariantList{"ñ+1@x.es"} << "?email=%C3%B1%2B1%40x.es";
        // An empty string is a value, unlike a null: the pair stays in the query with nothing
        // after the "=".
        QTest::newRow("empty text is kept") << QVariantList{"q"} << QVariantList{""} << "?q=";
        // "*" stays and "~" is escaped here, as form encoding has it. Path segments follow another
        // rule and leave "~" alone (see pathSegments_data).
        QTest::newRow("form-safe characters") << QVariantList{"k"} << QVariantList{"a*b-c_d.e~f"} << "?k=a*b-c_d.e%7Ef";
        // Doubles use the fewest digits that read back as the same number: 0.1 stays 0.1, and a
        // third needs sixteen digits.
        QTest::newRow("shortest decimal") << QVariantList{"a", "b"} << QVariantList{0.1, 1.0 / 3} << "?a=0.1&b=0.3333333333333333";
        // Very small and very large numbers are written out in full: 1e-7 has six zeros after the
        // point before its 1, and 1e21 is a 1 with 21 zeros. The usual short number format would
        // put an exponent in the query.
        QTest::newRow("no exponent") << QVariantList{"small", "big"} << QVariantList{1e-7, 1e21}
                                     << "?small=0.0000001&big=1000000000000000000000";
    }

    void queryString()
    {
        QFETCH(QVariantList, names);
        QFETCH(QVariantList, values);
        QueryParams params;
        // Reads values at the index of names, so a row must give both lists the same length; a
        // shorter values list would be read past its end.
        for (qsizetype i = 0; i < names.size(); ++i)
            params.append({names[i].toString(), values[i]});
        QTEST(encodeQuery(params), "query");
    }

    void replies_data()
    {
        // A row expects either a value with status 0 and no detail, or a status and detail with an
        // empty value, matching how outcomeOf fills an Outcome.
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");

        // A call through a function pointer cannot use default arguments, so the rows pass the
        // content type even where it is empty.
        auto r = &RawHttpServer::response;
        // Members come back in the order received, "b" before "a"; a parser that sorted them would
        // fail this row.
        QTest::newRow("object") << r(200, "OK", "{\"b\":1,\"a\":2}", "application/json") << "json:{\"b\":1,\"a\":2}" << 0 << "";
        QTest::newRow("JSON string") << r(200, "OK", "\"chat-1\"", "application/json") << "json:\"chat-1\"" << 0 << "";
        // Written by hand because a 204 has no body and needs no length. It must be told apart
        // from an empty text or an empty JSON value.
        QTest::newRow("204 is nothing") << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n") << "nothing" << 0 << "";
        QTest::newRow("non-JSON success is text") << r(200, "OK", "plain words", "text/plain") << "text:plain words" << 0 << "";
        QTest::newRow("text detail") << r(401, "Unauthorized", "{\"detail\":\"Not signed in\"}", "application/json") << ""
                                     << 401 << "Not signed in";
        // A detail that is not a string is parsed and written again, so the blanks after the
        // colons and commas of the reply are gone from the expected text.
        QTest::newRow("array detail as compact JSON")
            << r(422, "Unprocessable Entity", "{\"detail\": [{\"loc\": [\"query\", \"email\"], \"msg\": \"field required\"}]}",
                 "application/json")
            << "" << 422 << "[{\"loc\":[\"query\",\"email\"],\"msg\":\"field required\"}]";
        // From here the detail falls back in steps: without a "detail" member, or with a body that
        // is not JSON, it is the status text of the reply, and if that is empty too, "Request
        // failed". The body itself, such as the traceback below, does not reach the detail.
        QTest::newRow("object without detail") << r(404, "Not Found", "{\"error\":\"x\"}", "application/json") << "" << 404
                                               << "Not Found";
        QTest::newRow("plain-text 500 uses the status text")
            << r(500, "Internal Server Error", "Traceback ...", "text/plain") << "" << 500 << "Internal Server Error";
        QTest::newRow("plain-text 500 without status text") << r(500, "", "Traceback ...", "text/plain") << "" << 500
                                                            << "Request failed";
        QTest::newRow("empty 503") << r(503, "Service Unavailable", "", "") << "" << 503 << "Service Unavailable";
        // A detail that is present but null does not count as missing: it is shown as the JSON
        // text null, not replaced by "Bad Request".
        QTest::newRow("null detail") << r(400, "Bad Request", "{\"detail\":null}", "application/json") << "" << 400 << "null";
    }

    void replies()
    {
        QFETCH(QByteArray, raw);
        RawHttpServer server([raw](const RawHttpServer::Request &) { return QList<QByteArray>{raw}; });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        const Outcome outcome = outcomeOf([&] { return describe(runTask(client.getJson(QStringLiteral("/x")))); });
        QTEST(outcome.value, "value");
        QTEST(outcome.status, "status");
        QTEST(outcome.detail, "detail");
        // Only an ApiError sets a status, so success rows skip this check. For the 401 row the
        // message must be "[401] Not signed in".
        if (outcome.status)
            QCOMPARE(outcome.message, QStringLiteral("[%1] %2").arg(outcome.status).arg(outcome.detail));
    }

    void textReads_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");

        auto r = &RawHttpServer::response;
        // A text read gives the body as it came, even where it would parse as JSON. Error replies
        // are still searched for a JSON detail, with the same fallbacks as in replies_data.
        QTest::newRow("markdown is never parsed") << r(200, "OK", "{\"looks\":\"like json\"}", "text/markdown")
                                                  << "{\"looks\":\"like json\"}" << 0 << "";
        QTest::newRow("JSON error detail") << r(404, "Not Found", "{\"detail\":\"No such news\"}", "application/json") << "" << 404 << "No such news";
        QTest::newRow("text error body") << r(404, "Not Found", "missing", "text/plain") << "" << 404 << "Not Found";
        QTest::newRow("no status text") << r(502, "", "", "") << "" << 502 << "Request failed";
    }

    void textReads()
    {
        QFETCH(QByteArray, raw);
        RawHttpServer server([raw](const RawHttpServer::Request &) { return QList<QByteArray>{raw}; });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        const Outcome outcome = outcomeOf([&] { return runTask(client.getText(QStringLiteral("/news/a/content"))); });
        QTEST(outcome.value, "text");
        QTEST(outcome.status, "status");
        QTEST(outcome.detail, "detail");
        // value(0) gives a default request if none was recorded, so a missing request fails the
        // comparison instead of reading outside the list. Header names are looked up in lower
        // case.
        QCOMPARE(server.requests.value(0).headers.value("accept"), QByteArray("text/markdown, text/plain, */*"));
    }

    // Without a listening service there is no HTTP status at all, so the failure must arrive as a
    // NetworkError that leaves status at 0 and says that the connection was refused.
    void connectionRefusedIsNotAnApiError()
    {
        QNetworkAccessManager network;
        AgentServiceClient client(closedPortUrl(), &network);
        const Outcome outcome = outcomeOf([&] { return describe(runTask(client.getJson(QStringLiteral("/health")))); });
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.message.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(outcome.message));
        try {
            runTask(client.health());
            QFAIL("health succeeded without a service");
        } catch (const NetworkError &error) {
            // std::current_exception gives the error being handled only inside the handler, so the
            // display text has to be taken here. For a network failure it is the error's own
            // message, unchanged.
            QCOMPARE(errorDisplayText(std::current_exception()), error.message());
        }
    }

    void requestsOnTheWire_data()
    {
        // The number picks the case of the switch in requestsOnTheWire, so a new row needs a case
        // with the same number. A row without one sends nothing and fails the check for exactly
        // one request.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        // The credentials travel in the query, form-encoded: "p w&" becomes p+w%26 and the "@"
        // becomes %40. There is no body, and so no content type either.
        QTest::newRow("sign in") << 0 << QByteArray("POST") << QByteArray("/cloud/signin?email=a%40b.es&password=p+w%26")
                                 << QByteArray() << QByteArray();
        // Without a branch the query is left out entirely, while an empty artifact list is still
        // sent as []. On a branch, in the next row, each artifact id is wrapped in an object with
        // the direction "input".
        QTest::newRow("message without branch") << 1 << QByteArray("POST") << QByteArray("/chats/c1/messages")
                                                << QByteArray("application/json")
                                                << QByteArray("{\"role\":\"human\",\"content\":{\"text\":\"hola\"},\"artifacts\":[]}");
        QTest::newRow("message on a branch with artifacts")
            << 2 << QByteArray("POST") << QByteArray("/chats/c1/messages?branch=edit-1-x") << QByteArray("application/json")
            << QByteArray("{\"role\":\"human\",\"content\":{\"text\":\"hi\"},\"artifacts\":[{\"id\":\"a1\",\"direction\":\"input\"}]}");
        QTest::newRow("branch") << 3 << QByteArray("POST")
                                << QByteArray("/chats/c1/branch?branch_id=root-message&message_id=m2&change_branch=true&reason=edit")
                                << QByteArray() << QByteArray();
        // A false flag is sent here as force_reload=false, whereas updates below leaves its flag
        // out when it is false. The two calls must not be made alike.
        QTest::newRow("models") << 4 << QByteArray("GET") << QByteArray("/agents/models?force_reload=false") << QByteArray()
                                << QByteArray();
        QTest::newRow("news id is encoded") << 5 << QByteArray("GET") << QByteArray("/news/release%202%2F3/content")
                                            << QByteArray() << QByteArray();
        QTest::newRow("updates, not forced") << 6 << QByteArray("GET") << QByteArray("/updates/") << QByteArray() << QByteArray();
        QTest::newRow("updates, forced") << 7 << QByteArray("GET") << QByteArray("/updates/?force=true") << QByteArray()
                                         << QByteArray();
        // The caller's member comes first and in its original form, so the body is compared byte
        // for byte with the object built in case 8.
        QTest::newRow("generate keeps caller's input") << 8 << QByteArray("POST") << QByteArray("/image-editor/generate")
                                                       << QByteArray("application/json")
                                                       << QByteArray("{\"image_input\":[\"img-1\"],\"prompt\":\"cat\"}");
        QTest::newRow("delete agent") << 9 << QByteArray("DELETE") << QByteArray("/agents/zorv") << QByteArray() << QByteArray();
        QTest::newRow("edit agent") << 10 << QByteArray("POST") << QByteArray("/agents/a1/edit") << QByteArray("application/json")
                                    << QByteArray("{\"key\":\"metadata.name\",\"value\":\"Nova\"}");
    }

    void requestsOnTheWire()
    {
        QFETCH(int, operation);
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", "\"ok\"")};
        });
        QNetworkAccessManager network;
        // The extra slashes at the end of the base address must not show up in the targets, which
        // the rows expect to start with a single one.
        AgentServiceClient client(QUrl(server.url().toString() + QStringLiteral("//")), &network);
        switch (operation) {
        case 0: runTask(client.signIn(QStringLiteral("a@b.es"), QStringLiteral("p w&"))); break;
        case 1: runTask(client.postChatMessage(QStringLiteral("c1"), std::nullopt, QStringLiteral("hola"), {})); break;
        case 2: runTask(client.postChatMessage(QStringLiteral("c1"), QStringLiteral("edit-1-x"), QStringLiteral("hi"), {QStringLiteral("a1")})); break;
        case 3: runTask(client.createBranch(QStringLiteral("c1"), QStringLiteral("root-message"), QStringLiteral("m2"), true, QStringLiteral("edit"))); break;
        case 4: runTask(client.models(false)); break;
        case 5: runTask(client.newsContent(QStringLiteral("release 2/3"))); break;
        case 6: runTask(client.updates(false)); break;
        case 7: runTask(client.updates(true)); break;
        case 8: runTask(client.generateImage(boost::json::object{{"image_input", boost::json::array{"img-1"}}, {"prompt", "cat"}})); break;
        case 9: runTask(client.deleteAgent(QStringLiteral("zorv"))); break;
        case 10: runTask(client.editAgent(QStringLiteral("a1"), QStringLiteral("metadata.name"), "Nova")); break;
        }
        // Checked before first() is called, which needs a list that is not empty; a failed
        // QCOMPARE leaves the test here.
        QCOMPARE(server.requests.size(), 1);
        const auto &request = server.requests.first();
        QTEST(request.method, "method");
        QTEST(request.target, "target");
        QTEST(request.headers.value("content-type"), "contentType");
        QTEST(request.body, "body");
        // Operation 5 reads news content as text and so asks for markdown; the other operations in
        // the table expect JSON.
        QCOMPARE(request.headers.value("accept"),
                 operation == 5 ? QByteArray("text/markdown, text/plain, */*") : QByteArray("application/json"));
        QVERIFY(!request.headers.contains("cookie"));
        QVERIFY(!request.headers.contains("authorization"));
    }

    void pickedFields()
    {
        RawHttpServer server([](const RawHttpServer::Request &request) {
            QByteArray body = "{}";
            // The longer prefix has to be tested first: "/tokens/payment_url" also starts with
            // "/tokens/", and in the other order paymentUrl would get the token balance instead of
            // a "url" member.
            if (request.target.startsWith("/tokens/payment_url"))
                body = "{\"url\":\"http://pay.example/x\"}";
            else if (request.target.startsWith("/tokens/"))
                body = "{\"tokens\":1234.5}";
            else if (request.target.startsWith("/utilities/title"))
                body = "{\"title\":\"Gatos\"}";
            else if (request.target.startsWith("/chats/chat_ids"))
                body = "[\"c2\",\"c1\"]";
            return QList<QByteArray>{RawHttpServer::response(200, "OK", body)};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        QCOMPARE(runTask(client.tokens()), 1234.5);
        QCOMPARE(runTask(client.paymentUrl(500)), QStringLiteral("http://pay.example/x"));
        QCOMPARE(runTask(client.title(QStringLiteral("sobre gatos"))), QStringLiteral("Gatos"));
        QCOMPARE(runTask(client.chatIds()), (QStringList{"c2", "c1"}));
        // Requests are recorded in the order of the calls, so index 1 is paymentUrl, the second
        // call above.
        QCOMPARE(server.requests[1].target, QByteArray("/tokens/payment_url?cents=500"));
    }

    void addresses()
    {
        QNetworkAccessManager network;
        AgentServiceClient client(QUrl(QStringLiteral("http://127.0.0.1:37548/")), &network);
        // The WebSocket base keeps host and port, changes http to ws and drops the final slash, so
        // that a path can be added to it without doubling the slash.
        QCOMPARE(client.webSocketBase(), QUrl(QStringLiteral("ws://127.0.0.1:37548")));
        QCOMPARE(client.persistedThumbnailUrl(QStringLiteral("img7")),
                 QUrl(QStringLiteral("http://127.0.0.1:37548/image-editor/persistence/img7/thumbnail")));
    }

    void pathSegments_data()
    {
        // Path encoding differs from the query's: a blank becomes %20, not "+", and "~" stays. A
        // "%" is itself escaped, so "50%" becomes 50%25 and cannot be read as the start of an
        // escape.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "agent-1_b.c~" << "agent-1_b.c~";
        QTest::newRow("hash") << "abc#2" << "abc%232";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("query mark") << "a?x=1" << "a%3Fx%3D1";
        QTest::newRow("percent") << "50%" << "50%25";
        QTest::newRow("blank") << "my agent" << "my%20agent";
        QTest::newRow("non-ascii") << "ñu" << "%C3%B1u";
        // Dots are harmless inside a longer name and stay. Only an id that is nothing but a step
        // such as "." or ".." is a special case, covered by dotIdsAreRefused.
        QTest::newRow("dots inside a name") << "..a" << "..a";
        QTest::newRow("empty") << "" << "";
    }

    void pathSegments()
    {
        QFETCH(QString, id);
        QTEST(encodePathSegment(id), "segment");
    }

    // Every request whose path holds an id: an id with "#", "/", "?" or "%" stays one segment of
    // the path the service gets, so it can never name another resource.
    void idsInPathsOnTheWire_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("target");
        // The encoded form of the id "a#2/b?c%" used in idsInPathsOnTheWire: "#" is %23, "/" is
        // %2F, "?" is %3F and "%" is %25. "a%232" therefore reads as a, %23, 2. Both spellings
        // have to change together.
        const QByteArray id = "a%232%2Fb%3Fc%25";
        QTest::newRow("delete agent") << 0 << "/agents/" + id;
        QTest::newRow("edit agent") << 1 << "/agents/" + id + "/edit";
        QTest::newRow("agent model") << 2 << "/agents/" + id + "/model?model_id=m";
        QTest::newRow("agent package") << 3 << "/agents/" + id + "/packages?action=add&pkg_id=p";
        // This row and the next share a target, as do the two message rows further down. Only the
        // target is compared here, so the method that tells them apart is not covered by this
        // test.
        QTest::newRow("chat metadata") << 4 << "/chats/" + id + "/metadata";
        QTest::newRow("chat title") << 5 << "/chats/" + id + "/metadata";
        QTest::newRow("delete chat") << 6 << "/chats/" + id;
        QTest::newRow("chat state") << 7 << "/chats/" + id + "/state";
        QTest::newRow("chat messages") << 8 << "/chats/" + id + "/messages";
        QTest::newRow("post message") << 9 << "/chats/" + id + "/messages";
        QTest::newRow("artifact") << 10 << "/chats/" + id + "/artifacts";
        QTest::newRow("chat tree") << 11 << "/chats/" + id + "/tree";
        QTest::newRow("branch") << 12 << "/chats/" + id + "/branch?branch_id=b&message_id=m&change_branch=false&reason=r";
        QTest::newRow("stop run") << 13 << "/runs/" + id + "/stop";
        QTest::newRow("delete saved image") << 14 << "/image-editor/persistence/" + id;
        QTest::newRow("news content") << 15 << "/news/" + id + "/content";
        QTest::newRow("uninstall MCP") << 16 << "/mcp/uninstall/" + id;
    }

    void idsInPathsOnTheWire()
    {
        QFETCH(int, operation);
        const QString id = QStringLiteral("a#2/b?c%");
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", "\"ok\"")};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        // Both clients point at the same server, so its list of requests shows the call whichever
        // client made it.
        ToolsServiceClient tools(server.url(), &network);
        const QString b = QStringLiteral("b"), m = QStringLiteral("m"), r = QStringLiteral("r");
        switch (operation) {
        case 0: runTask(client.deleteAgent(id)); break;
        case 1: runTask(client.editAgent(id, QStringLiteral("config.prompt"), "x")); break;
        case 2: runTask(client.setAgentModel(id, m)); break;
        case 3: runTask(client.changeAgentPackage(id, QStringLiteral("add"), QStringLiteral("p"))); break;
        case 4: runTask(client.chatMetadata(id)); break;
        case 5: runTask(client.setChatTitle(id, QStringLiteral("t"))); break;
        case 6: runTask(client.deleteChat(id)); break;
        case 7: runTask(client.chatState(id)); break;
        case 8: runTask(client.chatMessages(id, std::nullopt)); break;
        case 9: runTask(client.postChatMessage(id, std::nullopt, QStringLiteral("hola"), {})); break;
        case 10: runTask(client.uploadImageArtifact(id, QStringLiteral("AAAA"), QStringLiteral("image/jpeg"))); break;
        case 11: runTask(client.chatTree(id)); break;
        case 12: runTask(client.createBranch(id, b, m, false, r)); break;
        case 13: runTask(client.stopRun(id)); break;
        case 14: runTask(client.deletePersistedImage(id)); break;
        case 15: runTask(client.newsContent(id)); break;
        case 16: runTask(tools.uninstallMcp(id)); break;
        }
        QCOMPARE(server.requests.size(), 1);
        QTEST(server.requests.first().target, "target");
    }

    // An id of dots only would be resolved as a step up the path whatever its encoding: nothing is
    // sent for it.
    void dotIdsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("tools");
        QTest::newRow("two dots") << ".." << false;
        QTest::newRow("one dot") << "." << false;
        QTest::newRow("two dots, tools service") << ".." << true;
    }

    void dotIdsAreRefused()
    {
        QFETCH(QString, id);
        QFETCH(bool, tools);
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", "\"ok\"")};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        ToolsServiceClient toolsClient(server.url(), &network);
        // The refusal is a std::invalid_argument, not an ApiError or NetworkError: it concerns the
        // id passed in and comes before any network work.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 tools ? runTask(toolsClient.uninstallMcp(id)) : runTask(client.deleteAgent(id)));
        // The exception alone does not prove that nothing went out. Running the event loop for 50
        // ms gives a request that was started anyway the time to reach the server and be counted.
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 0);
    }

    void addressesHoldIdsAsOneSegment()
    {
        QNetworkAccessManager network;
        AgentServiceClient client(QUrl(QStringLiteral("http://127.0.0.1:37548/")), &network);
        QCOMPARE(client.persistedImageUrl(QStringLiteral("a#2/b")).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:37548/image-editor/persistence/a%232%2Fb/image"));
        // The address can be read without a service behind it, so the port does not matter here,
        // and both callbacks accept their arguments and do nothing. The 3 passed in returns as
        // since=3, and the id "r#1/x" stays one segment, r%231%2Fx.
        RunStream stream(QUrl(QStringLiteral("ws://127.0.0.1:1")), QStringLiteral("r#1/x"), 3, [](const auto &) {},
                         [](const auto &...) {});
        QCOMPARE(stream.currentAddress().toString(QUrl::FullyEncoded),
                 QStringLiteral("ws://127.0.0.1:1/runs/r%231%2Fx/events?since=3"));
        stream.close();
    }

    // A connection dropped in the middle of the body is a network failure whatever status line came
    // first: the partial body must never be taken for the reply.
    void cutOffRepliesAreNetworkErrors_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("textRead");
        QTest::addColumn<int>("closeAfterMs");
        // The header promises 40 bytes and only the 6 of "chat- with its opening quote follow; the
        // error reply below sends 13 of its 60. The length is what lets a client notice the cut.
        const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n"
                               "Connection: close\r\n\r\n\"chat-";
        const QByteArray errorCut = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 60\r\n"
                                    "Connection: close\r\n\r\n{\"detail\":\"bo";
        // The connection drops with the last bytes, or a moment after them.
        for (const int closeAfterMs : {0, 50}) {
            const QByteArray when = closeAfterMs ? " a moment later" : " at once";
            QTest::newRow("JSON read, length cut" + when) << cut << false << closeAfterMs;
            QTest::newRow("JSON read, error body cut" + when) << errorCut << false << closeAfterMs;
            QTest::newRow("text read, length cut" + when) << cut << true << closeAfterMs;
        }
    }

    void cutOffRepliesAreNetworkErrors()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, textRead);
        QFETCH(int, closeAfterMs);
        RawHttpServer server([raw](const RawHttpServer::Request &) { return QList<QByteArray>{raw, QByteArray()}; },
                             closeAfterMs);
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        // QFAIL returns from the test and does not throw, so the handler is reached only by an
        // error of the client. Only NetworkError counts as a pass: taking the cut 500 for an
        // ordinary refusal would throw something else.
        try {
            if (textRead)
                runTask(client.newsContent(QStringLiteral("n")));
            else
                runTask(client.newChat());
            QFAIL("a cut-off reply was taken as a whole one");
        } catch (const NetworkError &) {
        }
    }

    // Sign-in and sign-up send the password in the query, and Qt's text for a failed reply quotes
    // the whole address: no error text of theirs may hold it.
    void credentialsStayOutOfErrorTexts_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("closeAfterMs");
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<bool>("apiError");
        const QByteArray refused = "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 80\r\n"
                                   "Connection: close\r\n\r\n{\"detail\":\"no";
        const QByteArray failed = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 60\r\n"
                                  "Connection: close\r\n\r\n{\"detail\":\"bo";
        // A service that echoes the request it refused.
        const QByteArray echoed = RawHttpServer::response(
            400, "Bad Request", "{\"detail\":\"bad request POST /cloud/signin?email=ana%40zorv.es&password=Canario-7x\"}");
        for (const int closeAfterMs : {0, 50}) {
            const QByteArray when = closeAfterMs ? ", closed a moment later" : ", closed at once";
            QTest::newRow("sign-in refused, cut short" + when) << refused << closeAfterMs << false << false;
            QTest::newRow("sign-up refused, cut short" + when) << refused << closeAfterMs << true << false;
            QTest::newRow("sign-in failed, cut short" + when) << failed << closeAfterMs << false << false;
            QTest::newRow("sign-up failed, cut short" + when) << failed << closeAfterMs << true << false;
        }
        // The one row with a complete reply, so it must arrive as an ApiError. Its detail quotes
        // the request, which means the credentials have to be removed from the service's own words
        // too, not just from Qt's text.
        QTest::newRow("sign-in refused, address in the detail") << echoed << 0 << false << true;
    }

    void credentialsStayOutOfErrorTexts()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, closeAfterMs);
        QFETCH(bool, signUp);
        QFETCH(bool, apiError);
        RawHttpServer server([raw](const RawHttpServer::Request &) { return QList<QByteArray>{raw, QByteArray()}; },
                             closeAfterMs);
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        const QString password = QStringLiteral("Canario-7x");
        try {
            if (signUp)
                runTask(client.signUp(QStringLiteral("ana@zorv.es"), password));
            else
                runTask(client.signIn(QStringLiteral("ana@zorv.es"), password));
            QFAIL("a failed reply was taken for a success");
        } catch (const std::exception &error) {
            // Tells a complete refusal from a cut reply: the cut rows carry a 401 or 500 status
            // line and still must not become an ApiError.
            QCOMPARE(bool(dynamic_cast<const ApiError *>(&error)), apiError);
            QCOMPARE(server.requests.size(), 1);
            QVERIFY(server.requests.first().target.contains("password=Canario-7x")); // it was sent
            const QString message = QString::fromStdString(error.what());
            const QString shown = errorDisplayText(std::current_exception());
            // Both the exception's own text and the text meant for display are searched, since
            // either could carry the address. The password has only characters that encoding
            // leaves alone, so one search finds it in any form; the email is looked for as it
            // stands in a query, with %40.
            for (const QString &text : {message, shown}) {
                QVERIFY2(!text.contains(password), qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("ana%40zorv.es")), qPrintable(text));
            }
        }
    }

    void cookiesAreNeitherKeptNorSent()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            return QList<QByteArray>{"HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nContent-Length: 2\r\n"
                                     "Connection: close\r\n\r\n{}"};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        // Every reply sets a cookie for the whole site, so the second and third requests would
        // send it back if it had been kept. The calls differ in kind to cover more than one way of
        // sending.
        runTask(client.cloudStatus());
        runTask(client.signOut());
        runTask(client.deleteChat(QStringLiteral("c1")));
        QCOMPARE(server.requests.size(), 3);
        for (const auto &request : std::as_const(server.requests))
            QVERIFY2(!request.headers.contains("cookie"), request.headers.value("cookie").constData());
        // A QNetworkAccessManager stores and sends cookies by default, so the client has to turn
        // off both. The loop above checks the sending and this line the storing.
        QVERIFY(network.cookieJar()->cookiesForUrl(server.url()).isEmpty());
    }

    void pickedFieldMissing_data()
    {
        QTest::addColumn<QByteArray>("body");
        // All these replies have status 200, so the failure must come from reading the body. The
        // number 5 given as text is not converted: tokens accepts a JSON number only.
        QTest::newRow("no tokens member") << QByteArray("{\"balance\":5}");
        QTest::newRow("tokens as text") << QByteArray("{\"tokens\":\"5\"}");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("empty") << QByteArray();
    }

    void pickedFieldMissing()
    {
        QFETCH(QByteArray, body);
        RawHttpServer server([body](const RawHttpServer::Request &) {
            return QList<QByteArray>{RawHttpServer::response(200, "OK", body)};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        QVERIFY_THROWS_EXCEPTION(MalformedReplyError, runTask(client.tokens()));
    }

    // Requests still out when the client goes are aborted: the waiting coroutine resumes with a
    // network failure instead of waiting for good, and a shut-down client starts nothing new.
    void requestsOutWhenTheClientGoes()
    {
        RawHttpServer server([](const RawHttpServer::Request &) { return QList<QByteArray>{}; }); // never answers
        QNetworkAccessManager network;
        // Held by pointer so that a test step can decide when a client goes; the second one below
        // is destroyed while its request is still out.
        auto client = std::make_unique<AgentServiceClient>(server.url(), &network);
        QString outcome;
        // Starts waiting for the task and returns at the first suspension, so the test goes on
        // while the request is out. The task is passed by value to live in the coroutine's frame,
        // and the result goes through a pointer to a string that must outlive the wait.
        auto watch = [](QCoro::Task<boost::json::value> task, QString *outcome) -> QCoro::Task<> {
            try {
                co_await std::move(task);
                *outcome = QStringLiteral("answered");
            } catch (const NetworkError &) {
                *outcome = QStringLiteral("network error");
            }
        };
        watch(client->cloudStatus(), &outcome);
        // Waits until the request has really reached the server; shutting down earlier would test
        // a request that was never out.
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(outcome.isEmpty());
        client->shutDown();
        // Compared without waiting: the coroutine must have resumed by the time shutDown returns.
        // Any later resumption would come when the client may already be gone.
        QCOMPARE(outcome, QStringLiteral("network error"));
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(client->health()));
        // Still one request: the health call after the shutdown failed without reaching the
        // server.
        QCOMPARE(server.requests.size(), 1);

        auto second = std::make_unique<AgentServiceClient>(server.url(), &network);
        outcome.clear();
        watch(second->chatTree(QStringLiteral("c")), &outcome);
        QTRY_COMPARE(server.requests.size(), 2);
        // Destroying a client without calling shutDown first must have the same effect, again
        // before the call returns.
        second.reset();
        QCOMPARE(outcome, QStringLiteral("network error"));
    }

    void abortSignalEndsARead()
    {
        RawHttpServer server([](const RawHttpServer::Request &) { return QList<QByteArray>{}; });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        QElapsedTimer clock;
        clock.start();
        // The server never answers, so only this signal can end the read. The lower bound of 140
        // ms shows that the read did wait for it, with 10 ms of room for a timer that fires a
        // little early.
        AbortSignal *deadline = AbortSignal::after(std::chrono::milliseconds(150), &client);
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(client.cloudStatus(deadline)));
        QVERIFY(clock.elapsed() >= 140);
        // A signal aborted before the call will not fire again, so the client has to look at its
        // state at the start; waiting only for a later abort would hang here.
        AbortSignal already;
        already.abort();
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(client.health(&already)));
    }

    void displayText()
    {
        // An ApiError is shown by its detail alone, without the "[401]" that its message puts in
        // front.
        QCOMPARE(errorDisplayText(std::make_exception_ptr(ApiError(401, QStringLiteral("Not signed in")))),
                 QStringLiteral("Not signed in"));
        // Without a detail, the refusal's own message.
        QCOMPARE(errorDisplayText(std::make_exception_ptr(ApiError(500, QString()))), QStringLiteral("[500] "));
        QCOMPARE(errorDisplayText(std::make_exception_ptr(std::runtime_error("boom"))), QStringLiteral("boom"));
        QCOMPARE(errorDisplayText(std::make_exception_ptr(std::runtime_error(""))), QStringLiteral("Unknown error"));
        // A thrown int carries no text to show, so it ends at the same wording as an exception
        // with an empty message.
        QCOMPARE(errorDisplayText(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
    }

    // A screen with its own wording for an error that says nothing gets that wording, and only then.
    void displayTextWithAFallback_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("detail") << std::make_exception_ptr(ApiError(401, QStringLiteral("Not signed in")))
                                << QStringLiteral("Not signed in");
        QTest::newRow("message") << std::make_exception_ptr(std::runtime_error("boom")) << QStringLiteral("boom");
        QTest::newRow("empty message") << std::make_exception_ptr(std::runtime_error("")) << QStringLiteral("unknown error");
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << QStringLiteral("unknown error");
        // An empty pointer holds no exception, and rethrowing it is not allowed, so it has to be
        // recognised before the error is looked at. It gets the fallback too.
        QTest::newRow("none") << std::exception_ptr() << QStringLiteral("unknown error");
    }

    void displayTextWithAFallback()
    {
        QFETCH(std::exception_ptr, error);
        QTEST(errorDisplayText(error, QStringLiteral("unknown error")), "shown");
    }
};

// Runs the tests with a core application only: they need an event loop for the network and timers,
// but no display.
QTEST_GUILESS_MAIN(AgentClientTest)
#include "tst_agentclient.moc"
