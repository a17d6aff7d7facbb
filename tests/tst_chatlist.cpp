// The chat controller's branch operations and chat list against a scripted agent service, and the
// sidebar's model of the history.

#include "chatviewmodel.h"
#include "conversationsprovider.h"
#include "coro.h"
#include "fakeagentservice.h"
#include "historymodel.h"
#include "json.h"
#include "threadmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Key under which the fake service counts, fails and holds the request for the chat list. Tests
// take its count before an operation and compare afterwards to see that the history was read
// again.
const QString chatIdsKey = u"GET /chats/chat_ids"_qs;

// Signed in, with the new chat of the sign-in open and its clean-up under way: chats the test
// adds to the service from now on are not seen by that clean-up. (A sign-in lists the chats three
// times: its own history load, the new chat's, and the new chat's clean-up.)
bool settled(Page &page, FakeAgentService &service, int listsBefore = 0)
{
    // The count runs from the start of the service, so the first sign-in waits for 3 and a later
    // one for listsBefore + 3. After 5 seconds without them this returns false. Without the wait,
    // an untitled chat a test adds could still be deleted by the sign-in's own clean-up.
    return page.ready() && QTest::qWaitFor([&] { return service.count(chatIdsKey) >= listsBefore + 3; }, 5000);
}

// Makes the cloud answer 401 and has the page ask again, then waits until the page has taken the
// new state. The 401 stays in force until signIn resets it.
bool signOut(Page &page, FakeAgentService &service)
{
    service.cloudAnswer = std::pair{401, QByteArray(R"({"detail": "Not signed in"})")};
    page.auth.refresh();
    return QTest::qWaitFor([&] { return page.auth.status() == AuthProvider::Unauthenticated; }, 5000);
}

bool signIn(Page &page, FakeAgentService &service)
{
    service.cloudAnswer.reset();
    // Taken before the refresh: if the new sign-in's lists were already part of this base, settled
    // would wait for three more that never come.
    const int lists = service.count(chatIdsKey);
    page.auth.refresh();
    return QTest::qWaitFor([&] { return page.auth.status() == AuthProvider::Authenticated; }, 5000)
        && settled(page, service, lists);
}

// One exchange that ends: the user's text, the agent's answer (none: the run fails), and the end.
bool exchange(Page &page, FakeAgentService &service, const QString &text, const QString &answerId = {})
{
    // An empty id means that no run was started, so there is nothing to answer or to end.
    const QString runId = page.sendAndRun(service, text);
    if (runId.isEmpty())
        return false;
    // Read before the end is sent, so that the wait below sees the end of this run and not that of
    // an earlier one. The wait also asks that the open chat no longer runs.
    const int ticks = page.chats.finishedTick();
    if (!answerId.isEmpty())
        service.agentMessage(runId, u"message.created"_qs, answerId, u"answer to "_qs + text);
    // Without an answer the run ends as failed, which leaves only the user's message in the chat.
    // The retry test relies on that for its row where nothing follows the question.
    service.end(runId, answerId.isEmpty() ? u"run.failed"_qs : u"run.completed"_qs);
    return QTest::qWaitFor([&] { return page.chats.finishedTick() > ticks && !page.active().running(); }, 5000);
}

// Keeps order and repeated ids, so that tests can compare whole lists and also count how often an
// id occurs.
QStringList idsOf(const QList<HistoryEntry> &entries)
{
    QStringList ids;
    for (const HistoryEntry &entry : entries)
        ids << entry.chatId;
    return ids;
}

// Looks in history() and not in displayHistory(), so a temporary chat is found here although the
// sidebar's rows leave it out. Returns a copy of the entry, which a later reload does not change.
std::optional<HistoryEntry> listed(const Page &page, const QString &chatId)
{
    for (const HistoryEntry &entry : page.chats.history()) {
        if (entry.chatId == chatId)
            return entry;
    }
    return std::nullopt;
}

// Takes the deletions out of the log of calls, in the order made. Comparing the whole list with
// the expected one shows at the same time that no other chat was deleted.
QStringList deletions(const FakeAgentService &service)
{
    QStringList calls;
    for (const QString &call : service.calls) {
        if (call.startsWith(u"DELETE "_qs))
            calls << call;
    }
    return calls;
}

// A preference that is not there reads as "<absent>", which differs from a stored empty array. A
// test that expects an empty list therefore requires that the array is present and has been
// emptied.
QStringList storedTemporaryIds(Page &page)
{
    QStringList ids;
    const std::optional<value> stored = page.preferences.get(u"chat.temporaryIds"_qs);
    if (!stored)
        return {u"<absent>"_qs};
    for (const value &id : stored->as_array())
        ids << json::stringOr(id);
    return ids;
}

// A query that was never made reads as an empty string, so a check on it fails with a plain
// comparison instead of reading past the end of the list.
QString branchQueryItem(const FakeAgentService &service, int at, const char *name)
{
    return service.branchQueries.value(at).queryItemValue(QString::fromLatin1(name));
}

// The branch navigator of the thread row showing `itemId`: "index/total versions", "none", or
// "missing" when no row shows it.
QString navigatorOf(Page &page, const QString &itemId)
{
    const ThreadModel *model = page.view.items();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row);
        if (model->data(at, ThreadModel::ItemIdRole).toString() != itemId)
            continue;
        // A total of zero stands for a row without a navigator. Otherwise the index counts from
        // zero: the second of the versions main and retry-1-a1 gives "1/2 main,retry-1-a1".
        const int total = model->data(at, ThreadModel::VersionTotalRole).toInt();
        if (total == 0)
            return u"none"_qs;
        return u"%1/%2 %3"_qs.arg(model->data(at, ThreadModel::VersionIndexRole).toInt())
            .arg(total)
            .arg(model->data(at, ThreadModel::VersionsRole).toStringList().join(u','));
    }
    return u"missing"_qs;
}

// Reads the ids through the model's role, in row order, so that they can be compared with an
// expected sidebar from top to bottom.
QStringList rowIds(const HistoryModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row), HistoryModel::ChatIdRole).toString();
    return ids;
}

} // namespace

// Qt Test runs a test function once for each row of the function of the same name ending in _data.
// A test that needs the service declares it before the Page, so the page built on it is destroyed
// first. Operations given to runTask are waited for; those called bare are only started, which
// lets a test look at the state in between.
class ChatListTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Branches ---------------------------------------------------------------------------

    void retry_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("an answer follows") << true;
        QTest::newRow("nothing follows") << false;
    }
    // A retry branches off at the answer after the question, here a1, which gives the branch
    // retry-1-a1. Where no answer follows there is nothing to branch from, so the new run goes on
    // main and no branch is requested.
    void retry()
    {
        QFETCH(bool, answered);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        // The row without an answer leaves a failed run behind, so the check below that runError
        // is empty also shows that a retry clears the earlier error.
        QVERIFY(exchange(page, service, u"hola"_qs, answered ? u"a1"_qs : QString()));
        QCOMPARE(page.active().messages.size(), answered ? 2 : 1);
        const QString question = entry::id(page.active().messages[0]);
        const int lists = service.count(chatIdsKey);

        // Started and not waited for: the checks that follow directly see what retry sets before
        // the service has replied.
        page.chats.retry(question);
        // The answers below go at once.
        QCOMPARE(messageIds(page.active()), QStringList{question});
        QVERIFY(page.active().branching);
        QVERIFY(!page.active().runError);
        // The first run belongs to the exchange above, so two means that exactly one more was
        // started.
        QTRY_COMPARE(service.runOrder.size(), 2);
        QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        QVERIFY(!page.active().branching);

        const QString branch = answered ? u"retry-1-a1"_qs : u"main"_qs;
        QCOMPARE(service.branchQueries.size(), answered ? 1 : 0);
        if (answered) {
            QCOMPARE(branchQueryItem(service, 0, "branch_id"), u"main"_qs);
            QCOMPARE(branchQueryItem(service, 0, "message_id"), u"a1"_qs);
            QCOMPARE(branchQueryItem(service, 0, "change_branch"), u"true"_qs);
            QCOMPARE(branchQueryItem(service, 0, "reason"), u"retry"_qs);
        }
        const QString second = service.runOrder.back();
        QCOMPARE(service.runs[second].branchId, branch);
        QCOMPARE(page.active().branchId, branch);
        QCOMPARE(messageIds(page.active()), QStringList{question});
        QTRY_VERIFY(service.count(chatIdsKey) > lists); // the history is read again

        // The new answer carries the navigator; the question does not.
        service.agentMessage(second, u"message.created"_qs, u"a2"_qs, u"otra"_qs);
        service.end(second, u"run.completed"_qs);
        QTRY_VERIFY(!page.active().running());
        if (answered) {
            // a2 stands where a1 stands on main, so its row offers both versions, and index 1 is
            // the new branch. The tree arrives after the run's end, hence the waiting comparison.
            QTRY_COMPARE(navigatorOf(page, u"a2"_qs), u"1/2 main,retry-1-a1"_qs);
        } else {
            // Before the tree is read the row has no navigator in any case, so this alone could
            // pass too early. The tree is therefore loaded once more, waited for, and the row
            // checked again.
            QTRY_COMPARE(navigatorOf(page, u"a2"_qs), u"none"_qs);
            runTask(page.chats.reloadTree(page.chatId()));
            QCOMPARE(navigatorOf(page, u"a2"_qs), u"none"_qs);
        }
        QCOMPARE(navigatorOf(page, question), u"none"_qs);
    }

    // Each row is a text that makes no edit: "  hola \n" equals the question once trimmed, and the
    // other two are empty after trimming.
    void editToTheSameTextOnlyClosesTheEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks around") << u"  hola \n"_qs;
        QTest::newRow("nothing") << QString();
        QTest::newRow("blanks only") << u" \t "_qs;
    }
    void editToTheSameTextOnlyClosesTheEditor()
    {
        QFETCH(QString, text);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        QVERIFY(exchange(page, service, u"hola"_qs, u"a1"_qs));
        const QString question = entry::id(page.active().messages[0]);
        const QList<object> before = page.active().messages;
        page.chats.beginEdit(question);
        QCOMPARE(page.chats.editingId(), question);

        auto edit = page.chats.editAndResend(question, text);
        // The task is finished as soon as the call returns, so it did not wait for a reply of the
        // service.
        QVERIFY(edit.isReady());
        QCOMPARE(page.chats.editingId(), QString());
        QCOMPARE(page.active().messages, before);
        QVERIFY(!page.active().branching);
        // A full round trip to the service. A request sent by mistake has had time to arrive
        // before the counts below are read.
        runTask(page.chats.reloadTree(page.chatId()));
        QCOMPARE(service.branchQueries.size(), 0);
        // Only the text and the run of the first exchange are there.
        QCOMPARE(service.posted, QStringList{u"hola"_qs});
        QCOMPARE(service.runOrder.size(), 1);
    }

    // Unlike a retry, an edit branches off at the edited message itself and posts the new text to
    // that branch before the run starts. The test follows the message from its local display to
    // the one the service stores.
    void editMakesABranchPostsAndRuns()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString chatId = page.chatId();
        QVERIFY(exchange(page, service, u"hola"_qs, u"a1"_qs));
        const QString question = entry::id(page.active().messages[0]);
        page.chats.beginEdit(question);

        // The blanks around the text are dropped: "  adiós  " is both shown and posted as "adiós".
        page.chats.editAndResend(question, u"  adiós  "_qs);
        // The edited message shows at once, with nothing after it.
        QCOMPARE(page.chats.editingId(), QString());
        QCOMPARE(messageIds(page.active()), QStringList{question});
        QCOMPARE(entry::text(page.active().messages[0]), u"adiós"_qs);
        QVERIFY(page.active().branching);

        QTRY_COMPARE(service.runOrder.size(), 2);
        QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        // The fake's name for the branch, made from the reason, a number and the id of the message
        // branched at.
        const QString branch = u"edit-1-"_qs + question;
        QCOMPARE(service.branchQueries.size(), 1);
        QCOMPARE(branchQueryItem(service, 0, "branch_id"), u"main"_qs);
        QCOMPARE(branchQueryItem(service, 0, "message_id"), question);
        QCOMPARE(branchQueryItem(service, 0, "change_branch"), u"true"_qs);
        QCOMPARE(branchQueryItem(service, 0, "reason"), u"edit"_qs);
        QCOMPARE(service.posted.back(), u"adiós"_qs);
        // The text must go to the new branch. Posted to main it would follow a1 there and change
        // the version the user can switch back to.
        QCOMPARE(service.postedOn.back(), branch);
        const QString second = service.runOrder.back();
        QCOMPARE(service.runs[second].branchId, branch);
        QCOMPARE(page.active().branchId, branch);
        QCOMPARE(page.active().messages.size(), 1);
        const QString edited = entry::id(page.active().messages[0]);
        // The edited text is a new message for the service, so its id replaces the one under which
        // the page first showed it.
        QVERIFY(edited != question);
        QCOMPARE(entry::text(page.active().messages[0]), u"adiós"_qs);
        // The first message was edited: both versions begin at the start of the chat.
        QTRY_COMPARE(navigatorOf(page, edited), u"1/2 main,"_qs + branch);

        service.agentMessage(second, u"message.created"_qs, u"a2"_qs, u"adiós"_qs);
        service.end(second, u"run.completed"_qs);
        QTRY_VERIFY(!page.active().running());

        // Switching shows the other version; the service is not told.
        runTask(page.chats.switchBranch(u"main"_qs));
        QCOMPARE(page.active().branchId, u"main"_qs);
        QCOMPARE(messageIds(page.active()), (QStringList{question, u"a1"_qs}));
        // Main is version 0 of the two, so the same place in the chat that read 1/2 on the edit
        // branch reads 0/2 here.
        QTRY_COMPARE(navigatorOf(page, question), u"0/2 main,"_qs + branch);
        // The service still holds the edit branch as its current one, set when the branch was made
        // with change_branch. The switch is local to the page and starts no run either.
        QCOMPARE(service.chats[chatId].current, branch);
        QCOMPARE(service.runOrder.size(), 2);
    }

    // "refused" is the last part of the path of the POST that fails: the making of the branch, or
    // the posting of the edited text that comes after it. A retry posts no text, so it has only
    // the first case.
    void failedBranchOperation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("refused");
        QTest::newRow("retry, branch refused") << false << u"branch"_qs;
        QTest::newRow("edit, branch refused") << true << u"branch"_qs;
        QTest::newRow("edit, message refused") << true << u"messages"_qs;
    }
    void failedBranchOperation()
    {
        QFETCH(bool, edit);
        QFETCH(QString, refused);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        QVERIFY(exchange(page, service, u"hola"_qs, u"a1"_qs));
        const QString question = entry::id(page.active().messages[0]);
        service.failures[u"POST /chats/%1/%2"_qs.arg(page.chatId(), refused)] = {500, R"({"detail": "Branching is broken"})"};

        if (edit)
            page.chats.editAndResend(question, u"otra cosa"_qs);
        else
            page.chats.retry(question);
        // The detail of the service's reply becomes the error the chat shows.
        QTRY_COMPARE(page.active().runError.value_or(QString()), u"Branching is broken"_qs);
        QVERIFY(!page.active().branching);
        // The branch as the service has it comes back.
        QTRY_COMPARE(messageIds(page.active()), (QStringList{question, u"a1"_qs}));
        // The local display had already put "otra cosa" in place of the question, so the original
        // text shows that the messages were read again.
        QCOMPARE(entry::text(page.active().messages[0]), u"hola"_qs);
        runTask(page.chats.reloadTree(page.chatId()));
        // Only the run of the first exchange: after a refused step no run may start, since it
        // would answer on the wrong branch or without the new text.
        QCOMPARE(service.runOrder.size(), 1);
        QVERIFY(!page.active().running());
        // The error also has to reach the user, as the last item of the thread.
        const auto &items = page.view.items()->items();
        QVERIFY(!items.isEmpty() && items.back().isError);
    }

    // Three conditions times three operations, less the one left out, give eight rows.
    void refusedBranchOperations_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("operation");
        for (const QString &condition : {u"running"_qs, u"offline"_qs, u"branching"_qs}) {
            for (const QString &operation : {u"retry"_qs, u"edit"_qs, u"switch"_qs}) {
                if (condition == u"offline" && operation == u"switch")
                    continue; // switching reads the branch again, and fails quietly offline
                QTest::newRow(qPrintable(operation + u" while "_qs + condition)) << condition << operation;
            }
        }
    }
    void refusedBranchOperations()
    {
        QFETCH(QString, condition);
        QFETCH(QString, operation);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        QVERIFY(exchange(page, service, u"hola"_qs, u"a1"_qs));
        const QString question = entry::id(page.active().messages[0]);
        if (condition == u"running") {
            QVERIFY(!page.sendAndRun(service, u"más"_qs).isEmpty());
            // The question, a1 and the new text "más". The test waits for the third, so that the
            // snapshot below does not change by itself while the operation is tried.
            QTRY_COMPARE(page.active().messages.size(), 3);
        } else if (condition == u"offline") {
            page.chats.setOnline(false);
        } else {
            // The retry is left under way on purpose: the chat is branching until its run has
            // started, and the second operation has to meet it in that state.
            page.chats.retry(question);
            QVERIFY(page.active().branching);
        }
        // Taken after the condition is set up. While branching, the list is already cut down to
        // the question, and that shorter list must stay as it is.
        const QList<object> before = page.active().messages;
        const QString branchBefore = page.active().branchId;
        const int runsBefore = int(service.runOrder.size());

        // The three operations return the same kind of task, so one variable serves for them. The
        // branch edit-9-x does not exist; had the switch gone through, branchId would have
        // changed.
        auto refusedTask = operation == u"retry" ? page.chats.retry(question)
            : operation == u"edit"               ? page.chats.editAndResend(question, u"otra cosa"_qs)
                                                 : page.chats.switchBranch(u"edit-9-x"_qs);
        // A refusal ends within the call itself. Nothing is queued to be carried out once the
        // condition is over.
        QVERIFY(refusedTask.isReady());
        QCOMPARE(page.active().messages, before);
        QCOMPARE(page.active().branchId, branchBefore);

        if (condition == u"branching") {
            // Only the retry already under way makes a branch and a run.
            QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
            QCOMPARE(page.active().branchId, u"retry-1-a1"_qs);
        }
        runTask(page.chats.reloadTree(page.chatId()));
        // The reload above gives a wrongly sent request time to arrive. Only the branching case
        // has one branch and one run more, and both belong to the first retry.
        QCOMPARE(service.branchQueries.size(), condition == u"branching" ? 1 : 0);
        QCOMPARE(int(service.runOrder.size()), runsBefore + (condition == u"branching" ? 1 : 0));
        QVERIFY(!service.posted.contains(u"otra cosa"_qs));
    }

    // The tree's image addresses join the chat's; an image just sent keeps its local address.
    void treeReloadKeepsLocalImageAddresses()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString chatId = page.chatId();
        // The image goes out under the local id att-1, and the service gives the uploaded one an
        // id of its own. The page must know the local address under both ids, so that the picture
        // does not load a second time.
        page.chats.send(u"mira"_qs, {image(u"att-1"_qs)});
        QTRY_VERIFY(page.active().run.phase() == ChatRun::Phase::Running);
        QCOMPARE(service.chats[chatId].artifacts.size(), 1);
        const QString uploaded = service.chats[chatId].artifacts[0].first;
        const QString local = image(u"att-1"_qs).url;
        QCOMPARE(page.active().artifactUrls.value(uploaded), local);
        const QString older = u"art-older"_qs;
        const QString olderAddress = service.url().toString() + u"/files/art-older"_qs;
        // Put into the service directly, so the page can learn of this address only from the tree
        // it reads next.
        service.chats[chatId].artifacts.push_back({older, olderAddress});

        runTask(page.chats.reloadTree(chatId));
        QCOMPARE(page.active().artifactUrls.value(uploaded), local);
        QCOMPARE(page.active().artifactUrls.value(u"att-1"_qs), local);
        QCOMPARE(page.active().artifactUrls.value(older), olderAddress);
        QVERIFY(page.active().tree);
        // A copy, so that the comparison after the failed load is against the earlier content and
        // not against the page's own tree.
        const value tree = *page.active().tree;

        // A failed load keeps the tree as it was.
        service.failures[u"GET /chats/%1/tree"_qs.arg(chatId)] = {500, R"({"detail": "no"})"};
        // With the images gone from the service, a failed load that was taken as an empty result
        // would lose the address of the older one.
        service.chats[chatId].artifacts.clear();
        runTask(page.chats.reloadTree(chatId));
        QCOMPARE(*page.active().tree, tree);
        QCOMPARE(page.active().artifactUrls.value(older), olderAddress);
    }

    // ---- The history ------------------------------------------------------------------------

    // Titles as the service holds them: "<unreadable>" fails to load, "<absent>" has no title.
    void historyOrder_data()
    {
        QTest::addColumn<QStringList>("titles"); // of the chats added, in order of creation
        QTest::addColumn<QStringList>("order");  // the history: indexes into titles, "s" the sign-in chat
        QTest::addColumn<QStringList>("display");
        // The phrase is 17 characters long, so 625 of them make 10625, which are cut to exactly
        // 10000.
        const QString longTitle = QString(u"Un título largo; "_qs).repeated(625).left(10000);
        // The history is newest first, so the sign-in's chat, the oldest, comes last. The display
        // puts untitled chats before the titled ones, which moves "s" to the front and leaves the
        // others in order.
        QTest::newRow("newest first") << QStringList{u"Uno"_qs, u"Dos"_qs, u"Tres"_qs}
                                      << QStringList{u"2"_qs, u"1"_qs, u"0"_qs, u"s"_qs}
                                      << QStringList{u"s"_qs, u"2"_qs, u"1"_qs, u"0"_qs};
        QTest::newRow("unreadable metadata") << QStringList{u"Uno"_qs, u"<unreadable>"_qs, u"Tres"_qs}
                                             << QStringList{u"2"_qs, u"1"_qs, u"0"_qs, u"s"_qs}
                                             << QStringList{u"1"_qs, u"s"_qs, u"2"_qs, u"0"_qs};
        // Chats 4, 2, 1 and s count as untitled: no title, an empty one, "Untitled", and the
        // sign-in's. They keep their history order among themselves, and the titled 3 and 0
        // follow.
        QTest::newRow("untitled first, in history order")
            << QStringList{u"Uno"_qs, u"Untitled"_qs, QString(), u"Dos"_qs, u"<absent>"_qs}
            << QStringList{u"4"_qs, u"3"_qs, u"2"_qs, u"1"_qs, u"0"_qs, u"s"_qs}
            << QStringList{u"4"_qs, u"2"_qs, u"1"_qs, u"s"_qs, u"3"_qs, u"0"_qs};
        QTest::newRow("long and odd titles")
            << QStringList{longTitle, u"Línea\nnueva\ty\u0001control \U0001F600"_qs}
            << QStringList{u"1"_qs, u"0"_qs, u"s"_qs} << QStringList{u"s"_qs, u"1"_qs, u"0"_qs};
    }
    void historyOrder()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, order);
        QFETCH(QStringList, display);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        QStringList added;
        for (const QString &title : titles) {
            // A chat with no title at all and one whose title is an empty string are different
            // states on the service, and both must come out as untitled.
            if (title == u"<absent>")
                added << service.addChat(std::nullopt);
            else
                added << service.addChat(title == u"<unreadable>" ? u"Hidden"_qs : title);
            // The chat does have the title "Hidden", but the request for it fails. It must still
            // be listed at its place, as untitled, and not be left out.
            if (title == u"<unreadable>")
                service.failures[u"GET /chats/%1/metadata"_qs.arg(added.back())] = {500, R"({"detail": "no"})"};
        }
        // Turns an index of the data rows into a chat id, which is known only once the chats have
        // been added.
        const auto idAt = [&](const QString &index) { return index == u"s" ? signedIn : added.value(index.toInt()); };
        QStringList expectedOrder;
        for (const QString &index : order)
            expectedOrder << idAt(index);
        QStringList expectedDisplay;
        for (const QString &index : display)
            expectedDisplay << idAt(index);

        runTask(page.chats.reloadHistory());
        QCOMPARE(idsOf(page.chats.history()), expectedOrder);
        QCOMPARE(idsOf(page.chats.displayHistory()), expectedDisplay);
        for (qsizetype i = 0; i < added.size(); ++i) {
            const std::optional<HistoryEntry> entry = listed(page, added[i]);
            QVERIFY(entry);
            // The "<" covers both markers, "<absent>" and "<unreadable>". The remaining titles
            // must come through unchanged, with line breaks, control characters and full length;
            // shortening is left to HistoryModel::shownTitle.
            const bool untitled = titles[i].isEmpty() || titles[i] == u"Untitled" || titles[i].startsWith(u'<');
            QCOMPARE(entry->untitled(), untitled);
            if (!untitled)
                QCOMPARE(entry->title, titles[i]);
        }
    }

    void historyListsAnIdOnce()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString first = service.addChat(u"Uno"_qs);
        const QString second = service.addChat(u"Dos"_qs);
        // Adds further mentions behind those that addChat made. Three distinct chats remain, and
        // the sign-in's is still last, so an id keeps its first place and the later ones are
        // dropped.
        service.chatOrder << first << second << first;
        runTask(page.chats.reloadHistory());
        const QStringList ids = idsOf(page.chats.history());
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.count(first), 1);
        QCOMPARE(ids.count(second), 1);
        QCOMPARE(ids.last(), page.chatId());
    }

    void failedHistoryLoadKeepsTheList()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        service.addChat(u"Uno"_qs);
        runTask(page.chats.reloadHistory());
        const QList<HistoryEntry> before = page.chats.history();
        QCOMPARE(before.size(), 2);
        // The service now has a chat the page does not know, so a reload that did get through
        // would change the list and be noticed.
        service.addChat(u"Dos"_qs);
        service.failures[chatIdsKey] = {500, R"({"detail": "no"})"};
        // Created after the first reload, so it counts only what the failed one emits. The sidebar
        // must not be told of a change that did not happen.
        QSignalSpy changes(&page.chats, &ConversationsProvider::historyChanged);
        runTask(page.chats.reloadHistory());
        QCOMPARE(page.chats.history(), before);
        QCOMPARE(changes.size(), 0);
    }

    void laterReloadIsNotUndone()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        // Holds back one reply only: the second reload below gets its answer while the first still
        // waits.
        service.hold(chatIdsKey);
        auto earlier = page.chats.reloadHistory();
        // The first request must have reached the service before the chat is added. Otherwise its
        // reply would already name the new chat and the test would prove nothing.
        QTRY_COMPARE(service.heldCount(), 1);
        const QString added = service.addChat(u"Nueva"_qs);
        runTask(page.chats.reloadHistory());
        QCOMPARE(idsOf(page.chats.history()), (QStringList{added, page.chatId()}));
        // Now the older reply arrives last. It does not know the new chat, and applying it would
        // take the chat out of the list again.
        service.release();
        runTask(std::move(earlier));
        QCOMPARE(idsOf(page.chats.history()), (QStringList{added, page.chatId()}));
        QCOMPARE(page.chats.history().first().title, u"Nueva"_qs);
    }

    // A reload that was on its way when a chat was deleted does not bring the chat back.
    void reloadUnderwayDoesNotBringADeletedChatBack()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString other = service.addChat(u"Vieja"_qs);
        runTask(page.chats.reloadHistory());
        QCOMPARE(idsOf(page.chats.history()), (QStringList{other, page.chatId()}));
        service.hold(chatIdsKey);
        auto underway = page.chats.reloadHistory();
        // Waits until the service has the request, so that the reply it holds was made while the
        // chat still existed.
        QTRY_COMPARE(service.heldCount(), 1);
        runTask(page.chats.deleteChat(other));
        QCOMPARE(idsOf(page.chats.history()), QStringList{page.chatId()});
        service.release(); // the held reply still names the deleted chat
        runTask(std::move(underway));
        // The late reply must not add the chat again: the user would see a row for a chat that can
        // no longer be opened.
        QCOMPARE(idsOf(page.chats.history()), QStringList{page.chatId()});
        // A reload started afterwards lists what the service lists.
        runTask(page.chats.reloadHistory());
        QCOMPARE(idsOf(page.chats.history()), QStringList{page.chatId()});
    }

    // ---- Clean-up of chats never used --------------------------------------------------------

    void cleanUp_data()
    {
        // Only chats that are known to be untitled and empty may go. Each further row gives one
        // reason to keep a chat, among them metadata or a tree that cannot be read, because then
        // nothing shows that it is unused.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unused, untitled") << u"unused"_qs << true;
        QTest::newRow("unused, empty title") << u"empty title"_qs << true;
        QTest::newRow("unused, no title") << u"no title"_qs << true;
        QTest::newRow("titled") << u"titled"_qs << false;
        QTest::newRow("holds a message") << u"message"_qs << false;
        QTest::newRow("holds a message on another branch") << u"branch message"_qs << false;
        QTest::newRow("running") << u"running"_qs << false;
        QTest::newRow("temporary") << u"temporary"_qs << false;
        QTest::newRow("open") << u"open"_qs << false;
        QTest::newRow("the one to keep") << u"keep"_qs << false;
        QTest::newRow("metadata unreadable") << u"metadata fails"_qs << false;
        QTest::newRow("tree unreadable") << u"tree fails"_qs << false;
    }
    void cleanUp()
    {
        QFETCH(QString, kind);
        QFETCH(bool, deleted);
        FakeAgentService service;
        QString subject;
        // The run has to exist before the page is made, so that the sign-in finds it. It also
        // keeps the chat from being removed by the sign-in's own clean-up.
        if (kind == u"running") {
            // A run the service still has when the page signs in.
            subject = service.addChat();
            service.startRun(subject);
        }
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        QString keep = signedIn;
        if (kind == u"running") {
            QVERIFY(page.chats.isRunning(subject));
        } else if (kind == u"temporary") {
            // Going back to the sign-in's chat makes sure that the temporary one is kept for being
            // temporary and not for being open.
            runTask(page.chats.newTemporaryChat());
            subject = page.chatId();
            QVERIFY(subject != signedIn);
            runTask(page.chats.openChat(signedIn));
        } else {
            // The starting point is a title that would allow deletion, so that each kind below
            // differs from a deletable chat in the one thing it tests.
            std::optional<QString> title = u"Untitled"_qs;
            if (kind == u"titled")
                title = u"Viaje"_qs;
            else if (kind == u"empty title")
                title = QString();
            else if (kind == u"no title")
                title.reset();
            subject = service.addChat(title);
            if (kind == u"message") {
                service.addMessage(subject, u"human"_qs, u"hola"_qs);
            } else if (kind == u"branch message") {
                // The message lies on the second branch only and main stays empty. A clean-up that
                // looked at main alone would delete a chat that was used.
                service.addBranch(subject, u"edit-1-x"_qs, u"root-message"_qs);
                service.addMessage(subject, u"human"_qs, u"hola"_qs, u"edit-1-x"_qs);
            } else if (kind == u"open") {
                runTask(page.chats.openChat(subject));
            } else if (kind == u"keep") {
                keep = subject;
            } else if (kind == u"metadata fails") {
                service.failures[u"GET /chats/%1/metadata"_qs.arg(subject)] = {500, R"({"detail": "no"})"};
            } else if (kind == u"tree fails") {
                service.failures[u"GET /chats/%1/tree"_qs.arg(subject)] = {500, R"({"detail": "no"})"};
            }
        }
        // The page has to list the chat before the clean-up, so that the checks on the list
        // afterwards say something.
        runTask(page.chats.reloadHistory());
        QVERIFY(listed(page, subject));
        const int lists = service.count(chatIdsKey);

        runTask(page.chats.cleanUpUntitled(keep));
        // Comparing the whole list also shows that the sign-in's chat stays. It is unused too, but
        // it is open or the one to keep, or both.
        QCOMPARE(deletions(service), deleted ? QStringList{u"DELETE /chats/"_qs + subject} : QStringList{});
        QCOMPARE(service.chats.contains(subject), !deleted);
        if (deleted) {
            // The history is read again, without it.
            QTRY_VERIFY(service.count(chatIdsKey) >= lists + 2);
            QVERIFY(!listed(page, subject));
            QVERIFY(!page.chats.chat(subject));
        } else {
            QVERIFY(listed(page, subject));
        }
    }

    // Starting a new chat while an untitled chat runs keeps it; once idle, the next new chat
    // removes it.
    void runningUntitledChatGoesOnceIdle()
    {
        FakeAgentService service;
        // Chat and run exist before the sign-in, whose clean-up therefore already passes over this
        // chat once.
        const QString subject = service.addChat();
        const QString runId = service.startRun(subject);
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        QVERIFY(page.chats.isRunning(subject));
        // newChat gives the id of the chat made, or an empty one if it failed. The clean-up goes
        // on after it has returned, so the deletion is waited for below.
        QVERIFY(!runTask(page.chats.newChat()).isEmpty());
        // The clean-up passes the running chat (listed first) and removes the sign-in's chat.
        QTRY_COMPARE(service.count(u"DELETE /chats/"_qs + signedIn), 1);
        // Checked only after the other deletion was seen. The running chat comes earlier in the
        // list, so by then the clean-up has already decided about it.
        QCOMPARE(service.count(u"DELETE /chats/"_qs + subject), 0);

        service.end(runId, u"run.completed"_qs);
        // The page must have noticed the end of the run first; a new chat made before that would
        // pass over this one again.
        QTRY_VERIFY(!page.chats.isRunning(subject));
        QVERIFY(!runTask(page.chats.newChat()).isEmpty());
        QTRY_COMPARE(service.count(u"DELETE /chats/"_qs + subject), 1);
    }

    // ---- Deleting, temporary chats ----------------------------------------------------------

    void deleteChat_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("the open chat") << true << false << false;
        QTest::newRow("another chat") << false << false << false;
        QTest::newRow("the open chat, running") << true << true << false;
        QTest::newRow("another chat, running") << false << true << false;
        QTest::newRow("the temporary chat") << true << false << true;
    }
    void deleteChat()
    {
        QFETCH(bool, active);
        QFETCH(bool, running);
        QFETCH(bool, temporary);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        QString subject = signedIn;
        if (temporary) {
            runTask(page.chats.newTemporaryChat());
            subject = page.chatId();
            QCOMPARE(storedTemporaryIds(page), QStringList{subject});
        } else if (!active) {
            subject = service.addChat(u"Otra"_qs);
        }
        QString runId;
        // Sending works on the open chat, so the subject is opened for it, and for the rows with
        // another chat the sign-in's is opened again. The run then goes on in a chat that is not
        // on view.
        if (running) {
            runTask(page.chats.openChat(subject));
            runId = page.sendAndRun(service, u"hola"_qs);
            QVERIFY(!runId.isEmpty());
            if (!active)
                runTask(page.chats.openChat(signedIn));
        }
        runTask(page.chats.reloadHistory());
        QVERIFY(listed(page, subject));
        const QString openBefore = page.chatId();
        // Counted before the deletion, because the sign-in and the temporary chat may already have
        // made chats.
        const int newChats = service.count(u"POST /chats/new"_qs);

        runTask(page.chats.deleteChat(subject));
        QCOMPARE(service.count(u"DELETE /chats/"_qs + subject), 1);
        QVERIFY(!page.chats.chat(subject));
        QVERIFY(!listed(page, subject));
        // Deleting the open chat must not leave the page without one, so exactly one new chat is
        // made. Deleting another leaves the open chat alone and makes none.
        if (active) {
            QVERIFY(!page.chatId().isEmpty());
            QVERIFY(page.chatId() != subject);
            QCOMPARE(service.count(u"POST /chats/new"_qs), newChats + 1);
        } else {
            QCOMPARE(page.chatId(), openBefore);
            QCOMPARE(service.count(u"POST /chats/new"_qs), newChats);
        }
        if (running) {
            // The stream closes; the run goes on on the service.
            QCOMPARE(page.chats.openStreamCount(), 0);
            QVERIFY(!page.chats.anyRunning());
            QTRY_COMPARE(service.openSockets(runId), 0);
            QCOMPARE(service.count(u"POST /runs/%1/stop"_qs.arg(runId)), 0);
            QVERIFY(!service.runs[runId].ended);
        }
        if (temporary) {
            // Emptied, not absent: the id has to leave the stored list, or the next sign-in would
            // try to delete the chat again.
            QCOMPARE(storedTemporaryIds(page), QStringList{});
            QVERIFY(page.chats.temporaryChatId().isEmpty());
        }
    }

    void temporaryChatReplacement()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();

        runTask(page.chats.newTemporaryChat());
        const QString first = page.chatId();
        QVERIFY(first != signedIn);
        QVERIFY(page.chats.chat(first)->temporary);
        QCOMPARE(page.chats.temporaryChatId(), first);
        QCOMPARE(storedTemporaryIds(page), QStringList{first});
        runTask(page.chats.reloadHistory());
        // The full history has the temporary chat, since the service lists it. It is held back
        // only from the list meant for display.
        QVERIFY(listed(page, first));
        QVERIFY(!idsOf(page.chats.displayHistory()).contains(first));

        runTask(page.chats.newTemporaryChat());
        const QString second = page.chatId();
        QVERIFY(second != first);
        // One temporary chat at a time: the second replaces the first, which goes from the
        // service, from the page and from the stored ids.
        QCOMPARE(service.count(u"DELETE /chats/"_qs + first), 1);
        QVERIFY(!service.chats.contains(first));
        QVERIFY(!page.chats.chat(first));
        QCOMPARE(page.chats.temporaryChatId(), second);
        QCOMPARE(storedTemporaryIds(page), QStringList{second});

        // An ordinary new chat removes the temporary one as well.
        QVERIFY(!runTask(page.chats.newChat()).isEmpty());
        // Compared without waiting: the temporary chat is deleted by the time newChat returns,
        // unlike unused chats, whose clean-up follows later.
        QCOMPARE(service.count(u"DELETE /chats/"_qs + second), 1);
        QVERIFY(page.chats.temporaryChatId().isEmpty());
        QCOMPARE(storedTemporaryIds(page), QStringList{});
    }

    // A temporary chat the service would not delete stays stored, is tried again at the next
    // removal, and is never listed; one the service no longer has counts as deleted.
    void temporaryChatWhoseDeletionFailed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the service failed") << 500 << true;
        QTest::newRow("already gone") << 404 << false;
    }
    void temporaryChatWhoseDeletionFailed()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        runTask(page.chats.newTemporaryChat());
        const QString first = page.chatId();
        if (status == 404) {
            // Deleted on the service by someone else: its DELETE finds nothing.
            service.chats.remove(first);
            service.chatOrder.removeAll(first);
        } else {
            // Any DELETE of this chat gets a 500 until the failures are cleared below. The chat
            // stays on the service, and the page has to remember it.
            service.failures[u"DELETE /chats/"_qs + first] = {status, R"({"detail": "no"})"};
        }
        runTask(page.chats.newTemporaryChat());
        const QString second = page.chatId();
        QVERIFY(second != first);
        // The leftover keeps its place before the new id. With 404 the chat counts as deleted, so
        // only the second id is stored.
        QCOMPARE(storedTemporaryIds(page), kept ? (QStringList{first, second}) : QStringList{second});
        runTask(page.chats.reloadHistory());
        QVERIFY(!idsOf(page.chats.displayHistory()).contains(first));
        QVERIFY(!idsOf(page.chats.displayHistory()).contains(second));
        // The next removal tries the leftover again.
        service.failures.clear();
        QVERIFY(!runTask(page.chats.newChat()).isEmpty());
        // After the 500 there are two tries, the refused one and the one that succeeds. After the
        // 404 there is one, as nothing was left to try again.
        QCOMPARE(service.count(u"DELETE /chats/"_qs + first), kept ? 2 : 1);
        QCOMPARE(storedTemporaryIds(page), QStringList{});
        if (kept)
            QVERIFY(!service.chats.contains(first));
    }

    void temporaryChatRemovedAtTheNextSignIn_data()
    {
        QTest::addColumn<bool>("fromEarlierSession");
        QTest::newRow("signed out and in again") << false;
        QTest::newRow("left by an earlier session") << true;
    }
    void temporaryChatRemovedAtTheNextSignIn()
    {
        QFETCH(bool, fromEarlierSession);
        FakeAgentService service;
        // For the earlier session the chat is already on the service before the page exists. The
        // stored id is then the page's only sign that the chat was temporary.
        QString temporary;
        if (fromEarlierSession)
            temporary = service.addChat();
        Page page(service);
        if (fromEarlierSession) {
            // Stored before the sign-in answers, as a page that starts with its preferences.
            page.preferences.set(u"chat.temporaryIds"_qs, array{json::fromQString(temporary)});
            QVERIFY(settled(page, service));
        } else {
            QVERIFY(settled(page, service));
            runTask(page.chats.newTemporaryChat());
            temporary = page.chatId();
            QVERIFY(signOut(page, service));
            // Signing out makes the page forget its temporary chat without deleting it. The stored
            // id outlasts the sign-out and lets the next sign-in remove the chat.
            QVERIFY(page.chats.temporaryChatId().isEmpty());
            QCOMPARE(service.count(u"DELETE /chats/"_qs + temporary), 0);
            QVERIFY(signIn(page, service));
        }
        // Exactly one: the chat is untitled and unused as well, and the clean-up of such chats
        // must not delete it a second time.
        QCOMPARE(service.count(u"DELETE /chats/"_qs + temporary), 1);
        QVERIFY(!service.chats.contains(temporary));
        QCOMPARE(storedTemporaryIds(page), QStringList{});
        QVERIFY(!listed(page, temporary));
        QVERIFY(page.chatId() != temporary);
    }

    // ---- Titles -----------------------------------------------------------------------------

    void titles_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("failing"); // the request that fails the first time
        QTest::addColumn<int>("requests");    // after two attempts
        QTest::addColumn<QString>("title");   // after two attempts
        QTest::addColumn<int>("saves");       // POST /chats/{id}/metadata made
        // One request and one save for two attempts: once the chat has a title, the second attempt
        // does nothing.
        QTest::newRow("named at once") << u"Trip plans"_qs << QString() << 1 << u"Trip plans"_qs << 1;
        // An empty reply is an answer and not a failure, so it is not asked for again, and nothing
        // is saved.
        QTest::newRow("empty reply: never again") << QString() << QString() << 1 << u"Untitled"_qs << 0;
        // The first attempt ends at the title request and never comes to saving. That makes two
        // requests but only one save.
        QTest::newRow("title request fails: tried again") << u"Trip plans"_qs << u"GET /utilities/title"_qs << 2
                                                          << u"Trip plans"_qs << 1;
        // Both steps are made twice, since a title that could not be saved is asked for anew. The
        // %1 is filled in by the test, because the chat's id is not known here.
        QTest::newRow("saving fails: tried again") << u"Trip plans"_qs << u"POST /chats/%1/metadata"_qs << 2
                                                   << u"Trip plans"_qs << 2;
    }
    void titles()
    {
        QFETCH(QString, reply);
        QFETCH(QString, failing);
        QFETCH(int, requests);
        QFETCH(QString, title);
        QFETCH(int, saves);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString subject = service.addChat();
        service.addMessage(subject, u"human"_qs, u"  Plan a trip \n"_qs);
        service.addMessage(subject, u"ai"_qs, u"Sure"_qs);
        runTask(page.chats.reloadHistory());
        runTask(page.chats.openChat(subject));
        QVERIFY(page.chats.chat(subject)->loaded);
        service.titleReply = reply;
        const QString titleKey = u"GET /utilities/title"_qs;
        if (!failing.isEmpty())
            service.failures[failing.contains(u"%1") ? failing.arg(subject) : failing] = {500, R"({"detail": "no"})"};

        runTask(page.chats.generateTitle(subject));
        QCOMPARE(service.count(titleKey), 1);
        // After a failed first attempt the title is still "Untitled", also where the title itself
        // had arrived and only the saving was refused. The page does not show a title the service
        // does not have.
        if (failing.isEmpty())
            QCOMPARE(page.chats.chat(subject)->title, title);
        else
            QCOMPARE(page.chats.chat(subject)->title, u"Untitled"_qs);
        // Lets the second attempt through. Where the first one succeeded this changes nothing, and
        // the counts show whether a request was made anyway.
        service.failures.clear();
        runTask(page.chats.generateTitle(subject));
        QCOMPARE(service.count(titleKey), requests);
        // The first message of the user, as it stands.
        QVERIFY(!service.titleTexts.isEmpty());
        for (const QString &text : std::as_const(service.titleTexts))
            QCOMPARE(text, u"  Plan a trip \n"_qs);
        // The title must agree in three places: the open chat, the service and the history's
        // entry.
        QCOMPARE(page.chats.chat(subject)->title, title);
        QCOMPARE(service.chats[subject].title.value_or(QString()), title);
        QCOMPARE(listed(page, subject)->title, title);
        QCOMPARE(service.count(u"POST /chats/%1/metadata"_qs.arg(subject)), saves);
    }

    void titleAfterRuns_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::newRow("ordinary chat") << false;
        QTest::newRow("temporary chat") << true;
    }
    void titleAfterRuns()
    {
        QFETCH(bool, temporary);
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        if (temporary)
            runTask(page.chats.newTemporaryChat());
        const QString chatId = page.chatId();
        runTask(page.chats.reloadHistory());
        QVERIFY(listed(page, chatId));

        // A run without an answer asks nothing.
        QVERIFY(exchange(page, service, u"hola"_qs));
        QVERIFY(exchange(page, service, u"¿hola?"_qs, u"a1"_qs));
        if (temporary) {
            // The round trip gives a title request made by mistake the time to show up before its
            // absence is checked.
            runTask(page.chats.reloadTree(chatId));
            QCOMPARE(service.titleTexts, QStringList{});
            QCOMPARE(page.active().title, u"Untitled"_qs);
        } else {
            QTRY_COMPARE(page.active().title, u"A title"_qs);
            // The request is made after the second exchange, the first with an answer, but it
            // sends "hola": the first message of the user, even though its run failed.
            QCOMPARE(service.titleTexts, QStringList{u"hola"_qs});
            QCOMPARE(listed(page, chatId)->title, u"A title"_qs);
            QCOMPARE(service.chats[chatId].title.value_or(QString()), u"A title"_qs);
        }
        QVERIFY(exchange(page, service, u"¿y ahora?"_qs, u"a2"_qs));
        runTask(page.chats.reloadTree(chatId));
        // The last exchange asks nothing more. The ordinary chat has its title by now, and a
        // temporary chat never gets one.
        QCOMPARE(service.titleTexts.size(), temporary ? 0 : 1);
    }

    // ---- A chat the service lost ------------------------------------------------------------

    void chatTheServiceLost()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        const QString lost = u"chat-lost"_qs;
        // Only the id is put in the list; no chat stands behind it, so its metadata and its
        // messages cannot be read.
        service.chatOrder.prepend(lost);

        runTask(page.chats.reloadHistory());
        QVERIFY(listed(page, lost));
        QVERIFY(listed(page, lost)->untitled());
        runTask(page.chats.openChat(lost));
        QCOMPARE(page.chatId(), lost);
        // The chat can be opened but is not marked as loaded and shows no rows, which keeps it
        // apart from a chat that is really empty.
        QVERIFY(!page.active().loaded);
        QCOMPARE(page.view.items()->rowCount(), 0);

        // The clean-up of the next new chat passes over it and goes on to the sign-in's chat.
        const QString fresh = runTask(page.chats.newChat());
        QVERIFY(!fresh.isEmpty());
        QTRY_COMPARE(deletions(service), QStringList{u"DELETE /chats/"_qs + signedIn});
        QVERIFY(listed(page, lost));

        // The user must be able to get rid of the entry although the service has no such chat to
        // delete. The open chat is another one and stays.
        runTask(page.chats.deleteChat(lost));
        QVERIFY(!listed(page, lost));
        QCOMPARE(page.chatId(), fresh);
        QVERIFY(service.chats.contains(fresh));
    }

    // ---- The sidebar's model ----------------------------------------------------------------

    void historyModelChangesOnlyItsRows()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        const QString alfa = service.addChat(u"Alfa"_qs);
        const QString beta = service.addChat(u"Beta"_qs);
        const QString gamma = service.addChat(u"Gamma"_qs);
        runTask(page.chats.reloadHistory());

        HistoryModel model(&page.chats);
        // Checks the model's signals and row counts for consistency at each change and reports a
        // violation as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(rowIds(model), (QStringList{signedIn, gamma, beta, alfa}));
        QVERIFY(model.data(model.index(0), HistoryModel::UntitledRole).toBool());
        QCOMPARE(model.data(model.index(1), HistoryModel::TitleRole).toString(), u"Gamma"_qs);
        QVERIFY(model.data(model.index(0), HistoryModel::ActiveRole).toBool());

        // Created after the model is filled, so the spies count only what the steps below cause.
        // The model must name the rows it changes; a reset would make a view build its rows anew.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // A chat added at the top of the titled ones: one row in, nothing else touched.
        const QString delta = service.addChat(u"Delta"_qs);
        runTask(page.chats.reloadHistory());
        QCOMPARE(rowIds(model), (QStringList{signedIn, delta, gamma, beta, alfa}));
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and the last row. Both are 1: the new
        // chat goes below the untitled sign-in's chat and above the other titled ones.
        QCOMPARE(inserted[0][1].toInt(), 1);
        QCOMPARE(inserted[0][2].toInt(), 1);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changed.size(), 0);

        // A title changed elsewhere changes its row in place; a deleted chat takes its row away.
        service.chats[alfa].title = u"Alfa, again"_qs;
        runTask(page.chats.reloadHistory());
        QCOMPARE(changed.size(), 1);
        // Alfa is the oldest and so the last of the five rows, at index 4.
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 4);
        QCOMPARE(model.data(model.index(4), HistoryModel::TitleRole).toString(), u"Alfa, again"_qs);
        runTask(page.chats.deleteChat(beta));
        QCOMPARE(rowIds(model), (QStringList{signedIn, delta, gamma, alfa}));
        QCOMPARE(removed.size(), 1);
        // Beta stood at index 3, after the sign-in's chat, Delta and Gamma.
        QCOMPARE(removed[0][1].toInt(), 3);
        QCOMPARE(removed[0][2].toInt(), 3);
        // Still the one insertion of Delta: taking a row out must not insert others again.
        QCOMPARE(inserted.size(), 1);
        inserted.clear();
        removed.clear();
        changed.clear();

        // A run flags its row alone.
        const QString runId = page.sendAndRun(service, u"hola"_qs);
        QVERIFY(!runId.isEmpty());
        // One signal whose first and last row are both 0, the row of the sign-in's chat, which is
        // open and now runs.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 0);
        QCOMPARE(changed[0][1].value<QModelIndex>().row(), 0);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), HistoryModel::RunningRole).toBool(), row == 0);

        // Opening another chat changes the two rows whose mark moves.
        changed.clear();
        runTask(page.chats.openChat(gamma));
        QCOMPARE(changed.size(), 2);
        // The order in which the two rows are reported does not matter, so they are sorted. With
        // Beta gone, Gamma is at index 2 and the sign-in's chat at 0.
        QList<int> rows{changed[0][0].value<QModelIndex>().row(), changed[1][0].value<QModelIndex>().row()};
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, (QList<int>{0, 2}));
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), HistoryModel::ActiveRole).toBool(), row == 2);
        // The run belongs to its chat and not to the one on view, so its mark stays when another
        // chat is opened.
        QVERIFY(model.data(model.index(0), HistoryModel::RunningRole).toBool());
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(resets.size(), 0);

        // The chat that ran gets its title and joins the titled ones.
        runTask(page.chats.openChat(signedIn));
        service.agentMessage(runId, u"message.created"_qs, u"a1"_qs, u"¡Hola!"_qs);
        service.end(runId, u"run.completed"_qs);
        // With a title the chat leaves the untitled ones at the top, and Delta, the newest titled
        // chat, becomes row 0. Waiting for that covers both the end of the run and the title
        // request after it.
        QTRY_COMPARE(model.data(model.index(0), HistoryModel::ChatIdRole).toString(), delta);
        QCOMPARE(rowIds(model), idsOf(page.chats.displayHistory()));
        const int row = int(rowIds(model).indexOf(signedIn));
        QCOMPARE(model.data(model.index(row), HistoryModel::TitleRole).toString(), u"A title"_qs);
        QVERIFY(!model.data(model.index(row), HistoryModel::UntitledRole).toBool());
        QVERIFY(!model.data(model.index(row), HistoryModel::RunningRole).toBool());
        QVERIFY(model.data(model.index(row), HistoryModel::ActiveRole).toBool());
        // Changing places and getting a title also goes without a reset.
        QCOMPARE(resets.size(), 0);
    }

    void historyModelKeepsTheTemporaryChatApart()
    {
        FakeAgentService service;
        Page page(service);
        QVERIFY(settled(page, service));
        const QString signedIn = page.chatId();
        HistoryModel model(&page.chats);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        runTask(page.chats.newTemporaryChat());
        const QString temporary = page.chatId();
        // The temporary chat has no row. The model offers its id and its active and running state
        // apart from the rows.
        QCOMPARE(model.temporaryChatId(), temporary);
        QVERIFY(model.temporaryActive());
        QVERIFY(!model.temporaryRunning());
        runTask(page.chats.reloadHistory());
        QVERIFY(listed(page, temporary));
        QCOMPARE(rowIds(model), QStringList{signedIn});
        // The open chat is the temporary one, so no row carries the active mark.
        QVERIFY(!model.data(model.index(0), HistoryModel::ActiveRole).toBool());

        QVERIFY(!page.sendAndRun(service, u"hola"_qs).isEmpty());
        // The run shows in the model's own flag, and the only row stays unmarked.
        QVERIFY(model.temporaryRunning());
        QVERIFY(!model.data(model.index(0), HistoryModel::RunningRole).toBool());
        runTask(page.chats.openChat(signedIn));
        QVERIFY(!model.temporaryActive());
        QVERIFY(model.data(model.index(0), HistoryModel::ActiveRole).toBool());

        // A new chat removes the temporary one.
        QVERIFY(!runTask(page.chats.newChat()).isEmpty());
        QVERIFY(model.temporaryChatId().isEmpty());
        // The run was never ended here, so the flag falls because the chat is gone.
        QVERIFY(!model.temporaryRunning());
    }

    void shownTitle_data()
    {
        // The limit counts UTF-16 units after the blanks have been tidied, and the ellipsis comes
        // on top of it: a cut title may have 201 units.
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString face = u"\U0001F600"_qs; // two UTF-16 units
        QTest::newRow("plain") << u"Trip plans"_qs << 200 << u"Trip plans"_qs;
        // Control characters count as blanks, U+007F among them. Between words they become one
        // space, and at the end they vanish.
        QTest::newRow("control characters") << u"Line\none\ttab\u0001bell\u007F"_qs << 200 << u"Line one tab bell"_qs;
        QTest::newRow("runs of blanks") << u"  lots \n\n  of   blanks  "_qs << 200 << u"lots of blanks"_qs;
        QTest::newRow("only blanks") << u" \n\t\u0002 "_qs << 200 << QString();
        QTest::newRow("empty") << QString() << 200 << QString();
        QTest::newRow("exactly the limit") << QString(200, u'a') << 200 << QString(200, u'a');
        QTest::newRow("long") << QString(10000, u'a') << 200 << QString(200, u'a') + u"…"_qs;
        // 100 letters, one space and 99 letters make exactly 200, so nothing is cut. Counted
        // before tidying, the title would be too long and would get an ellipsis.
        QTest::newRow("blanks counted once") << QString(100, u'a') + u"   \n  "_qs + QString(99, u'b') << 200
                                             << QString(100, u'a') + u' ' + QString(99, u'b');
        // The first 200 units end in the space. It is dropped before the ellipsis is added, which
        // leaves 199 letters.
        QTest::newRow("no blank before the ellipsis") << QString(199, u'a') + u" bcd"_qs << 200
                                                      << QString(199, u'a') + u"…"_qs;
        // The pair would take units 200 and 201, so the limit falls between its halves. The whole
        // pair goes, since half a pair is not a valid character.
        QTest::newRow("pair cut in two") << QString(199, u'a') + face + u"bbb"_qs << 200 << QString(199, u'a') + u"…"_qs;
        // 198 letters and the two units of the pair fill the limit exactly. The pair stays and
        // only the letters after it are cut.
        QTest::newRow("pair just fits") << QString(198, u'a') + face + u"bbb"_qs << 200
                                        << QString(198, u'a') + face + u"…"_qs;
        QTest::newRow("pair at the end") << QString(198, u'a') + face << 200 << QString(198, u'a') + face;
        // Nothing is cut when only blanks or control characters follow a title of the full length.
        QTest::newRow("blanks after the full length") << QString(200, u'a') + u"  \n"_qs << 200 << QString(200, u'a');
        QTest::newRow("a control character after the full length") << QString(200, u'a') + u"\u0007"_qs << 200
                                                                    << QString(200, u'a');
    }
    void shownTitle()
    {
        QFETCH(QString, title);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        // shownTitle is static, so neither a service nor a page is needed here.
        QCOMPARE(HistoryModel::shownTitle(title, limit), shown);
    }
};

QTEST_MAIN(ChatListTest)
#include "tst_chatlist.moc"
