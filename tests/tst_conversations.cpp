/*
 * Drives the chat page against an in-process fake of the agent service and compares three things:
 * the requests the service received, the chat state held by the conversations provider, and the
 * rows, queue and text store that the view reads. A typical case builds the service, puts a page
 * over it, waits for ready(), starts a run and then pushes run events from the service side.
 * Answers come back through the event loop, so their effects are awaited with the QTRY macros,
 * while effects that must be immediate are checked right after the call. Refusals are scripted by
 * request key before the action that meets them.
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

} // namespace

// Qt Test runs each private slot as a case and feeds a slot from the one with the same name plus
// "_data". Service and page are locals of each case, so no state carries over. The service is
// declared before the page because locals are destroyed in reverse order and the page still holds
// a reference to it.
class ConversationsTest : public QObject {
    Q_OBJECT
private slots:
    // Follows one send through its whole course: the local echo appears synchronously, then the
    // image, the text and the run start reach the service, and a reload replaces the echo.
    void sendEchoesPostsAndRuns()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // Watches the model until the end of the case; in QtTest mode a row signal that
        // contradicts the model's contents fails the test.
        QAbstractItemModelTester tester(page.view.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy scrolls(&page.view, &ChatViewModel::scrollRequested);
        // The blanks around the text are there to be trimmed: both the echo and the posted text
        // must read "hola".
        page.chats.send(u"  hola  "_qs, {image(u"att-1"_qs)});
        // The echo is there before any request answers.
        QCOMPARE(page.active().messages.size(), 1);
        // The "local-" prefix marks a message that the service has not confirmed. The same test,
        // negated, proves further down that the echo was replaced.
        QVERIFY(entry::id(page.active().messages[0]).startsWith(u"local-"_qs));
        QCOMPARE(entry::text(page.active().messages[0]), u"hola"_qs);
        QCOMPARE(page.view.items()->count(), 2); // the text bubble and its image row
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls[0][0].toBool(), false); // two items at once: a jump
        // The chat counts as running only after the post and the run start went through, so
        // waiting here lets the request checks below use plain comparisons. It also guarantees
        // that runOrder has an entry for back().
        QTRY_VERIFY(page.active().running);
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        QCOMPARE(service.count(u"POST /chats/%1/artifacts"_qs.arg(page.chatId())), 1);
        QCOMPARE(service.runs[service.runOrder.back()].agent, u"zorv"_qs);
        // The reload put the service's own message in place of the echo.
        QVERIFY(!entry::id(page.active().messages[0]).startsWith(u"local-"_qs));
        QVERIFY(page.view.working());
        QVERIFY(page.view.typing());
    }

    // The offline row uses a text that would otherwise be sent, so being offline is the only
    // possible reason for nothing happening. The other row has just whitespace, which trims to
    // nothing.
    void sendThatDoesNothing_data()
    {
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
        // Counts the traffic that a send can cause: the POST requests by prefix, and by exact
        // match the two reads of the running-state sync. Loads of chats and messages are left out,
        // since they may happen without a send.
        const auto sendRequests = [&service] {
            return std::count_if(service.calls.begin(), service.calls.end(), [](const QString &call) {
                return call.startsWith(u"POST "_qs) || call == u"GET /runs/"_qs || call == u"GET /cloud/"_qs;
            });
        };
        // Taken after the page has loaded, so that requests made during startup drop out of the
        // comparison.
        const auto before = sendRequests();
        page.chats.send(text);
        // The absence of a request cannot be awaited, so the event loop gets 50 ms in which a
        // wrong one could show up.
        QTest::qWait(50);
        QVERIFY(page.active().messages.isEmpty());
        QCOMPARE(sendRequests(), before);
    }

    // A send whose post is refused must undo its echo, report the service's own words and start no
    // run. The failure is registered under the exact request key, chat id included, before the
    // send.
    void failedPostShowsTheErrorAndDropsTheEcho()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        service.failures[u"POST /chats/%1/messages"_qs.arg(page.chatId())] = {500, R"({"detail": "The disk is full"})"};
        page.chats.send(u"hola"_qs);
        // runError is optional; value_or turns "no error yet" into an empty string, which lets the
        // macro keep polling until the detail text from the body arrives.
        QTRY_COMPARE(page.active().runError.value_or(QString()), u"The disk is full"_qs);
        QTRY_VERIFY(page.active().messages.isEmpty());
        QCOMPARE(service.runOrder.size(), 0);
        // The echo's bubble is gone, so the one row left must be the error itself.
        const auto &items = page.view.items()->items();
        QCOMPARE(items.size(), 1);
        QVERIFY(items[0].isError);
    }

    // Both rows refuse the run with the same status and differ only in the detail text. A refusal
    // that speaks of being signed in must also make the page check its sign-in again; another
    // refusal is just shown.
    void runStartRefusals_data()
    {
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
        // The body is put together by concatenation without escaping, so a detail text in the
        // table must not contain quotes or backslashes.
        service.failures[u"POST /runs/"_qs] = {400, "{\"detail\": \"" + detail + "\"}"};
        // Read before the send, because loading the page may have asked for the cloud state too;
        // only the difference counts.
        const int checks = service.count(u"GET /cloud/"_qs);
        page.chats.send(u"hola"_qs);
        QTRY_COMPARE(page.active().runError.value_or(QString()), QString::fromUtf8(detail));
        QVERIFY(!page.active().running);
        // The running-state sync reads /cloud/ once per send; a refresh reads it once more.
        QTRY_COMPARE(service.count(u"GET /cloud/"_qs) - checks, refreshes ? 2 : 1);
    }

    // While a run is going, a send goes into the pending queue instead of to the service. The
    // queue keeps the trimmed text and drops the images, so a send with images alone leaves
    // nothing behind.
    void queueWhileRunningKeepsTextOnly()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        // sendAndRun returns the id of the run it started; an empty id means that no run came up,
        // and the rest of the case would test the wrong path.
        QVERIFY(!page.sendAndRun(service, u"first"_qs).isEmpty());
        const int posts = service.posted.size();
        page.chats.send(u"  later  "_qs, {image(u"att-1"_qs), image(u"att-2"_qs)});
        page.chats.send(QString(), {image(u"att-3"_qs)}); // images alone are not queued
        // Queueing needs no request, so its result is checked straight after the two sends without
        // waiting.
        QCOMPARE(page.active().pending.size(), 1);
        QCOMPARE(page.active().pending[0].text, u"later"_qs);
        QVERIFY(page.active().pending[0].id.startsWith(u"p-"_qs));
        QVERIFY(page.active().artifactUrls.isEmpty());
        QCOMPARE(page.view.queue()->count(), 1);
        // Gives a mistaken post time to reach the service before the number of posts is compared.
        QTest::qWait(30);
        QCOMPARE(service.posted.size(), posts);
    }

    // At the end of a run the whole queue is posted in order, and a single new run answers it: two
    // queued texts give three posts in total but only two runs.
    void completedRunPostsTheQueueAndRunsAgain()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString first = page.sendAndRun(service, u"first"_qs);
        QVERIFY(!first.isEmpty());
        page.chats.send(u"second"_qs);
        page.chats.send(u"third"_qs);
        // Leaves "third" open for editing when the run ends. It must still be posted, with the
        // text it had before the edit.
        page.chats.beginEditPending(page.active().pending[1].id);
        // Puts an answer at the end of the branch. Without it the branch would end with the user's
        // message, which starts a new run by itself, and the case could no longer show that the
        // queue did it.
        service.agentMessage(first, u"message.created"_qs, u"a1"_qs, u"answer"_qs);
        const int ticks = page.chats.finishedTick();
        service.end(first, u"run.completed"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
        QCOMPARE(service.posted, (QStringList{u"first"_qs, u"second"_qs, u"third"_qs}));
        QTRY_VERIFY(page.active().running);
        QVERIFY(page.active().pending.isEmpty());
        // finishedTick stays put because a run that is followed by another does not count as
        // finished for the user.
        QCOMPARE(page.chats.finishedTick(), ticks);
        // The first run's stream must be closed by now; the one still open belongs to the second
        // run.
        QCOMPARE(page.chats.openStreamCount(), 1);
    }

    // The error column is the text expected in runError. A failure without a reason falls back to
    // "Run failed.", and running out of tokens leaves the error empty and sets a flag instead.
    void failedRunNeverFollowsUp_data()
    {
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
        // Only the first row sends a reason, nested under metadata.error, where the provider looks
        // for it. The other rows send a JSON null, so their expected text has to come from the
        // provider itself.
        const value reason = error == u"Model overloaded"_qs ? value(object{{"metadata", object{{"error", "Model overloaded"}}}})
                                                               : value(nullptr);
        // Must be read before the run ends. Waiting for exactly one more tick shows that the end
        // was handled, which allows the plain checks after it.
        const int ticks = page.chats.finishedTick();
        service.end(runId, terminal, reason);
        QTRY_COMPARE(page.chats.finishedTick(), ticks + 1);
        // The branch still ends with the user's message, and no run follows.
        QCOMPARE(entry::role(page.active().messages.back()), u"human"_qs);
        QCOMPARE(service.runOrder.size(), 1);
        QCOMPARE(page.active().runError.value_or(QString()), error);
        QCOMPARE(page.active().insufficientTokens, outOfTokens);
        QCOMPARE(page.chats.openStreamCount(), 0);
    }

    // No answer was received, so the branch still ends with the user's message when run.stopped
    // comes in, and that starts a second run. The failing ends in failedRunNeverFollowsUp meet the
    // same branch and must not do so.
    void completedRunEndingWithTheUserRunsAgain()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.end(runId, u"run.stopped"_qs);
        QTRY_COMPARE(service.runOrder.size(), 2);
    }

    // Streaming text must not rebuild the list for each chunk. The first chunk adds the message to
    // the chat, and later ones go only to the store, which tells the subscribers of that message
    // id.
    void streamingChunksTouchOnlyTheStore()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        // The reload after the send has to be over before the spies are attached, or its signals
        // would be counted as if the chunks had caused them.
        QTRY_VERIFY(service.count(u"GET /chats/%1/messages"_qs.arg(page.chatId())) > 0);
        QTest::qWait(20);
        QSignalSpy chatChanges(&page.chats, &ConversationsProvider::chatChanged);
        QSignalSpy rowChanges(page.view.items(), &QAbstractItemModel::dataChanged);
        QSignalSpy rowInserts(page.view.items(), &QAbstractItemModel::rowsInserted);
        QSignalSpy states(&page.view, &ChatViewModel::stateChanged);
        QStringList heard;
        page.store.subscribe(u"a1"_qs, [&heard](const QString &text) { heard << text; });
        QStringList otherHeard;
        // A second subscriber under an id that gets no chunk shows that the store delivers by
        // message and does not broadcast.
        page.store.subscribe(u"other"_qs, [&otherHeard](const QString &text) { otherHeard << text; });

        service.agentMessage(runId, u"message.chunk"_qs, u"a1"_qs, u"Ho"_qs);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(chatChanges.size(), 1); // the first chunk puts the message into the list
        QCOMPARE(rowInserts.size(), 1);
        QCOMPARE(page.active().streamingIds, QSet<QString>{u"a1"_qs});
        // Chunks must leave lastSeq alone, so the value after the first one is kept to compare
        // with the value after the last.
        const qint64 lastSeq = page.active().lastSeq;
        // The first chunk may change rows and view state as it inserts its message. The baselines
        // are therefore taken after it, and the three later chunks must add nothing to them.
        const int changesAfterFirst = int(rowChanges.size());
        const int statesAfterFirst = int(states.size());
        // A chunk carries the whole text so far, not just the added part, so the last one alone
        // gives the final text. With the first chunk the subscriber hears 1 + 3 = 4 texts.
        for (const QString &text : {u"Hola"_qs, u"Hola, qué"_qs, u"Hola, qué tal"_qs})
            service.agentMessage(runId, u"message.chunk"_qs, u"a1"_qs, text);
        QTRY_COMPARE(heard.size(), 4);
        QCOMPARE(heard.back(), u"Hola, qué tal"_qs);
        QCOMPARE(chatChanges.size(), 1);
        QCOMPARE(rowChanges.size(), changesAfterFirst);
        QCOMPARE(states.size(), statesAfterFirst);
        QCOMPARE(page.active().lastSeq, lastSeq);
        QVERIFY(otherHeard.isEmpty());

        // The first chunk of another message finishes this one: written into the list, out of
        // the store, and the new one is the only streaming message.
        service.agentMessage(runId, u"message.chunk"_qs, u"a2"_qs, u"Y"_qs);
        QTRY_COMPARE(page.active().streamingIds, QSet<QString>{u"a2"_qs});
        // indexOf gives a negative number for an unknown id, so the result is checked before it is
        // used as an index.
        const qsizetype at = entry::indexOf(page.active().messages, u"a1"_qs);
        QVERIFY(at >= 0);
        QCOMPARE(entry::text(page.active().messages[at]), u"Hola, qué tal"_qs);
        QVERIFY(!page.store.contains(u"a1"_qs));
        QVERIFY(page.store.contains(u"a2"_qs));

        // An update of the streaming message ends its streaming.
        service.agentMessage(runId, u"message.updated"_qs, u"a2"_qs, u"Y listo"_qs);
        QTRY_VERIFY(page.active().streamingIds.isEmpty());
        QCOMPARE(entry::text(page.active().messages.back()), u"Y listo"_qs);
    }

    // An update replaces the message with the same id in place: the list keeps its length and the
    // id stays in liveIds once. Being live is also what lets the row ask for its reveal.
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
        QCOMPARE(page.active().messages.size(), size);
        QCOMPARE(page.active().liveIds.size(), 1);
        const auto &items = page.view.items()->items();
        QVERIFY(items.back().reveal);
    }

    // A message event can carry a fingerprint for comparing the local chat with the service's. An
    // event without one counts as a mismatch and makes the chat load its messages again.
    void fingerprintMismatchReloads_data()
    {
        QTest::addColumn<bool>("withFingerprint");
        QTest::addColumn<bool>("reloads");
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
        // Lets the loads caused by the send itself finish, so that they fall into the baseline
        // taken below.
        QTest::qWait(50);
        const QString key = u"GET /chats/%1/messages"_qs.arg(page.chatId());
        const int loads = service.count(key);
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"Hecho"_qs, withFingerprint);
        QTRY_VERIFY(page.active().liveIds.contains(u"a1"_qs));
        // Long enough for a reload to reach the service. In the matching row the wait is what
        // gives the expected zero its meaning.
        QTest::qWait(100);
        QCOMPARE(service.count(key) - loads, reloads ? 1 : 0);
    }

    // A stop request is shown at once and taken back if the service refuses it, so the user can
    // try again; the run itself goes on.
    void stopAndItsFailure()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        service.failures[u"POST /runs/%1/stop"_qs.arg(runId)] = {500, R"({"detail": "no"})"};
        page.chats.stop();
        QVERIFY(page.active().stopRequested);
        QVERIFY(page.view.stopRequested());
        QTRY_VERIFY(!page.active().stopRequested);
        QVERIFY(page.active().running);
        service.failures.clear();
        page.chats.stop();
        // Two requests in total, because the refused one was counted as well. No end event is sent
        // here, so after the accepted stop the flag must remain set.
        QTRY_COMPARE(service.count(u"POST /runs/%1/stop"_qs.arg(runId)), 2);
        QVERIFY(page.active().stopRequested);
    }

    // Steering takes an item out of the queue and posts it into the run that is already going. The
    // item changes from pending to message at once, before the post is answered.
    void steerPostsWithoutARun()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        QVERIFY(!page.sendAndRun(service, u"first"_qs).isEmpty());
        page.chats.send(u"also this"_qs);
        const QString itemId = page.active().pending[0].id;
        page.chats.steerPending(itemId);
        QVERIFY(page.active().pending.isEmpty());
        QCOMPARE(entry::text(page.active().messages.back()), u"also this"_qs);
        QTRY_COMPARE(service.posted, (QStringList{u"first"_qs, u"also this"_qs}));
        // Time for an unwanted second run to appear before the count of one is checked.
        QTest::qWait(50);
        QCOMPARE(service.runOrder.size(), 1);
    }

    // Saving trims the text, and saving nothing but blanks removes the item. No step here needs an
    // answer from the service, so each is checked directly.
    void queueEditing()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(page.ready());
        QVERIFY(!page.sendAndRun(service, u"first"_qs).isEmpty());
        page.chats.send(u"one"_qs);
        page.chats.send(u"two"_qs);
        // The ids are taken up front because positions shift once an item is removed.
        const QString one = page.active().pending[0].id;
        const QString two = page.active().pending[1].id;
        page.chats.beginEditPending(one);
        QVERIFY(page.active().pending[0].editing);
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
        // From here on the fake no longer knows the run, and no end event will come. Opening the
        // chat again checks its running state with the service, which is how the page learns that
        // the chat is idle and closes the stream.
        service.forgotten.insert(runId);
        // The next send is queued (the chat still counts as running) but its sync finds the run gone.
        page.chats.openChat(page.chatId());
        QTRY_VERIFY(!page.active().running);
        QCOMPARE(page.chats.openStreamCount(), 0);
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
        // Two events bring the sequence number to 2. Without a number above zero, the since=0
        // expected after the new sign-in would prove nothing.
        QTRY_COMPARE(page.active().lastSeq, 2);

        // Signing out is simulated by the answer to the next cloud check: the 401 makes refresh()
        // end in the unauthenticated state.
        service.cloudAnswer = std::pair{401, QByteArray(R"({"detail": "Not signed in"})")};
        page.auth.refresh();
        QTRY_COMPARE(page.auth.status(), AuthProvider::Unauthenticated);
        QVERIFY(page.chats.activeChatId().isEmpty());
        QCOMPARE(page.chats.openStreamCount(), 0);
        // The page drops its stream at once, but the service notices the closed socket only
        // through the event loop, hence the wait on this side.
        QTRY_COMPARE(service.openSockets(runId), 0);

        service.cloudAnswer.reset();
        page.auth.refresh();
        QTRY_COMPARE(page.auth.status(), AuthProvider::Authenticated);
        // chat() gives null until the chats have been loaded again, so the pointer is tested
        // before it is read.
        QTRY_VERIFY(page.chats.chat(chatId) && page.chats.chat(chatId)->running);
        // A new sign-in starts from scratch: the seq memory went with the sign-out.
        QTRY_COMPARE(service.socketAddresses.size(), 2);
        QVERIFY(service.socketAddresses.back().endsWith(u"since=0"_qs));
        // The new session opens on another chat, while the earlier one goes on running in the
        // background under its old run id.
        QTRY_VERIFY(!page.chats.activeChatId().isEmpty() && page.chats.activeChatId() != chatId);
        QCOMPARE(page.chats.chat(chatId)->runId.value_or(QString()), runId);
    }

    // The models change rows, never reset them: an edited queued row further down survives the
    // removal of an earlier one, and a message typed out is not revealed once more.
    void modelsChangeOnlyTheirRows()
    {
        QueueModel queue;
        QAbstractItemModelTester queueTester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The third field puts p-2 into editing, the state that the following changes around it
        // must not disturb.
        queue.apply({{u"p-1"_qs, u"one"_qs}, {u"p-2"_qs, u"two"_qs, true}, {u"p-3"_qs, u"three"_qs}});
        QSignalSpy removed(&queue, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&queue, &QAbstractItemModel::rowsInserted);
        queue.apply({{u"p-2"_qs, u"two"_qs, true}, {u"p-3"_qs, u"three"_qs}});
        QCOMPARE(removed.size(), 1);
        // Argument 1 of rowsRemoved and rowsInserted is the first row concerned. Dropping p-1 has
        // to be reported as a removal at row 0, not as a rewrite of the rows after it.
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(inserted.size(), 0);
        // p-4 goes between two rows that stay, so one insertion at row 1 is expected; p-3 merely
        // moves down.
        queue.apply({{u"p-2"_qs, u"two"_qs, true}, {u"p-4"_qs, u"four"_qs}, {u"p-3"_qs, u"three"_qs}});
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
        // The index is reused after the next apply(). That works only because the answer is
        // updated in place and remains row 1.
        const QModelIndex row = thread.index(1);
        QVERIFY(thread.data(row, ThreadModel::TypewriterModeRole).toBool());
        // The message arrived as created before its chunks: it is also among the live ones.
        answer.streaming = false;
        // Asks for a reveal on a row that is already typing. Typing wins: the row goes on until it
        // settles, and the reveal is suppressed then as well, or the finished text would animate a
        // second time.
        answer.reveal = true;
        answer.text = u"Hola"_qs;
        QSignalSpy resets(&thread, &QAbstractItemModel::modelReset);
        thread.apply({user, answer});
        QVERIFY(thread.data(row, ThreadModel::TypewriterModeRole).toBool()); // until it settles
        QVERIFY(!thread.data(row, ThreadModel::RevealRole).toBool());
        thread.typewriterSettled(u"a1"_qs);
        QVERIFY(!thread.data(row, ThreadModel::TypewriterModeRole).toBool());
        QVERIFY(!thread.data(row, ThreadModel::RevealRole).toBool());
        // Another chat shown and this one again: nothing types or reveals twice.
        thread.apply({}, false);
        // The answer still has reveal set, but false tells the model that the items come from
        // switching chats and not from live events, so they appear without animation.
        thread.apply({user, answer}, false);
        QVERIFY(!thread.data(thread.index(1), ThreadModel::TypewriterModeRole).toBool());
        QVERIFY(!thread.data(thread.index(1), ThreadModel::RevealRole).toBool());
        // Even the apply() with an empty list must take its rows out one range at a time instead
        // of resetting.
        QCOMPARE(resets.size(), 0);
    }

    // The balance is shown as a whole number, no lower than zero, grouped for the language: -40
    // gives 0, 1234.4 gives 1.234 in Spanish, and 1234567.6 rounds up to 1,234,568 in English.
    void outOfTokensNoticeWaitsForTheBalance_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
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
        // Changed only after the run has started, so the right number can come only from a read
        // made after this point.
        service.balance = balance;
        const int reads = service.count(u"GET /tokens/"_qs);
        // Nothing shows until the balance was read again: note how often it was read when the
        // notice came in.
        int readsWhenShown = -1;
        // The handler runs while the row is being inserted, which fixes the read count at the
        // moment the notice appears. Checked later, the count could not tell whether the read came
        // first. If the notice never came, -1 would remain and fail the comparison.
        QObject::connect(page.view.items(), &QAbstractItemModel::rowsInserted, &page.view, [&] {
            if (page.view.items()->items().back().id == u"out-of-tokens-"_qs + page.chatId())
                readsWhenShown = service.count(u"GET /tokens/"_qs);
        });
        service.end(runId, u"run.unsufficient_tokens"_qs);
        QTRY_COMPARE(page.view.items()->items().back().id, u"out-of-tokens-"_qs + page.chatId());
        QVERIFY(page.active().insufficientTokens);
        QCOMPARE(readsWhenShown, reads + 1);
        // The sentence is the same for each language here; only the format of the number differs.
        QCOMPARE(page.view.items()->items().back().text, u"You have %1 tokens; 50 needed."_qs.arg(shown));
        QVERIFY(page.view.items()->items().back().typewriter);
    }
};

// The test class is declared in a source file, so its moc output has to be included after the
// class; without it the meta-object code is missing and the program does not link.
QTEST_MAIN(ConversationsTest)
#include "tst_conversations.moc"
