// The stand-in's injected faults (failing paths, latency, cut and corrupted run streams, a
// restart that forgets runs) and its state file.
#include "standinservice.h"
#include "imageeditorstandin.h"
#include "json.h"
#include "runstream.h"
#include "toolsstandin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace zorv::standin;
namespace json = zorv::json;

namespace {

// What one followed run delivered. seqs and types grow together, one entry per event, so a
// repeated or missing event shows up when two records are compared. ends counts the end callbacks,
// because a second end would otherwise just overwrite the first.
struct RunRecord {
    QList<qint64> seqs;
    QStringList types;
    QString end;
    int ends = 0;
};

// Runs the demo agent on a fresh chat and follows its stream to the end.
RunRecord followRun(StandInService &service, const QString &prompt)
{
    auto &client = service.client;
    const QString chatId = runTask(client.newChat());
    runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
    const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
    RunRecord record;
    zorv::RunStream::Options options;
    // Short delays keep a run that is cut many times well inside the 20 second wait below.
    options.reconnectDelaysMs = {50, 50, 50, 50};
    // The callbacks write into record by reference, so record is declared before the stream and
    // outlives it.
    zorv::RunStream stream(client.webSocketBase(), runId, 0,
                           [&](const boost::json::value &event) {
                               record.seqs << event.at("seq").as_int64();
                               record.types << json::stringOr(event.at("event_type"));
                           },
                           [&](const zorv::RunEnd &end) {
                               record.end = end.terminalType;
                               ++record.ends;
                           },
                           nullptr, options);
    // The wait spins the event loop, which is where the callbacks run. QVERIFY cannot be used in a
    // function that returns a value, so a timeout only warns. The record then comes back with an
    // empty end and ends at 0, and the caller's comparisons fail.
    if (!QTest::qWaitFor([&] { return record.ends > 0; }, 20000))
        qWarning("the run did not end");
    QTest::qWait(100); // nothing more may arrive
    return record;
}

} // namespace

// A slot with a matching _data slot runs once per row. Tests that talk to a service build their
// own, so faults, accounts and chats do not carry over from one row or test to the next.
class StandInFaultsTest : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at separate test locations, which keeps the user's real
    // settings and data out of these runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows that are not valid fill the last three columns with placeholders, which failureRules
    // does not compare.
    void failureRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // The lower-case method has to come out as POST, and the number after the equals sign
        // becomes the status.
        QTest::newRow("method and path") << "post /runs/=503" << true << "POST" << "/runs/" << 503;
        // Without a method the field stays empty, and the star is kept as part of the path.
        QTest::newRow("path only") << "/chats/*=500" << true << "" << "/chats/*" << 500;
        QTest::newRow("no status") << "/chats/" << false << "" << "" << 0;
        QTest::newRow("status out of range") << "/chats/=99" << false << "" << "" << 0;
        QTest::newRow("relative path") << "GET chats=500" << false << "" << "" << 0;
    }

    void failureRules()
    {
        QFETCH(QString, text);
        const auto failure = Faults::parseFailure(text);
        QTEST(failure.has_value(), "valid");
        // A rejected text has no value to dereference, so the fields are checked only when parsing
        // succeeded.
        if (failure) {
            QTEST(failure->method, "method");
            QTEST(failure->path, "path");
            QTEST(failure->status, "status");
        }
    }

    void failingPaths_data()
    {
        // Faults posted to the control endpoint, then "METHOD path" -> status on a signed-in service.
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<int>>("statuses");
        // With times at 2 the first two requests get 503 and the third reaches the real endpoint.
        QTest::newRow("twice, then normal")
            << QByteArray("{\"fail\":[{\"path\":\"/tokens/\",\"status\":503,\"times\":2}]}")
            << QStringList{"GET /tokens/", "GET /tokens/", "GET /tokens/"} << QList<int>{503, 503, 200};
        QTest::newRow("by method")
            << QByteArray("{\"fail\":[{\"path\":\"/chats/new\",\"method\":\"post\",\"status\":500}]}")
            << QStringList{"POST /chats/new", "GET /chats/chat_ids"} << QList<int>{500, 200};
        QTest::newRow("by prefix")
            << QByteArray("{\"fail\":[{\"path\":\"/agents/*\",\"status\":502}]}")
            << QStringList{"GET /agents/", "GET /agents/models", "GET /health"} << QList<int>{502, 502, 200};
        // The rule names the tools service, so the agent service's own /health still answers 200.
        QTest::newRow("another service's rule")
            << QByteArray("{\"fail\":[{\"service\":\"tools\",\"path\":\"/health\",\"status\":500}]}")
            << QStringList{"GET /health"} << QList<int>{200};
        // The rule covers every path, yet the control endpoint has to stay exempt, or the DELETE
        // that clears the faults could not get through. After it /health is back at 200.
        QTest::newRow("control stays reachable")
            << QByteArray("{\"fail\":[{\"path\":\"/*\",\"status\":500}]}")
            << QStringList{"GET /health", "GET /_standin/faults", "DELETE /_standin/faults", "GET /health"}
            << QList<int>{500, 200, 200, 200};
    }

    void failingPaths()
    {
        QFETCH(QByteArray, faults);
        QFETCH(QStringList, requests);
        QFETCH(QList<int>, statuses);
        StandInService service;
        service.signUp(QStringLiteral("a@b.es"));
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), faults).status, 200);
        for (qsizetype i = 0; i < requests.size(); ++i) {
            // "GET /tokens/" splits into the method in parts[0] and the path in parts[1]. Requests
            // and statuses are paired by index, so each row needs lists of equal length.
            const QStringList parts = requests[i].split(u' ');
            const HttpReply reply = service.send(parts[0].toLatin1(), parts[1]);
            QVERIFY2(reply.status == statuses[i], qPrintable(requests[i] + QStringLiteral(" gave %1").arg(reply.status)));
            // An injected failure must still carry a JSON body with a detail field.
            if (reply.status >= 500)
                QVERIFY(json::parse(reply.body)->as_object().contains("detail"));
        }
    }

    void badFaultSettingsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("latency=3");
        QTest::newRow("negative latency") << QByteArray("{\"latency_ms\":-1}");
        QTest::newRow("text count") << QByteArray("{\"drop_every\":\"2\"}");
        // The latency here is valid and only the rule is bad. The row shows that a body is refused
        // as a whole, with no part of it applied first.
        QTest::newRow("failure without status") << QByteArray("{\"latency_ms\":5,\"fail\":[{\"path\":\"/x\"}]}");
        QTest::newRow("bad status") << QByteArray("{\"fail\":[{\"path\":\"/x\",\"status\":42}]}");
    }

    void badFaultSettingsChangeNothing()
    {
        QFETCH(QByteArray, body);
        StandInService service;
        // Starting from 3 lets the checks below tell settings that were left alone from settings
        // that were reset.
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), "{\"drop_every\":3}").status, 200);
        const HttpReply reply = service.send("POST", QStringLiteral("/_standin/faults"), body);
        QCOMPARE(reply.status, 422);
        QVERIFY(json::parse(reply.body)->as_object().contains("detail"));
        QCOMPARE(service.agent.faults()->dropEvery(), 3);
        QCOMPARE(service.agent.faults()->latencyMs(), 0);
    }

    void latencyHoldsRequestsBack()
    {
        // Both services share this one object, so a single latency setting slows them both. It is
        // declared first and therefore destroyed after the services that were given its address.
        Faults faults;
        faults.setLatencyMs(300);
        StandInService service({}, &faults);
        ToolsStandIn tools(&faults);
        // Port 0 lets the system pick a free port, and the returned number goes into the URL
        // below.
        const quint16 toolsPort = tools.listen(0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        // A request that ends in 404 has to wait out the latency as well.
        QCOMPARE(httpSend(service.network, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/plugins").arg(toolsPort))).status, 404);
        QVERIFY(clock.elapsed() >= 300);
        faults.setLatencyMs(0);
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
    }

    void runStreamSurvivesDropsAndBadFrames_data()
    {
        // A value of 0 leaves that fault off, so each row can exercise one fault or both.
        QTest::addColumn<int>("dropEvery");
        QTest::addColumn<int>("malformedAfter");
        QTest::newRow("cut every 3 frames") << 3 << 0;
        // The baseline has more than 8 events, so this row forces at least 8 cuts, twice the
        // number of delays listed in followRun. The stream has to keep going beyond the length of
        // that list.
        QTest::newRow("cut after every frame") << 1 << 0;
        QTest::newRow("a frame that is not JSON") << 0 << 2;
        QTest::newRow("both") << 4 << 1;
    }

    void runStreamSurvivesDropsAndBadFrames()
    {
        QFETCH(int, dropEvery);
        QFETCH(int, malformedAfter);
        // A run without faults gives the expected record. The same prompt is used for both
        // services, so the two event lists can be compared one to one.
        StandInService clean;
        clean.signUp(QStringLiteral("a@b.es"));
        const RunRecord expected = followRun(clean, QStringLiteral("usa una herramienta, por favor"));
        QCOMPARE(expected.end, QStringLiteral("run.completed"));
        // The length makes the drop check below mean something. With 9 events and a cut every 4
        // frames, 9 / 4 - 1 gives at least 1 drop, while a run of 4 events would give 0 and prove
        // nothing.
        QVERIFY(expected.seqs.size() > 8);

        StandInService faulty;
        faulty.signUp(QStringLiteral("a@b.es"));
        faulty.agent.faults()->setDropEvery(dropEvery);
        faulty.agent.faults()->setMalformedAfter(malformedAfter);
        const RunRecord received = followRun(faulty, QStringLiteral("usa una herramienta, por favor"));
        // Every event once, in order, and one end.
        QCOMPARE(received.seqs, expected.seqs);
        QCOMPARE(received.types, expected.types);
        QCOMPARE(received.end, QStringLiteral("run.completed"));
        QCOMPARE(received.ends, 1);
        // And the trouble did happen.
        const auto &stats = faulty.agent.findChild<ChatStandIn *>()->streamStats();
        if (dropEvery > 0) {
            // The division is whole-number and one cut is allowed to be missing. For 9 events cut
            // every 3 frames, at least 2 drops are required.
            QVERIFY(stats.drops >= int(expected.seqs.size()) / dropEvery - 1);
            // One connection per cut, plus the last one unless the cut came right after the end.
            QVERIFY(stats.connections == stats.drops || stats.connections == stats.drops + 1);
        }
        if (malformedAfter > 0)
            QVERIFY(stats.malformedFrames >= 1);
    }

    void restartForgetsRuns()
    {
        StandInService service;
        auto &client = service.client;
        // Slow chunks keep the run streaming long enough for the restart to hit it midway, so this
        // is set before the run starts.
        service.agent.findChild<ChatStandIn *>()->chunkIntervalMs = 200;
        service.signUp(QStringLiteral("a@b.es"));
        const QString chatId = runTask(client.newChat());
        runTask(client.postChatMessage(chatId, std::nullopt, QStringLiteral("una demo larga de markdown"), {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));

        // A plain socket is used in place of RunStream because it does not reconnect, so the close
        // caused by the restart stays visible.
        QWebSocket socket;
        int frames = 0;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&] { ++frames; });
        socket.open(QUrl(client.webSocketBase().toString() + QStringLiteral("/runs/%1/events?since=0").arg(runId)));
        // A received frame proves that the run was known to the service before the restart.
        QTRY_VERIFY(frames > 0);

        QCOMPARE(service.send("POST", QStringLiteral("/_standin/restart?down_ms=400")).status, 204);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // 150 ms falls inside the 400 ms of down time, so the next call meets a service that is
        // not listening.
        QTest::qWait(150);
        QVERIFY_THROWS_EXCEPTION(zorv::NetworkError, runTask(client.health())); // down for a moment
        // The lambda turns an exception into false so that the macro can retry. Left uncaught, the
        // first refused connection would end the test.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            try {
                runTask(client.health());
                return true;
            } catch (const std::exception &) {
                return false;
            }
        }(), 3000);

        QVERIFY(runTask(client.runs()).as_object().empty());
        QCOMPARE(runTask(client.chatIds()), QStringList{chatId}); // chats outlive the restart
        QWebSocket again;
        // Starting from the normal code means the comparison below can pass only once the socket
        // has really been closed with the policy code, which is how a forgotten run is refused.
        QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal;
        connect(&again, &QWebSocket::disconnected, this, [&] { code = again.closeCode(); });
        again.open(QUrl(client.webSocketBase().toString() + QStringLiteral("/runs/%1/events?since=0").arg(runId)));
        QTRY_COMPARE(code, QWebSocketProtocol::CloseCodePolicyViolated);
    }

    void stateFileKeepsChatsAccountsAndImages()
    {
        // The folder is declared outside the inner scope so that it outlives both services. The
        // first must be destroyed before the second starts, since both use the same state file.
        QTemporaryDir folder;
        AgentStandIn::Options options;
        options.dataDirectory = folder.path();
        options.stateFile = folder.filePath(QStringLiteral("state.json"));
        QString chatId;
        QString branch;
        QString imageId;
        boost::json::value messagesBefore;
        boost::json::value treeBefore;
        {
            StandInService service(options);
            auto &client = service.client;
            service.signUp(QStringLiteral("a@b.es"));
            chatId = runTask(client.newChat());
            runTask(client.setChatTitle(chatId, QStringLiteral("Viaje a Roma")));
            runTask(client.postChatMessage(chatId, std::nullopt, QStringLiteral("hola"), {}));
            const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
            // The run has to leave the list of runs first, or messages could still change after
            // the snapshots below are taken.
            QTRY_VERIFY_WITH_TIMEOUT(!runTask(client.runs()).as_object().contains(json::fromQString(runId)), 10000);
            const auto first = runTask(client.chatMessages(chatId, std::nullopt)).at("messages").as_array()[0];
            branch = runTask(client.createBranch(chatId, QStringLiteral("main"), json::stringOr(first.at("message").at("id")),
                                                 false, QStringLiteral("retry")));
            runTask(client.uploadImageArtifact(chatId, QStringLiteral("aGVsbG8="), QStringLiteral("image/png")));
            imageId = json::stringOr(runTask(client.generateImage(boost::json::object{
                {"image_input", boost::json::array()}, {"model_name", "google/nano-banana"}, {"reason", "generation"},
                {"prompt", "a lighthouse"}, {"aspect_ratio", "1:1"}})).at("persisted_id"));
            // Both snapshots come after the last edit, so they hold exactly what the restarted
            // service has to give back.
            messagesBefore = runTask(client.chatMessages(chatId, std::nullopt));
            treeBefore = runTask(client.chatTree(chatId));
        } // the service stops; what changed last is written on the way out

        StandInService restarted(options);
        auto &client = restarted.client;
        // The comparison is on serialized text, so the order of the keys counts too.
        QCOMPARE(json::serialize(runTask(client.cloudStatus())), QStringLiteral("{\"email\":\"a@b.es\",\"email_verified\":false}"));
        // The balance must still reflect what the image cost, so spending is kept along with the
        // account.
        QCOMPARE(runTask(client.tokens()), 1000.0 - 12 - ImageEditorStandIn::imageCost);
        QCOMPARE(runTask(client.chatIds()), QStringList{chatId});
        QCOMPARE(json::stringOr(runTask(client.chatMetadata(chatId)).at("title")), QStringLiteral("Viaje a Roma"));
        QCOMPARE(json::serialize(runTask(client.chatMessages(chatId, std::nullopt))), json::serialize(messagesBefore));
        QCOMPARE(json::serialize(runTask(client.chatTree(chatId))).replace(QString::number(restarted.port), QStringLiteral("PORT")),
                 json::serialize(treeBefore).replace(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:\\d+")), QStringLiteral("127.0.0.1:PORT")));
        QCOMPARE(restarted.send("GET", QStringLiteral("/image-editor/persistence/%1/image").arg(imageId)).status, 200);
        // New ids never collide with kept ones.
        QVERIFY(runTask(client.newChat()) != chatId);
        QVERIFY(!runTask(client.chatTree(chatId)).at("branches").as_object().empty());
        QVERIFY(runTask(client.chatTree(chatId)).at("branches").as_object().contains(json::fromQString(branch)));
        runTask(client.signIn(QStringLiteral("a@b.es"), QStringLiteral("secreto1"))); // the password still works
    }

    void unreadableStateFileIsLeftAlone()
    {
        QTemporaryDir folder;
        AgentStandIn::Options options;
        options.dataDirectory = folder.path();
        options.stateFile = folder.filePath(QStringLiteral("state.json"));
        QFile file(options.stateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"chats\": [trunc");
        file.close();
        {
            // This has to be registered before the service is built, because the warning comes
            // while the state is loaded. The test also fails if the message never appears.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read")));
            StandInService service(options);
            service.signUp(QStringLiteral("a@b.es"));
            // A new account and chat give the service something to save, so the refusal below is
            // not just a case of nothing having changed.
            runTask(service.client.newChat());
            QVERIFY(!service.agent.saveNow());
        }
        // The file is read only after the service is gone, so the check also covers the write that
        // normally happens on the way out.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"chats\": [trunc"));
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included below, after the
// class definition.
QTEST_MAIN(StandInFaultsTest)
#include "tst_standin_faults.moc"
