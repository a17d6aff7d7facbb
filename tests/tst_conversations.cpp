/*
 * Plays a chat client against a fake agent service and checks what happens between a message being
 * sent and its run ending: echo, image upload, post, run start, live events, then whatever was
 * queued meanwhile. Most tests build a service and a page on it, bring the chat to a state through
 * the provider's calls, and script refusals, held requests, lost replies or run events. They then
 * compare the chat's state, the view's rows and the service's own record of calls. Part of each
 * result is there when a call returns and part arrives through the event loop, so plain checks and
 * waiting QTRY_ checks are not interchangeable. Scripted answers have to be in place before the
 * request they are meant for. A few tests drive ChatRun, QueueModel and ThreadModel directly, with
 * no service.
 */
#include "chatviewmodel.h"
#include "conversationsprovider.h"
#include "coro.h"
#include "fakeagentservice.h"
#include "json.h"
#include "streamtextstore.h"
#include "threadmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Fields not set here keep QueuedItem's own defaults, so the rows given to QueueModel::apply()
// differ just in id, text and the editing flag.
QueuedItem queued(const QString &id, const QString &text, bool editing = false)
{
    QueuedItem item;
    item.id = id;
    item.text = text;
    item.editing = editing;
    return item;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the test of
// the same name, which then runs once per row. The class has no fields, so tests share nothing
// through it and can run alone.
class ConversationsTest : public QObject {
    Q_OBJECT
private slots:
    // Follows one message with an image from send() to a running run. The checks between send()
    // and the first QTRY_ line see what send() did before returning; the ones after it see what
    // the service's answers changed.
    void sendEchoesPostsAndRuns()
    {
        // The service is declared before the page in the tests that use both, so it is destroyed
        // after the page that was built on it.
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // The tester follows the model's signals and fails the test when an insert, removal or
        // change breaks the QAbstractItemModel contract, which the explicit row checks below would
        // not notice.
        QAbstractItemModelTester tester(page.view.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy has to exist before send(), because the scroll request is emitted while send()
        // is still running.
        QSignalSpy scrolls(&page.view, &ChatViewModel::scrollRequested);
        page.chats.send(u"  hola  "_qs, {image(u"att-1"_qs)});
        // The echo is there before any request answers.
        QCOMPARE(page.active().messages.size(), 1);
        // The "local-" prefix is what tells an echo from the service's own message; the last id
        // check of this test relies on the same prefix being gone.
        QVERIFY(entry::id(page.active().messages[0]).startsWith(u"local-"_qs));
        QCOMPARE(entry::text(page.active().messages[0]), u"hola"_qs);
        QCOMPARE(page.view.items()->count(), 2); // the text bubble and its image row
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls[0][0].toBool(), false); // two items at once: a jump
        // The run starts after the upload and the post, so once the phase is Running the service's
        // counts below are final and need no waiting.
        QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        QCOMPARE(service.count(u"POST /chats/%1/artifacts"_qs.arg(page.chatId())), 1);
        QCOMPARE(service.runs[service.runOrder.back()].agent, u"zorv"_qs);
        // The reload put the service's own message in place of the echo.
        QVERIFY(!entry::id(page.active().messages[0]).startsWith(u"local-"_qs));
        QVERIFY(page.view.working());
        QVERIFY(page.view.typing());
    }

    void sendThatDoesNothing_data()
    {
        // Each row has one reason to refuse the send: text that trims to nothing with no image
        // beside it, or a good text while the network is off.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("online");
        QTest::newRow("blanks only") << u"  \n "_qs << true;
        QTest::newRow("offline") << u"hola"_qs << false;
    }
    void sendThatDoesNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, online);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        page.chats.setOnline(online);
        // Counts the calls a send would cause: all POSTs, plus the reads of the run list and of
        // the cloud state that go with a send. Other reads are left out so that they cannot
        // disturb the comparison.
        const auto sendRequests = [&service] {
            return std::count_if(service.calls.begin(), service.calls.end(), [](const QString &call) {
                return call.startsWith(u"POST "_qs) || call == u"GET /runs/"_qs || call == u"GET /cloud/"_qs;
            });
        };
        // Starting the page already made some of these calls, so the count is compared with this
        // one and not with zero.
        const auto before = sendRequests();
        page.chats.send(text);
        // There is no event to wait for when nothing should happen. The pause gives a request sent
        // by mistake time to reach the service's log before the check.
        QTest::qWait(50);
        QVERIFY(page.active().messages.isEmpty());
        QCOMPARE(sendRequests(), before);
    }

    // A message the service would not take is not lost: the echo goes, and the message waits in
    // the queue with the reason until it is tried again.
    void failedPostKeepsTheMessageToRetry()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        // Answers are scripted by method and path, here a status and a JSON body. The text under
        // detail is what the queued item later shows as its error.
        service.failures[posts] = {500, R"({"detail": "The disk is full"})"};
        page.chats.send(u"hola"_qs, {image(u"att-1"_qs)});
        QTRY_VERIFY(!page.active().running());
        QTRY_VERIFY(page.active().messages.isEmpty());
        // A run is started after its message is posted, so a refused post leaves the service
        // without any run.
        QCOMPARE(service.runOrder.size(), 0);
        QCOMPARE(page.active().pending.size(), 1);
        const QueuedItem &unsent = page.active().pending[0];
        QCOMPARE(unsent.status, QueuedItem::Status::Failed);
        QCOMPARE(unsent.text, u"hola"_qs);
        QCOMPARE(unsent.attachments.size(), 1);
        QCOMPARE(unsent.error, u"The disk is full"_qs);
        QVERIFY(page.view.items()->items().isEmpty());
        // The thread has no rows now, yet the view still reports one while the unsent message
        // waits in the queue.
        QVERIFY(page.view.hasThread());
        // Without this the retry would meet the same scripted 500 and the message would go back to
        // Failed.
        service.failures.clear();
        page.chats.retryPending(unsent.id);
        QTRY_COMPARE(service.runOrder.size(), 1);
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        QVERIFY(page.active().pending.isEmpty());
    }

    void runStartRefusals_data()
    {
        // Both rows refuse the run with the same status; the text alone differs. The one that
        // speaks of being signed in makes the chat read the sign-in state again, the other is just
        // shown as the run's error.
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("signed in") << QByteArray("You must be Signed In to run agents") << true;
        QTest::newRow("other") << QByteArray("Agent busy") << false;
    }
    void runStartRefusals()
    {
        QFETCH(QByteArray, detail);
        QFETCH(bool, refreshes);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // The body is put together by hand, so a detail text in the table must not contain quotes
        // or backslashes, which would need escaping in JSON.
        service.failures[u"POST /runs/"_qs] = {400, "{\"detail\": \"" + detail + "\"}"};
        // The page has read the cloud state while starting, so the reads are counted from here on.
        const int checks = service.count(u"GET /cloud/"_qs);
        page.chats.send(u"hola"_qs);
        QTRY_COMPARE(page.active().runError.value_or(QString()), QString::fromUtf8(detail));
        QVERIFY(!page.active().running());
        // The running-state sync reads /cloud/ once per send; a refresh reads it once more.
        QTRY_COMPARE(service.count(u"GET /cloud/"_qs) - checks, refreshes ? 2 : 1);
    }

    // A message written while the agent works waits with its images, and goes with them.
    // Going from one loaded chat to another always jumps to the end of the one shown, however
    // many rows each has: the reader may have scrolled up in the one they left.
    void anotherChatOpensAtItsEnd()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString first = page.chatId();
        // Plays one exchange to its end in the active chat and leaves two rows, question and
        // answer. The agent's message has to come before the end: a completed run whose thread
        // still ends with the user's message would start another run. Building the id from the
        // text ("a-uno", "a-dos") keeps the two chats' answers apart.
        const auto answered = [&](const QString &text) {
            const QString runId = page.sendAndRun(service, text);
            QVERIFY(!runId.isEmpty());
            service.agentMessage(runId, u"message.created"_qs, u"a-"_qs + text, u"answer"_qs);
            service.end(runId, u"run.completed"_qs);
            QTRY_VERIFY(!page.active().running());
        };
        answered(u"uno"_qs);
        // The new chat becomes the active one, so the next exchange is played in it and not in the
        // first chat.
        const QString second = runTask(page.chats.newChat());
        QVERIFY(!second.isEmpty());
        answered(u"dos"_qs);
        // Both chats have two rows. A view that decided to scroll by comparing row counts would
        // see no difference between them, which is the case this test is after.
        QCOMPARE(page.view.items()->count(), 2);
        QSignalSpy scrolls(&page.view, &ChatViewModel::scrollRequested);
        // The second chat is shown at this point, so the order first, second, first makes each of
        // the three steps a real switch, and three scroll requests are expected.
        for (const QString &chatId : {first, second, first}) {
            runTask(page.chats.openChat(chatId));
            QTRY_COMPARE(page.chatId(), chatId);
            QTRY_COMPARE(page.view.items()->count(), 2);
        }
        QCOMPARE(scrolls.size(), 3);
        for (const QList<QVariant> &scroll : std::as_const(scrolls))
            QCOMPARE(scroll[0].toBool(), false);
    }

    // A message sent after a failed run takes the place of the run's error row at the end of the
    // thread (the count stays the same): it is scrolled to as any sent message is.
    void sendAfterAFailedRunScrollsToIt()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        QVERIFY(!runId.isEmpty());
        // The failure's text travels in the event's metadata under "error"; the chat keeps it as
        // runError, which the view shows as the row at the end.
        service.end(runId, u"run.failed"_qs, object{{"metadata", object{{"error", "Model overloaded"}}}});
        QTRY_VERIFY(!page.active().running());
        QVERIFY(page.active().runError);
        // Created after the failed run so that scrolls from the first message and from the error
        // row are not counted.
        QSignalSpy scrolls(&page.view, &ChatViewModel::scrollRequested);
        page.chats.send(u"otra vez"_qs);
        QTRY_VERIFY(!scrolls.isEmpty());
        // True asks for a smooth scroll. The error row leaves and the new message's row comes, one
        // for one, so the row count alone would give no reason to scroll.
        QCOMPARE(scrolls[0][0].toBool(), true);
    }

    void queueWhileRunningKeepsTheImages()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString first = page.sendAndRun(service, u"first"_qs);
        QVERIFY(!first.isEmpty());
        // The first message is already in the posted list. Its size marks where the queued ones
        // begin, and mid(posts) picks those out at the end.
        const int posts = service.posted.size();
        const QString uploads = u"POST /chats/%1/artifacts"_qs.arg(page.chatId());
        const int uploaded = service.count(uploads);
        // Each message queued takes the thread smoothly to its row at the end.
        QSignalSpy scrolls(&page.view, &ChatViewModel::scrollRequested);
        page.chats.send(u"  later  "_qs, {image(u"att-1"_qs), image(u"att-2"_qs)});
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls[0][0].toBool(), true);
        // Images without text make a valid message, unlike blank text with nothing attached, which
        // send() drops.
        page.chats.send(QString(), {image(u"att-3"_qs)});
        QCOMPARE(scrolls.size(), 2);
        QCOMPARE(page.active().pending.size(), 2);
        QCOMPARE(page.active().pending[0].text, u"later"_qs);
        QCOMPARE(page.active().pending[0].attachments.size(), 2);
        QCOMPARE(page.active().pending[1].attachments.size(), 1);
        // Queued items carry a "p-" id, as distinct from the "local-" id of an echo already in the
        // thread.
        QVERIFY(page.active().pending[0].id.startsWith(u"p-"_qs));
        QCOMPARE(page.view.queue()->count(), 2);
        QCOMPARE(page.view.queue()->data(page.view.queue()->index(0), QueueModel::ImageCountRole).toInt(), 2);
        // Neither text nor images may leave while the run goes on: the images of a queued message
        // are uploaded when the message itself is posted.
        QTest::qWait(30);
        QCOMPARE(service.posted.size(), posts);
        QCOMPARE(service.count(uploads), uploaded);
        service.agentMessage(first, u"message.created"_qs, u"a1"_qs, u"answer"_qs);
        service.end(first, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
        // Two images of the first queued message and one of the second make three uploads. All are
        // in by now, since the second run starts after the whole queue was posted.
        QCOMPARE(service.count(uploads) - uploaded, 3);
        // The order of writing is kept, and the message that has just an image is posted with an
        // empty text.
        QCOMPARE(service.posted.mid(posts), (QStringList{u"later"_qs, QString()}));
        QVERIFY(page.active().pending.isEmpty());
    }

    // Two queued messages are posted one after the other and share one new run, so the service
    // ends with two runs for three messages.
    void completedRunPostsTheQueueAndRunsAgain()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString first = page.sendAndRun(service, u"first"_qs);
        QVERIFY(!first.isEmpty());
        page.chats.send(u"second"_qs);
        page.chats.send(u"third"_qs);
        // An item open for editing is not held back when the run ends: it is posted with the text
        // it had, and the posted list below expects "third" unchanged.
        page.chats.beginEditPending(page.active().pending[1].id);
        service.agentMessage(first, u"message.created"_qs, u"a1"_qs, u"answer"_qs);
        // The tick stands for a chat that has come to rest, not for each run that ends. As a new
        // run follows here, the value must be the same afterwards.
        const int ticks = page.chats.finishedTick();
        service.end(first, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted, (QStringList{u"first"_qs, u"second"_qs, u"third"_qs}));
        QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        QVERIFY(page.active().pending.isEmpty());
        QCOMPARE(page.chats.finishedTick(), ticks);
        // The finished run's stream has to be closed when the next one opens; a count of two would
        // mean the old one was left behind.
        QCOMPARE(page.chats.openStreamCount(), 1);
    }

    void failedRunNeverFollowsUp_data()
    {
        // A failure event without a reason falls back to the text "Run failed.". Running out of
        // tokens is kept as a flag of its own, so that row expects no error text.
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("outOfTokens");
        QTest::newRow("failed with a reason") << u"run.failed"_qs << u"Model overloaded"_qs << false;
        QTest::newRow("failed without one") << u"run.failed"_qs << u"Run failed."_qs << false;
        QTest::newRow("out of tokens") << u"run.unsufficient_tokens"_qs << QString() << true;
    }
    void failedRunNeverFollowsUp()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, error);
        QFETCH(bool, outOfTokens);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // The event's extra data is derived from the expected text: the row with "Model
        // overloaded" sends it as metadata, the other two send null.
        const value reason = error == u"Model overloaded"_qs ? value(object{{"metadata", object{{"error", "Model overloaded"}}}})
                                                               : value(nullptr);
        const int ticks = page.chats.finishedTick();
        service.end(runId, terminal, reason);
        // The tick goes up once the end has been dealt with and no run follows, so the checks
        // after it can be made without waiting.
        QTRY_COMPARE(page.chats.finishedTick(), ticks + 1);
        // The branch still ends with the user's message, and no run follows.
        QCOMPARE(entry::role(page.active().messages.back()), u"human"_qs);
        QCOMPARE(service.runOrder.size(), 1);
        QCOMPARE(page.active().runError.value_or(QString()), error);
        QCOMPARE(page.active().insufficientTokens, outOfTokens);
        QCOMPARE(page.chats.openStreamCount(), 0);
    }

    // No agent message arrives here, so the thread still ends with the user's words when the run
    // completes, and a second run is started to answer them. This is why other tests send an agent
    // message before they end a run they want to be the last.
    void completedRunEndingWithTheUserRunsAgain()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.end(runId, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
    }

    // A stop ends the work: a new run starts only to answer what was queued and posted.
    void stopStartsAgainOnlyForTheQueue_data()
    {
        // An empty value means nothing is written while the run goes on; the other two leave a
        // message that the stopped run has not answered.
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("stopped before any output") << QString();
        QTest::newRow("a message queued meanwhile") << u"queued"_qs;
        QTest::newRow("a message sent now meanwhile") << u"steered"_qs;
    }
    void stopStartsAgainOnlyForTheQueue()
    {
        QFETCH(QString, meanwhile);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // The run is still going, so this message goes into the queue and is not posted yet.
        if (!meanwhile.isEmpty())
            page.chats.send(u"y esto"_qs);
        // "Send now" posts the queued message without waiting for the run's end. The test waits
        // for that post so that the stop below comes after it.
        if (meanwhile == u"steered") {
            page.chats.steerPending(page.active().pending[0].id);
            QTRY_COMPARE(service.posted.size(), 2);
        }
        page.chats.stop();
        // stop() only asks. The run goes on for the chat until the service reports run.stopped,
        // which the test sends itself a few lines down.
        QTRY_COMPARE(service.count(u"POST /runs/%1/stop"_qs.arg(runId)), 1);
        const int ticks = page.chats.finishedTick();
        service.end(runId, u"run.stopped"_qs);
        if (!meanwhile.isEmpty()) {
            // Two runs in both rows with a message: the one that was stopped and one that answers
            // "y esto", whether it was posted by the queue or sent now.
            QTRY_COMPARE(service.runOrder.size(), 2);
            QCOMPARE(service.posted, (QStringList{u"hola"_qs, u"y esto"_qs}));
            QTRY_COMPARE(page.active().run.phase(), ChatRun::Phase::Running);
        } else {
            QTRY_COMPARE(page.chats.finishedTick(), ticks + 1);
            // The tick already says that the chat rests; the pause catches a run that would start
            // late.
            QTest::qWait(50);
            QCOMPARE(service.runOrder.size(), 1);
            QVERIFY(!page.active().running());
        }
    }

    // Enter twice before the service has started the first run: one run, the second message queued.
    void aSecondMessageWhileSendingIsQueued()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // Holding the answer to the run's start keeps the chat between its post and a known run id
        // for as long as the test needs.
        service.hold(u"POST /runs/"_qs);
        page.chats.send(u"uno"_qs);
        // The chat counts as running from send() on, before the service knows of any run. That is
        // what makes the second message queue instead of starting a run of its own.
        QVERIFY(page.active().running());
        QTRY_COMPARE(service.heldCount(), 1);
        page.chats.send(u"dos"_qs);
        QCOMPARE(page.active().pending.size(), 1);
        QVERIFY(page.view.working());
        service.release();
        QTRY_COMPARE(page.active().run.phase(), ChatRun::Phase::Running);
        QTest::qWait(50);
        QCOMPARE(service.runOrder.size(), 1);
        QCOMPARE(service.posted, QStringList{u"uno"_qs});
        const QString first = service.runOrder.back();
        // The phase speaks of the run and not of the connection, so the test also waits for the
        // run's event socket before it plays the agent's part.
        QTRY_VERIFY(service.openSockets(first) > 0);
        service.agentMessage(first, u"message.created"_qs, u"a1"_qs, u"uno hecho"_qs);
        service.end(first, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted, (QStringList{u"uno"_qs, u"dos"_qs}));
    }

    // A stop pressed while the message is on its way: the message is posted, no run answers it.
    void stopWhileSendingStartsNoRun()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // With the post held there is no run id yet that a stop could be sent for, so the chat has
        // to remember the wish and act on it when the answer comes.
        service.hold(u"POST /chats/%1/messages"_qs.arg(page.chatId()));
        page.chats.send(u"hola"_qs);
        QTRY_COMPARE(service.heldCount(), 1);
        page.chats.stop();
        // The view shows the stop at once, although nothing has been asked of the service yet.
        QVERIFY(page.view.stopRequested());
        service.release();
        QTRY_VERIFY(!page.active().running());
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        QCOMPARE(service.runOrder.size(), 0);
        // A run left out because of a stop is not a failure, so no error may show.
        QVERIFY(!page.active().runError);
    }

    // Only the chat's current run moves it: an end that comes twice, or from a stream of a run the
    // chat no longer follows, changes nothing.
    void runLifecycle_data()
    {
        // A step is a word and, for some, a run id: "start a" starts run a. The accepted column
        // holds what each call returned, in order, and phase is where the run stands after the
        // last step; a refused step must not move it.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<int>("phase");
        using Steps = QStringList;
        using Results = QList<bool>;
        // The full circle: send goes from Idle to Sending, start to Running, end to Ending, and
        // settle back to Idle.
        QTest::newRow("a whole run") << Steps{"send", "start a", "end a", "settle"} << Results{true, true, true, true}
                                     << int(ChatRun::Phase::Idle);
        QTest::newRow("a second send while sending") << Steps{"send", "send"} << Results{true, false}
                                                     << int(ChatRun::Phase::Sending);
        QTest::newRow("an end reported twice") << Steps{"send", "start a", "end a", "end a"}
                                               << Results{true, true, true, false} << int(ChatRun::Phase::Ending);
        // After "end a" the follow-up clears the way for run b. The late second "end a" names a
        // run that is no longer current, so it is refused and b keeps running.
        QTest::newRow("the end of an earlier run") << Steps{"send", "start a", "end a", "follow", "start b", "end a"}
                                                   << Results{true, true, true, true, true, false}
                                                   << int(ChatRun::Phase::Running);
        // An end without an id closes a send that never got a run. Settling then brings the chat
        // back to Idle, which is why the last send is accepted.
        QTest::newRow("a send that failed") << Steps{"send", "end", "settle", "send"} << Results{true, true, true, true}
                                            << int(ChatRun::Phase::Sending);
        QTest::newRow("no end without a run") << Steps{"end a", "end", "settle"} << Results{false, false, false}
                                              << int(ChatRun::Phase::Idle);
        // Adopting takes over a run that the chat did not start, without a send before it. From
        // there it behaves like a started one: a new send is refused, and so is the end of another
        // run.
        QTest::newRow("a run found on the service") << Steps{"adopt a", "send", "end b", "end a"}
                                                    << Results{true, false, false, true} << int(ChatRun::Phase::Ending);
        // A stop is refused while idle, accepted once a send is under way, and refused when asked
        // for a second time. It is a mark beside the phase, so the phase is still Sending.
        QTest::newRow("a stop needs a run on its way") << Steps{"stop", "send", "stop", "stop"}
                                                       << Results{false, true, true, false} << int(ChatRun::Phase::Sending);
    }
    void runLifecycle()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, accepted);
        QFETCH(int, phase);
        ChatRun run;
        QList<bool> results;
        quint64 serial = run.serial();
        for (const QString &step : std::as_const(steps)) {
            // Takes what follows the first blank: "start a" gives "a", while "send" gives an empty
            // text, which the next line turns into no id at all. So "end" and "end a" call
            // beginEnding() in two different ways.
            const QString argument = step.section(u' ', 1);
            const std::optional<QString> runId = argument.isEmpty() ? std::nullopt : std::optional(argument);
            if (step == u"send")
                results << run.beginSending();
            else if (step.startsWith(u"start"))
                results << run.started(argument);
            else if (step.startsWith(u"adopt"))
                results << run.adopt(argument);
            else if (step.startsWith(u"end"))
                results << run.beginEnding(runId);
            else if (step == u"follow")
                results << run.followUp();
            else if (step == u"settle")
                results << run.settle();
            else if (step == u"stop")
                results << run.requestStop();
            // An accepted send, follow-up or adoption begins new work and must change the serial.
            // Because results.back() is read here, each word used in the table needs its branch
            // above, or the result of an earlier step would be looked at.
            if (results.back() && (step == u"send" || step == u"follow" || step.startsWith(u"adopt"))) {
                QVERIFY(run.serial() != serial);
                serial = run.serial();
            }
        }
        QCOMPARE(results, accepted);
        QCOMPARE(int(run.phase()), phase);
        QCOMPARE(run.busy(), run.phase() != ChatRun::Phase::Idle);
    }

    // While an answer is typed out, its growing text goes to the store's subscribers alone. The
    // message list, the model's rows and the view's state change when a message begins or finishes
    // streaming, not with each chunk.
    void streamingChunksTouchOnlyTheStore()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        QTRY_VERIFY(service.count(u"GET /chats/%1/messages"_qs.arg(page.chatId())) > 0);
        // The reload that follows a send also changes the chat and its rows. It has to be over
        // before the spies are created, or its signals would be counted as the chunks' doing.
        QTest::qWait(20);
        QSignalSpy chatChanges(&page.chats, &ConversationsProvider::chatChanged);
        QSignalSpy rowChanges(page.view.items(), &QAbstractItemModel::dataChanged);
        QSignalSpy rowInserts(page.view.items(), &QAbstractItemModel::rowsInserted);
        QSignalSpy states(&page.view, &ChatViewModel::stateChanged);
        QStringList heard;
        // Subscriptions are made per message id and before the first chunk, so that the first text
        // is heard too. The second subscriber, on an id that gets no chunk, must stay silent.
        page.store.subscribe(u"a1"_qs, [&heard](const QString &text) { heard << text; });
        QStringList otherHeard;
        page.store.subscribe(u"other"_qs, [&otherHeard](const QString &text) { otherHeard << text; });

        service.agentMessage(runId, u"message.chunk"_qs, u"a1"_qs, u"Ho"_qs);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(chatChanges.size(), 1); // the first chunk puts the message into the list
        QCOMPARE(rowInserts.size(), 1);
        QCOMPARE(page.active().streamingIds, QSet<QString>{u"a1"_qs});
        // Later chunks must leave this number alone: it is compared again after three more of
        // them.
        const qint64 lastSeq = page.active().lastSeq;
        const int changesAfterFirst = int(rowChanges.size());
        const int statesAfterFirst = int(states.size());
        // A chunk carries the whole text so far and not just the new part, so the last one heard
        // equals the full answer. One chunk before and three here make four.
        for (const QString &text : {u"Hola"_qs, u"Hola, qué"_qs, u"Hola, qué tal"_qs})
            service.agentMessage(runId, u"message.chunk"_qs, u"a1"_qs, text);
        QTRY_COMPARE(heard.size(), 4);
        QCOMPARE(heard.back(), u"Hola, qué tal"_qs);
        QCOMPARE(chatChanges.size(), 1);
        // Compared with the count after the first chunk and not with zero, since putting the
        // message into the list may change rows as well.
        QCOMPARE(rowChanges.size(), changesAfterFirst);
        QCOMPARE(states.size(), statesAfterFirst);
        QCOMPARE(page.active().lastSeq, lastSeq);
        QVERIFY(otherHeard.isEmpty());

        // The first chunk of another message finishes this one: written into the list, out of
        // the store, and the new one is the only streaming message.
        service.agentMessage(runId, u"message.chunk"_qs, u"a2"_qs, u"Y"_qs);
        QTRY_COMPARE(page.active().streamingIds, QSet<QString>{u"a2"_qs});
        const qsizetype at = entry::indexOf(page.active().messages, u"a1"_qs);
        QVERIFY(at >= 0);
        QCOMPARE(entry::text(page.active().messages[at]), u"Hola, qué tal"_qs);
        // The full text now lives in the list, so the store must have let it go; two places
        // holding one message's text could drift apart.
        QVERIFY(!page.store.contains(u"a1"_qs));
        QVERIFY(page.store.contains(u"a2"_qs));

        // An update of the streaming message ends its streaming.
        service.agentMessage(runId, u"message.updated"_qs, u"a2"_qs, u"Y listo"_qs);
        QTRY_VERIFY(page.active().streamingIds.isEmpty());
        QCOMPARE(entry::text(page.active().messages.back()), u"Y listo"_qs);
    }

    void liveIdsAndReplacement()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"Hecho"_qs);
        QTRY_VERIFY(page.active().liveIds.contains(u"a1"_qs));
        const qsizetype size = page.active().messages.size();
        service.agentMessage(runId, u"message.updated"_qs, u"a1"_qs, u"Hecho del todo"_qs);
        QTRY_COMPARE(entry::text(page.active().messages.back()), u"Hecho del todo"_qs);
        // An update replaces the message with the same id in place: the text changes, while the
        // list and the set of live ids keep their size.
        QCOMPARE(page.active().messages.size(), size);
        QCOMPARE(page.active().liveIds.size(), 1);
        const auto &items = page.view.items()->items();
        // A message that arrives whole during the run is marked to be revealed, as it has no
        // chunks to type it out.
        QVERIFY(items.back().reveal);
    }

    void fingerprintMismatchReloads_data()
    {
        QTest::addColumn<bool>("withFingerprint");
        QTest::addColumn<bool>("reloads");
        // An event that carries the fingerprint is taken as it is; one without it makes the chat
        // load its messages once more.
        QTest::newRow("matching") << true << false;
        QTest::newRow("missing") << false << true;
    }
    void fingerprintMismatchReloads()
    {
        QFETCH(bool, withFingerprint);
        QFETCH(bool, reloads);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // Lets the reload that belongs to the send finish, so that it falls before the count below
        // and is not taken for one caused by the event.
        QTest::qWait(50);
        const QString key = u"GET /chats/%1/messages"_qs.arg(page.chatId());
        const int loads = service.count(key);
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"Hecho"_qs, withFingerprint);
        QTRY_VERIFY(page.active().liveIds.contains(u"a1"_qs));
        // The first row expects no load at all, which cannot be waited for, so both rows get the
        // same fixed time.
        QTest::qWait(100);
        QCOMPARE(service.count(key) - loads, reloads ? 1 : 0);
    }

    void stopAndItsFailure()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.failures[u"POST /runs/%1/stop"_qs.arg(runId)] = {500, R"({"detail": "no"})"};
        page.chats.stop();
        // The mark is set as soon as stop() is called and taken back when the request fails. The
        // run is still Running then, so the user can press stop again.
        QVERIFY(page.active().run.stopRequested());
        QVERIFY(page.view.stopRequested());
        QTRY_VERIFY(!page.active().run.stopRequested());
        QVERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        service.failures.clear();
        page.chats.stop();
        // The service counts the refused request too, so the second stop brings the count to two.
        QTRY_COMPARE(service.count(u"POST /runs/%1/stop"_qs.arg(runId)), 2);
        QVERIFY(page.active().run.stopRequested());
    }

    void steerPostsWithoutARun()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        QVERIFY(!page.sendAndRun(service, u"first"_qs).isEmpty());
        page.chats.send(u"also this"_qs);
        const QString itemId = page.active().pending[0].id;
        page.chats.steerPending(itemId);
        // The item moves from the queue into the thread before steerPending() returns; at no
        // moment is it in both places or in neither.
        QVERIFY(page.active().pending.isEmpty());
        QCOMPARE(entry::text(page.active().messages.back()), u"also this"_qs);
        QTRY_COMPARE(service.posted, (QStringList{u"first"_qs, u"also this"_qs}));
        QTest::qWait(50);
        // The message belongs to the run already going, so posting it must not start another.
        QCOMPARE(service.runOrder.size(), 1);
    }

    void queueEditing()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        QVERIFY(!page.sendAndRun(service, u"first"_qs).isEmpty());
        page.chats.send(u"one"_qs);
        page.chats.send(u"two"_qs);
        // The ids are copied because the items they come from are edited and removed below.
        const QString one = page.active().pending[0].id;
        const QString two = page.active().pending[1].id;
        page.chats.beginEditPending(one);
        QVERIFY(page.active().pending[0].editing);
        // Saving trims the text as send() does, and closes the editor.
        page.chats.savePending(one, u"  uno  "_qs);
        QCOMPARE(page.active().pending[0].text, u"uno"_qs);
        QVERIFY(!page.active().pending[0].editing);
        page.chats.savePending(two, u"   "_qs); // an emptied item goes
        QCOMPARE(page.active().pending.size(), 1);
        page.chats.removePending(one);
        QVERIFY(page.active().pending.isEmpty());
    }

    void restartedServiceMarksTheChatIdleOnTheNextSend()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // Leaves a half-streamed answer behind, so that the test can see its streaming mark
        // cleared together with the lost run.
        service.agentMessage(runId, u"message.chunk"_qs, u"a1"_qs, u"Empiezo a"_qs);
        QTRY_VERIFY(page.active().streamingIds.contains(u"a1"_qs));
        // From here on the service no longer lists the run, while the chat has had no event that
        // ends it.
        service.forgotten.insert(runId);
        // The message is queued (the chat still counts as running), its sync finds the run gone,
        // and the chat posts it and answers it as after a run's end.
        page.chats.send(u"sigues?"_qs);
        QCOMPARE(page.active().pending.size(), 1);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted, (QStringList{u"hola"_qs, u"sigues?"_qs}));
        QVERIFY(page.active().pending.isEmpty());
        QVERIFY(page.active().streamingIds.isEmpty());
        QTRY_COMPARE(page.active().run.phase(), ChatRun::Phase::Running);
        // The chat must follow the new run and hold one stream; a leftover id or stream of the
        // lost run would show here.
        QCOMPARE(page.active().run.id().value_or(QString()), service.runOrder.back());
        QCOMPARE(page.chats.openStreamCount(), 1);
    }

    // The service restarts mid-run and drops the run: the stream's failing reconnections make the
    // chat check, end the run and take messages again; nothing answers the cut-off run by itself,
    // and the chat still gets its title.
    void aRunLostInARestartEndsWithoutASend()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"Hola, estoy"_qs);
        QTRY_VERIFY(page.active().liveIds.contains(u"a1"_qs));
        const int ticks = page.chats.finishedTick();
        service.forget(runId);
        // The loss is noticed through reconnections that fail one after another, which can take
        // longer than the five seconds QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(!page.active().running(), 8000);
        // The lost run counts as one finished piece of work, although no end event ever came.
        QCOMPARE(page.chats.finishedTick(), ticks + 1);
        QCOMPARE(page.chats.openStreamCount(), 0);
        QCOMPARE(service.runOrder.size(), 1);
        QTRY_COMPARE(service.titleTexts, QStringList{u"hola"_qs});
        QVERIFY(!page.view.working());
        // The cut-off answer says why it stops short, until the next message.
        const auto endsInterrupted = [&] {
            const QList<ThreadItem> &items = page.view.items()->items();
            return !items.isEmpty() && items.back().isError && items.back().id.startsWith(u"interrupted-");
        };
        QVERIFY(endsInterrupted());
        QVERIFY(!page.view.items()->items().back().text.isEmpty());
        page.chats.send(u"otra"_qs);
        // The notice is gone as soon as send() returns, before the service has answered anything.
        QVERIFY(!endsInterrupted());
        // The half answer stays marked as cut off once the notice has gone.
        const QList<ThreadItem> &items = page.view.items()->items();
        // Looked up by id, since the new message's row now stands after it and it is no longer the
        // last one.
        const auto halfAnswer = std::find_if(items.begin(), items.end(), [](const ThreadItem &item) {
            return item.id == u"a1";
        });
        QVERIFY(halfAnswer != items.end());
        QVERIFY(halfAnswer->failedRun);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted.back(), u"otra"_qs);
    }

    // A run that ended while its stream was down is no longer listed, yet not lost: the stream's
    // next connection brings its end, and a failure still shows as one.
    void aRunThatEndedWhileTheStreamWasDownEndsAsItSays()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // Taken before the connection is cut, so that the next read of the run list is the check
        // caused by the failing stream.
        const int checks = service.count(u"GET /runs/"_qs);
        service.forget(runId);
        QTRY_VERIFY_WITH_TIMEOUT(service.count(u"GET /runs/"_qs) > checks, 5000);
        // The check has found the run missing from the list. The pause gives the chat time to end
        // it too early, which the phase check below would show.
        QTest::qWait(150);
        QCOMPARE(page.active().run.phase(), ChatRun::Phase::Running);
        // The run can be reached again, and its real end is then delivered over the next
        // connection that succeeds.
        service.forgotten.remove(runId);
        service.end(runId, u"run.failed"_qs, object{{"metadata", object{{"error", "Model overloaded"}}}});
        QTRY_VERIFY_WITH_TIMEOUT(!page.active().running(), 8000);
        QCOMPARE(page.active().runError.value_or(QString()), u"Model overloaded"_qs);
        // The reason the run gave wins: the chat shows the failure and not the notice for a run
        // that was cut off.
        QVERIFY(!page.active().interrupted);
    }

    // Nothing written is lost: a queued message whose post fails stays queued with the reason and
    // goes out when tried again; a failed "Send now" goes back into the queue the same way.
    void failedQueuedPostsStayQueued_data()
    {
        // The two ways a queued message gets posted, by the run's end and by "Send now", have to
        // fail into the same state.
        QTest::addColumn<bool>("steer");
        QTest::newRow("posted at the run's end") << false;
        QTest::newRow("sent now") << true;
    }
    void failedQueuedPostsStayQueued()
    {
        QFETCH(bool, steer);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        page.chats.send(u"luego"_qs, {image(u"att-1"_qs)});
        const QString itemId = page.active().pending[0].id;
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        service.failures[posts] = {503, R"({"detail": "Servicio no disponible"})"};
        if (steer) {
            page.chats.steerPending(itemId);
            // Sending now takes the item out of the queue at once, so in this row the checks below
            // also show that it was put back.
            QVERIFY(page.active().pending.isEmpty());
        } else {
            service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
            service.end(runId, u"run.completed"_qs);
        }
        // The size is waited for first because the next line reads pending[0], and in the "sent
        // now" row the queue may still be empty here.
        QTRY_COMPARE(page.active().pending.size(), 1);
        QTRY_COMPARE(page.active().pending[0].status, QueuedItem::Status::Failed);
        const QueuedItem &failed = page.active().pending[0];
        // The item keeps its id through the failure, which lets the retry further down use the id
        // noted before it.
        QCOMPARE(failed.id, itemId);
        QCOMPARE(failed.text, u"luego"_qs);
        QCOMPARE(failed.attachments.size(), 1);
        QCOMPARE(failed.error, u"Servicio no disponible"_qs);
        QueueModel *queue = page.view.queue();
        QCOMPARE(queue->data(queue->index(0), QueueModel::FailedRole).toBool(), true);
        QCOMPARE(queue->data(queue->index(0), QueueModel::ErrorRole).toString(), u"Servicio no disponible"_qs);
        // In this row the run is still going. Ending it now brings both rows to the same point: no
        // run, one failed item.
        if (steer) {
            service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
            service.end(runId, u"run.completed"_qs);
        }
        // A failed item is not posted by a run's end; it waits for the user.
        QTRY_VERIFY(!page.active().running());
        QCOMPARE(page.active().pending.size(), 1);
        service.failures.clear();
        page.chats.retryPending(itemId);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted.back(), u"luego"_qs);
        QVERIFY(page.active().pending.isEmpty());
    }

    // A post that reached the service but whose answer was lost is not kept as unsent (a retry
    // would post it twice): the reloaded branch shows it landed.
    void aPostThatLandedDespiteAnErrorIsNotKeptAsUnsent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sent at once") << u"send"_qs;
        QTest::newRow("queued, posted at the run's end") << u"queue"_qs;
        QTest::newRow("sent now") << u"steer"_qs;
    }
    void aPostThatLandedDespiteAnErrorIsNotKeptAsUnsent()
    {
        QFETCH(QString, how);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        QString runId;
        // A message sent at once needs an idle chat, while the other two ways need a run in
        // progress for the message to be queued behind.
        if (how != u"send") {
            runId = page.sendAndRun(service, u"hola"_qs);
            page.chats.send(u"otra vez"_qs);
        }
        // Unlike an entry in failures, this one lets the service take the message in and then
        // answers with an error, so the chat cannot tell from the answer alone whether the post
        // worked.
        service.lostReplies[posts] = {502, R"({"detail": "Bad gateway"})"};
        if (how == u"send") {
            page.chats.send(u"otra vez"_qs);
        } else if (how == u"steer") {
            page.chats.steerPending(page.active().pending[0].id);
        } else {
            service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
            service.end(runId, u"run.completed"_qs);
        }
        QTRY_COMPARE(service.posted.count(u"otra vez"_qs), 1);
        // Cleared so that a second post of the same text would succeed and be counted, instead of
        // being hidden behind another error.
        service.lostReplies.clear();
        if (how == u"steer") {
            // Gives the chat time to find the message in the reloaded branch before the run ends.
            QTest::qWait(200);
            service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
            service.end(runId, u"run.completed"_qs);
        }
        // It counts as sent (a queued one gets its run; one sent now was the running one's), and
        // nothing waits to be sent again.
        QTRY_COMPARE(service.runOrder.size(), how == u"queue" ? 2 : 1);
        QVERIFY(page.active().pending.isEmpty());
        QCOMPARE(service.posted.count(u"otra vez"_qs), 1);
    }

    // The same words queued twice, the second refused: the first one's copy on the service does
    // not pass for the second, which stays unsent.
    void aRepeatedTextIsNotTakenForAnotherPost()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // Ending this run is what sets the queue going, so both copies can be queued before either
        // is posted.
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        page.chats.send(u"sigue"_qs);
        page.chats.send(u"sigue"_qs);
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        // The first post goes through; the second meets the failure set once the first is in.
        connect(&page.chats, &ConversationsProvider::chatChanged, &service, [&] {
            // A count of one is the moment when the first copy is in and the second is still to
            // come. The other half of the condition sets the refusal once, though the signal may
            // come several times.
            if (service.posted.count(u"sigue"_qs) == 1 && !service.failures.contains(posts))
                service.failures[posts] = {503, R"({"detail": "no"})"};
        });
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
        service.end(runId, u"run.completed"_qs);
        // The one that went is answered; the refused one waits.
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted.count(u"sigue"_qs), 1);
        // One copy posted and one kept is the proof: matching by text alone would have taken the
        // first copy for the second and emptied the queue.
        QCOMPARE(page.active().pending.size(), 1);
        QCOMPARE(page.active().pending[0].status, QueuedItem::Status::Failed);
    }

    // A queue held by a failed item, let go while offline, goes on when the network is back.
    void aQueueLetGoOfflineGoesOnOnline()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        service.failures[posts] = {503, R"({"detail": "no"})"};
        // The request is held first and then answered with the scripted 503. In between the chat
        // is busy sending, which is what puts "dos" into the queue behind "uno".
        service.hold(posts);
        page.chats.send(u"uno"_qs);
        QTRY_COMPARE(service.heldCount(), 1);
        page.chats.send(u"dos"_qs);
        service.release();
        QTRY_VERIFY(!page.active().running());
        service.failures.clear();
        // The network goes off before the failed item is removed, so the queue is free to go on
        // but has no way to post.
        page.chats.setOnline(false);
        page.chats.removePending(page.active().pending[0].id);
        // Leaves time for a post that ignored the offline state to show up on the service.
        QTest::qWait(50);
        QVERIFY(service.posted.isEmpty());
        page.chats.setOnline(true);
        QTRY_COMPARE(service.posted, QStringList{u"dos"_qs});
        QTRY_COMPARE(service.runOrder.size(), 1);
    }

    // A retried item in a chat that is busy waits for the run's end with the others.
    void retryWhileRunningQueuesAgain()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        page.chats.send(u"luego"_qs);
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        service.failures[posts] = {500, R"({"detail": "no"})"};
        page.chats.steerPending(page.active().pending[0].id);
        // value(0) gives a default item while the queue is still empty, where pending[0] would
        // read past the end: steering took the item out and the failure has yet to put it back.
        QTRY_COMPARE(page.active().pending.value(0).status, QueuedItem::Status::Failed);
        service.failures.clear();
        page.chats.retryPending(page.active().pending[0].id);
        // The chat is busy, so the retry does no more than turn the item back into a waiting one;
        // it is posted when the run ends.
        QCOMPARE(page.active().pending[0].status, QueuedItem::Status::Waiting);
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
        service.end(runId, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted, (QStringList{u"hola"_qs, u"luego"_qs}));
    }

    // The service's list of runs, asked for before a run started, does not end that run.
    void aStaleRunListLeavesANewRunAlone()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        service.hold(u"GET /runs/"_qs);
        // Opening the chat makes it ask for the run list; that answer is held while the chat is
        // still idle.
        page.chats.openChat(page.chatId());
        QTRY_COMPARE(service.heldCount(), 1);
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        QVERIFY(!runId.isEmpty());
        // The list released now was asked for before the run existed, so the run's absence from it
        // says nothing about the run.
        service.release();
        // Waits past the time a missing run is given before it counts as lost, with 300 ms to
        // spare, so that a wrong ending would have happened by now.
        QTest::qWait(ConversationsProvider::LostRunGraceMs + 300);
        QCOMPARE(page.active().run.phase(), ChatRun::Phase::Running);
        QCOMPARE(page.chats.openStreamCount(), 1);
    }

    // A run the list no longer has while its stream is healthy has just ended: its last events
    // get a moment, so a failure still shows and nothing follows it.
    void aRunEndingAsItIsCheckedEndsAsItSays()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // The run is dropped from the list while the test leaves its stream alone, so its end can
        // still be delivered below.
        service.forgotten.insert(runId);
        // The message is queued, and sending it makes the chat check the run list, where the run
        // is now missing.
        page.chats.send(u"y esto"_qs);
        QTRY_VERIFY(service.count(u"GET /runs/"_qs) >= 2);
        QTest::qWait(200);
        service.end(runId, u"run.failed"_qs, object{{"metadata", object{{"error", "Model overloaded"}}}});
        QTRY_VERIFY(!page.active().running());
        QCOMPARE(page.active().runError.value_or(QString()), u"Model overloaded"_qs);
        // The queued message is still posted after the failure, but no run answers it, as the run
        // count at the end shows.
        QCOMPARE(service.posted, (QStringList{u"hola"_qs, u"y esto"_qs}));
        QTest::qWait(ConversationsProvider::LostRunGraceMs);
        QCOMPARE(service.runOrder.size(), 1);
    }

    // Stop pressed while the run ends (its queue being posted): no run follows.
    void stopWhileEndingHoldsBackTheNextRun()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        page.chats.send(u"y esto"_qs);
        // Set after the first message went through, so it catches the post of the queued one and
        // keeps the chat in its Ending phase.
        service.hold(u"POST /chats/%1/messages"_qs.arg(page.chatId()));
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"hecho"_qs);
        service.end(runId, u"run.completed"_qs);
        QTRY_COMPARE(service.heldCount(), 1);
        QCOMPARE(page.active().run.phase(), ChatRun::Phase::Ending);
        page.chats.stop();
        QVERIFY(page.view.stopRequested());
        service.release();
        QTRY_VERIFY(!page.active().running());
        // The stop holds back the next run and not the message: what was already on its way is
        // posted all the same.
        QCOMPARE(service.posted, (QStringList{u"hola"_qs, u"y esto"_qs}));
        QTest::qWait(100);
        QCOMPARE(service.runOrder.size(), 1);
    }

    // A message that could not be sent holds the ones written after it, so none overtakes it;
    // trying it again, or removing it, lets the queue go on in order.
    void aFailedMessageHoldsTheQueue_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("tried again") << true;
        QTest::newRow("removed") << false;
    }
    void aFailedMessageHoldsTheQueue()
    {
        QFETCH(bool, retry);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString posts = u"POST /chats/%1/messages"_qs.arg(page.chatId());
        service.failures[posts] = {503, R"({"detail": "no"})"};
        // Held and then refused: "uno" fails only after "dos" has been queued behind it.
        service.hold(posts);
        page.chats.send(u"uno"_qs);
        QTRY_COMPARE(service.heldCount(), 1);
        page.chats.send(u"dos"_qs);
        service.release();
        QTRY_VERIFY(!page.active().running());
        QCOMPARE(page.active().pending.size(), 2);
        QCOMPARE(page.active().pending[0].status, QueuedItem::Status::Failed);
        // The second item was not tried at all, so it is Waiting and not Failed.
        QCOMPARE(page.active().pending[1].status, QueuedItem::Status::Waiting);
        QTest::qWait(50);
        QVERIFY(service.posted.isEmpty());
        service.failures.clear();
        if (retry)
            page.chats.retryPending(page.active().pending[0].id);
        else
            page.chats.removePending(page.active().pending[0].id);
        const QStringList expected = retry ? QStringList{u"uno"_qs, u"dos"_qs} : QStringList{u"dos"_qs};
        // value(0) gives an empty text while nothing is posted, so the check can be repeated until
        // the first post is in.
        QTRY_COMPARE(service.posted.value(0), expected.value(0));
        // Retried, "uno" gets a run of its own and "dos" waits for that run's end, which makes two
        // runs. Removed, "dos" is the first to go and one run is enough.
        if (retry) {
            QTRY_COMPARE(service.runOrder.size(), 1);
            QTRY_VERIFY(service.openSockets(service.runOrder.back()) > 0);
            service.agentMessage(service.runOrder.back(), u"message.created"_qs, u"a1"_qs, u"uno hecho"_qs);
            service.end(service.runOrder.back(), u"run.completed"_qs);
        }
        QTRY_COMPARE(service.posted, expected);
        QTRY_COMPARE(service.runOrder.size(), retry ? 2 : 1);
        QVERIFY(page.active().pending.isEmpty());
    }

    // A reload that comes back after a newer one does not put the older list back.
    void anOlderReloadDoesNotOverwriteANewerOne()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString chatId = page.chatId();
        service.addMessage(chatId, u"human"_qs, u"uno"_qs);
        service.hold(u"GET /chats/%1/messages"_qs.arg(chatId));
        page.chats.reloadMessages(chatId);
        // The first load has to be on its way before the second message is added, so that the two
        // loads are truly apart.
        QTRY_COMPARE(service.heldCount(), 1);
        service.addMessage(chatId, u"ai"_qs, u"dos"_qs);
        page.chats.reloadMessages(chatId);
        // The second load is answered while the first is still held, so the answers arrive in the
        // reverse of the order they were asked for.
        QTRY_COMPARE(page.active().messages.size(), 2);
        service.release();
        // Gives the late answer time to be read and, if it were wrongly accepted, to replace the
        // list.
        QTest::qWait(100);
        QCOMPARE(page.active().messages.size(), 2);
    }

    // A run id the service did not give is a failed start, not a stream of "/runs//events".
    void aRunWithoutAnIdIsAFailedStart_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The replies are raw JSON bodies: a string with nothing in it, one of blanks, a number
        // and null. None gives a usable run id.
        QTest::newRow("empty") << QByteArray(R"("")");
        QTest::newRow("blank") << QByteArray(R"("  ")");
        QTest::newRow("a number") << QByteArray("42");
        QTest::newRow("null") << QByteArray("null");
    }
    void aRunWithoutAnIdIsAFailedStart()
    {
        QFETCH(QByteArray, reply);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // The reply comes with status 200, so the content of the body is all that tells the chat
        // the start has failed.
        service.failures[u"POST /runs/"_qs] = {200, reply};
        page.chats.send(u"hola"_qs);
        QTRY_VERIFY(page.active().runError.has_value());
        QTRY_VERIFY(!page.active().running());
        QCOMPARE(page.chats.openStreamCount(), 0);
        // No stream may have been tried at all, not even one that was closed again.
        QVERIFY(service.socketAddresses.isEmpty());
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
    }

    // Without a chat there is nothing to send to: the failure is shown and can be tried again.
    void aFailedNewChatSaysSoAndRetries()
    {
        FakeAgentService service;
        // Scripted before the page is built, because the page asks for its first chat by itself.
        service.failures[u"POST /chats/new"_qs] = {500, R"({"detail": "no"})"};
        Page page(service);
        QTRY_VERIFY(page.chats.newChatFailed());
        QVERIFY(page.chats.activeChatId().isEmpty());
        // With no chat there is nowhere to send to, and both the provider and the view have to say
        // so.
        QVERIFY(!page.chats.acceptsMessages());
        QVERIFY(!page.view.chatReady());
        QVERIFY(page.view.newChatFailed());
        service.failures.clear();
        page.view.retryNewChat();
        QTRY_VERIFY(!page.chats.activeChatId().isEmpty());
        QVERIFY(!page.chats.newChatFailed());
        QVERIFY(page.view.chatReady());
    }

    void signOutClosesStreamsAndSignInReopensThem()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString chatId = page.chatId();
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"uno"_qs);
        service.agentMessage(runId, u"message.updated"_qs, u"a1"_qs, u"uno dos"_qs);
        // Two events were delivered, so the chat has reached number two. The reconnection further
        // down must not resume from there.
        QTRY_COMPARE(page.active().lastSeq, 2);

        // Replaces the answer to the sign-in check with a refusal; resetting it later brings the
        // normal answer back.
        service.cloudAnswer = std::pair{401, QByteArray(R"({"detail": "Not signed in"})")};
        page.auth.refresh();
        QTRY_COMPARE(page.auth.status(), AuthProvider::Unauthenticated);
        QVERIFY(page.chats.activeChatId().isEmpty());
        QCOMPARE(page.chats.openStreamCount(), 0);
        // The provider drops its streams at once, while the service learns of the closed socket a
        // little later, hence the wait.
        QTRY_COMPARE(service.openSockets(runId), 0);

        service.cloudAnswer.reset();
        page.auth.refresh();
        QTRY_COMPARE(page.auth.status(), AuthProvider::Authenticated);
        // chat() is tested first because the chat may not be known again yet after the new
        // sign-in.
        QTRY_VERIFY(page.chats.chat(chatId) && page.chats.chat(chatId)->run.phase() == ChatRun::Phase::Running);
        // A new sign-in starts from scratch: the seq memory went with the sign-out.
        QTRY_COMPARE(service.socketAddresses.size(), 2);
        // A resumed stream would have asked for what follows event two; zero asks for everything
        // from the start.
        QVERIFY(service.socketAddresses.back().endsWith(u"since=0"_qs));
        // The sign-in opens a fresh chat as the active one, while the earlier chat is followed
        // again in the background with its old run id.
        QTRY_VERIFY(!page.chats.activeChatId().isEmpty() && page.chats.activeChatId() != chatId);
        QCOMPARE(page.chats.chat(chatId)->run.id().value_or(QString()), runId);
    }

    // The models change rows, never reset them: an edited queued row further down survives the
    // removal of an earlier one, and a message typed out is not revealed once more.
    void modelsChangeOnlyTheirRows()
    {
        QueueModel queue;
        QAbstractItemModelTester queueTester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        queue.apply({queued(u"p-1"_qs, u"one"_qs), queued(u"p-2"_qs, u"two"_qs, true), queued(u"p-3"_qs, u"three"_qs)});
        QSignalSpy removed(&queue, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&queue, &QAbstractItemModel::rowsInserted);
        queue.apply({queued(u"p-2"_qs, u"two"_qs, true), queued(u"p-3"_qs, u"three"_qs)});
        QCOMPARE(removed.size(), 1);
        // rowsRemoved carries the parent, the first row and the last, so [1] is the first row
        // removed: row 0, where "p-1" stood.
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(inserted.size(), 0);
        // "p-4" comes between two rows that stay, so one insert at row 1 is enough and "p-2" keeps
        // its place and its editing mark.
        queue.apply({queued(u"p-2"_qs, u"two"_qs, true), queued(u"p-4"_qs, u"four"_qs), queued(u"p-3"_qs, u"three"_qs)});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 1);
        QCOMPARE(queue.data(queue.index(0), QueueModel::EditingRole).toBool(), true);

        ThreadModel thread;
        QAbstractItemModelTester threadTester(&thread, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ThreadItem user;
        user.id = u"m1"_qs;
        user.text = u"hola"_qs;
        ThreadItem answer;
        answer.id = u"a1"_qs;
        answer.kind = ThreadItem::AssistantText;
        answer.text = u"Ho"_qs;
        answer.streaming = true;
        thread.apply({user, answer});
        // The index can be reused further down because the row stays where it is through the next
        // apply(); a reset or a removal would have made it invalid.
        const QModelIndex row = thread.index(1);
        QVERIFY(thread.data(row, ThreadModel::TypewriterModeRole).toBool());
        // The message arrived as created before its chunks: it is also among the live ones.
        answer.streaming = false;
        answer.reveal = true;
        answer.text = u"Hola"_qs;
        QSignalSpy resets(&thread, &QAbstractItemModel::modelReset);
        thread.apply({user, answer});
        QVERIFY(thread.data(row, ThreadModel::TypewriterModeRole).toBool()); // until it settles
        // The text is already being typed out, so the reveal asked for by the new item must not
        // start on top of it.
        QVERIFY(!thread.data(row, ThreadModel::RevealRole).toBool());
        // Ends the typing of this row; after it the row is plain text, neither typing nor being
        // revealed.
        thread.typewriterSettled(u"a1"_qs);
        QVERIFY(!thread.data(row, ThreadModel::TypewriterModeRole).toBool());
        QVERIFY(!thread.data(row, ThreadModel::RevealRole).toBool());
        // Another chat shown and this one again: nothing types or reveals twice.
        thread.apply({}, false);
        // False as the second argument hands the rows over as already seen, so the reveal flag
        // still set on the answer has no effect.
        thread.apply({user, answer}, false);
        QVERIFY(!thread.data(thread.index(1), ThreadModel::TypewriterModeRole).toBool());
        QVERIFY(!thread.data(thread.index(1), ThreadModel::RevealRole).toBool());
        QCOMPARE(resets.size(), 0);
    }

    // The service's copy of a message takes the row that echoed it: the message is never on
    // screen twice, as a fading echo beside its copy. Another text is another row.
    void theEchoRowBecomesItsCopy_data()
    {
        QTest::addColumn<QString>("copyText");
        QTest::addColumn<bool>("sameRow");
        QTest::newRow("its copy") << u"hola"_qs << true;
        QTest::newRow("another message") << u"adiós"_qs << false;
    }
    void theEchoRowBecomesItsCopy()
    {
        QFETCH(QString, copyText);
        QFETCH(bool, sameRow);
        ThreadModel thread;
        QAbstractItemModelTester tester(&thread, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ThreadItem before;
        before.id = u"m0"_qs;
        before.text = u"antes"_qs;
        ThreadItem echo;
        echo.id = u"local-k2-1"_qs;
        echo.text = u"hola"_qs;
        ThreadItem echoImages;
        // The image row has its message's id with "-imgs" after it, so the text row and the image
        // row have to change their ids together.
        echoImages.id = u"local-k2-1-imgs"_qs;
        echoImages.kind = ThreadItem::UserImages;
        echoImages.images = {QVariantMap{{u"id"_qs, u"att-1"_qs}, {u"url"_qs, u"data:image/jpeg;base64,AAAA"_qs}}};
        thread.apply({before, echo, echoImages});
        ThreadItem copy = echo;
        copy.id = u"m1"_qs;
        copy.text = copyText;
        ThreadItem copyImages = echoImages;
        copyImages.id = u"m1-imgs"_qs;
        // The uploaded image keeps the address it was shown with; another message has others.
        copyImages.images = {QVariantMap{{u"id"_qs, u"art-1"_qs},
                                         {u"url"_qs, sameRow ? u"data:image/jpeg;base64,AAAA"_qs : u"data:image/jpeg;base64,BBBB"_qs}}};
        QSignalSpy removed(&thread, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&thread, &QAbstractItemModel::dataChanged);
        thread.apply({before, copy, copyImages});
        QCOMPARE(removed.isEmpty(), sameRow);
        // With the same text both rows, words and images, are changed in place and take their new
        // ids, which gives two change signals. With another text the old rows leave and new ones
        // come, with no change signal.
        QCOMPARE(changed.size(), sameRow ? 2 : 0);
        QCOMPARE(thread.rowCount(), 3);
        QCOMPARE(thread.data(thread.index(1), ThreadModel::ItemIdRole).toString(), u"m1"_qs);
        QCOMPARE(thread.data(thread.index(2), ThreadModel::ItemIdRole).toString(), u"m1-imgs"_qs);
    }

    void outOfTokensNoticeWaitsForTheBalance_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        // A balance below zero is shown as 0. The others are rounded to whole tokens and grouped
        // as the language does: 1234.4 becomes 1.234 in Spanish, and 1234567.6 becomes 1,234,568
        // in English.
        QTest::newRow("negative") << -40.0 << u"en"_qs << u"0"_qs;
        QTest::newRow("four digits, Spanish") << 1234.4 << u"es"_qs << u"1.234"_qs;
        QTest::newRow("millions, English") << 1234567.6 << u"en"_qs << u"1,234,568"_qs;
    }
    void outOfTokensNoticeWaitsForTheBalance()
    {
        QFETCH(double, balance);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        page.texts.setLanguage(language);
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // Changed after the message was sent, so the notice can show this number only if the
        // balance is read again when the run ends.
        service.balance = balance;
        const int reads = service.count(u"GET /tokens/"_qs);
        // Nothing shows until the balance was read again: note how often it was read when the
        // notice came in.
        int readsWhenShown = -1;
        // The handler is called during the insert itself, so it records how many reads there had
        // been at the moment the notice appeared. A check after the wait could not tell whether
        // the read came before or after.
        QObject::connect(page.view.items(), &QAbstractItemModel::rowsInserted, &page.view, [&] {
            if (page.view.items()->items().back().id == u"out-of-tokens-"_qs + page.chatId())
                readsWhenShown = service.count(u"GET /tokens/"_qs);
        });
        service.end(runId, u"run.unsufficient_tokens"_qs);
        QTRY_COMPARE(page.view.items()->items().back().id, u"out-of-tokens-"_qs + page.chatId());
        QVERIFY(page.active().insufficientTokens);
        // One read more than before the run's end. Had the notice come first, the recorded count
        // would equal reads; had it not been seen at all, it would still be -1.
        QCOMPARE(readsWhenShown, reads + 1);
        // The sentence is the same in each row; just the number's format follows the language that
        // was set.
        QCOMPARE(page.view.items()->items().back().text, u"You have %1 tokens; 50 needed."_qs.arg(shown));
        QVERIFY(page.view.items()->items().back().typewriter);
    }
};

// Provides main(), with the application object whose event loop the waiting checks depend on. The
// moc include after it is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(ConversationsTest)
#include "tst_conversations.moc"
