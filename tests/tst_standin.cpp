// Contract tests of the stand-in services: the statuses and shapes Zorv relies on.
#include "agentstandin.h"
#include "launcherstandin.h"
#include "agentserviceclient.h"
#include "coro.h"
#include "standinservice.h"
#include "json.h"
#include "runstream.h"
#include "toolsserviceclient.h"
#include "toolsstandin.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>

using namespace zorv::standin;
namespace json = zorv::json;

namespace {

HttpReply send(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url)
{
    return httpSend(network, method, url);
}

} // namespace

class StandInTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true); // logs and reports stay out of the user's folders
    }

    void accountContract_data()
    {
        // Steps run in order on one fresh service: "METHOD path" -> status, body ("" = not checked).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("bodies");

        QTest::newRow("signed out") << QStringList{"GET /cloud/", "GET /tokens/", "POST /cloud/verify_email"}
                                    << QList<int>{401, 401, 401}
                                    << QStringList{"{\"detail\":\"Not signed in\"}", "", ""};
        QTest::newRow("sign up, verify, balance")
            << QStringList{"POST /cloud/signup?email=Ana%40Zorv.es&password=secreto1", "GET /cloud/",
                           "POST /_standin/verify", "GET /cloud/", "GET /tokens/"}
            << QList<int>{204, 200, 204, 200, 200}
            << QStringList{"", "{\"email\":\"ana@zorv.es\",\"email_verified\":false}", "",
                           "{\"email\":\"ana@zorv.es\",\"email_verified\":true}", "{\"tokens\":1000}"};
        QTest::newRow("bad bodies") << QStringList{"POST /cloud/signup?email=ana%40zorv&password=secreto1",
                                                   "POST /cloud/signup?email=ana%40zorv.es&password=12345",
                                                   "POST /cloud/signup", "POST /cloud/signin"}
                                    << QList<int>{422, 422, 422, 422} << QStringList{"", "", "", ""};
        QTest::newRow("taken address and wrong password")
            << QStringList{"POST /cloud/signup?email=ana%40zorv.es&password=secreto1",
                           "POST /cloud/signup?email=ana%40zorv.es&password=secreto1",
                           "POST /cloud/signout", "POST /cloud/signin?email=ana%40zorv.es&password=nope99",
                           "POST /cloud/signin?email=ana%40zorv.es&password=secreto1", "GET /cloud/"}
            << QList<int>{204, 409, 204, 401, 204, 200}
            << QStringList{"", "{\"detail\":\"An account with this email already exists\"}", "",
                           "{\"detail\":\"Invalid email or password\"}", "", ""};
        QTest::newRow("unknown path") << QStringList{"GET /nowhere"} << QList<int>{404}
                                      << QStringList{"{\"detail\":\"Not Found\"}"};
        QTest::newRow("updates") << QStringList{"GET /updates/?force=true"} << QList<int>{200}
                                 << QStringList{"{\"supported\":true,\"update_available\":false,\"latest_version\":\"0.2.2\","
                                                "\"current_version\":\"0.2.2\",\"channel\":\"prod\",\"components\":[],"
                                                "\"developer_mode\":false}"};
    }

    void accountContract()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, bodies);
        StandInService service;
        QVERIFY(service.port);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QStringList parts = steps[i].split(u' ');
            const HttpReply reply = service.send(parts[0].toLatin1(), parts[1]);
            QVERIFY2(reply.status == statuses[i], qPrintable(steps[i] + QStringLiteral(" gave %1").arg(reply.status)));
            if (!bodies[i].isEmpty())
                QCOMPARE(QString::fromUtf8(reply.body), bodies[i]);
        }
    }

    void verificationCompletesByItself()
    {
        AgentStandIn::Options options;
        options.verifyAfterMs = 200;
        StandInService service(options);
        QCOMPARE(service.send("POST", QStringLiteral("/cloud/signup?email=a%40b.es&password=secreto1")).status, 204);
        QCOMPARE(service.send("POST", QStringLiteral("/cloud/verify_email")).status, 204);
        QVERIFY(service.send("GET", QStringLiteral("/cloud/")).body.contains("\"email_verified\":false"));
        QTRY_VERIFY(service.send("GET", QStringLiteral("/cloud/")).body.contains("\"email_verified\":true"));
    }

    void runStreamsTheDemoAgent()
    {
        StandInService service;
        auto &client = service.client;
        service.signUp();
        const QString chatId = runTask(client.newChat());
        QCOMPARE(json::serialize(runTask(client.chatState(chatId))), QStringLiteral("{\"branch_id\":\"main\"}"));
        runTask(client.postChatMessage(chatId, std::nullopt, QStringLiteral("usa una herramienta"), {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
        QVERIFY(runTask(client.runs()).as_object().contains(json::fromQString(runId)));

        QStringList types;
        QList<qint64> seqs;
        QString endType;
        zorv::RunStream stream(client.webSocketBase(), runId, 0,
                               [&](const boost::json::value &event) {
                                   types << json::stringOr(event.at("event_type"));
                                   seqs << event.at("seq").as_int64();
                               },
                               [&](const zorv::RunEnd &end) { endType = end.terminalType; });
        QTRY_COMPARE_WITH_TIMEOUT(endType, QStringLiteral("run.completed"), 10000);
        QCOMPARE(types.first(), QStringLiteral("message.created")); // the tool call, unresolved
        QCOMPARE(types.at(1), QStringLiteral("message.updated"));   // resolved
        QVERIFY(types.contains(QStringLiteral("message.chunk")));
        for (qsizetype i = 0; i < seqs.size(); ++i)
            QCOMPARE(seqs[i], i + 1);

        // The branch as the service now sees it matches the fingerprint of its last event.
        const auto messages = runTask(client.chatMessages(chatId, std::nullopt)).as_object();
        QStringList fingerprints;
        for (const auto &entry : messages.at("messages").as_array())
            fingerprints << json::stringOr(entry.at("fingerprint"));
        QCOMPARE(fingerprints.size(), 3); // human, tool, ai
        QCOMPARE(json::stringOr(messages.at("branch_fingerprint")), zorv::RunStream::branchFingerprint(fingerprints));
        QVERIFY(!runTask(client.runs()).as_object().contains(json::fromQString(runId)));

        // Resuming from the middle replays exactly what followed.
        QStringList tail;
        QString tailEnd;
        zorv::RunStream resumed(client.webSocketBase(), runId, 2,
                                [&](const boost::json::value &event) { tail << json::stringOr(event.at("event_type")); },
                                [&](const zorv::RunEnd &end) { tailEnd = end.terminalType; });
        QTRY_COMPARE(tailEnd, QStringLiteral("run.completed"));
        QCOMPARE(tail, types.mid(2));

        // A branch forks before the given message.
        const QString firstId = json::stringOr(messages.at("messages").as_array()[0].at("message").at("id"));
        const QString branch = runTask(client.createBranch(chatId, QStringLiteral("main"), firstId, true, QStringLiteral("edit")));
        QVERIFY(branch.startsWith(QStringLiteral("edit-1-")));
        const auto tree = runTask(client.chatTree(chatId)).as_object();
        QCOMPARE(json::stringOr(tree.at("branches").at(json::fromQString(branch)).at("entrypoint")), QStringLiteral("root-message"));
        QCOMPARE(json::serialize(runTask(client.chatState(chatId))), QStringLiteral("{\"branch_id\":\"%1\"}").arg(branch));
        QCOMPARE(runTask(client.chatMessages(chatId, branch)).at("messages").as_array().size(), size_t(0));
    }

    void badInputIsRefusedCleanly_data()
    {
        // Every endpoint that reads a body or an id, with bodies that are wrong in different ways.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        const QList<std::pair<QByteArray, QString>> endpoints{
            {"POST", "/chats/CHAT/metadata"}, {"POST", "/chats/CHAT/messages"}, {"POST", "/chats/CHAT/artifacts"},
            {"POST", "/chats/CHAT/branch?branch_id=main&message_id=nope"}, {"POST", "/chats/nope/messages"},
            {"GET", "/chats/nope/tree"}, {"DELETE", "/chats/nope"}, {"POST", "/runs/"}, {"POST", "/runs/nope/stop"},
            {"POST", "/agents/new"}, {"POST", "/agents/zorv/edit"}, {"POST", "/agents/nope/edit"}, {"DELETE", "/agents/nope"},
            {"POST", "/agents/zorv/model"}, {"POST", "/agents/zorv/packages?action=explode&pkg_id=web"},
            {"POST", "/image-editor/generate"}, {"POST", "/image-editor/edition/reshape"},
            {"POST", "/image-editor/edition/inpainting"}, {"POST", "/image-editor/edition/transparency"},
            {"POST", "/image-editor/prompts/alternatives"}, {"DELETE", "/image-editor/persistence/nope"},
            {"GET", "/news/nope/content"}, {"POST", "/support/reports"}, {"POST", "/support/reports/export"},
            {"POST", "/pay/nope/confirm"}, {"GET", "/tokens/payment_url"}};
        for (const auto &[method, path] : endpoints)
            QTest::newRow(qPrintable(method + ' ' + path)) << method << path;
    }

    void badInputIsRefusedCleanly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        StandInService service;
        auto &client = service.client;
        service.signUp();
        const QString chatId = runTask(client.newChat());
        const QString target = QString(path).replace(QStringLiteral("CHAT"), chatId);
        for (const QByteArray &body : {QByteArray("{"), QByteArray("[]"), QByteArray("null"), QByteArray("{\"x\":1}"),
                                      QByteArray("{\"content\":7,\"title\":[],\"key\":{},\"loader\":\"x\",\"kind\":1}")}) {
            const HttpReply reply = service.send(method, target, body);
            QVERIFY2(reply.status >= 400 && reply.status < 500, qPrintable(QStringLiteral("%1 gave %2").arg(QString::fromUtf8(body)).arg(reply.status)));
            const auto detail = json::parse(reply.body);
            QVERIFY2(detail && detail->is_object() && detail->as_object().contains("detail"), reply.body.constData());
        }
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
    }

    void concurrentRunsKeepToTheirChats()
    {
        StandInService service;
        auto &client = service.client;
        service.signUp();
        QStringList chats;
        QStringList ends;
        QList<QStringList> types(2);
        std::vector<std::unique_ptr<zorv::RunStream>> streams;
        for (const QString &prompt : {QStringLiteral("primero"), QStringLiteral("segundo")}) {
            const QString chatId = runTask(client.newChat());
            runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
            const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
            chats << chatId;
            QStringList &seen = types[chats.size() - 1];
            streams.push_back(std::make_unique<zorv::RunStream>(
                client.webSocketBase(), runId, 0,
                [&seen](const boost::json::value &event) { seen << json::stringOr(event.at("event_type")); },
                [&ends](const zorv::RunEnd &end) { ends << end.terminalType; }));
        }
        QCOMPARE(runTask(client.runs()).as_object().size(), size_t(2));
        QCOMPARE(runTask(client.chatIds()), chats); // in the order they were made
        // A message posted while a run is going is taken.
        runTask(client.postChatMessage(chats[0], std::nullopt, QStringLiteral("y otra cosa"), {}));
        QTRY_COMPARE_WITH_TIMEOUT(ends, (QStringList{"run.completed", "run.completed"}), 10000);
        // The run on that branch is told to reload it; the other one is not.
        QCOMPARE(types[0].count(QStringLiteral("run.sync_required")), 1);
        QCOMPARE(types[1].count(QStringLiteral("run.sync_required")), 0);
        for (int i = 0; i < 2; ++i) {
            QString reply;
            const auto messages = runTask(client.chatMessages(chats[i], std::nullopt));
            for (const auto &entry : messages.at("messages").as_array()) {
                if (entry.at("message").at("role") == "ai")
                    reply = json::stringOr(entry.at("message").at("content").at("text"));
            }
            QVERIFY2(reply.contains(i == 0 ? QStringLiteral("primero") : QStringLiteral("segundo")), qPrintable(reply));
        }
    }

    void runEndings_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("tokens");
        QTest::addColumn<QString>("end");
        QTest::newRow("out of tokens") << "hola" << 10 << "run.unsufficient_tokens";
        QTest::newRow("failure on request") << "por favor falla" << 1000 << "run.failed";
    }

    void runEndings()
    {
        QFETCH(QString, prompt);
        QFETCH(int, tokens);
        StandInService service;
        auto &client = service.client;
        QCOMPARE(service.send("POST", QStringLiteral("/runs/")).status, 400); // signed out
        service.signUp();
        service.send("POST", QStringLiteral("/_standin/tokens?tokens=%1").arg(tokens));
        const QString chatId = runTask(client.newChat());
        runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
        QString end;
        zorv::RunStream stream(client.webSocketBase(), runId, 0, {}, [&](const zorv::RunEnd &e) { end = e.terminalType; });
        QTRY_VERIFY(!end.isEmpty());
        QTEST(end, "end");
    }

    void toolsService()
    {
        ToolsStandIn service;
        service.pieceIntervalMs = 40;
        const quint16 port = service.listen(0);
        QNetworkAccessManager network;
        zorv::ToolsServiceClient tools(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), &network);

        const auto document = boost::json::parse("{\"mcpServers\":{\"weather\":{\"command\":\"npx\"}},\"metadata\":{\"pkg_ui_metadata\":{\"id\":\"weather_mcp\",\"display_name\":\"Weather\"}}}");
        QCOMPARE(runTask(tools.installMcp(document)), QStringLiteral("weather_mcp"));
        try {
            runTask(tools.installMcp(boost::json::parse("{\"mcpServers\":{}}")));
            QFAIL("an empty server map was accepted");
        } catch (const zorv::ApiError &error) {
            QCOMPARE(error.status(), 422);
        }

        QStringList pieces;
        runTask(tools.initializeMcp(QStringLiteral("weather_mcp"), [&](const QString &text) { pieces << text; }));
        QVERIFY(pieces.size() >= 3);
        const QString output = pieces.join(QString());
        QVERIFY(output.contains(QStringLiteral("\x1b[32m")));
        QVERIFY(output.contains(QStringLiteral("0,00 €\n"))); // the split character arrived whole
        QVERIFY(!output.contains(QChar(0xFFFD)));
        QCOMPARE(service.installedPackages().size(), size_t(1));
        QCOMPARE(json::stringOr(service.installedPackages()[0].at("package_id")), QStringLiteral("weather_mcp"));

        runTask(tools.reloadActionDb());
        runTask(tools.uninstallMcp(QStringLiteral("weather_mcp")));
        QVERIFY(service.installedPackages().empty());
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.uninstallMcp(QStringLiteral("weather_mcp"))));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.initializeMcp(QStringLiteral("nope"), {})));

        const auto plugins = runTask(tools.listPlugins()).as_array();
        QCOMPARE(plugins.size(), size_t(3));
        QCOMPARE(json::stringOr(plugins[0].at("plugin_id")), QStringLiteral("weather"));
        runTask(tools.downloadPlugin(QStringLiteral("calendar")));
        QVERIFY(runTask(tools.listPlugins()).as_array()[1].at("installed").as_bool());
        runTask(tools.uninstallPlugin(QStringLiteral("calendar")));
        QVERIFY(!runTask(tools.listPlugins()).as_array()[1].at("installed").as_bool());
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.downloadPlugin(QStringLiteral("nope"))));
    }

    void agentCatalogue()
    {
        StandInService service;
        ToolsStandIn toolsService;
        service.agent.setInstalledPackages([&] { return toolsService.installedPackages(); });
        const quint16 toolsPort = toolsService.listen(0);
        auto &client = service.client;
        zorv::ToolsServiceClient tools(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(toolsPort)), &service.network);

        try {
            runTask(client.models(false));
            QFAIL("models answered while signed out");
        } catch (const zorv::ApiError &error) {
            QCOMPARE(error.status(), 401);
        }
        service.signUp();
        QVERIFY(runTask(client.models(true)).as_object().contains("openai:gpt-5.4-mini"));

        auto agents = runTask(client.agents()).as_object();
        QStringList order;
        for (const auto &member : agents)
            order << json::toQString(member.key());
        QCOMPARE(order, (QStringList{"zorv", "atlas", "nova", "scribe"}));
        QVERIFY(!agents.at("atlas").at("state").at("available").as_bool());

        runTask(client.editAgent(QStringLiteral("zorv"), QStringLiteral("metadata.display_name"), "Nova")); // read back under frontend_info
        runTask(client.setAgentModel(QStringLiteral("zorv"), QStringLiteral("google/gemini-3-pro")));
        runTask(client.changeAgentPackage(QStringLiteral("zorv"), QStringLiteral("remove"), QStringLiteral("files")));
        agents = runTask(client.agents()).as_object();
        QCOMPARE(json::stringOr(agents.at("zorv").at("frontend_info").at("display_name")), QStringLiteral("Nova"));
        QCOMPARE(json::stringOr(agents.at("zorv").at("config").at("model")), QStringLiteral("google/gemini-3-pro"));
        QCOMPARE(json::serialize(agents.at("zorv").at("config").at("packages")), QStringLiteral("[\"web\"]"));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(client.setAgentModel(QStringLiteral("zorv"), QStringLiteral("nope"))));

        // An MCP server's package joins the catalogue on the next reload, and leaves it the same way.
        runTask(tools.installMcp(boost::json::parse("{\"mcpServers\":{\"s\":{}},\"metadata\":{\"pkg_ui_metadata\":{\"id\":\"notes_mcp\","
                                                    "\"display_name\":\"Notes\",\"source\":\"mcp\",\"type\":\"tool\",\"categories\":[\"text\"],"
                                                    "\"description\":\"Keeps notes\",\"failed\":false,\"error\":null,\"uses_icon\":false,"
                                                    "\"icon_url\":null,\"frontend_hints\":[]}}}")));
        QVERIFY(!runTask(client.packages()).as_object().contains("notes_mcp"));
        runTask(client.reloadPackages());
        {
            // The package metadata became the package's record.
            const auto packages = runTask(client.packages());
            const auto &notes = packages.at("notes_mcp").as_object();
            QCOMPARE(json::stringOr(notes.at("display_name")), QStringLiteral("Notes"));
            QCOMPARE(json::stringOr(notes.at("source")), QStringLiteral("mcp"));
            QCOMPARE(json::stringOr(notes.at("type")), QStringLiteral("tool"));
            QCOMPARE(json::serialize(notes.at("categories")), QStringLiteral("[\"text\"]"));
            QVERIFY(notes.at("state").at("available").as_bool());
        }
        runTask(tools.downloadPlugin(QStringLiteral("weather")));
        runTask(client.reloadPackages());
        QCOMPARE(json::stringOr(runTask(client.packages()).at("weather").at("source")), QStringLiteral("plugin"));
        runTask(tools.uninstallMcp(QStringLiteral("notes_mcp")));
        runTask(client.reloadPackages());
        QVERIFY(!runTask(client.packages()).as_object().contains("notes_mcp"));

        runTask(client.deleteAgent(QStringLiteral("atlas")));
        QVERIFY(!runTask(client.agents()).as_object().contains("atlas"));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(client.deleteAgent(QStringLiteral("atlas"))));
        QCOMPARE(runTask(client.defaultPrompt()).isEmpty(), false);

        // A wizard's record becomes a catalogue entry shaped like the others, at the end.
        const auto created = boost::json::parse("{\"agent_id\":\"chef\",\"display_name\":\"Chef\",\"model_id\":\"openai:gpt-4.1-nano\","
                                                "\"prompt\":\"You cook.\",\"description\":\"Recipes\",\"visuals\":{\"accent_color\":\"#ff0000\","
                                                "\"accent_color_secondary\":\"#00ff00\",\"glow_color\":\"#0000ff\"}}");
        runTask(client.newAgent(created));
        agents = runTask(client.agents()).as_object();
        QCOMPARE(json::toQString((agents.end() - 1)->key()), QStringLiteral("chef"));
        QCOMPARE(json::stringOr(agents.at("chef").at("frontend_info").at("display_name")), QStringLiteral("Chef"));
        QCOMPARE(json::stringOr(agents.at("chef").at("frontend_info").at("visuals").at("glow_color")), QStringLiteral("#0000ff"));
        QCOMPARE(json::stringOr(agents.at("chef").at("config").at("model")), QStringLiteral("openai:gpt-4.1-nano"));
        QVERIFY(agents.at("chef").at("state").at("available").as_bool());
        try {
            runTask(client.newAgent(created));
            QFAIL("an agent id was taken twice");
        } catch (const zorv::ApiError &error) {
            QCOMPARE(error.status(), 409);
        }
    }

    void launcherShutdownStopsZorv()
    {
        // A stand-in for Zorv's control server, to see the launcher's "/kill".
        QTcpServer zorv;
        QVERIFY(zorv.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&zorv, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = zorv.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [&, socket] { received += socket->readAll(); });
        });
        LauncherStandIn launcher(zorv.serverPort());
        const quint16 port = launcher.listen(0);
        QNetworkAccessManager network;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body, QByteArray("{}"));
        launcher.setFailedUpdate(QStringLiteral("download"), QStringLiteral("0.2.3"), QStringLiteral("disk full"));
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body,
                 QByteArray("{\"last_result\":{\"ok\":false,\"phase\":\"download\",\"version\":\"0.2.3\",\"error\":\"disk full\"}}"));
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update/dismiss"))).status, 204);
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body, QByteArray("{}"));
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update"))).status, 422);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/shutdown"))).status, 200);
        QTRY_VERIFY(received.startsWith("POST /kill HTTP/1.1"));
    }
};

QTEST_MAIN(StandInTest)
#include "tst_standin.moc"
