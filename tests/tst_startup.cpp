#include "agentserviceclient.h"
#include "fakeserver.h"
#include "newsprovider.h"
#include "rawhttpserver.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "startupgate.h"
#include "supportsession.h"
#include "viewdriver.h"
#include "welcometypewriter.h"

#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// A /health that fails `failures` times with 503, then answers 200.
void serveHealth(FakeServer &server, int *requests, const int *failures)
{
    server.http().route(QStringLiteral("/health"), [requests, failures] {
        ++*requests;
        return *requests <= *failures ? QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable)
                                      : QHttpServerResponse(QByteArray("{\"status\":\"ok\"}"));
    });
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void gateWaitsForTheFirstSuccess_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("up at once") << 0;
        QTest::newRow("fails three times") << 3;
    }

    void gateWaitsForTheFirstSuccess()
    {
        QFETCH(int, failures);
        FakeServer server;
        int requests = 0;
        serveHealth(server, &requests, &failures);
        QVERIFY(server.listen());

        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        StartupGate gate(&client, nullptr, 20ms);
        QSignalSpy ready(&gate, &StartupGate::readyChanged);
        gate.start();
        QVERIFY(ready.wait(3000));
        QVERIFY(gate.ready());
        QCOMPARE(requests, failures + 1);
        QCOMPARE(gate.attempts(), failures + 1);

        // Ready for good: no further requests.
        QTest::qWait(100);
        QCOMPARE(requests, failures + 1);
    }

    void gateKeepsRetryingWhileTheServiceIsDown()
    {
        QNetworkAccessManager network;
        AgentServiceClient client(closedPortUrl(), &network);
        StartupGate gate(&client, nullptr, 20ms);
        gate.start();
        QTRY_VERIFY_WITH_TIMEOUT(gate.attempts() >= 4, 3000);
        QVERIFY(!gate.ready());
    }

    // A service that takes the health request and never answers must not end the retries.
    void gateGivesUpAnUnansweredAttempt()
    {
        int requests = 0;
        RawHttpServer server([&requests](const RawHttpServer::Request &) {
            ++requests;
            return requests <= 2 ? QList<QByteArray>{} : QList<QByteArray>{RawHttpServer::response(200, "OK", "{}")};
        });
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        StartupGate gate(&client, nullptr, 20ms, 150ms);
        gate.start();
        QTRY_VERIFY_WITH_TIMEOUT(gate.ready(), 3000);
        QCOMPARE(requests, 3);
        QCOMPARE(gate.attempts(), 3);
    }

    void gateSurvivesBeingDestroyedWhileWaiting()
    {
        QNetworkAccessManager network;
        AgentServiceClient client(closedPortUrl(), &network);
        auto *gate = new StartupGate(&client, nullptr, 30ms);
        gate->start();
        QTRY_VERIFY_WITH_TIMEOUT(gate->attempts() >= 1, 3000);
        delete gate;
        QTest::qWait(150); // a pending retry must find the gate gone and stop
    }

    void overlayShowsOnlyTheNoticeUntilReady()
    {
        FakeServer server;
        int requests = 0;
        int failures = 1000;
        serveHealth(server, &requests, &failures);
        QVERIFY(server.listen());

        QQuickView view;
        view.resize(1280, 800);
        ServiceAddresses services;
        services.agent = server.url();
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
        QVERIFY(view.errors().isEmpty());
        QCOMPARE(page->role(), QStringLiteral("overlay"));
        view.show();

        auto *root = view.rootObject();
        // Searched through the visual tree: the typed text sits in a repeater's delegate.
        auto *notice = viewdriver::find(view, QStringLiteral("startupNotice"));
        auto *text = viewdriver::find(view, QStringLiteral("startupText"));
        QVERIFY(notice && text);
        QVERIFY(notice->isVisible());
        // Typed out, not shown at once.
        QTRY_VERIFY(!text->property("text").toString().isEmpty());
        QVERIFY(text->property("text").toString().size() < QStringLiteral("Inicializando aplicación…").size());
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), QStringLiteral("Inicializando aplicación…"), 3000);
        QVERIFY(requests >= 2);
        QVERIFY(!root->findChild<QQuickItem *>(QStringLiteral("signInScreen")));

        failures = 0; // the service comes up; nobody is signed in to it
        QTRY_VERIFY_WITH_TIMEOUT(root->findChild<QQuickItem *>(QStringLiteral("signInScreen")), 3000);
        QVERIFY(!notice->isVisible());
    }

    // The page starts before the agent service: the news feed, unread article and all, is read
    // once the service answers, so the sidebar's unread mark is there without opening the news.
    void newsAreReadOnceTheServiceAnswers()
    {
        FakeServer server;
        int requests = 0;
        int failures = 1000;
        serveHealth(server, &requests, &failures);
        int feedRequests = 0;
        server.http().route(QStringLiteral("/news/"), [&feedRequests, &failures] {
            ++feedRequests;
            if (failures > 0)
                return QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable);
            return QHttpServerResponse(
                "application/json",
                R"({"a": {"news_id": "a", "version": 1, "title": "A", "created_at": "2026-01-01"}})");
        });
        QVERIFY(server.listen());

        QQuickView view;
        ServiceAddresses services;
        services.agent = server.url();
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
        NewsProvider *news = page->support()->news();
        QTRY_COMPARE_WITH_TIMEOUT(news->status(), NewsProvider::Status::Error, 3000);
        QVERIFY(!news->hasUnread());

        failures = 0;
        QTRY_VERIFY_WITH_TIMEOUT(page->startupGate()->ready(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(news->status(), NewsProvider::Status::Ready, 3000);
        QVERIFY(news->hasUnread());
        QCOMPARE(feedRequests, 2);
    }

    void typewriterKeepsCharactersWhole()
    {
        qint64 now = 0;
        WelcomeTypewriter typewriter;
        typewriter.setClock([&now] { return now; });
        const QString text = QStringLiteral("a\U0001F600e\u0301!"); // emoji (surrogate pair), e + combining accent
        QStringList seen;
        connect(&typewriter, &WelcomeTypewriter::shownChanged, this, [&] { seen << typewriter.shown(); });
        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{text, QString()}});
        while (!typewriter.done()) {
            now += typewriter.interval();
            typewriter.advance(now);
        }
        QCOMPARE(seen, (QStringList{"", "a", "a\U0001F600", "a\U0001F600e\u0301", text}));

        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("xy"), QString()}});
        QCOMPARE(typewriter.shown(), QStringLiteral("x"));
        now += typewriter.interval();
        typewriter.advance(now);
        QCOMPARE(typewriter.shown(), QStringLiteral("xy"));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
