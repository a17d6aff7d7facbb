/*
 * Checks how the tutorial's phases follow the account, the agent list and the current view,
 * against an HTTP service that gives scripted answers. A test signs in, which makes the agent list
 * load; an empty list puts the tutorial in its welcome phase. From there the test calls the
 * reveal, navigation and collapse operations in varying order and compares phase, origins and
 * recorded hand-offs. Later tests cover sign-out in the middle of a run, the sweep radius, and the
 * overlay's Escape and close button while the tutorial is active.
 */
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "coro.h"
#include "navigation.h"
#include "overlay.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "tutorialprovider.h"

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

const QByteArray oneAgent = R"({"zorv": {"agent_id": "zorv", "state": {"available": true}}})";

// Replies are keyed by method and path. Only the agent list varies between tests; the account is
// fixed and verified, and the other agent endpoints answer with empty objects.
ScriptedService::Responses service(const QByteArray &agents)
{
    return {{"GET /cloud/", ok(R"({"email": "ana@zorv.es", "email_verified": true})")},
            {"POST /cloud/signout", ok("null")},
            {"GET /agents/", ok(agents)},
            {"GET /agents/models", ok("{}")},
            {"GET /agents/tools", ok("{}")},
            {"GET /agents/packages", ok("{}")}};
}

// A page's account, agents and navigation around one tutorial; the hand-off is recorded.
struct Shell {
    explicit Shell(ScriptedService &service)
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          agents(&client, &preferences),
          tutorial(&auth, &agents, &navigation, [this](std::optional<QPointF> origin) -> QCoro::Task<> {
              // A hand-off without an origin is recorded as (-1, -1), so it still counts as an
              // entry and can't be mistaken for the points the tests pass in.
              handOffs << origin.value_or(QPointF(-1, -1));
              co_return;
          })
    {
        // Carries the sign-in state over to the agents, whose list the tutorial's start depends
        // on. With the agents as context object the connection ends when they are destroyed, which
        // happens before `auth` goes.
        QObject::connect(&auth, &AuthProvider::statusChanged, &agents,
                         [this] { agents.setAuthenticated(auth.status() == AuthProvider::Authenticated); });
    }
    void signIn()
    {
        // Finishing the refresh isn't enough: the agent list is fetched by its own requests, so
        // wait until the catalogue is ready before looking at the phase.
        runTask(auth.refresh());
        QTRY_COMPARE(agents.agents()->status(), Catalogue::Ready);
    }
    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The tutorial comes last because it holds pointers to the providers and its hand-off
    // writes to `handOffs`.
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    AuthProvider auth;
    AgentsProvider agents;
    Navigation navigation;
    QList<QPointF> handOffs;
    TutorialProvider tutorial;
};

} // namespace

class TutorialTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnlyWithoutAgents_data()
    {
        QTest::addColumn<QByteArray>("agents");
        QTest::addColumn<TutorialProvider::Phase>("phase");
        QTest::newRow("no agents") << QByteArray("{}") << TutorialProvider::Welcome;
        QTest::newRow("an agent") << oneAgent << TutorialProvider::Off;
    }

    void startsOnlyWithoutAgents()
    {
        QFETCH(QByteArray, agents);
        QFETCH(TutorialProvider::Phase, phase);
        ScriptedService scripted(service(agents));
        Shell shell(scripted);
        // Before sign-in the agent list isn't known yet, and an unknown list must not count as an
        // empty one.
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), phase);
        QCOMPARE(shell.tutorial.started(), phase != TutorialProvider::Off);
        QCOMPARE(shell.tutorial.active(), phase != TutorialProvider::Off);
    }

    void theLastAgentDeletedStartsIt()
    {
        ScriptedService scripted(service(oneAgent));
        Shell shell(scripted);
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        // Replaces the scripted answer, so the next reload finds no agents. The first load, with
        // one agent, must not have used up the automatic start.
        scripted.set("GET /agents/", 200, "{}");
        runTask(shell.agents.reloadAgents());
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
    }

    void oncePerPageLife()
    {
        ScriptedService scripted(service("{}"));
        Shell shell(scripted);
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
        shell.tutorial.beginReveal(QPointF(10, 20));
        shell.tutorial.endReveal();
        // Arriving at Customize after the reveal has begun is what turns the phase to Guided.
        shell.navigation.navigate(Navigation::Customize);
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Guided);
        shell.tutorial.finishTutorial(QPointF(300, 200));
        QVERIFY(shell.tutorial.hasCollapseOrigin());
        QCOMPARE(shell.tutorial.collapseOrigin(), QPointF(300, 200));
        // Finishing only stored the origin; running the collapse passes that point to the
        // hand-off, then clears it and switches the tutorial off.
        runTask(shell.tutorial.runCollapse());
        QCOMPARE(shell.handOffs, QList<QPointF>{QPointF(300, 200)});
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        QVERIFY(!shell.tutorial.hasCollapseOrigin());
        // The end goes home, without a transition.
        QCOMPARE(shell.navigation.view(), Navigation::Main);
        // Still no agents: the tutorial does not come back in this page's life.
        runTask(shell.agents.reloadAgents());
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        // `started` stays true although the phase is Off. That pair of values tells a tutorial
        // that has already run from one that never began.
        QVERIFY(shell.tutorial.started());
    }

    void phasesFollowTheirOperations()
    {
        ScriptedService scripted(service(oneAgent));
        Shell shell(scripted);
        shell.signIn();
        // Only from the welcome does the reveal move on.
        shell.tutorial.beginReveal(QPointF(1, 1));
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        shell.tutorial.enterGuided();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        // Replay.
        shell.tutorial.startTutorial();
        // An explicit start works even though this account has an agent; the empty-list rule
        // governs only the automatic start.
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
        QVERIFY(!shell.tutorial.hasRevealOrigin());
        // The guided phase can't be entered straight from the welcome: the reveal has to begin
        // first.
        shell.tutorial.enterGuided();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
        shell.tutorial.beginReveal(QPointF(5, 6));
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::RevealHome);
        QCOMPARE(shell.tutorial.revealOrigin(), QPointF(5, 6));
        shell.tutorial.endReveal();
        QVERIFY(!shell.tutorial.hasRevealOrigin());
    }

    // Leaving Customize during the reveal keeps it; coming back enters the guided phase.
    void backFromCustomizeKeepsTheReveal()
    {
        ScriptedService scripted(service("{}"));
        Shell shell(scripted);
        shell.signIn();
        shell.navigation.navigate(Navigation::Customize);
        // Customize is already open when the reveal begins, yet the phase becomes RevealHome: it
        // takes a new navigation there to enter Guided.
        shell.tutorial.beginReveal(QPointF(1, 1));
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::RevealHome);
        shell.navigation.back();
        QCOMPARE(shell.navigation.view(), Navigation::Main);
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::RevealHome);
        shell.navigation.navigate(Navigation::Customize);
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Guided);
    }

    void signingOutEndsIt()
    {
        ScriptedService scripted(service("{}"));
        Shell shell(scripted);
        shell.signIn();
        shell.tutorial.beginReveal(QPointF(1, 1));
        shell.tutorial.finishTutorial(QPointF(2, 2));
        runTask(shell.auth.logout());
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Off);
        // Unlike a normal finish, signing out also resets `started`, which lets the next sign-in
        // start the tutorial again.
        QVERIFY(!shell.tutorial.started());
        QVERIFY(!shell.tutorial.hasRevealOrigin());
        QVERIFY(!shell.tutorial.hasCollapseOrigin());
        QVERIFY(shell.handOffs.isEmpty());
        // The next account gets the automatic rule afresh.
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
    }

    void aHandOffOvertakenBySignOutChangesNothing()
    {
        ScriptedService scripted(service("{}"));
        QNetworkAccessManager network;
        AgentServiceClient client(scripted.url(), &network);
        Preferences preferences(nullptr);
        AuthProvider auth(&client, &preferences);
        AgentsProvider agents(&client, &preferences);
        QObject::connect(&auth, &AuthProvider::statusChanged, &agents,
                         [&] { agents.setAuthenticated(auth.status() == AuthProvider::Authenticated); });
        Navigation navigation;
        // Wired by hand because this hand-off has to suspend, while the one in `Shell` completes
        // at once. The 200 ms sleep leaves it pending while the account signs out and in again.
        TutorialProvider tutorial(&auth, &agents, &navigation, [](std::optional<QPointF>) -> QCoro::Task<> {
            co_await QCoro::sleepFor(200ms);
        });
        runTask(auth.refresh());
        QTRY_COMPARE(tutorial.phase(), TutorialProvider::Welcome);
        tutorial.finishTutorial(QPointF(3, 3));
        tutorial.completeCollapse();
        runTask(auth.logout());
        QCOMPARE(tutorial.phase(), TutorialProvider::Off);
        runTask(auth.refresh());
        QTRY_COMPARE(tutorial.phase(), TutorialProvider::Welcome);
        // 300 ms outlasts the 200 ms sleep, so the old hand-off has resumed by the end. It must
        // not end the welcome that belongs to the new sign-in.
        QTest::qWait(300);
        QCOMPARE(tutorial.phase(), TutorialProvider::Welcome);
    }

    // The overlay's sweep may end after the tutorial did another way: that end hands nothing off.
    void aSweepEndingAfterTheTutorialHandsNothingOff_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("signed out") << true;
        QTest::newRow("started again") << false;
    }

    void aSweepEndingAfterTheTutorialHandsNothingOff()
    {
        QFETCH(bool, signOut);
        ScriptedService scripted(service("{}"));
        Shell shell(scripted);
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
        shell.tutorial.finishTutorial(QPointF(3, 3));
        if (signOut)
            runTask(shell.auth.logout());
        else
            shell.tutorial.startTutorial();
        shell.tutorial.completeCollapse();
        // Gives a hand-off started by mistake time to show up in the list before it is checked to
        // be empty.
        QTest::qWait(50);
        QCOMPARE(shell.handOffs, QList<QPointF>());
        QCOMPARE(shell.tutorial.phase(), signOut ? TutorialProvider::Off : TutorialProvider::Welcome);
    }

    void sweepRadius_data()
    {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("radius");
        // The radius is the distance to the farthest corner of the 300 by 400 area plus 190. From
        // (0, 0) that is 500 + 190 = 690; from the centre, 250 + 190 = 440. From (-300, 0) the
        // farthest corner is 600 across and 400 down.
        QTest::newRow("a corner") << QPointF(0, 0) << 690.0;
        QTest::newRow("the centre") << QPointF(150, 200) << 440.0;
        QTest::newRow("outside") << QPointF(-300, 0) << std::hypot(600.0, 400.0) + 190.0;
    }

    void sweepRadius()
    {
        QFETCH(QPointF, origin);
        QFETCH(double, radius);
        QCOMPARE(TutorialProvider::sweepRadius(origin, QSizeF(300, 400)), radius);
    }

    void theOverlayWaitsWhileItRuns()
    {
        ScriptedService scripted(service("{}"));
        Shell shell(scripted);
        Overlay overlay(&shell.navigation, nullptr);
        overlay.setTutorial(&shell.tutorial);
        QSignalSpy collapses(&overlay, &Overlay::collapseRequested);
        // With no tutorial running, Escape on the home view requests a collapse. This first count
        // is the baseline for the checks below.
        overlay.handleEscape();
        QCOMPARE(collapses.size(), 1);
        QVERIFY(overlay.closeVisible());
        shell.signIn();
        QCOMPARE(shell.tutorial.phase(), TutorialProvider::Welcome);
        QVERIFY(!overlay.closeVisible());
        QVERIFY(!overlay.hintVisible());
        // During the welcome Escape is swallowed, so the count stays at 1.
        overlay.handleEscape();
        QCOMPARE(collapses.size(), 1);
        shell.tutorial.beginReveal(QPointF(1, 1));
        QVERIFY(overlay.hintVisible());
        // Escape still goes back from a view below the home one.
        shell.navigation.navigate(Navigation::Settings);
        overlay.handleEscape();
        QCOMPARE(shell.navigation.view(), Navigation::Main);
        QCOMPARE(collapses.size(), 1);
        // After sign-out the close button and Escape work again.
        runTask(shell.auth.logout());
        QVERIFY(overlay.closeVisible());
        overlay.handleEscape();
        QCOMPARE(collapses.size(), 2);
    }
};

// Runs on a core application without a GUI, which still provides the event loop that the network
// replies and timers need.
QTEST_GUILESS_MAIN(TutorialTest)
#include "tst_tutorial.moc"
