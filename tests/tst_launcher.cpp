#include "agentserviceclient.h"
#include "coro.h"
#include "fakeserver.h"
#include "json.h"
#include "launcherclient.h"
#include "rawhttpserver.h"
#include "scriptedservice.h"
#include "updatesprovider.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

using Responses = ScriptedService::Responses;

// An update dialog over a scripted agent service that offers an update and a scripted launcher
// whose POST /update answers `updateReply`.
struct UpdatesRig {
    explicit UpdatesRig(const QByteArray &updateReply);

    ScriptedService agentServer;
    ScriptedService launcherServer;
    QNetworkAccessManager network;
    AgentServiceClient agent;
    LauncherClient launcher;
    UpdatesProvider updates;
};

const QByteArray statusUpdate = "{\"supported\":true,\"update_available\":true,\"latest_version\":\"0.3.0\",\"current_version\":\"0.2.2\",\"channel\":\"prod\",\"components\":[{\"name\":\"core\",\"current\":\"1\",\"target\":\"2\"}]}";

UpdatesRig::UpdatesRig(const QByteArray &updateReply)
    : agentServer({{"GET /updates/", RawHttpServer::response(200, "OK", statusUpdate)}}),
      launcherServer({{"POST /update", updateReply}}),
      agent(agentServer.url(), &network),
      launcher(launcherServer.url(), &network),
      updates(&agent, &launcher)
{
}

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT
private slots:
    void replyErrorText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        QTest::newRow("JSON detail") << 409 << "Conflict" << QByteArray("{\"detail\":\"Update already running\"}") << "Update already running";
        QTest::newRow("plain text body") << 500 << "Internal Server Error" << QByteArray("disk full") << "disk full";
        QTest::newRow("JSON null body") << 500 << "Internal Server Error" << QByteArray("null") << "null";
        QTest::newRow("JSON without text detail") << 400 << "Bad Request" << QByteArray("{\"detail\":{\"a\":1}}") << "Bad Request";
        QTest::newRow("empty body, status text") << 503 << "Service Unavailable" << QByteArray() << "Service Unavailable";
        QTest::newRow("empty body, no status text") << 503 << "" << QByteArray() << "Request failed (503)";
    }

    void replyErrorText()
    {
        QFETCH(int, status);
        QFETCH(QString, statusText);
        QFETCH(QByteArray, body);
        QTEST(LauncherClient::replyErrorText(status, statusText, body), "text");
    }

    void operations()
    {
        Responses responses{
            {"POST /update", RawHttpServer::response(200, "OK", "{\"accepted\":true}")},
            {"POST /restart", RawHttpServer::response(503, "", "")},
            {"POST /shutdown", RawHttpServer::response(500, "Internal Server Error", "{\"detail\":\"busy\"}")},
            {"POST /update/dismiss", RawHttpServer::response(500, "Internal Server Error", "")},
            {"GET /update/status", RawHttpServer::response(500, "Internal Server Error", "")},
        };
        ScriptedService server(responses);
        QNetworkAccessManager network;
        LauncherClient launcher(QUrl(server.url().toString() + QStringLiteral("/")), &network);

        QCOMPARE(json::serialize(runTask(launcher.startUpdate(QStringLiteral("0.3.0"), QStringLiteral("prod")))),
                 QStringLiteral("{\"accepted\":true}"));
        const auto &update = server.requests.last();
        QCOMPARE(update.target, QByteArray("/update"));
        QCOMPARE(update.body, QByteArray("{\"version\":\"0.3.0\",\"channel\":\"prod\"}"));
        QCOMPARE(update.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(update.headers.value("accept"), QByteArray("application/json"));

        QVERIFY_THROWS_EXCEPTION(LauncherError, runTask(launcher.restart()));
        // Restart and shut-down ask for JSON and carry nothing.
        const auto &restart = server.requests.last();
        QCOMPARE(restart.method + ' ' + restart.target, QByteArray("POST /restart"));
        QCOMPARE(restart.headers.value("accept"), QByteArray("application/json"));
        QVERIFY(restart.body.isEmpty());
        QVERIFY(!restart.headers.contains("content-type"));
        try {
            runTask(launcher.restart());
            QFAIL("restart succeeded on a 503");
        } catch (const LauncherError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Request failed (503)"));
        }
        try {
            runTask(launcher.shutdown());
            QFAIL("shutdown succeeded");
        } catch (const LauncherError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("busy"));
        }
        QCOMPARE(server.requests.last().target, QByteArray("/shutdown"));
        QCOMPARE(server.requests.last().headers.value("accept"), QByteArray("application/json"));
        QVERIFY(server.requests.last().body.isEmpty());
        runTask(launcher.dismissUpdateReport()); // failures ignored
        QCOMPARE(server.requests.last().target, QByteArray("/update/dismiss"));
        QCOMPARE(server.requests.last().method, QByteArray("POST"));
        QVERIFY(server.requests.last().body.isEmpty());
        QVERIFY(!runTask(launcher.updateReport()));
    }

    void unreachableLauncher()
    {
        QNetworkAccessManager network;
        LauncherClient launcher(closedPortUrl(), &network);
        QVERIFY(!runTask(launcher.updateReport()));
        runTask(launcher.dismissUpdateReport());
        try {
            runTask(launcher.restart());
            QFAIL("restart succeeded without a launcher");
        } catch (const ManagerUnavailableError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The Zorv launcher is not reachable."));
        }
    }

    void failureReportAtStart_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("failureShown");
        QTest::newRow("failed download") << QByteArray("{\"last_result\":{\"ok\":false,\"phase\":\"download\",\"version\":\"0.3.0\",\"error\":\"timeout\"}}") << true;
        QTest::newRow("success") << QByteArray("{\"last_result\":{\"ok\":true,\"version\":\"0.3.0\"}}") << false;
        QTest::newRow("no attempt") << QByteArray("{}") << false;
    }

    void failureReportAtStart()
    {
        QFETCH(QByteArray, report);
        Responses responses{{"GET /update/status", RawHttpServer::response(200, "OK", report)},
                            {"POST /update/dismiss", RawHttpServer::response(200, "OK", "")}};
        ScriptedService server(responses);
        QNetworkAccessManager network;
        LauncherClient launcher(server.url(), &network);
        AgentServiceClient agent(closedPortUrl(), &network);
        UpdatesProvider updates(&agent, &launcher);
        QSignalSpy failure(&updates, &UpdatesProvider::failureChanged);
        updates.start();
        QTRY_COMPARE(server.requests.size(), 1);
        QFETCH(bool, failureShown);
        if (failureShown) {
            QTRY_COMPARE(failure.count(), 1);
            QCOMPARE(updates.failure().value(QStringLiteral("phase")).toString(), QStringLiteral("download"));
            updates.dismissFailure();
            QVERIFY(updates.failure().isEmpty());
            QTRY_COMPARE(server.requests.size(), 2);
            QCOMPARE(server.requests.last().target, QByteArray("/update/dismiss"));
        } else {
            QTest::qWait(50);
            QCOMPARE(failure.count(), 0);
        }
    }

    void checksFollowTheAccount()
    {
        Responses responses{{"GET /updates/", RawHttpServer::response(200, "OK", statusUpdate)}};
        ScriptedService agentServer(responses);
        QNetworkAccessManager network;
        AgentServiceClient agent(agentServer.url(), &network);
        LauncherClient launcher(closedPortUrl(), &network);
        UpdatesProvider updates(&agent, &launcher, nullptr, 100ms);

        QTest::qWait(250); // signed out: the periodic check does nothing
        QCOMPARE(agentServer.requests.size(), 0);

        updates.setAuthenticated(true); // first sign-in: a forced check
        QTRY_VERIFY(updates.available());
        QCOMPARE(agentServer.requests.first().target, QByteArray("/updates/?force=true"));
        QCOMPARE(updates.status().value(QStringLiteral("latest_version")).toString(), QStringLiteral("0.3.0"));

        updates.setVisible(false);
        QTest::qWait(50); // a check that had already started finishes
        const qsizetype seen = agentServer.requests.size();
        QTest::qWait(250);
        QCOMPARE(agentServer.requests.size(), seen);
        updates.setVisible(true);
        QTRY_VERIFY(agentServer.requests.size() > seen);

        // A failed check keeps the last status.
        updates.setVisible(false);
        QTest::qWait(50);
        responses["GET /updates/"] = RawHttpServer::response(500, "Internal Server Error", "");
        const qsizetype before = agentServer.requests.size();
        updates.refresh(false);
        QTRY_VERIFY(agentServer.requests.size() > before);
        QTest::qWait(50);
        QVERIFY(updates.available());
        QCOMPARE(agentServer.requests.last().target, QByteArray("/updates/"));
    }

    void dialogPhases()
    {
        UpdatesRig rig(RawHttpServer::response(409, "Conflict", "{\"detail\":\"Another update is running\"}"));
        UpdatesProvider &updates = rig.updates;
        ScriptedService &launcherServer = rig.launcherServer;

        updates.startUpdate(); // no status yet: nothing happens
        QCOMPARE(updates.phase(), UpdatesProvider::Idle);
        QCOMPARE(launcherServer.requests.size(), 0);

        updates.refresh(true);
        QTRY_VERIFY(updates.available());
        updates.openDialog();
        QVERIFY(updates.dialogOpen());
        updates.startUpdate();
        QCOMPARE(updates.phase(), UpdatesProvider::Starting);
        QTRY_COMPARE(updates.phase(), UpdatesProvider::Error);
        QCOMPARE(updates.error(), QStringLiteral("Another update is running"));

        updates.openDialog(); // reopening clears the error
        QCOMPARE(updates.phase(), UpdatesProvider::Idle);
        QCOMPARE(updates.error(), QString());

        launcherServer.responses["POST /update"] = RawHttpServer::response(200, "OK", "{}");
        updates.startUpdate();
        QTRY_COMPARE(updates.phase(), UpdatesProvider::Handoff);
        updates.closeDialog(); // cannot be closed during the handoff
        QVERIFY(updates.dialogOpen());
    }

    // The dialog moves to the hand-off only when the launcher accepted the update; an error reply
    // with an empty text, or an accepting reply cut off mid-body, is a failure.
    void startOutcome_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<UpdatesProvider::Phase>("phase");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << RawHttpServer::response(200, "OK", "{}") << UpdatesProvider::Handoff << "";
        QTest::newRow("refused with a text") << RawHttpServer::response(409, "Conflict", "{\"detail\":\"Another update is running\"}")
                                             << UpdatesProvider::Error << "Another update is running";
        QTest::newRow("refused with an empty text") << RawHttpServer::response(409, "Conflict", "{\"detail\":\"\"}") << UpdatesProvider::Error
                                                    << "";
        QTest::newRow("accepting reply cut off")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n{\"acc") << UpdatesProvider::Error
            << "The Zorv launcher is not reachable.";
    }

    void startOutcome()
    {
        QFETCH(QByteArray, reply);
        UpdatesRig rig(reply);
        UpdatesProvider &updates = rig.updates;
        updates.refresh(false);
        QTRY_VERIFY(updates.available());
        updates.openDialog();
        updates.startUpdate();
        QTRY_VERIFY(updates.phase() != UpdatesProvider::Starting);
        QTEST(updates.phase(), "phase");
        QTEST(updates.error(), "error");
    }

    void cookiesAreNeitherKeptNorSent()
    {
        Responses responses{{"POST /restart", "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Length: 2\r\n"
                                               "Connection: close\r\n\r\n{}"},
                            {"GET /update/status", "HTTP/1.1 200 OK\r\nSet-Cookie: t=2; Path=/\r\nContent-Length: 2\r\n"
                                                   "Connection: close\r\n\r\n{}"}};
        ScriptedService server(responses);
        QNetworkAccessManager network;
        LauncherClient launcher(server.url(), &network);
        runTask(launcher.restart());
        runTask(launcher.updateReport());
        runTask(launcher.restart());
        QCOMPARE(server.requests.size(), 3);
        for (const auto &request : std::as_const(server.requests))
            QVERIFY2(!request.headers.contains("cookie"), request.headers.value("cookie").constData());
    }

    void startWithoutLauncher()
    {
        Responses agentResponses{{"GET /updates/", RawHttpServer::response(200, "OK", statusUpdate)}};
        ScriptedService agentServer(agentResponses);
        QNetworkAccessManager network;
        AgentServiceClient agent(agentServer.url(), &network);
        LauncherClient launcher(closedPortUrl(), &network);
        UpdatesProvider updates(&agent, &launcher);
        updates.refresh(false);
        QTRY_VERIFY(updates.available());
        updates.openDialog();
        updates.startUpdate();
        QTRY_COMPARE(updates.phase(), UpdatesProvider::Error);
        QCOMPARE(updates.error(), QStringLiteral("The Zorv launcher is not reachable."));
        updates.closeDialog();
        QVERIFY(!updates.dialogOpen());
    }
};

QTEST_GUILESS_MAIN(LauncherTest)
#include "tst_launcher.moc"
