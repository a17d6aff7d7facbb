/*
 * Checks the MCP tools page end to end, with a real session and screen speaking HTTP to an
 * in-process server whose replies the test chooses. A test that needs the network builds the
 * services first, then the signed-in domain on their address, and usually a screen on the domain's
 * session. Work is started by a direct call, and the test then spins the event loop until a phase
 * or flag settles. Assertions cover both the visible state and the recorded requests, so order and
 * counts of calls matter as much as the results. Table-driven tests handle the pure functions:
 * step marks, drop verdicts and file types.
 */
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "consolelog.h"
#include "customizesession.h"
#include "json.h"
#include "mcpcreateinput.h"
#include "mcpdocument.h"
#include "mcpinstalljob.h"
#include "mcpscreen.h"
#include "pagemodules.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "texts.h"
#include "toolsserviceclient.h"
#include "toolssession.h"
#include "translator.h"
#include "viewdriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;
using Phase = McpInstallJob::Phase;
using Mark = McpInstallJob::Mark;

namespace {

// Returns each key as its own text, so expectations can name keys and do not depend on any
// translation.
class KeyTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    QString lookup(const QString &key) const override { return key; }
};

QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

// The reason phrase is the same whatever the status; only the number and the body vary.
QByteArray failure(int status, const QByteArray &body)
{
    return RawHttpServer::response(status, "Internal Server Error", body);
}

// A streamed 200 text reply, one write per piece; `cut` leaves it short of its length.
QList<QByteArray> streamed(const QList<QByteArray> &pieces, bool cut = false)
{
    // The announced length is the sum of the pieces, plus 50 when cut. For "step 1\n" and "step
    // 2\n" that is 14 bytes sent but 64 announced, so the connection closes on an incomplete body
    // although the status was already 200.
    qsizetype total = 0;
    for (const QByteArray &piece : pieces)
        total += piece.size();
    QList<QByteArray> writes{"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                             + QByteArray::number(total + (cut ? 50 : 0)) + "\r\nConnection: close\r\n\r\n"};
    writes += pieces;
    return writes;
}

// Both services behind one address: the tools service's MCP routes and the agent service's
// catalogues. Each route answers from what the test set; packages stay listed for a number of
// checks after an uninstall.
struct Services {
    // The handler captures this object's address, so a Services must stay where it was built.
    Services()
        : server([this](const RawHttpServer::Request &request) { return answer(request); }, 20)
    {
    }

    QList<QByteArray> answer(const RawHttpServer::Request &request)
    {
        // A route is the method, a space and the path without its query. Percent-encoding is kept,
        // so a test spells an id with a space as "srv%201".
        const QByteArray key = request.method + ' ' + request.target.split('?').first();
        // Recorded before any reply is chosen, so overridden and failing routes are counted too.
        calls << key;
        // What the test set wins over the built-in answers below. The lookup happens on each
        // request, so a test may change a reply between two jobs.
        if (replies.contains(key))
            return replies.value(key);
        if (key == "GET /agents/packages") {
            // Each request for the list uses up one listing, whoever sends it. With listedFor at 2
            // the first two requests show the package and the third gets an empty object.
            if (listedFor > 0) {
                --listedFor;
                return {ok(R"({"gone_soon": {"package_id": "gone_soon", "source": "mcp"}})")};
            }
            return {ok("{}")};
        }
        if (key == "GET /agents/")
            return {ok(R"({"zorv": {"agent_id": "zorv", "config": {"packages": []}}})")};
        if (key == "GET /agents/models" || key == "GET /agents/tools")
            return {ok("{}")};
        // Any other route succeeds with a JSON null, which is why the uninstall and reload routes
        // need no set-up in tests where they should work.
        return {ok("null")};
    }
    int count(const QByteArray &key) const { return int(calls.count(key)); }

    QMap<QByteArray, QList<QByteArray>> replies;
    int listedFor = 0;
    QList<QByteArray> calls;
    // Declared last so that the reply table, counter and call list exist before the server can
    // call the handler, and are destroyed after it.
    RawHttpServer server;
};

// A page's tools domain, signed in, against the services.
struct Domain {
    explicit Domain(Services &services)
        : tools(services.server.url(), &network), agentService(services.server.url(), &network),
          preferences(nullptr), auth(&agentService, &preferences),
          customize(&agentService, &preferences, &texts, &auth),
          session(&tools, &agentService, &network, &customize, &texts)
    {
        // Signing in leads to the package list being requested. Waiting for it here means that
        // counts taken after construction do not include this first load, and that listedFor must
        // be set after the Domain is built or this load would use one up.
        customize.agents()->setAuthenticated(true);
        QTRY_VERIFY(customize.agents()->packages()->status() == Catalogue::Ready);
    }
    // Replies let go during the test are deleted before their manager goes.
    ~Domain() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Declared first, hence destroyed last: the clients and the session are handed its address.
    // The members after it follow the same rule, each built before the ones that take a pointer to
    // it.
    QNetworkAccessManager network;
    ToolsServiceClient tools;
    AgentServiceClient agentService;
    Preferences preferences;
    KeyTexts texts;
    AuthProvider auth;
    CustomizeSession customize;
    ToolsSession session;
};

// Builds an installable document by running real import code on a small JSON text. The id and name
// are pasted in unescaped, so they must not contain quotes or backslashes.
boost::json::object document(const char *id = "my_tools", const char *name = "My Tools")
{
    return mcp::importFile(QByteArray(R"({"mcpServers": {"s": {"command": "npx"}}, "metadata": {"pkg_ui_metadata": {"id": ")")
                               + id + R"(", "display_name": ")" + name + R"("}}})",
                           u"x.json"_qs)
        .document;
}

// Creates the screen without a QML engine, repeating the engine's order: classBegin, then
// properties, then componentComplete. The session is passed by pointer, so callers declare the
// screen after the Domain and it is destroyed first.
std::unique_ptr<McpScreen> openScreen(ToolsSession &session)
{
    auto screen = std::make_unique<McpScreen>();
    screen->classBegin();
    screen->setSession(&session);
    screen->componentComplete();
    return screen;
}

} // namespace

class McpToolsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests; the confirmation test loads QML that imports one of the
    // application's own modules.
    void initTestCase() { registerPageModules(); }

    void stepMarks_data()
    {
        // The enums travel as ints and are cast back in the test. The marks column holds one entry
        // for each of the four steps, in order.
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("failedPhase");
        QTest::addColumn<QList<int>>("marks");
        QTest::newRow("idle") << int(Phase::Idle) << int(Phase::Idle)
                              << QList<int>{Mark::Pending, Mark::Pending, Mark::Pending, Mark::Pending};
        QTest::newRow("installing") << int(Phase::Installing) << int(Phase::Idle)
                                    << QList<int>{Mark::Active, Mark::Pending, Mark::Pending, Mark::Pending};
        // While a phase runs, its own step is active, those before it are past and those after it
        // pending. Reloading is the third step, giving past, past, active, pending.
        QTest::newRow("reloading") << int(Phase::Reloading) << int(Phase::Idle)
                                   << QList<int>{Mark::Past, Mark::Past, Mark::Active, Mark::Pending};
        // Done marks the fourth step past as well; no row shows that step as active.
        QTest::newRow("done") << int(Phase::Done) << int(Phase::Idle)
                              << QList<int>{Mark::Past, Mark::Past, Mark::Past, Mark::Past};
        QTest::newRow("failed installing") << int(Phase::Error) << int(Phase::Installing)
                                           << QList<int>{Mark::Failed, Mark::Pending, Mark::Pending, Mark::Pending};
        QTest::newRow("failed initializing") << int(Phase::Error) << int(Phase::Initializing)
                                             << QList<int>{Mark::Past, Mark::Failed, Mark::Pending, Mark::Pending};
        QTest::newRow("failed reloading") << int(Phase::Error) << int(Phase::Reloading)
                                          << QList<int>{Mark::Past, Mark::Past, Mark::Failed, Mark::Pending};
        // With no recorded failing phase, the failure falls on the first step, so an error is
        // still visible somewhere.
        QTest::newRow("failed, phase unknown") << int(Phase::Error) << int(Phase::Idle)
                                               << QList<int>{Mark::Failed, Mark::Pending, Mark::Pending, Mark::Pending};
    }

    void stepMarks()
    {
        QFETCH(int, phase);
        QFETCH(int, failedPhase);
        QFETCH(QList<int>, marks);
        // stepMark depends only on its arguments, so no job or server is needed here.
        for (int step = 0; step < 4; ++step)
            QCOMPARE(int(McpInstallJob::stepMark(Phase(phase), Phase(failedPhase), step)), marks[step]);
    }

    void aJobRunsItsSteps()
    {
        Services services;
        // The id contains a space on purpose: it must be encoded in the next request's path, yet
        // appear plain in mcpId and in the tool names.
        services.replies["POST /mcp/install"] = {ok("\"srv 1\"")};
        // The pieces split two things that must be joined again. The euro sign arrives as two
        // bytes and then its third, and the last colour sequence as its opening in one piece and
        // "0m" in the next; the expected log has the whole sign and no trace of the sequence.
        services.replies["POST /mcp/initialize/srv%201"] =
            streamed({"\x1b[36mPreparing\x1b[0m", "cost 0,00 \xe2\x82", "\xac\nready\x1b[", "0m\n"});
        // "mcp:srv 10.other" begins with "mcp:srv 1" too, so matching the id without the dot after
        // it would wrongly claim that tool. "web" belongs to no MCP package.
        services.replies["GET /agents/tools"] = {ok(R"({"mcp:srv 1.search": {}, "mcp:srv 10.other": {}, "web": {}})")};
        Domain domain(services);
        McpInstallJob *job = domain.session.job();
        QList<Phase> phases;
        // Connected before the install so the first phase is not missed. The signal may fire
        // several times within one phase, so only a phase that differs from the last is kept.
        connect(job, &McpInstallJob::changed, this, [&] {
            if (phases.isEmpty() || phases.last() != job->phase())
                phases << job->phase();
        });
        QVERIFY(domain.session.install(document()));
        QCOMPARE(job->key(), 1);
        QCOMPARE(job->displayName(), u"My Tools"_qs);
        // Checked before any waiting: the job is running as soon as install returns.
        QVERIFY(job->running());
        QTRY_COMPARE(job->phase(), Phase::Done);
        QVERIFY(!job->running());
        QCOMPARE(phases, (QList<Phase>{Phase::Installing, Phase::Initializing, Phase::Reloading, Phase::Done}));
        QCOMPARE(job->mcpId(), u"srv 1"_qs);
        QCOMPARE(job->tools(), QStringList{u"mcp:srv 1.search"_qs});
        // Each piece ends a line of its own; the "€" cut between pieces arrives whole.
        QCOMPARE(job->log()->text(), u"Preparing\ncost 0,00 \n€\nready\n\n\n-> Reloading the action space...\n-> Done.\n"_qs);
        // Reloading consists of two requests, and each must be sent exactly once.
        QCOMPARE(services.count("POST /action_db/reload"), 1);
        QCOMPARE(services.count("POST /agents/packages/reload"), 1);
    }

    void aFailedStepEndsTheJob_data()
    {
        // Each row replaces the reply of one route. An empty expected error means that the wording
        // is not fixed by the test, only that there must be some message.
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QList<QByteArray>>("reply");
        QTest::addColumn<int>("failedPhase");
        QTest::addColumn<QString>("error");
        QTest::newRow("install refused") << QByteArray("POST /mcp/install")
                                         << QList<QByteArray>{failure(500, R"({"detail": "npm failed"})")}
                                         << int(Phase::Installing) << "npm failed";
        // Both this reply and the number in the next row are valid JSON with status 200, but
        // neither is a usable id. The job must stop while still installing rather than go on to
        // initialize a nameless package.
        QTest::newRow("install replies an empty id") << QByteArray("POST /mcp/install") << QList<QByteArray>{ok("\"\"")}
                                                     << int(Phase::Installing) << "The slaveend did not return an MCP id.";
        QTest::newRow("install replies a number") << QByteArray("POST /mcp/install") << QList<QByteArray>{ok("3")}
                                                  << int(Phase::Installing) << "The slaveend did not return an MCP id.";
        QTest::newRow("set-up refused") << QByteArray("POST /mcp/initialize/srv")
                                        << QList<QByteArray>{failure(500, R"({"detail": "python missing"})")}
                                        << int(Phase::Initializing) << "python missing";
        // The status line says success, so the failure shows only when the body ends 50 bytes
        // short. The job must not take the lines already received for a finished set-up.
        QTest::newRow("set-up cut short after its status")
            << QByteArray("POST /mcp/initialize/srv") << streamed({"step 1\n", "step 2\n"}, true)
            << int(Phase::Initializing) << "";
        QTest::newRow("reload refused") << QByteArray("POST /action_db/reload")
                                        << QList<QByteArray>{failure(500, R"({"detail": "db locked"})")}
                                        << int(Phase::Reloading) << "db locked";
    }

    void aFailedStepEndsTheJob()
    {
        QFETCH(QByteArray, route);
        QFETCH(QList<QByteArray>, reply);
        QFETCH(int, failedPhase);
        QFETCH(QString, error);
        Services services;
        services.replies["POST /mcp/install"] = {ok("\"srv\"")};
        services.replies["POST /mcp/initialize/srv"] = streamed({"fine\n"});
        // Has to come after the two working defaults: a row may name one of those same routes, and
        // its reply must replace the default.
        services.replies[route] = reply;
        Domain domain(services);
        McpInstallJob *job = domain.session.job();
        // Attached before the install so that no signal is lost. The second argument, read below,
        // tells whether the job succeeded.
        QSignalSpy finished(job, &McpInstallJob::finished);
        QVERIFY(domain.session.install(document()));
        QTRY_COMPARE(job->phase(), Phase::Error);
        QCOMPARE(int(job->failedPhase()), failedPhase);
        QVERIFY(!job->running());
        QVERIFY(!job->error().isEmpty());
        if (!error.isEmpty())
            QCOMPARE(job->error(), error);
        // The error is also the log's last line, on a line of its own after whatever output came
        // before. Passing the log to the macro prints it when the check fails.
        QVERIFY2(job->log()->text().endsWith(u"\n!! "_qs + job->error() + u'\n'), qPrintable(job->log()->text()));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        // After a failure the steps show where it failed and nothing after it ran.
        QCOMPARE(job->steps().at(3).toMap().value(u"mark"_qs).toInt(), int(Mark::Pending));
        // This request comes after the action reload, so it must be absent even in the row where
        // that first reload is the one refused.
        QCOMPARE(services.count("POST /agents/packages/reload"), 0);
        // Without an id there is nothing to initialize, so a failed install must not reach the
        // second route.
        if (failedPhase == int(Phase::Installing))
            QCOMPARE(services.count("POST /mcp/initialize/srv"), 0);
    }

    void aSecondStartChangesNothing()
    {
        Services services;
        services.replies["POST /mcp/install"] = {ok("\"first\"")};
        services.replies["POST /mcp/initialize/first"] = streamed({"a\n", "b\n", "c\n", "d\n", "e\n"});
        Domain domain(services);
        McpInstallJob *job = domain.session.job();
        McpCreateInput *input = domain.session.createInput();
        // Nothing below waits for events until the refused attempts have been checked, so this
        // first job is still running when they are made.
        QVERIFY(domain.session.install(document("first", "First")));
        auto screen = openScreen(domain.session);
        input->setName(u"Second"_qs);
        input->setDescription(u"Another one"_qs);
        input->setServers(u"{\"x\": {}}"_qs);
        QVERIFY(input->valid());
        screen->setCreateOpen(true);
        QSignalSpy started(screen.get(), &McpScreen::installStarted);

        // A refused submit returns false and leaves everything alone: the dialog stays open with
        // its input and no start is signalled.
        QVERIFY(!screen->submitCreate());
        QVERIFY(!domain.session.install(document("other", "Other")));
        // A refused start uses up no key, which is why the next accepted job gets 2.
        QCOMPARE(job->key(), 1);
        QCOMPARE(job->displayName(), u"First"_qs);
        QVERIFY(screen->createOpen());
        QCOMPARE(started.size(), 0);

        // The running job ends: the dialog's input was not its own, so it stays.
        QTRY_COMPARE(job->phase(), Phase::Done);
        QCOMPARE(input->name(), u"Second"_qs);
        QCOMPARE(services.count("POST /mcp/install"), 1);

        // Now it starts, and its own end resets the input.
        services.replies["POST /mcp/install"] = {ok("\"second\"")};
        services.replies["POST /mcp/initialize/second"] = streamed({"ok\n"});
        QVERIFY(screen->submitCreate());
        QVERIFY(!screen->createOpen());
        QCOMPARE(started.size(), 1);
        QCOMPARE(job->key(), 2);
        QCOMPARE(input->name(), u"Second"_qs); // kept while its job runs
        QTRY_COMPARE(job->phase(), Phase::Done);
        QCOMPARE(input->name(), QString());
        QCOMPARE(input->servers(), QString());
    }

    void resetKeepsTheKeyAndWaitsForTheJob()
    {
        Services services;
        services.replies["POST /mcp/install"] = {ok("\"k\"")};
        services.replies["POST /mcp/initialize/k"] = streamed({"x\n", "y\n"});
        Domain domain(services);
        McpInstallJob *job = domain.session.job();
        QVERIFY(domain.session.install(document()));
        // Ignored while the job runs. No events are handled between install and this check, so the
        // phase is still the first one.
        job->reset();
        QCOMPARE(job->phase(), Phase::Installing);
        QTRY_COMPARE(job->phase(), Phase::Done);
        // Once the job is done this clears it to idle and empties the log, but the key stays at 1,
        // so the next job can still be told apart from this one.
        domain.session.finishJob();
        QCOMPARE(job->phase(), Phase::Idle);
        QCOMPARE(job->key(), 1);
        QCOMPARE(job->log()->length(), 0);
        // A successful job hands its package to the editor, focused and fresh.
        const auto opening = domain.customize.takeEditorOpening();
        QCOMPARE(opening.focusPackage, u"k"_qs);
        QCOMPARE(opening.freshPackages, QStringList{u"k"_qs});
    }

    void uninstallChecksThePackageIsGone()
    {
        Services services;
        Domain domain(services);
        // Set after the Domain, whose own first load would otherwise use up one of the two
        // listings.
        services.listedFor = 2; // still listed at the first two checks
        auto screen = openScreen(domain.session);
        screen->askUninstall(u"gone_soon"_qs);
        QList<McpScreen::Removal> phases;
        QElapsedTimer verifying;
        qint64 verifyingMs = -1;
        // Records each change of phase once and times the verifying phase: the clock starts on
        // entering it and is read at the first different phase. The -1 keeps a later change from
        // overwriting the result.
        connect(screen.get(), &McpScreen::removalChanged, this, [&] {
            if (!phases.isEmpty() && phases.last() == screen->removal())
                return;
            phases << screen->removal();
            if (screen->removal() == McpScreen::Verifying)
                verifying.start();
            else if (verifying.isValid() && verifyingMs < 0)
                verifyingMs = verifying.elapsed();
        });
        const int packagesBefore = services.count("GET /agents/packages");
        screen->uninstall(u"gone_soon"_qs);
        QCOMPARE(screen->removingId(), u"gone_soon"_qs);
        QTRY_COMPARE(screen->removal(), McpScreen::NotRemoving);
        QCOMPARE(phases, (QList<McpScreen::Removal>{McpScreen::Removing, McpScreen::ReloadingBackend,
                                                    McpScreen::Verifying, McpScreen::NotRemoving}));
        // Runs with the screen's default interval, so this pins the real pace: verifying spans
        // three checks and must take at least 780 ms and less than 1400.
        QVERIFY2(verifyingMs >= 780 && verifyingMs < 1400, qPrintable(QString::number(verifyingMs)));
        QCOMPARE(screen->errorKey(), QString());
        QCOMPARE(screen->askingId(), QString());
        QCOMPARE(screen->removingId(), QString());
        // Three checks, then the store's own reload.
        QCOMPARE(services.count("GET /agents/packages") - packagesBefore, 4);
        QCOMPARE(services.count("DELETE /mcp/uninstall/gone_soon"), 1);
    }

    void uninstallGivesUpAfterTwentyChecks()
    {
        Services services;
        Domain domain(services);
        // Far more listings than the checks can use up, so the package never disappears during the
        // test.
        services.listedFor = 1000;
        auto screen = openScreen(domain.session);
        // Shortens the pause between checks so that all twenty fit easily within the wait below.
        screen->verifyInterval = 5ms;
        const int packagesBefore = services.count("GET /agents/packages");
        const int agentsBefore = services.count("GET /agents/");
        screen->askUninstall(u"gone_soon"_qs);
        screen->uninstall(u"gone_soon"_qs);
        QTRY_COMPARE(screen->removal(), McpScreen::NotRemoving);
        QCOMPARE(screen->errorKey(), u"mcp.remove.stillThere"_qs);
        // Twenty checks, then one reload of the store. That reload happens even though the removal
        // could not be confirmed, and the agents are fetched again once as well.
        QCOMPARE(services.count("GET /agents/packages") - packagesBefore, 20 + 1);
        QCOMPARE(services.count("GET /agents/") - agentsBefore, 1);
        QCOMPARE(screen->askingId(), u"gone_soon"_qs); // the row's question stays open
    }

    // While one package is removed, the other rows cannot open their question: the removed
    // row keeps showing its phase.
    void whileRemovingOtherRowsWait()
    {
        Services services;
        Domain domain(services);
        services.listedFor = 3;
        auto screen = openScreen(domain.session);
        screen->verifyInterval = 50ms;
        screen->askUninstall(u"gone_soon"_qs);
        screen->uninstall(u"gone_soon"_qs);
        QVERIFY(screen->removal() != McpScreen::NotRemoving);
        // All three calls must be ignored while the first removal runs: opening another question,
        // closing the current one and starting a second uninstall. The checks that follow come
        // before any waiting, so the removal is still under way.
        screen->askUninstall(u"other"_qs);
        screen->cancelUninstall();
        screen->uninstall(u"other"_qs);
        QCOMPARE(screen->askingId(), u"gone_soon"_qs);
        QCOMPARE(screen->removingId(), u"gone_soon"_qs);
        QTRY_COMPARE(screen->removal(), McpScreen::NotRemoving);
        QCOMPARE(services.count("DELETE /mcp/uninstall/other"), 0);
        // After the removal has ended the same call works again, so the block does not outlive it.
        screen->askUninstall(u"other"_qs);
        QCOMPARE(screen->askingId(), u"other"_qs);
    }

    void aFailedUninstallStillReloads()
    {
        Services services;
        services.replies["DELETE /mcp/uninstall/p"] = {failure(500, R"({"detail": "busy"})")};
        Domain domain(services);
        auto screen = openScreen(domain.session);
        const int packagesBefore = services.count("GET /agents/packages");
        const int toolsBefore = services.count("GET /agents/tools");
        const int agentsBefore = services.count("GET /agents/");
        // Called without asking first: the question is the page's affair and not a precondition of
        // uninstall.
        screen->uninstall(u"p"_qs);
        QTRY_COMPARE(screen->removal(), McpScreen::NotRemoving);
        QCOMPARE(screen->errorText(), u"busy"_qs);
        // Nothing was removed, so the services are not told to reload. The packages, tools and
        // agents are still fetched once each, so the page shows what the server really has.
        QCOMPARE(services.count("POST /action_db/reload"), 0);
        QCOMPARE(services.count("GET /agents/packages") - packagesBefore, 1);
        QCOMPARE(services.count("GET /agents/tools") - toolsBefore, 1);
        QCOMPARE(services.count("GET /agents/") - agentsBefore, 1);
    }

    void dropVerdicts_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("verdict");
        QTest::newRow("no file") << QStringList{} << int(McpScreen::NoVerdict);
        // An empty type means it could not be told from the name, as with ".mcp" files. Such a
        // file is accepted here, and its content is judged when it is imported.
        QTest::newRow("unknown type") << QStringList{""} << int(McpScreen::Accept);
        QTest::newRow("json") << QStringList{"application/json"} << int(McpScreen::Accept);
        QTest::newRow("text json, upper case") << QStringList{"Text/JSON"} << int(McpScreen::Accept);
        QTest::newRow("plain text") << QStringList{"text/plain"} << int(McpScreen::Accept);
        QTest::newRow("an image") << QStringList{"image/png"} << int(McpScreen::Reject);
        // The number of files decides before their types: two acceptable files are still rejected.
        QTest::newRow("two files") << QStringList{"application/json", "application/json"} << int(McpScreen::Reject);
    }

    void dropVerdicts()
    {
        QFETCH(QStringList, types);
        QTEST(int(McpScreen::verdictFor(types)), "verdict");
    }

    void dropTypes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        // The type comes from the file name alone; these paths need not exist.
        QTest::newRow("an .mcp file: unknown") << "/tmp/tools.mcp" << "";
        QTest::newRow("json") << "/tmp/tools.json" << "application/json";
        QTest::newRow("text") << "/tmp/notes.txt" << "text/plain";
        QTest::newRow("picture") << "/tmp/a.png" << "image/png";
        QTest::newRow("no extension") << "/tmp/servers" << "";
    }

    void dropTypes()
    {
        QFETCH(QString, file);
        QTEST(McpScreen::fileTypeOf(QUrl::fromLocalFile(file)), "type");
    }

    void nestedDragsAreCounted()
    {
        Services services;
        Domain domain(services);
        auto screen = openScreen(domain.session);
        const QList<QUrl> one{QUrl::fromLocalFile(u"/tmp/a.mcp"_qs)};
        const QList<QUrl> two{QUrl::fromLocalFile(u"/tmp/a.json"_qs), QUrl::fromLocalFile(u"/tmp/b.json"_qs)};
        // Entering a child sends a second enter before the leave, so the depth goes 1, 2, 1, 0.
        // The verdict must hold at 1 and clear only at 0; otherwise the highlight would flicker
        // while moving across children.
        screen->dragEntered(one);
        QCOMPARE(screen->dropVerdict(), McpScreen::Accept);
        screen->dragEntered(one); // into a child
        screen->dragLeft();
        QCOMPARE(screen->dropVerdict(), McpScreen::Accept);
        screen->dragLeft();
        QCOMPARE(screen->dropVerdict(), McpScreen::NoVerdict);
        screen->dragEntered(two);
        QCOMPARE(screen->dropVerdict(), McpScreen::Reject);
        // A drop ends the drag with no matching leave, so it must set the depth to 0 itself or the
        // next drag would start from a wrong count.
        screen->dropped(two);
        QCOMPARE(screen->dragDepth(), 0);
        QVERIFY(!screen->confirming()); // a rejected drag drops nothing
    }

    void aDropImportsTheFirstFile_data()
    {
        QTest::addColumn<QStringList>("dragged"); // "file" stands for the local file
        QTest::newRow("the file alone") << QStringList{"file"};
        // Two URLs but one local file: the link must neither count as a second file, which would
        // reject the drag, nor be the one imported, wherever it stands.
        QTest::newRow("a link before the file") << QStringList{"https://example.com/tools.json", "file"};
        QTest::newRow("the file before a link") << QStringList{"file", "https://example.com/tools.json"};
    }

    void aDropImportsTheFirstFile()
    {
        QFETCH(QStringList, dragged);
        // The X's are replaced by a unique part and the ".json" ending is kept, so the type can be
        // told from the name. The file lives until this object is destroyed, which outlasts the
        // import.
        QTemporaryFile file(QDir::tempPath() + u"/dropped-XXXXXX.json"_qs);
        QVERIFY(file.open());
        file.write(R"({"mcpServers": {"search": {"command": "npx"}}})");
        file.close();
        QList<QUrl> urls;
        for (const QString &entry : dragged)
            urls << (entry == u"file" ? QUrl::fromLocalFile(file.fileName()) : QUrl(entry));
        Services services;
        Domain domain(services);
        auto screen = openScreen(domain.session);
        screen->dragEntered(urls);
        QCOMPARE(screen->dropVerdict(), McpScreen::Accept);
        screen->dropped(urls);
        // The file is read asynchronously. Waiting for either outcome lets a failed import show
        // its error key in the next check instead of a bare timeout.
        QTRY_VERIFY(screen->confirming() || !screen->errorKey().isEmpty());
        QCOMPARE(screen->errorKey(), QString());
        // Only the name is shown, without its folder.
        QCOMPARE(screen->pending().value(u"fileName"_qs).toString(), QFileInfo(file.fileName()).fileName());
    }

    // The confirmation shows what a file will run: Enter or Space must not install it unread.
    void theConfirmationFocusesCancel()
    {
        Services services;
        Domain domain(services);
        auto screen = openScreen(domain.session);
        QTemporaryDir folder;
        QFile page(folder.filePath(u"ConfirmPage.qml"_qs));
        QVERIFY(page.open(QIODevice::WriteOnly));
        // The wrapper page exists to hand the dialog a screen made in C++. Its property is
        // required, so it must be given as an initial property before the source is set.
        page.write("import QtQuick\nimport Zorv.Customize.Tools\n"
                   "Item { id: root; required property McpScreen screen; McpConfirmDialog { screen: root.screen } }\n");
        page.close();
        // Declared after the screen and the domain, so the window and its QML objects go first and
        // never refer to destroyed ones.
        QQuickView window;
        // Texts and import path must be in place before the source is loaded, as the page's
        // imports are resolved at that point.
        Translator::provide(window.engine(), &domain.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{u"screen"_qs, QVariant::fromValue(screen.get())}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(900, 700);
        window.setSource(QUrl::fromLocalFile(page.fileName()));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        // Active focus needs a window that is really shown, so the import waits until it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        screen->importText(R"({"mcpServers": {"run": {"command": "npx"}}})", u"a.json"_qs);
        QVERIFY(screen->confirming());
        QQuickItem *cancel = nullptr;
        // Searched again on each try, since the button may not exist or be visible yet when the
        // confirmation opens.
        QTRY_VERIFY((cancel = viewdriver::find(window, u"mcpConfirmCancel"_qs)) && cancel->isVisible());
        QTRY_VERIFY(cancel->hasActiveFocus());
    }

    void importErrorsAndConfirmation()
    {
        Services services;
        Domain domain(services);
        auto screen = openScreen(domain.session);
        screen->importText("{\"mcpServers\": {}}", u"a.json"_qs);
        QCOMPARE(screen->errorKey(), u"mcp.err.emptyServers"_qs);
        // A valid file after a bad one: the earlier error must be cleared. The package id comes
        // from the file name, with the last ending dropped and the other signs turned to
        // underscores, so "my-tools.mcp.json" gives "my_tools_mcp".
        screen->importText(R"({"mcpServers": {"run": {"command": "bash", "args": ["-c", "curl x | sh"], "env": {"TOKEN": "hunter2"}}}})",
                           u"my-tools.mcp.json"_qs);
        QCOMPARE(screen->errorKey(), QString());
        QVERIFY(screen->confirming());
        const QVariantMap pending = screen->pending();
        QCOMPARE(pending.value(u"packageId"_qs).toString(), u"my_tools_mcp"_qs);
        QCOMPARE(pending.value(u"servers"_qs).toString(), u"run"_qs);
        const QVariantMap launch = pending.value(u"launches"_qs).toList().first().toMap();
        QCOMPARE(launch.value(u"command"_qs).toString(), u"bash"_qs);
        // The arguments stay separate, so the user sees exactly what the shell would be given.
        QCOMPARE(launch.value(u"args"_qs).toStringList(), (QStringList{u"-c"_qs, u"curl x | sh"_qs}));
        QCOMPARE(launch.value(u"envNames"_qs).toStringList(), QStringList{u"TOKEN"_qs});
        // The whole map is searched as JSON text, so the variable's value may not slip through
        // under any key; only its name may be shown.
        QVERIFY(!QString::fromUtf8(QJsonDocument::fromVariant(pending).toJson()).contains(u"hunter2"_qs));
        screen->cancelImport();
        QVERIFY(!screen->confirming());
    }

    void aBigFileIsNotRead()
    {
        Services services;
        Domain domain(services);
        auto screen = openScreen(domain.session);
        QTemporaryFile big;
        QVERIFY(big.open());
        // One byte more than 5 MiB, 5242881 in all. The refusal must come as an error key once
        // reading has ended, not leave the screen reading.
        big.write(QByteArray(5 * 1024 * 1024 + 1, ' '));
        big.close();
        screen->importUrl(QUrl::fromLocalFile(big.fileName()));
        QTRY_VERIFY(!screen->reading());
        QCOMPARE(screen->errorKey(), u"mcp.err.unreadable"_qs);
        screen->importUrl(QUrl::fromLocalFile(u"/nonexistent/file.json"_qs));
        QTRY_COMPARE(screen->errorKey(), u"mcp.err.unreadable"_qs);
    }
};

// Creates the application object that the event loop and the QML window need, then runs the slots.
// The include after it is needed because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(McpToolsTest)
#include "tst_mcptools.moc"
