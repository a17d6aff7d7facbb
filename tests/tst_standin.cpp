// Contract tests of the stand-in services: the statuses and shapes Zorv relies on.
#include "agentstandin.h"
#include "launcherstandin.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace zorv::standin;

namespace {

struct Reply {
    int status = 0;
    QByteArray body;
};

Reply send(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url)
{
    QNetworkRequest request(url);
    QNetworkReply *reply = network.sendCustomRequest(request, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

class StandInTest : public QObject {
    Q_OBJECT
private slots:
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
        AgentStandIn agent({});
        const quint16 port = agent.listen(0);
        QVERIFY(port);
        QNetworkAccessManager network;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QStringList parts = steps[i].split(u' ');
            const Reply reply = send(network, parts[0].toLatin1(),
                                     QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(parts[1])));
            QVERIFY2(reply.status == statuses[i], qPrintable(steps[i] + QStringLiteral(" gave %1").arg(reply.status)));
            if (!bodies[i].isEmpty())
                QCOMPARE(QString::fromUtf8(reply.body), bodies[i]);
        }
    }

    void verificationCompletesByItself()
    {
        AgentStandIn::Options options;
        options.verifyAfterMs = 200;
        AgentStandIn agent(options);
        const quint16 port = agent.listen(0);
        QNetworkAccessManager network;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/cloud/signup?email=a%40b.es&password=secreto1"))).status, 204);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/cloud/verify_email"))).status, 204);
        QVERIFY(send(network, "GET", QUrl(base + QStringLiteral("/cloud/"))).body.contains("\"email_verified\":false"));
        QTRY_VERIFY(send(network, "GET", QUrl(base + QStringLiteral("/cloud/"))).body.contains("\"email_verified\":true"));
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
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update"))).status, 422);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/shutdown"))).status, 200);
        QTRY_VERIFY(received.startsWith("POST /kill HTTP/1.1"));
    }
};

QTEST_GUILESS_MAIN(StandInTest)
#include "tst_standin.moc"
