// Contract tests of the stand-in services: the statuses and shapes Zorv relies on.
#include "agentstandin.h"
#include "chatstandin.h"
#include "launcherstandin.h"
#include "agentserviceclient.h"
#include "coro.h"
#include "standinservice.h"
#include "json.h"
#include "runstream.h"
#include "toolsserviceclient.h"
#include "toolsstandin.h"

#include <QEventLoop>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv::standin;
namespace json = zorv::json;

namespace {

// Takes a complete address, unlike StandInService::send, which takes a path on its own service.
// The launcher test needs this form because it starts its service without a StandInService. A
// request without a body leaves the last argument out.
HttpReply send(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url, const QByteArray &body = {})
{
    return httpSend(network, method, url, body);
}

// What one run of the demo agent sent, and the branch it left behind.
struct DemoRun {
    // Filled by the stream's event handler in the order of arrival, so searches over it see the
    // events as the client did.
    QList<boost::json::object> events;
    // The terminal event type. It stays empty when the run did not end within runDemo's wait, so a
    // comparison with the expected end then fails.
    QString end;
    QString failure;               // the failure text of run.failed
    boost::json::array messages;   // the branch's message records, in order
    QString branchFingerprint;     // the branch's, as the service gives it
    QString lastBranchFingerprint; // that of the run's last message event

    // The roles in branch order, beginning with the prompt itself, which runDemo posts before the
    // run starts. A plain answer gives human, ai.
    QStringList roles() const
    {
        QStringList list;
        for (const auto &message : messages)
            list << json::textMember(message, "role");
        return list;
    }
    // Returns a reference into messages, so the DemoRun must outlive its use. A role that is
    // absent throws, so a caller cannot go on with an empty record.
    const boost::json::object &first(const QString &role) const
    {
        for (const auto &message : messages) {
            if (json::textMember(message, "role") == role)
                return message.as_object();
        }
        throw std::out_of_range("no message of that role");
    }
    // The loop runs to the end and overwrites what it found, so the last message of the role wins.
    // The result is empty when no message has that role.
    QString lastText(const QString &role) const
    {
        QString text;
        for (const auto &message : messages) {
            if (json::textMember(message, "role") == role)
                text = json::textMember(message.at("content"), "text");
        }
        return text;
    }
    // The events of one message, as sent.
    QList<boost::json::object> eventsOf(const QString &messageId) const
    {
        // Matching is by message id, whatever the event type, so creation, chunks and updates come
        // back together in the order they were sent.
        QList<boost::json::object> found;
        for (const auto &event : events) {
            // Events without a data object are passed over. One whose data is an object must hold
            // a message member, since at() throws on a missing key.
            const auto *data = event.if_contains("data");
            if (data && data->is_object() && json::textMember(data->at("message"), "id") == messageId)
                found << event;
        }
        return found;
    }
    // A chunk event carries the text so far, not the piece added, so these strings grow from one
    // to the next. demoRuns measures the pieces by subtracting lengths.
    QStringList chunksOf(const QString &messageId) const
    {
        QStringList texts;
        for (const auto &event : eventsOf(messageId)) {
            if (event.at("event_type") == "message.chunk")
                texts << json::textMember(event.at("data").at("message").at("content"), "text");
        }
        return texts;
    }
    // One entry for each event of the message, without looking at the event type. A tool call that
    // is created and then resolved gives false, true, which is what demoRuns compares against.
    QList<bool> toolStates(const QString &messageId) const
    {
        QList<bool> states;
        for (const auto &event : eventsOf(messageId))
            states << json::boolMember(event.at("data").at("message").at("content"), "resolved");
        return states;
    }
};

// Plays a whole conversation turn: a new chat, the prompt, the run, its stream until the end, then
// the branch as the service keeps it. The service must already be signed up and hold the tokens
// the prompt needs. Events and stored messages are gathered separately so that a test can compare
// what was streamed with what was kept.
DemoRun runDemo(StandInService &service, const QString &prompt)
{
    auto &client = service.client;
    const QString chatId = runTask(client.newChat());
    // The prompt has to be on the branch before the run starts, because the demo agent chooses
    // what to do from its words.
    runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
    const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
    DemoRun run;
    bool ended = false;
    // Starting at sequence 0 asks for the run from its first event, so events sent before the
    // socket connected are replayed. The handlers hold run and ended by reference; both are
    // declared earlier and so outlive the stream.
    zorv::RunStream stream(client.webSocketBase(), runId, 0,
                           [&](const boost::json::value &event) { run.events << event.as_object(); },
                           [&](const zorv::RunEnd &end) {
                               run.end = end.terminalType;
                               ended = true;
                           });
    // A run that does not end only warns here, since QVERIFY returns without a value and cannot be
    // used in a function that returns one. The empty end makes the caller's comparison fail.
    if (!QTest::qWaitFor([&] { return ended; }, 20000))
        qWarning("the run did not end");
    // std::as_const keeps the range loop from detaching the Qt list.
    for (const auto &event : std::as_const(run.events)) {
        // Not every event has this member. Later values replace earlier ones, which leaves the
        // fingerprint of the last event that carried one.
        if (const auto *fingerprint = event.if_contains("branch_fingerprint"))
            run.lastBranchFingerprint = json::stringOr(*fingerprint);
        if (event.at("event_type") == "run.failed")
            run.failure = json::stringOr(event.at("event_reason").at("metadata").at("error"));
    }
    // Read after the run has ended, so the records and the branch fingerprint describe the
    // finished branch and can be compared with the last event's.
    const auto branch = runTask(client.chatMessages(chatId, std::nullopt));
    for (const auto &entry : branch.at("messages").as_array())
        run.messages.push_back(entry.at("message"));
    run.branchFingerprint = json::stringOr(branch.at("branch_fingerprint"));
    return run;
}

// The addresses of the lines that hold nothing but one Markdown image, as the thread shows them.
QStringList imageLines(const QString &markdown)
{
    // The multiline option lets the anchors match at each line of the answer. A line ![a](b "c")
    // yields b: the title is optional and is left out of the capture. An image with other words on
    // its line does not match.
    static const QRegularExpression line(QStringLiteral("^\\s*!\\[[^\\]]*\\]\\(\\s*([^\\s)]+)(\\s+\"[^\"]*\")?\\s*\\)\\s*$"),
                                         QRegularExpression::MultilineOption);
    QStringList addresses;
    for (auto it = line.globalMatch(markdown); it.hasNext();)
        addresses << it.next().captured(1);
    return addresses;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table whose rows the
// slot of the same name runs through. Tests and rows build their services as locals, so accounts,
// chats and packages made in one do not reach the next. The services run in this process, so the
// tests wait with runTask or the QTRY macros, which keep events flowing, and not by blocking.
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
        // The three lists are read with the same index, so a row needs as many statuses and bodies
        // as steps.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("bodies");

        // Without a session the reads and the request for a verification mail alike answer 401.
        // Only the first body is compared.
        QTest::newRow("signed out") << QStringList{"GET /cloud/", "GET /tokens/", "POST /cloud/verify_email"}
                                    << QList<int>{401, 401, 401}
                                    << QStringList{"{\"detail\":\"Not signed in\"}", "", ""};
        QTest::newRow("sign up, verify, balance")
            << QStringList{"POST /cloud/signup?email=Ana%40Zorv.es&password=secreto1", "GET /cloud/",
                           "POST /_standin/verify", "GET /cloud/", "GET /tokens/"}
            << QList<int>{204, 200, 204, 200, 200}
            << QStringList{"", "{\"email\":\"ana@zorv.es\",\"email_verified\":false}", "",
                           "{\"email\":\"ana@zorv.es\",\"email_verified\":true}", "{\"tokens\":1000}"};
        // In turn: a domain without a dot, a password of 5 characters, and two requests without
        // parameters. Even the sign-in is 422 here and not 401, because it has nothing to check
        // against an account.
        QTest::newRow("bad bodies") << QStringList{"POST /cloud/signup?email=ana%40zorv&password=secreto1",
                                                   "POST /cloud/signup?email=ana%40zorv.es&password=12345",
                                                   "POST /cloud/signup", "POST /cloud/signin"}
                                    << QList<int>{422, 422, 422, 422} << QStringList{"", "", "", ""};
        // The order matters: the account must exist for the 409, and the sign-out makes the last
        // read depend on the final sign-in and not on the session opened by signing up.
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
        // Bodies are compared as text, so the order of the members is part of what this row
        // expects.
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
        // One service for the whole row: the session opened by one step is what the following
        // steps act on.
        StandInService service;
        QVERIFY(service.port);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // A step is split at its space, "GET /cloud/" into the method and the path. A path
            // must therefore hold no raw space of its own, or the rest of it would be dropped.
            const QStringList parts = steps[i].split(u' ');
            const HttpReply reply = service.send(parts[0].toLatin1(), parts[1]);
            // The message names the step and its status, because the steps of a row share this
            // line and the line number alone would not tell them apart.
            QVERIFY2(reply.status == statuses[i], qPrintable(steps[i] + QStringLiteral(" gave %1").arg(reply.status)));
            if (!bodies[i].isEmpty())
                QCOMPARE(QString::fromUtf8(reply.body), bodies[i]);
        }
    }

    void verificationCompletesByItself()
    {
        AgentStandIn::Options options;
        // 200 ms has to outlast the requests up to the first read, which must still see false, and
        // stay well below the five seconds that QTRY_VERIFY waits by default.
        options.verifyAfterMs = 200;
        StandInService service(options);
        QCOMPARE(service.send("POST", QStringLiteral("/cloud/signup?email=a%40b.es&password=secreto1")).status, 204);
        QCOMPARE(service.send("POST", QStringLiteral("/cloud/verify_email")).status, 204);
        QVERIFY(service.send("GET", QStringLiteral("/cloud/")).body.contains("\"email_verified\":false"));
        // The macro evaluates its expression again on each try, so a new request is sent until the
        // flag has changed.
        QTRY_VERIFY(service.send("GET", QStringLiteral("/cloud/")).body.contains("\"email_verified\":true"));
    }

    // Follows one run from start to finish through the client classes: the live events, the stored
    // branch, a second stream that joins later, and a branch forked from the result. The later
    // parts use the chat, run and event list of the first, so their order cannot be changed.
    void runStreamsTheDemoAgent()
    {
        StandInService service;
        auto &client = service.client;
        service.signUp();
        const QString chatId = runTask(client.newChat());
        QCOMPARE(json::serialize(runTask(client.chatState(chatId))), QStringLiteral("{\"branch_id\":\"main\"}"));
        runTask(client.postChatMessage(chatId, std::nullopt, QStringLiteral("usa una herramienta"), {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
        // Checked before the stream is opened, while the run is still going. The same lookup
        // further down must fail once it has ended.
        QVERIFY(runTask(client.runs()).as_object().contains(json::fromQString(runId)));

        QStringList types;
        QList<qint64> seqs;
        QString endType;
        zorv::RunStream stream(client.webSocketBase(), runId, 0,
                               [&](const boost::json::value &event) {
                                   types << json::stringOr(event.at("event_type"));
                                   // The numbers are kept beside the types because resuming counts
                                   // by them.
                                   seqs << event.at("seq").as_int64();
                               },
                               [&](const zorv::RunEnd &end) { endType = end.terminalType; });
        // The answer is streamed at the service's normal pace, so this wait is longer than the
        // default five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(endType, QStringLiteral("run.completed"), 10000);
        // The human message was posted before the run and has no event in it, which is why the
        // tool call comes first.
        QCOMPARE(types.first(), QStringLiteral("message.created")); // the tool call, unresolved
        QCOMPARE(types.at(1), QStringLiteral("message.updated"));   // resolved
        QVERIFY(types.contains(QStringLiteral("message.chunk")));
        // Numbers start at 1 and have no gaps: index 0 holds 1, index 1 holds 2. The resumed
        // stream below relies on this when it turns a sequence number into a position in types.
        for (qsizetype i = 0; i < seqs.size(); ++i)
            QCOMPARE(seqs[i], i + 1);

        // The branch as the service now sees it matches the fingerprint of its last event.
        const auto messages = runTask(client.chatMessages(chatId, std::nullopt)).as_object();
        // The client's own function computes the branch fingerprint from the message fingerprints,
        // taken in branch order. Service and client must derive the same value, or the client
        // could not tell whether its copy of a branch is up to date.
        QStringList fingerprints;
        for (const auto &entry : messages.at("messages").as_array())
            fingerprints << json::stringOr(entry.at("fingerprint"));
        QCOMPARE(fingerprints.size(), 3); // human, tool, ai
        QCOMPARE(json::stringOr(messages.at("branch_fingerprint")), zorv::RunStream::branchFingerprint(fingerprints));
        QVERIFY(!runTask(client.runs()).as_object().contains(json::fromQString(runId)));

        // Resuming from the middle replays exactly what followed.
        QStringList tail;
        QString tailEnd;
        // The 2 means that events 1 and 2 are already known, so the replay begins with event 3, at
        // index 2 of types. The run is over by now, so these events come from what the service
        // kept.
        zorv::RunStream resumed(client.webSocketBase(), runId, 2,
                                [&](const boost::json::value &event) { tail << json::stringOr(event.at("event_type")); },
                                [&](const zorv::RunEnd &end) { tailEnd = end.terminalType; });
        QTRY_COMPARE(tailEnd, QStringLiteral("run.completed"));
        QCOMPARE(tail, types.mid(2));

        // A branch forks before the given message.
        const QString firstId = json::stringOr(messages.at("messages").as_array()[0].at("message").at("id"));
        const QString branch = runTask(client.createBranch(chatId, QStringLiteral("main"), firstId, true, QStringLiteral("edit")));
        // The name is built from the prefix passed in, then a number, then a part the test leaves
        // open.
        QVERIFY(branch.startsWith(QStringLiteral("edit-1-")));
        const auto tree = runTask(client.chatTree(chatId)).as_object();
        QCOMPARE(json::stringOr(tree.at("branches").at(json::fromQString(branch)).at("entrypoint")), QStringLiteral("root-message"));
        // After the fork the chat's state names the new branch, so a read without a branch would
        // no longer show the first conversation.
        QCOMPARE(json::serialize(runTask(client.chatState(chatId))), QStringLiteral("{\"branch_id\":\"%1\"}").arg(branch));
        QCOMPARE(runTask(client.chatMessages(chatId, branch)).at("messages").as_array().size(), size_t(0));
    }

    void badInputIsRefusedCleanly_data()
    {
        // Every endpoint that reads a body or an id, with bodies that are wrong in different ways.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // CHAT is a placeholder that the test replaces with a real chat's id, and nope is an id
        // that does not exist. With real ids the refusal must come from the body or the
        // parameters; with nope it may come from the id alone.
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
        // The method and path form the row's name, so a failure tells which endpoint gave it.
        for (const auto &[method, path] : endpoints)
            QTest::newRow(qPrintable(method + ' ' + path)) << method << path;
    }

    void badInputIsRefusedCleanly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        StandInService service;
        auto &client = service.client;
        // Signed up first, so that requests are not refused merely for lack of a session.
        service.signUp();
        const QString chatId = runTask(client.newChat());
        const QString target = QString(path).replace(QStringLiteral("CHAT"), chatId);
        // Five ways to be wrong: text that is not JSON, an array, null, an object without the
        // expected members, and an object with known member names holding values of the wrong
        // type.
        for (const QByteArray &body : {QByteArray("{"), QByteArray("[]"), QByteArray("null"), QByteArray("{\"x\":1}"),
                                      QByteArray("{\"content\":7,\"title\":[],\"key\":{},\"loader\":\"x\",\"kind\":1}")}) {
            const HttpReply reply = service.send(method, target, body);
            // Only 4xx passes. A success would mean the bad input was taken, and a 5xx that
            // handling it went wrong. The body sent is quoted because the loop shares this line.
            QVERIFY2(reply.status >= 400 && reply.status < 500, qPrintable(QStringLiteral("%1 gave %2").arg(QString::fromUtf8(body)).arg(reply.status)));
            // The refusal itself must be a JSON object with a detail member, the shape the account
            // endpoints use too.
            const auto detail = json::parse(reply.body);
            QVERIFY2(detail && detail->is_object() && detail->as_object().contains("detail"), reply.body.constData());
        }
        // After the five bad requests the same service must still answer.
        QCOMPARE(service.send("GET", QStringLiteral("/health")).status, 200);
    }

    void concurrentRunsKeepToTheirChats()
    {
        StandInService service;
        auto &client = service.client;
        service.signUp();
        QStringList chats;
        // Shared by both streams, and declared before them so that it outlives their handlers.
        QStringList ends;
        // Sized before the loop because each handler keeps a reference to its own element.
        // Appending to the list later could move the elements and leave those references dangling.
        QList<QStringList> types(2);
        // The streams must live past their turn of the loop, or they would be gone before their
        // runs end. Holding pointers means that growth of the vector does not move the streams
        // themselves.
        std::vector<std::unique_ptr<zorv::RunStream>> streams;
        for (const QString &prompt : {QStringLiteral("primero"), QStringLiteral("segundo")}) {
            const QString chatId = runTask(client.newChat());
            runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
            const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
            chats << chatId;
            // The chat was appended just above, so size minus one is its index: 0 for primero, 1
            // for segundo.
            QStringList &seen = types[chats.size() - 1];
            streams.push_back(std::make_unique<zorv::RunStream>(
                client.webSocketBase(), runId, 0,
                [&seen](const boost::json::value &event) { seen << json::stringOr(event.at("event_type")); },
                [&ends](const zorv::RunEnd &end) { ends << end.terminalType; }));
        }
        // Both runs must still be going here, which holds only because the loop starts them
        // without waiting for either to end.
        QCOMPARE(runTask(client.runs()).as_object().size(), size_t(2));
        QCOMPARE(runTask(client.chatIds()), chats); // in the order they were made
        // A message posted while a run is going is taken.
        runTask(client.postChatMessage(chats[0], std::nullopt, QStringLiteral("y otra cosa"), {}));
        // Both entries are the same text, so the comparison does not depend on which run finishes
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(ends, (QStringList{"run.completed", "run.completed"}), 10000);
        // The run on that branch is told to reload it; the other one is not.
        QCOMPARE(types[0].count(QStringLiteral("run.sync_required")), 1);
        QCOMPARE(types[1].count(QStringLiteral("run.sync_required")), 0);
        for (int i = 0; i < 2; ++i) {
            // Ends up as the last ai text of the chat. The answer quotes its prompt, so finding
            // primero in the first chat and segundo in the second shows that the runs did not mix.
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
        // With 10 tokens the run can still be started; the shortage shows as its terminal event
        // and not as a refused request. The second row keeps 1000, so that its failure comes from
        // the word in the prompt.
        QTest::newRow("out of tokens") << "hola" << 10 << "run.unsufficient_tokens";
        QTest::newRow("failure on request") << "por favor falla" << 1000 << "run.failed";
    }

    void runEndings()
    {
        QFETCH(QString, prompt);
        QFETCH(int, tokens);
        StandInService service;
        auto &client = service.client;
        // Has to come before the sign-up. Starting a run while signed out gives 400, where the
        // account endpoints give 401.
        QCOMPARE(service.send("POST", QStringLiteral("/runs/")).status, 400); // signed out
        service.signUp();
        // Sets the balance after the sign-up, which brings its own, and before the run that is to
        // meet it.
        service.send("POST", QStringLiteral("/_standin/tokens?tokens=%1").arg(tokens));
        const QString chatId = runTask(client.newChat());
        runTask(client.postChatMessage(chatId, std::nullopt, prompt, {}));
        const QString runId = runTask(client.startRun(chatId, QStringLiteral("main"), QStringLiteral("zorv")));
        QString end;
        zorv::RunStream stream(client.webSocketBase(), runId, 0, {}, [&](const zorv::RunEnd &e) { end = e.terminalType; });
        // Waits for any end at all and compares afterwards, so that a wrong ending is reported by
        // name at once and not as a timeout.
        QTRY_VERIFY(!end.isEmpty());
        QTEST(end, "end");
    }

    void streamPace_data()
    {
        QTest::addColumn<double>("tokensPerSecond");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("characters");
        // At 4 characters a token, 64 characters are 16 tokens; one such chunk every 20 ms makes
        // 50 × 16 = 800 tokens a second.
        QTest::newRow("benchmark") << 800.0 << 20 << 64;
        QTest::newRow("default") << 100.0 << 20 << 8;
        // One token at 60 a second is due every 16.67 ms, rounded to 17. That gives about 58.8
        // tokens a second, inside the 5% the test allows.
        QTest::newRow("one token, interval rounded") << 60.0 << 17 << 4;
        // One token at a time would need a chunk every 13.3 ms. Two tokens are due every 26.67 ms,
        // rounded to 27, which gives about 74.1 a second.
        QTest::newRow("two tokens, interval rounded") << 75.0 << 27 << 8;
        // Below the rate of the faster rows the chunk stays at one token and the interval grows:
        // 10 a second is one every 100 ms.
        QTest::newRow("slow") << 10.0 << 100 << 4;
        // The interval stays at 20 ms and the chunk takes the load: 50 chunks a second of 100
        // tokens, or 400 characters.
        QTest::newRow("very fast: bigger chunks, not more") << 5000.0 << 20 << 400;
    }

    void streamPace()
    {
        QFETCH(double, tokensPerSecond);
        const auto pace = ChatStandIn::paceFor(tokensPerSecond);
        QTEST(pace.intervalMs, "intervalMs");
        QTEST(pace.characters, "characters");
        QCOMPARE(pace.characters % ChatStandIn::charactersPerToken, 0); // whole tokens
        // Works the rate back from the pace: characters over characters per token gives the tokens
        // in a chunk, and 1000 over the interval gives the chunks in a second. For 8 characters
        // every 27 ms that is 2 × 37.04 = 74.07.
        const double achieved = 1000.0 * pace.characters / ChatStandIn::charactersPerToken / pace.intervalMs;
        // The tolerance is relative, since rounding to whole milliseconds weighs more on short
        // intervals than on long ones.
        QVERIFY2(std::abs(achieved - tokensPerSecond) <= tokensPerSecond * 0.05, qPrintable(QString::number(achieved)));

        // The service's option reaches its demo agent.
        AgentStandIn::Options options;
        options.streamTokensPerSecond = tokensPerSecond;
        AgentStandIn agent(options);
        // The demo agent is a QObject child of the service, which is how a test reaches its pace.
        // The service does not have to listen for this.
        const auto *chats = agent.findChild<ChatStandIn *>();
        QCOMPARE(chats->chunkIntervalMs, pace.intervalMs);
        QCOMPARE(chats->chunkCharacters, pace.characters);
    }

    // Rows with one trigger word fix the vocabulary; rows with two fix the precedence. Together
    // they say that running out of tokens wins over failure, and that failure, error and image
    // each win over tool.
    void demoPicksByWords_data()
    {
        using Demo = ChatStandIn::Demo;
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<Demo>("demo");
        QTest::newRow("greeting") << "hola" << Demo::Echo;
        QTest::newRow("tokens alone are no trigger") << "¿cuántos tokens tengo?" << Demo::Echo;
        QTest::newRow("demo, any case") << "Hazme una DEMO" << Demo::Markdown;
        QTest::newRow("markdown") << "enséñame markdown" << Demo::Markdown;
        QTest::newRow("herramienta") << "usa una herramienta" << Demo::Tool;
        QTest::newRow("tool") << "use a tool" << Demo::Tool;
        QTest::newRow("error before tool") << "una herramienta con error" << Demo::ToolError;
        QTest::newRow("imagen before tool") << "usa la herramienta de imagen" << Demo::Image;
        QTest::newRow("image") << "draw an image" << Demo::Image;
        // The prompt holds demo and markdown as well, so this row also places the long answer
        // ahead of the Markdown one.
        QTest::newRow("larga") << "una demo larga de markdown" << Demo::Long;
        QTest::newRow("long") << "a long answer" << Demo::Long;
        QTest::newRow("falla before tool") << "la herramienta falla" << Demo::Failure;
        QTest::newRow("fail") << "please fail" << Demo::Failure;
        QTest::newRow("sin tokens") << "me he quedado sin tokens" << Demo::OutOfTokens;
        QTest::newRow("out of tokens before fail") << "fail: out of tokens" << Demo::OutOfTokens;
    }

    void demoPicksByWords()
    {
        QFETCH(QString, prompt);
        QTEST(ChatStandIn::demoFor(prompt), "demo");
    }

    // The opening is the answer's first line without its last character. The language follows the
    // prompt, including its style of quotation marks, and a word of neither language gets Spanish.
    void answerNamesEveryDemo_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("opening");
        QTest::newRow("spanish") << "hola, ¿qué tal?" << "Has dicho: «hola, ¿qué tal?»";
        QTest::newRow("spanish by default") << "xyzzy" << "Has dicho: «xyzzy»";
        QTest::newRow("english") << "hello, what can you do?" << "You said: “hello, what can you do?”";
    }

    void answerNamesEveryDemo()
    {
        QFETCH(QString, prompt);
        StandInService service;
        service.signUp();
        const DemoRun run = runDemo(service, prompt);
        QCOMPARE(run.end, QStringLiteral("run.completed"));
        const QString answer = run.lastText(QStringLiteral("ai"));
        // Takes the text up to the first line break and drops one character, so the rows need not
        // spell the closing mark of that line.
        QTEST(answer.section(u'\n', 0, 0).chopped(1), "opening");

        // Every word it shows in bold chooses a demo, and together they choose them all.
        using Demo = ChatStandIn::Demo;
        // Held as int so that the demos can be sorted and compared as plain numbers.
        QList<int> named;
        static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
        for (auto it = bold.globalMatch(answer); it.hasNext();) {
            const QString word = it.next().captured(1);
            const Demo demo = ChatStandIn::demoFor(word);
            // Echo is what a prompt without a trigger gets, so a bold word that yields it would
            // advertise a demo that typing the word does not start.
            QVERIFY2(demo != Demo::Echo, qPrintable(word));
            named << int(demo);
        }
        std::sort(named.begin(), named.end());
        // Several bold words may choose the same demo. std::unique removes only neighbours that
        // are equal, so the sort has to come first.
        named.erase(std::unique(named.begin(), named.end()), named.end());
        // The found list is sorted by enumerator value, so this one must name the demos in rising
        // order of value too. Reordering the Demo enumerators means reordering it here.
        QCOMPARE(named, (QList<int>{int(Demo::Markdown), int(Demo::Tool), int(Demo::ToolError), int(Demo::Image),
                                    int(Demo::Long), int(Demo::Failure), int(Demo::OutOfTokens)}));
    }

    // The roles are those of the finished branch, prompt included. The row names matter as well:
    // demoRuns chooses its extra checks by them, so a renamed row would lose those checks without
    // failing.
    void demoRuns_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("roles");
        QTest::newRow("echo") << "hola" << "run.completed" << QStringList{"human", "ai"};
        QTest::newRow("markdown") << "una demo, por favor" << "run.completed" << QStringList{"human", "ai"};
        QTest::newRow("tool") << "usa una herramienta" << "run.completed" << QStringList{"human", "tool", "ai"};
        // The failing tool ends the run as failed: a resolved call cannot say it failed.
        QTest::newRow("tool error") << "provoca un error" << "run.failed" << QStringList{"human", "ai", "tool"};
        QTest::newRow("image") << "un faro en la costa, en imagen" << "run.completed" << QStringList{"human", "tool", "ai"};
        QTest::newRow("long") << "una respuesta larga" << "run.completed" << QStringList{"human", "ai"};
        // A run that fails on request has already put an ai message on the branch, unlike the run
        // without tokens below, which leaves the prompt alone.
        QTest::newRow("failure") << "falla" << "run.failed" << QStringList{"human", "ai"};
        QTest::newRow("out of tokens") << "me quedo sin tokens" << "run.unsufficient_tokens" << QStringList{"human"};
    }

    void demoRuns()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, roles);
        StandInService service;
        service.signUp();
        auto *chats = service.agent.findChild<ChatStandIn *>();
        // Overrides the pace of this row's service before the run starts, so that even the long
        // answer is through well inside runDemo's wait.
        chats->chunkIntervalMs = 1;
        chats->chunkCharacters = 997; // odd, so that chunks end anywhere
        const DemoRun run = runDemo(service, prompt);
        QTEST(run.end, "end");
        QCOMPARE(run.roles(), roles);
        // Whatever the run wrote, its last word on the branch matches the branch.
        if (roles.size() > 1)
            QCOMPARE(run.lastBranchFingerprint, run.branchFingerprint);

        // Every answer streams in chunks of the pace's size, each a prefix of the last.
        for (const auto &message : run.messages) {
            if (json::stringOr(message.at("role")) != u"ai")
                continue;
            const QString text = json::stringOr(message.at("content").at("text"));
            QVERIFY(!text.isEmpty());
            const QStringList chunks = run.chunksOf(json::stringOr(message.at("id")));
            // The last piece of a text does not come as a chunk. With 997 characters a chunk, a
            // text of 997 gives 996 / 997 = 0 chunks, one of 998 gives 1, and one of 1995 gives 2.
            QCOMPARE(chunks.size(), (text.size() - 1) / chats->chunkCharacters);
            qsizetype previous = 0;
            for (const QString &chunk : chunks) {
                QVERIFY(text.startsWith(chunk));
                // Chunks hold the text so far, so the growth since the previous one is the size of
                // the piece that was sent.
                const qsizetype added = chunk.size() - previous;
                // QString counts UTF-16 units, and a character outside the basic plane takes two.
                // When a cut would fall between them the chunk takes one unit more, 998 instead of
                // 997, and ends in the low half. The length test comes first, so back() is not
                // called on an empty chunk.
                const bool pairKeptWhole = added == chats->chunkCharacters + 1 && chunk.back().isLowSurrogate();
                QVERIFY2(added == chats->chunkCharacters || pairKeptWhole, qPrintable(QString::number(added)));
                previous = chunk.size();
            }
        }

        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString answer = run.lastText(QStringLiteral("ai"));
        if (tag == u"tool" || tag == u"tool error" || tag == u"image") {
            // A reference into run.messages, valid while run lives. first() throws if the branch
            // has no tool message.
            const auto &tool = run.first(QStringLiteral("tool")).at("content").as_object();
            QVERIFY(!tool.at("tool_input").as_object().empty());
            QVERIFY(tool.at("resolved").as_bool());
            QVERIFY(tool.at("tool_output").is_object());
            const auto *error = tool.at("tool_output").as_object().if_contains("error");
            // Must hold in both directions: the error is there for the failing tool and absent for
            // the other two. The call counts as resolved in each case, so the error member is what
            // tells them apart.
            QCOMPARE(error != nullptr, tag == u"tool error");
            if (error)
                QVERIFY(!json::textMember(*error, "message").isEmpty());
            // It was shown running before it was resolved.
            const QString toolId = json::stringOr(run.first(QStringLiteral("tool")).at("id"));
            // Exactly two events: created unresolved, then updated as resolved. A third event for
            // the call would fail this as surely as a missing one.
            QCOMPARE(run.toolStates(toolId), (QList<bool>{false, true}));
        }
        if (tag == u"markdown") {
            // A line that begins and ends with a bar, directly followed by a delimiter row such as
            // |---|:-:|. The second line is what makes it a table in Markdown.
            static const QRegularExpression table(QStringLiteral("^\\|.*\\|\\n\\|( *:?-+:? *\\|)+$"), QRegularExpression::MultilineOption);
            QVERIFY(answer.contains(table));
            QVERIFY(answer.contains(QStringLiteral("\n- [ ] ")));
            QVERIFY(answer.contains(QStringLiteral("\n- [x] ")));
            QVERIFY(answer.contains(QStringLiteral("\n```python\n")));
        }
        if (tag == u"markdown" || tag == u"image") {
            // The pictures its image lines show are there, except the one the image demo lost on purpose.
            const QStringList addresses = imageLines(answer);
            // Without this an answer that lost its images would pass, since the loop below would
            // have nothing to check.
            QVERIFY(!addresses.isEmpty());
            for (const QString &address : addresses) {
                // The pictures are fetched from the addresses as written in the answer, and the
                // bytes must decode as an image. A 200 with some other content would not do.
                const HttpReply reply = httpSend(service.network, "GET", QUrl(address));
                if (address.endsWith(u"/art-borrada"))
                    QCOMPARE(reply.status, 404);
                else
                    QVERIFY2(reply.status == 200 && !QImage::fromData(reply.body).isNull(), qPrintable(address));
            }
        }
        if (tag == u"image") {
            const QStringList addresses = imageLines(answer);
            // Two addresses are needed before indexes 0 and 1 are used below.
            QVERIFY(addresses.size() >= 2);
            const auto &made = run.first(QStringLiteral("tool")).at("content").at("tool_output").at("images").as_array();
            // The tool's output and the answer's artifacts describe the same pictures in the same
            // order, so they are compared index by index: address against image line, artifact id
            // against id.
            const auto &artifacts = run.first(QStringLiteral("ai")).at("artifacts").as_array();
            QCOMPARE(made.size(), size_t(2));
            QCOMPARE(artifacts.size(), made.size());
            for (size_t i = 0; i < made.size(); ++i) {
                QCOMPARE(json::textMember(made[i], "url"), addresses[qsizetype(i)]); // side by side, first in the answer
                QCOMPARE(json::textMember(artifacts[i], "id"), json::textMember(made[i], "artifact_id"));
                QCOMPARE(json::textMember(artifacts[i], "direction"), QStringLiteral("output"));
            }
            const QStringList lines = answer.split(u'\n');
            // Gives the index of the first line that contains the address, or the number of lines
            // if none does. Both addresses were taken from this answer, so both are found.
            const auto lineOf = [&lines](const QString &address) {
                return std::find_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(address); }) - lines.begin();
            };
            QCOMPARE(lineOf(addresses[1]), lineOf(addresses[0]) + 1); // consecutive lines: one group
        }
        if (tag == u"long") {
            // The length is held between the agent's constant and 2000 characters more, so the
            // answer may overshoot its target but has to stop soon after.
            QVERIFY(answer.size() >= ChatStandIn::longAnswerCharacters);
            QVERIFY(answer.size() < ChatStandIn::longAnswerCharacters + 2000);
            // Counts closing fences as well as opening ones, so 4 stands for two complete code
            // blocks.
            QVERIFY(answer.count(QStringLiteral("\n```")) >= 4);
            QVERIFY(answer.count(QStringLiteral("\n## ")) >= 10);
        }
        if (tag == u"failure")
            QVERIFY(!run.failure.isEmpty());
        if (tag == u"out of tokens")
            QCOMPARE(runTask(service.client.tokens()), 0.0); // the notice shows what is left
    }

    void seedChat_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("one") << "messages=1" << 200;
        QTest::newRow("odd") << "messages=7" << 200;
        QTest::newRow("benchmark size") << "messages=2000" << 200;
        QTest::newRow("none") << "messages=0" << 422;
        QTest::newRow("negative") << "messages=-4" << 422;
        QTest::newRow("not a number") << "messages=many" << 422;
        QTest::newRow("missing") << "" << 422;
        // One above the limit, taken from the constant so that the row stays at the edge if the
        // limit changes.
        QTest::newRow("too many") << QStringLiteral("messages=%1").arg(ChatStandIn::maxSeededMessages + 1) << 422;
    }

    void seedChat()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        StandInService service;
        const HttpReply reply = service.send("POST", QStringLiteral("/_standin/seed-chat?") + query);
        QCOMPARE(reply.status, status);
        // Both outcomes are JSON: a bare string with the chat's id on success, an object with
        // detail on refusal.
        const auto body = json::parse(reply.body);
        QVERIFY(body);
        if (status != 200) {
            QVERIFY(!json::textMember(*body, "detail").isEmpty());
            // A refused request must not leave an empty or half-filled chat behind.
            QVERIFY(runTask(service.client.chatIds()).isEmpty());
            return;
        }
        const QString chatId = json::stringOr(*body);
        QCOMPARE(runTask(service.client.chatIds()), QStringList{chatId});
        // The expected number is read back from the query, "messages=7" giving 7. The refused rows
        // have returned by now, so the text here is a number.
        const int count = query.section(u'=', 1).toInt();
        const auto branch = runTask(service.client.chatMessages(chatId, std::nullopt)).as_object();
        // Refers into branch, which therefore has to be a named variable that lives to the end of
        // the test.
        const auto &messages = branch.at("messages").as_array();
        QCOMPARE(messages.size(), size_t(count));
        QStringList fingerprints;
        QSet<QString> ids;
        QStringList answers;
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto &message = messages[i].at("message");
            // Even positions are human and odd ones ai, so a chat of 7 begins and ends with a
            // human message.
            QCOMPARE(json::textMember(message, "role"), QString::fromLatin1(i % 2 ? "ai" : "human"));
            const QString text = json::textMember(message.at("content"), "text");
            QVERIFY(!text.trimmed().isEmpty());
            if (i % 2)
                answers << text;
            ids << json::textMember(message, "id");
            fingerprints << json::textMember(messages[i], "fingerprint");
        }
        // A set drops duplicates, so the sizes agree only if no two messages share an id.
        QCOMPARE(ids.size(), count);
        QCOMPARE(json::stringOr(branch.at("branch_fingerprint")), zorv::RunStream::branchFingerprint(fingerprints));
        // A chat of 1 or 7 messages has too few answers to show all the kinds, so variety is asked
        // of the large one alone.
        if (count >= 2000) {
            // Answers of every kind a thread shows, and of very different lengths.
            const QString all = answers.join(u'\n');
            for (const QString &block : {QStringLiteral("^\\|(:?-+:?\\|)+$"), QStringLiteral("^```\\w+$"), QStringLiteral("^- \\[[ x]\\] "),
                                         QStringLiteral("^## "), QStringLiteral("^> ")})
                QVERIFY2(all.contains(QRegularExpression(block, QRegularExpression::MultilineOption)), qPrintable(block));
            const auto [shortest, longest] = std::minmax_element(answers.begin(), answers.end(),
                                                                 [](const QString &a, const QString &b) { return a.size() < b.size(); });
            // Compares the longest answer with the shortest by length. At 2000 messages there are
            // 1000 answers, so both iterators point at real entries.
            QVERIFY(longest->size() > 10 * shortest->size());
        }
    }

    void toolsService()
    {
        ToolsStandIn service;
        // The pause between pieces lets the output reach the client in several parts, which the
        // count of at least 3 below depends on.
        service.pieceIntervalMs = 40;
        const quint16 port = service.listen(0);
        QNetworkAccessManager network;
        zorv::ToolsServiceClient tools(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), &network);

        const auto document = boost::json::parse("{\"mcpServers\":{\"weather\":{\"command\":\"npx\"}},\"metadata\":{\"pkg_ui_metadata\":{\"id\":\"weather_mcp\",\"display_name\":\"Weather\"}}}");
        // The id returned comes from the package metadata, not from the name of the server in the
        // map, which is just weather.
        QCOMPARE(runTask(tools.installMcp(document)), QStringLiteral("weather_mcp"));
        try {
            // The document is well-formed but names no server. The exception is caught by hand
            // because its status is checked too, which QVERIFY_THROWS_EXCEPTION does not do.
            runTask(tools.installMcp(boost::json::parse("{\"mcpServers\":{}}")));
            QFAIL("an empty server map was accepted");
        } catch (const zorv::ApiError &error) {
            QCOMPARE(error.status(), 422);
        }

        QStringList pieces;
        runTask(tools.initializeMcp(QStringLiteral("weather_mcp"), [&](const QString &text) { pieces << text; }));
        QVERIFY(pieces.size() >= 3);
        const QString output = pieces.join(QString());
        // The terminal's colour sequence, green here, must reach the caller untouched: stripping
        // or interpreting it is not the client's part.
        QVERIFY(output.contains(QStringLiteral("\x1b[32m")));
        QVERIFY(output.contains(QStringLiteral("0,00 €\n"))); // the split character arrived whole
        // U+FFFD is what a decoder puts in place of broken UTF-8. It would appear if the three
        // bytes of the euro sign were split between two pieces and each piece were decoded by
        // itself.
        QVERIFY(!output.contains(QChar(0xFFFD)));
        QCOMPARE(service.installedPackages().size(), size_t(1));
        QCOMPARE(json::stringOr(service.installedPackages()[0].at("package_id")), QStringLiteral("weather_mcp"));

        runTask(tools.reloadActionDb());
        runTask(tools.uninstallMcp(QStringLiteral("weather_mcp")));
        QVERIFY(service.installedPackages().empty());
        // The package is already gone, so a second removal is an error and not a silent success.
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.uninstallMcp(QStringLiteral("weather_mcp"))));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.initializeMcp(QStringLiteral("nope"), {})));

        const auto plugins = runTask(tools.listPlugins()).as_array();
        QCOMPARE(plugins.size(), size_t(40));
        QCOMPARE(json::stringOr(plugins[0].at("plugin_id")), QStringLiteral("weather"));
        runTask(tools.downloadPlugin(QStringLiteral("calendar")));
        // Index 1 is the calendar plugin. The list is fetched again for each check, since an
        // earlier result is a copy and would not show the change.
        QVERIFY(runTask(tools.listPlugins()).as_array()[1].at("installed").as_bool());
        runTask(tools.uninstallPlugin(QStringLiteral("calendar")));
        QVERIFY(!runTask(tools.listPlugins()).as_array()[1].at("installed").as_bool());
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(tools.downloadPlugin(QStringLiteral("nope"))));
    }

    void agentCatalogue()
    {
        StandInService service;
        ToolsStandIn toolsService;
        // The agent service asks for the tools service's packages through this function, so the
        // two share one view without a request between them. What it returns reaches the catalogue
        // at a reload, as the checks further down show.
        service.agent.setInstalledPackages([&] { return toolsService.installedPackages(); });
        const quint16 toolsPort = toolsService.listen(0);
        auto &client = service.client;
        zorv::ToolsServiceClient tools(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(toolsPort)), &service.network);

        try {
            // Must run before the sign-up, since the catalogue of models is refused with 401 only
            // without a session.
            runTask(client.models(false));
            QFAIL("models answered while signed out");
        } catch (const zorv::ApiError &error) {
            QCOMPARE(error.status(), 401);
        }
        service.signUp();
        const auto models = runTask(client.models(true)).as_object();
        QVERIFY(models.contains("openai:gpt-5.4-mini"));
        // Every price that names an amount names it in one unit, so the chooser's meters compare.
        for (const auto &member : models) {
            const QString pricing = json::textMember(member.value(), "pricing");
            // Prices without a digit, and a plain 0, name no amount and are passed over. The
            // others must end in the same unit.
            if (pricing.contains(QRegularExpression(QStringLiteral("[0-9]"))) && pricing != u"0")
                QVERIFY2(pricing.endsWith(u" tokens / 1K"), qPrintable(pricing));
        }

        auto agents = runTask(client.agents()).as_object();
        // Boost.JSON objects keep the order in which members were inserted, so the order of the
        // agents can be compared and not just their presence.
        QStringList order;
        for (const auto &member : agents)
            order << json::toQString(member.key());
        QCOMPARE(order, (QStringList{"zorv", "atlas", "nova", "scribe"}));
        QVERIFY(!agents.at("atlas").at("state").at("available").as_bool());

        runTask(client.editAgent(QStringLiteral("zorv"), QStringLiteral("metadata.display_name"), "Nova")); // read back under frontend_info
        runTask(client.setAgentModel(QStringLiteral("zorv"), QStringLiteral("google/gemini-3-pro")));
        runTask(client.changeAgentPackage(QStringLiteral("zorv"), QStringLiteral("remove"), QStringLiteral("files")));
        // Fetched again because agents is a copy from before the three edits.
        agents = runTask(client.agents()).as_object();
        QCOMPARE(json::stringOr(agents.at("zorv").at("frontend_info").at("display_name")), QStringLiteral("Nova"));
        QCOMPARE(json::stringOr(agents.at("zorv").at("config").at("model")), QStringLiteral("google/gemini-3-pro"));
        // The agent had web and files; removing files must leave the other in place.
        QCOMPARE(json::serialize(agents.at("zorv").at("config").at("packages")), QStringLiteral("[\"web\"]"));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(client.setAgentModel(QStringLiteral("zorv"), QStringLiteral("nope"))));

        // An MCP server's package joins the catalogue on the next reload, and leaves it the same way.
        runTask(tools.installMcp(boost::json::parse("{\"mcpServers\":{\"s\":{}},\"metadata\":{\"pkg_ui_metadata\":{\"id\":\"notes_mcp\","
                                                    "\"display_name\":\"Notes\",\"source\":\"mcp\",\"type\":\"tool\",\"categories\":[\"text\"],"
                                                    "\"description\":\"Keeps notes\",\"failed\":false,\"error\":null,\"uses_icon\":false,"
                                                    "\"icon_url\":null,\"frontend_hints\":[]}}}")));
        // Installing alone changes nothing in the catalogue. This check has to stand between the
        // installation and the reload to show that the reload brings the package in.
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
            // Its tools are listed under its id.
            QVERIFY(runTask(client.tools()).as_object().contains("mcp:notes_mcp.search"));
        }
        runTask(tools.downloadPlugin(QStringLiteral("weather")));
        runTask(client.reloadPackages());
        // A downloaded plugin joins the same catalogue as the MCP packages, told apart by its
        // source.
        QCOMPARE(json::stringOr(runTask(client.packages()).at("weather").at("source")), QStringLiteral("plugin"));
        runTask(tools.uninstallMcp(QStringLiteral("notes_mcp")));
        runTask(client.reloadPackages());
        QVERIFY(!runTask(client.packages()).as_object().contains("notes_mcp"));
        // The tools of a package must leave together with it, or an agent could be offered a tool
        // that no longer has a server.
        QVERIFY(!runTask(client.tools()).as_object().contains("mcp:notes_mcp.search"));

        runTask(client.deleteAgent(QStringLiteral("atlas")));
        QVERIFY(!runTask(client.agents()).as_object().contains("atlas"));
        QVERIFY_THROWS_EXCEPTION(zorv::ApiError, runTask(client.deleteAgent(QStringLiteral("atlas"))));
        QCOMPARE(runTask(client.defaultPrompt()).isEmpty(), false);

        // A wizard's record becomes a catalogue entry shaped like the others, at the end.
        const auto created = boost::json::parse("{\"agent_id\":\"chef\",\"display_name\":\"Chef\",\"model_id\":\"openai:gpt-4.1-nano\","
                                                "\"prompt\":\"You cook.\",\"description\":\"Recipes\",\"visuals\":{\"accent_color\":\"#ff0000\","
                                                "\"accent_color_secondary\":\"#00ff00\",\"glow_color\":\"#0000ff\"}}");
        // The record is flat, while the catalogue entry is nested: display_name and visuals move
        // under frontend_info, and model_id becomes config.model.
        runTask(client.newAgent(created));
        agents = runTask(client.agents()).as_object();
        // Members keep insertion order, so the element before end() is the agent added last.
        QCOMPARE(json::toQString((agents.end() - 1)->key()), QStringLiteral("chef"));
        QCOMPARE(json::stringOr(agents.at("chef").at("frontend_info").at("display_name")), QStringLiteral("Chef"));
        QCOMPARE(json::stringOr(agents.at("chef").at("frontend_info").at("visuals").at("glow_color")), QStringLiteral("#0000ff"));
        QCOMPARE(json::stringOr(agents.at("chef").at("config").at("model")), QStringLiteral("openai:gpt-4.1-nano"));
        QVERIFY(agents.at("chef").at("state").at("available").as_bool());
        try {
            // The same record again: the id chef is taken, which is a conflict, 409, and not bad
            // input.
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
        // Gathers the bytes of every connection, so it has to be cleared before each new request
        // is awaited, or the old text would satisfy the next check.
        QByteArray received;
        connect(&zorv, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = zorv.nextPendingConnection();
            // The socket is captured by value because it is a local of the outer handler, which
            // has returned by the time data arrives. Nothing is written back; the launcher gets no
            // answer to its request here.
            connect(socket, &QTcpSocket::readyRead, this, [&, socket] { received += socket->readAll(); });
        });
        // Built after listen(), since the port is chosen by the system and is not known before.
        LauncherStandIn launcher(zorv.serverPort());
        const quint16 port = launcher.listen(0);
        QNetworkAccessManager network;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body, QByteArray("{}"));
        launcher.setFailedUpdate(QStringLiteral("download"), QStringLiteral("0.2.3"), QStringLiteral("disk full"));
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body,
                 QByteArray("{\"last_result\":{\"ok\":false,\"phase\":\"download\",\"version\":\"0.2.3\",\"error\":\"disk full\"}}"));
        // Dismissing clears the stored failure, so the status goes back to the empty object it had
        // at the start.
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update/dismiss"))).status, 204);
        QCOMPARE(send(network, "GET", QUrl(base + QStringLiteral("/update/status"))).body, QByteArray("{}"));
        // An update without a body names no version and is refused, so it must not stop Zorv.
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update"))).status, 422);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("restart"));
        launcher.setRestartMarker(marker);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/shutdown"))).status, 200);
        // The request to Zorv travels on a connection of its own and may arrive after the
        // launcher's reply, hence the wait.
        QTRY_VERIFY(received.startsWith("POST /kill HTTP/1.1"));
        // The marker separates the two reasons for stopping: it is absent after a plain shut-down
        // and present after an update, when Zorv is to be started again.
        QVERIFY(!QFile::exists(marker));

        // An accepted update stops Zorv to come back with the new version.
        received.clear();
        // Created before the request, because a spy records only signals emitted after it exists.
        QSignalSpy installed(&launcher, &LauncherStandIn::updateInstalled);
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/update")), "{\"version\":\"0.2.3\",\"channel\":\"prod\"}")
                     .status, 200);
        QTRY_VERIFY(received.startsWith("POST /kill HTTP/1.1"));
        QCOMPARE(installed.count(), 1);
        QCOMPARE(installed.at(0).at(0).toString(), QStringLiteral("0.2.3"));
        QVERIFY(QFile::exists(marker));

        // A shut-down takes the restart back.
        received.clear();
        // The marker from the update still exists at this point, so its absence below shows that
        // the shut-down removed it.
        QCOMPARE(send(network, "POST", QUrl(base + QStringLiteral("/shutdown"))).status, 200);
        QTRY_VERIFY(received.startsWith("POST /kill HTTP/1.1"));
        QVERIFY(!QFile::exists(marker));
    }
};

// Supplies main() with an application object, whose event loop the services and clients need. The
// moc file is included after it because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
QTEST_MAIN(StandInTest)
#include "tst_standin.moc"
