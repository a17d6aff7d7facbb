// The stand-in's injected faults (failing paths, latency, cut and corrupted run streams, seeded cuts, a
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

// What one follower received: seqs and types grow together, one item per event. The ends are
// counted, not just flagged, so that a second end shows up.
struct RunRecord {
    QList<qint64> seqs;
    QStringList types;
    QString end;
    int ends = 0;
};

// Starts the demo agent on a fresh chat; returns the run's id.
QString startRun(StandInService &service, const QString &prompt)
{
    // The order matters: the chat has to exist before the message is posted to it, and the message
    // has to be there before the run that answers it starts.
    auto &client = service.client;
    const QString chatId = runTask(client.newChat());
    runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
    return runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
}

// Follows a run's stream from the start to its end.
RunRecord follow(StandInService &service, const QString &runId, int reconnectDelayMs = 50)
{
    // Declared before the stream because both callbacks write into it by reference; the stream is
    // then destroyed first and cannot call into a dead record.
    RunRecord record;
    zorv::RunStream::Options options;
    // Gives all reconnect attempts the same short wait, so that a run cut many times still ends
    // within the limit below.
    options.reconnectDelaysMs.fill(reconnectDelayMs);
    // Starts at 0 to get the whole run, as the events are numbered from 1.
    zorv::RunStream stream(service.client.webSocketBase(), runId, 0,
                           [&](const boost::json::value &event) {
                               record.seqs << event.at("seq").as_int64();
                               record.types << json::stringOr(event.at("event_type"));
                           },
                           [&](const zorv::RunEnd &end) {
                               record.end = end.terminalType;
                               ++record.ends;
                           },
                           nullptr, options);
    // Running out of time only warns. The record then goes back with no end and an empty end type,
    // and the callers' comparisons with "run.completed" fail.
    if (!QTest::qWaitFor([&] { return record.ends > 0; }, 20000))
        qWarning("the run did not end");
    // Without this pause an event repeated after the end, or a second end, would be missed.
    QTest::qWait(100); // nothing more may arrive
    return record;
}

// Runs the demo agent on a fresh chat and follows its stream to the end.
RunRecord followRun(StandInService &service, const QString &prompt)
{
    return follow(service, startRun(service, prompt));
}

// Runs the demo agent to its end with nobody watching, then follows the stream: everything is a
// replay, so the cuts hang on the seed alone.
RunRecord followFinishedRun(StandInService &service, const QString &prompt)
{
    // A run counts as finished once its id is gone from the list of runs, which is asked for again
    // at each poll.
    const QString runId = startRun(service, prompt);
    if (!QTest::qWaitFor([&] { return !runTask(service.client.runs()).as_object().contains(json::fromQString(runId)); }, 20000))
        qWarning("the run did not finish");
    // Reconnects after 5 ms instead of the usual 50, since the seeded tests repeat the run several
    // times with many cuts.
    return follow(service, runId, 5);
}

// One cut as the cutMade signal reports it. The defaulted comparison lets two whole lists be
// compared, order included.
struct Cut {
    Faults::CutPlace place;
    qint64 seq;
    bool operator==(const Cut &) const = default;
};

// Writes the cuts for a failure message as place@seq, separated by spaces, so two runs can be
// compared by eye.
QString describe(const QList<Cut> &cuts)
{
    QStringList parts;
    for (const Cut &cut : cuts)
        parts << QStringLiteral("%1@%2").arg(Faults::cutPlaceName(cut.place)).arg(cut.seq);
    return parts.join(u' ');
}

} // namespace

class StandInFaultsTest : public QObject {
    Q_OBJECT
private slots:
    // Sends standard paths to Qt's test locations before a service is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A rule reads as an optional method, a path and a status. The method comes back in upper
    // case, or empty if none was given. For the refused rows the last three columns are only
    // fillers and are not compared.
    void failureRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("method and path") << "post /runs/=503" << true << "POST" << "/runs/" << 503;
        QTest::newRow("path only") << "/chats/*=500" << true << "" << "/chats/*" << 500;
        QTest::newRow("no status") << "/chats/" << false << "" << "" << 0;
        QTest::newRow("status out of range") << "/chats/=99" << false << "" << "" << 0;
        QTest::newRow("relative path") << "GET chats=500" << false << "" << "" << 0;
    }

    void failureRules()
    {
        QFETCH(QString, text);
        const auto failure = Faults::parseFailure(text);
        // QTEST compares with the column of that name in the current row.
        QTEST(failure.has_value(), "valid");
        // Guards the reads below: a refused rule leaves the optional empty.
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
        // The rule is used up after two answers: 503, 503, then the normal 200 for the same path.
        QTest::newRow("twice, then normal")
            << QByteArray("{\"fail\":[{\"path\":\"/tokens/\",\"status\":503,\"times\":2}]}")
            << QStringList{"GET /tokens/", "GET /tokens/", "GET /tokens/"} << QList<int>{503, 503, 200};
        QTest::newRow("by method")
            << QByteArray("{\"fail\":[{\"path\":\"/chats/new\",\"method\":\"post\",\"status\":500}]}")
            << QStringList{"POST /chats/new", "GET /chats/chat_ids"} << QList<int>{500, 200};
        // The star makes the rule a prefix: /agents/ and /agents/models both start with it,
        // /health does not.
        QTest::newRow("by prefix")
            << QByteArray("{\"fail\":[{\"path\":\"/agents/*\",\"status\":502}]}")
            << QStringList{"GET /agents/", "GET /agents/models", "GET /health"} << QList<int>{502, 502, 200};
        // The rule names the tools service, so the agent service must ignore it although the path
        // fits.
        QTest::newRow("another service's rule")
            << QByteArray("{\"fail\":[{\"service\":\"tools\",\"path\":\"/health\",\"status\":500}]}")
            << QStringList{"GET /health"} << QList<int>{200};
        // Even a rule for all paths spares the control endpoint, or the faults could not be taken
        // back. The DELETE drops the rule, so the same /health request gives 500 first and 200
        // last.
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
        // The requests go out one after another in the listed order, since a rule with a count
        // depends on how many came before.
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QStringList parts = requests[i].split(u' ');
            const HttpReply reply = service.send(parts[0].toLatin1(), parts[1]);
            QVERIFY2(reply.status == statuses[i], qPrintable(requests[i] + QStringLiteral(" gave %1").arg(reply.status)));
            // An injected failure must carry a JSON body with a detail, not just a status.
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
        // The latency here is valid on its own. It is listed with a bad rule to show that a body
        // is taken whole or not at all.
        QTest::newRow("failure without status") << QByteArray("{\"latency_ms\":5,\"fail\":[{\"path\":\"/x\"}]}");
        QTest::newRow("bad status") << QByteArray("{\"fail\":[{\"path\":\"/x\",\"status\":42}]}");
    }

    void badFaultSettingsChangeNothing()
    {
        QFETCH(QByteArray, body);
        StandInService service;
        // Sets a value that is not the default, so that a refused body which reset the settings
        // would be noticed as well.
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), "{\"drop_every\":3}").status, 200);
        const HttpReply reply = service.send("POST", QStringLiteral("/_standin/faults"), body);
        QCOMPARE(reply.status, 422);
        QVERIFY(json::parse(reply.body)->as_object().contains("detail"));
        QCOMPARE(service.agent.faults()->dropEvery(), 3);
        // Stays 0 even for the row that asks for 5 ms next to a bad rule.
        QCOMPARE(service.agent.faults()->latencyMs(), 0);
    }

    void latencyHoldsRequestsBack()
    {
        // One Faults object serves both services, so one setting slows both. It is declared first
        // so that it outlives the two that hold its address.
        Faults faults;
        faults.setLatencyMs(300);
        StandInService service({}, &faults);
        ToolsStandIn tools(&faults);
        // Port 0 lets the system pick a free port, which listen returns for the address used
        // below.
        const quint16 toolsPort = tools.listen(0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        // The 404 is the expected answer here; error answers are held back as well.
        QCOMPARE(httpSend(service.network, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/plugins").arg(toolsPort))).status, 404);
        QVERIFY(clock.elapsed() >= 300);
        faults.setLatencyMs(0);
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
    }

    // A zero leaves that fault out, and the test then skips the checks on its counter.
    void runStreamSurvivesDropsAndBadFrames_data()
    {
        QTest::addColumn<int>("dropEvery");
        QTest::addColumn<int>("malformedAfter");
        QTest::newRow("cut every 3 frames") << 3 << 0;
        QTest::newRow("cut after every frame") << 1 << 0;
        QTest::newRow("a frame that is not JSON") << 0 << 2;
        QTest::newRow("both") << 4 << 1;
    }

    void runStreamSurvivesDropsAndBadFrames()
    {
        QFETCH(int, dropEvery);
        QFETCH(int, malformedAfter);
        // The run on an untouched service gives the reference. The same prompt must produce the
        // same events on both services, or the comparison below means nothing.
        StandInService clean;
        clean.signUp(QStringLiteral("a@b.es"));
        const RunRecord expected = followRun(clean, QStringLiteral("usa una herramienta, por favor"));
        QCOMPARE(expected.end, QStringLiteral("run.completed"));
        // Long enough for the cuts to be proved later: with 9 events and a cut every 4 frames, 9 /
        // 4 - 1 still asks for at least 1.
        QVERIFY(expected.seqs.size() > 8);

        StandInService faulty;
        faulty.signUp(QStringLiteral("a@b.es"));
        // Set after signing up and before the run starts, so that the whole stream is sent under
        // the faults.
        faulty.agent.faults()->setDropEvery(dropEvery);
        faulty.agent.faults()->setMalformedAfter(malformedAfter);
        const RunRecord received = followRun(faulty, QStringLiteral("usa una herramienta, por favor"));
        // Every event once, in order, and one end.
        QCOMPARE(received.seqs, expected.seqs);
        QCOMPARE(received.types, expected.types);
        QCOMPARE(received.end, QStringLiteral("run.completed"));
        // A reconnect near the end must not report the end twice.
        QCOMPARE(received.ends, 1);
        // And the trouble did happen.
        const auto &stats = faulty.agent.findChild<ChatStandIn *>()->streamStats();
        if (dropEvery > 0) {
            // A lower bound with one cut to spare: 20 events cut every 3 frames give 20 / 3 - 1 =
            // 5.
            QVERIFY(stats.drops >= int(expected.seqs.size()) / dropEvery - 1);
            // One connection per cut, plus the last one unless the cut came right after the end.
            QVERIFY(stats.connections == stats.drops || stats.connections == stats.drops + 1);
        }
        if (malformedAfter > 0)
            QVERIFY(stats.malformedFrames >= 1);
    }

    void cutSettings_data()
    {
        // Posted over the cut settings {"cut_seed":9,"cut_probability":0.75}; a refused body leaves those.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QList<double>>("chances"); // frame, replay, terminal
        QTest::newRow("one chance everywhere") << QByteArray(R"({"cut_seed":7,"cut_probability":0.25})") << 200
                                               << quint64(7) << QList<double>{0.25, 0.25, 0.25};
        // Places that are not listed get 0. The seed is not given either, and falls back to 0
        // instead of keeping the 9 set before.
        QTest::newRow("listed places") << QByteArray(R"({"cut_probability":0.5,"cut_places":["replay","terminal"]})")
                                       << 200 << quint64(0) << QList<double>{0, 0.5, 0.5};
        // The object form sets a chance for each place by itself; replay is left out and gets 0.
        // The whole number 1 is accepted as a chance.
        QTest::newRow("a chance a place") << QByteArray(R"({"cut_seed":3,"cut_places":{"frame":0.1,"terminal":1}})")
                                          << 200 << quint64(3) << QList<double>{0.1, 0, 1};
        // An accepted body replaces the settings as a whole: one that says nothing about cuts
        // turns them off and puts the seed back to 0.
        QTest::newRow("no cuts") << QByteArray(R"({"latency_ms":0})") << 200 << quint64(0) << QList<double>{0, 0, 0};
        QTest::newRow("chance above 1") << QByteArray(R"({"cut_probability":1.5})") << 422 << quint64(9)
                                        << QList<double>{0.75, 0.75, 0.75};
        // One unknown name refuses the whole body, so the valid 0.5 is not applied.
        QTest::newRow("unknown place") << QByteArray(R"({"cut_probability":0.5,"cut_places":["middle"]})") << 422
                                       << quint64(9) << QList<double>{0.75, 0.75, 0.75};
        QTest::newRow("negative seed") << QByteArray(R"({"cut_seed":-1,"cut_probability":0.5})") << 422 << quint64(9)
                                       << QList<double>{0.75, 0.75, 0.75};
        QTest::newRow("chance as a text") << QByteArray(R"({"cut_places":{"frame":"often"}})") << 422 << quint64(9)
                                          << QList<double>{0.75, 0.75, 0.75};
        QTest::newRow("places as a number") << QByteArray(R"({"cut_probability":0.5,"cut_places":3})") << 422
                                            << quint64(9) << QList<double>{0.75, 0.75, 0.75};
    }

    void cutSettings()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(quint64, seed);
        QFETCH(QList<double>, chances);
        StandInService service;
        // The starting point that the refused rows must still show afterwards: seed 9 and 0.75 at
        // all places.
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), R"({"cut_seed":9,"cut_probability":0.75})").status, 200);
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), body).status, status);
        const Faults *faults = service.agent.faults();
        // Used before and after the round trip. A QCOMPARE that fails in here leaves only the
        // lambda, but the test still counts as failed.
        const auto check = [&] {
            QCOMPARE(faults->cutSeed(), seed);
            // The chances are matched by position, so the lists in the data rows must keep the
            // order of Faults::cutPlaces: frame, replay, terminal.
            for (std::size_t i = 0; i < Faults::cutPlaces.size(); ++i)
                QCOMPARE(faults->cutChance(Faults::cutPlaces[i]), chances[qsizetype(i)]);
        };
        check();
        // What the control endpoint shows can be posted back as it is.
        const HttpReply shown = service.send("GET", QStringLiteral("/_standin/faults"));
        // Because a post replaces everything, a setting lost or misspelt in the shown body would
        // come back as its default and fail the second check.
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"), shown.body).status, 200);
        check();
    }

    void seededCutsRepeat_data()
    {
        QTest::addColumn<QByteArray>("places");
        QTest::addColumn<bool>("seedMatters"); // enough draws that two seeds cannot cut alike
        QTest::newRow("after frames") << QByteArray(R"({"frame":0.06})") << true;
        QTest::newRow("inside replays") << QByteArray(R"({"frame":0.02,"replay":0.5})") << true;
        // With cuts only after the end there is next to nothing to draw, so two seeds may well
        // agree.
        QTest::newRow("after the end") << QByteArray(R"({"terminal":0.5})") << false;
        QTest::newRow("everywhere") << QByteArray(R"({"frame":0.04,"replay":0.3,"terminal":0.5})") << true;
    }

    void seededCutsRepeat()
    {
        QFETCH(QByteArray, places);
        QFETCH(bool, seedMatters);
        const QString prompt = QStringLiteral("hola"); // the help text: some 100 frames, and no tool to wait for
        StandInService clean;
        // Shortens the wait between chunks, as the run is played to its end once for each service.
        // It has to be set before the run starts.
        clean.agent.findChild<ChatStandIn *>()->chunkIntervalMs = 1;
        clean.signUp(QStringLiteral("a@b.es"));
        const RunRecord expected = followFinishedRun(clean, prompt);
        QCOMPARE(expected.end, QStringLiteral("run.completed"));

        // All that one seeded run leaves behind, copied out because its service is gone when the
        // results are compared. countedAfterClear starts at -1 so that a value left unset cannot
        // pass for the expected 0.
        struct Outcome {
            RunRecord record;
            QList<Cut> cuts;
            int counted = 0;
            boost::json::object shown;
            int connections = 0;
            int countedAfterClear = -1;
        };
        // Makes a new service for each call, so that the draws start afresh from the seed and no
        // counter carries over.
        const auto cutRun = [&](quint64 seed) {
            StandInService service;
            service.agent.findChild<ChatStandIn *>()->chunkIntervalMs = 1;
            service.signUp(QStringLiteral("a@b.es"));
            Outcome outcome;
            // Connected before the settings are posted, so that no cut goes unrecorded.
            connect(service.agent.faults(), &Faults::cutMade, this,
                    [&](Faults::CutPlace place, const QString &, qint64 seq) { outcome.cuts << Cut{place, seq}; });
            // Puts the row's places into the body; seed 11 with the first row gives
            // {"cut_seed":11,"cut_places":{"frame":0.06}}.
            const QByteArray settings = QByteArray(R"({"cut_seed":)") + QByteArray::number(seed) + R"(,"cut_places":)" + places + "}";
            if (service.send("POST", QStringLiteral("/_standin/faults"), settings).status != 200)
                qWarning("the cut settings were refused");
            outcome.record = followFinishedRun(service, prompt);
            // The counters have to be read before the DELETE below, which sets them back to 0.
            outcome.counted = service.agent.faults()->cutCount();
            outcome.shown = json::parse(service.send("GET", QStringLiteral("/_standin/faults")).body)->as_object();
            outcome.connections = service.agent.findChild<ChatStandIn *>()->streamStats().connections;
            service.send("DELETE", QStringLiteral("/_standin/faults"));
            outcome.countedAfterClear = service.agent.faults()->cutCount();
            return outcome;
        };
        // This seed must cut at least once in all rows, also in the one with a single chance of
        // 0.5 at the end. Another seed may make no cut there and fail the next check.
        const Outcome first = cutRun(11);
        const Outcome again = cutRun(11);
        QVERIFY2(!first.cuts.isEmpty(), "no cut was made");
        QVERIFY2(first.cuts == again.cuts, qPrintable(describe(first.cuts) + u" / "_qs + describe(again.cuts)));
        if (seedMatters) {
            const Outcome other = cutRun(12);
            QVERIFY2(other.cuts != first.cuts, qPrintable(describe(other.cuts)));
        }
        // Every event once, in order, and one end, however the socket was cut.
        QCOMPARE(first.record.seqs, expected.seqs);
        QCOMPARE(first.record.types, expected.types);
        QCOMPARE(first.record.end, QStringLiteral("run.completed"));
        QCOMPARE(first.record.ends, 1);
        // The counter counts each cut, by place too, and shows it over the control endpoint.
        QCOMPARE(first.counted, int(first.cuts.size()));
        QCOMPARE(first.shown.at("cuts").to_number<int>(), first.counted);
        int terminalCuts = 0;
        // Goes through all places, so one without cuts must be shown as 0 and not be left out.
        for (Faults::CutPlace place : Faults::cutPlaces) {
            const int made = int(std::count_if(first.cuts.begin(), first.cuts.end(),
                                               [place](const Cut &cut) { return cut.place == place; }));
            QCOMPARE(first.shown.at("cuts_by_place").at(Faults::cutPlaceName(place).toStdString()).to_number<int>(), made);
            if (place == Faults::CutPlace::Terminal)
                terminalCuts = made;
        }
        // Each cut but one after the end (whose event got through) made the client connect again.
        QCOMPARE(first.connections, 1 + first.counted - terminalCuts);
        QCOMPARE(first.countedAfterClear, 0);
    }

    // Here the client follows while the run is still going, so timing decides which frames are
    // live and which are replayed. The test therefore does not expect cuts at fixed places, only
    // that some were made and nothing was lost.
    void seededCutsOnALiveRun()
    {
        StandInService service;
        service.signUp(QStringLiteral("a@b.es"));
        int made = 0;
        connect(service.agent.faults(), &Faults::cutMade, this, [&] { ++made; });
        QCOMPARE(service.send("POST", QStringLiteral("/_standin/faults"),
                              R"({"cut_seed":5,"cut_places":{"frame":0.1,"replay":0.3,"terminal":0.5}})").status, 200);
        const RunRecord received = followRun(service, QStringLiteral("usa una herramienta, por favor"));
        // There is no reference run here, so the numbers are checked against 1, 2, 3 and so on: a
        // gap, a repeat or a swap breaks the match. A missing tail is caught by the end type
        // below.
        QList<qint64> inOrder;
        for (qint64 seq = 1; seq <= received.seqs.size(); ++seq)
            inOrder << seq;
        QCOMPARE(received.seqs, inOrder);
        QCOMPARE(received.end, QStringLiteral("run.completed"));
        QCOMPARE(received.ends, 1);
        // Without a cut the checks above would prove nothing about reconnecting.
        QVERIFY(made > 0);
        QCOMPARE(service.agent.faults()->cutCount(), made);
    }

    void restartForgetsRuns()
    {
        StandInService service;
        auto &client = service.client;
        // Slow chunks and a long answer keep the run going until the restart hits it.
        service.agent.findChild<ChatStandIn *>()->chunkIntervalMs = 200;
        service.signUp(QStringLiteral("a@b.es"));
        const QString chatId = runTask(client.newChat());
        runTask(client.postChatMessage(chatId, std::nullopt, QStringLiteral("una demo larga de markdown"), {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));

        QWebSocket socket;
        int frames = 0;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&] { ++frames; });
        socket.open(QUrl(client.webSocketBase().toString() + QStringLiteral("/runs/%1/events?since=0").arg(runId)));
        // The restart must come while events are flowing, not before the socket is connected.
        QTRY_VERIFY(frames > 0);

        QCOMPARE(service.send("POST", QStringLiteral("/_standin/restart?down_ms=400")).status, 204);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // 150 ms falls well inside the 400 ms of down time, so the request below meets a service
        // that does not answer.
        QTest::qWait(150);
        QVERIFY_THROWS_EXCEPTION(zorv::NetworkError, runTask(client.health())); // down for a moment
        // Asks again until the service is back. A failed request throws, which is turned into
        // false here so that it means "not yet" and does not end the test.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            try {
                runTask(client.health());
                return true;
            } catch (const std::exception &) {
                return false;
            }
        }(), 3000);

        // The list of runs is empty although the run had not finished: runs are kept only as long
        // as the service is up.
        QVERIFY(runTask(client.runs()).as_object().empty());
        QCOMPARE(runTask(client.chatIds()), QStringList{chatId}); // chats outlive the restart
        QWebSocket again;
        // Starts as the normal code, so the wait below can pass only once the socket was closed
        // with the other one.
        QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal;
        connect(&again, &QWebSocket::disconnected, this, [&] { code = again.closeCode(); });
        again.open(QUrl(client.webSocketBase().toString() + QStringLiteral("/runs/%1/events?since=0").arg(runId)));
        // Asking for a forgotten run is refused with a close code of its own, which a client can
        // tell from a lost connection.
        QTRY_COMPARE(code, QWebSocketProtocol::CloseCodePolicyViolated);
    }

    void serviceGoesAwayWithClientsConnected()
    {
        // Held by pointer so that the test can destroy the service at a chosen moment, while its
        // clients live on.
        auto service = std::make_unique<StandInService>();
        // Keeps the run streaming, so that there is still traffic when the service goes.
        service->agent.findChild<ChatStandIn *>()->chunkIntervalMs = 200;
        service->signUp(QStringLiteral("a@b.es"));
        const QString runId = startRun(*service, QStringLiteral("una demo de markdown"));
        QWebSocket socket;
        int frames = 0;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&] { ++frames; });
        socket.open(QUrl(service->client.webSocketBase().toString() + QStringLiteral("/runs/%1/events?since=0").arg(runId)));
        QTRY_VERIFY(frames > 0);
        QWebSocket leaving;
        leaving.open(socket.requestUrl());
        // The second client must really be connected first, or its abort would leave nothing for
        // the service to clean up.
        QTRY_VERIFY(leaving.state() == QAbstractSocket::ConnectedState);
        // One client has just hung up (the service has not read that yet), the other stays: the
        // relay's pairs close without relaying into sockets that are being destroyed.
        leaving.abort();
        service.reset();
        // The client that stayed must see its connection close, not be left hanging.
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void stateFileKeepsChatsAccountsAndImages()
    {
        // Outlives both services, which share the folder and the state file; it is removed when
        // the test ends.
        QTemporaryDir folder;
        AgentStandIn::Options options;
        options.dataDirectory = folder.path();
        options.stateFile = folder.filePath(QStringLiteral("state.json"));
        // These are filled by the first service and compared with the second, so they live outside
        // the inner block.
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
            // The run has to be over before the messages are read, or the answer could still grow
            // after the copy is taken.
            QTRY_VERIFY_WITH_TIMEOUT(!runTask(client.runs()).as_object().contains(json::fromQString(runId)), 10000);
            const auto first = runTask(client.chatMessages(chatId, std::nullopt)).at("messages").as_array()[0];
            // The branch starts at the chat's first message, so the tree to be restored has more
            // than the main line.
            branch = runTask(client.createBranch(chatId, QStringLiteral("main"), json::stringOr(first.at("message").at("id")),
                                                 false, QStringLiteral("retry")));
            runTask(client.uploadImageArtifact(chatId, QStringLiteral("aGVsbG8="), QStringLiteral("image/png")));
            imageId = json::stringOr(runTask(client.generateImage(boost::json::object{
                {"image_input", boost::json::array()}, {"model_name", "google/nano-banana"}, {"reason", "generation"},
                {"prompt", "a lighthouse"}, {"aspect_ratio", "1:1"}})).at("persisted_id"));
            // Taken as the last step, after the branch, the upload and the image, so that the
            // copies match what is written when the service stops.
            messagesBefore = runTask(client.chatMessages(chatId, std::nullopt));
            treeBefore = runTask(client.chatTree(chatId));
        } // the service stops; what changed last is written on the way out

        // The same options point to the same state file, which is where the account, chats and
        // images below come from.
        StandInService restarted(options);
        auto &client = restarted.client;
        QCOMPARE(json::serialize(runTask(client.cloudStatus())), QStringLiteral("{\"email\":\"a@b.es\",\"email_verified\":false}"));
        // Spending is kept too: 1000 - 12 leaves 988, and the one image takes off its cost. A
        // balance back at 1000 would mean that the account was made anew.
        QCOMPARE(runTask(client.tokens()), 1000.0 - 12 - ImageEditorStandIn::imageCost);
        QCOMPARE(runTask(client.chatIds()), QStringList{chatId});
        QCOMPARE(json::stringOr(runTask(client.chatMetadata(chatId)).at("title")), QStringLiteral("Viaje a Roma"));
        QCOMPARE(json::serialize(runTask(client.chatMessages(chatId, std::nullopt))), json::serialize(messagesBefore));
        QCOMPARE(json::serialize(runTask(client.chatTree(chatId))).replace(QString::number(restarted.port), QStringLiteral("PORT")),
                 json::serialize(treeBefore).replace(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:\\d+")), QStringLiteral("127.0.0.1:PORT")));
        // The image must be served under its old id, so the picture itself has to be kept and not
        // just the record of it.
        QCOMPARE(restarted.send("GET", QStringLiteral("/image-editor/persistence/%1/image").arg(imageId)).status, 200);
        // New ids never collide with kept ones.
        QVERIFY(runTask(client.newChat()) != chatId);
        QVERIFY(!runTask(client.chatTree(chatId)).at("branches").as_object().empty());
        // The branch must come back under the id it was given before the restart.
        QVERIFY(runTask(client.chatTree(chatId)).at("branches").as_object().contains(json::fromQString(branch)));
        runTask(client.signIn(QStringLiteral("a@b.es"), QStringLiteral("secreto1"))); // the password still works
    }

    void unreadableStateFileIsLeftAlone()
    {
        QTemporaryDir folder;
        AgentStandIn::Options options;
        options.dataDirectory = folder.path();
        options.stateFile = folder.filePath(QStringLiteral("state.json"));
        // The file is written and closed before the service starts, as the service reads it on
        // starting.
        QFile file(options.stateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"chats\": [trunc");
        file.close();
        {
            // Has to be announced before the service is made, which is when the warning comes. The
            // test also fails if the warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read")));
            StandInService service(options);
            // The service still works without its saved state, and there is now something new that
            // it could write over the file.
            service.signUp(QStringLiteral("a@b.es"));
            runTask(service.client.newChat());
            // saveNow must report that it did not save.
            QVERIFY(!service.agent.saveNow());
        }
        // Read only after the block has ended, so that the save on the way out is covered too: the
        // broken text must still be there byte for byte.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"chats\": [trunc"));
    }
};

QTEST_MAIN(StandInFaultsTest)
#include "tst_standin_faults.moc"
