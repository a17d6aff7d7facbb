// A signed-in user talks to the stand-in's demo agent through the overlay's real chat screen: a
// reply streams in and settles, a long one is stopped, a message typed during a run is queued and
// sent at once, and an empty balance shows the out-of-tokens notice.
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "displaytest.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "threadmodel.h"
#include "standinsession.h"
#include "chatdriver.h"
#include "viewdriver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// Whether the item lies within the thread's visible area.
bool inThread(QQuickView &view, QQuickItem *item)
{
    QQuickItem *thread = find(view, QStringLiteral("threadList"));
    if (!item || !thread)
        return false;
    const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return thread->mapRectToScene(QRectF(0, 0, thread->width(), thread->height())).contains(place);
}

} // namespace

class ChatEndToEndTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    void talkStopQueueAndRunOut()
    {
        const int scale = timeScale();
        StandInSession standin;
        QVERIFY(standin.start({"--stream-rate", "60"}));

        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("composerField")), 10000 * scale);
        ConversationsProvider *chats = page->conversation()->chats();
        ChatViewModel *chat = page->conversation()->view();
        QTRY_VERIFY_WITH_TIMEOUT(!chats->activeChatId().isEmpty() && chats->connected(), 10000 * scale);
        QVERIFY(shown(view, QStringLiteral("welcomeState")));

        // Type a message: it shows at once, the reply streams in, and the thread settles.
        click(view, find(view, QStringLiteral("composerField")));
        type(view, QStringLiteral("hola demo"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("userBubble")), 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("thread")), 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(chat->working(), 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("streamTypewriter")), 10000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(!chat->working(), 30000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(!anyTyping(chat->items()), 20000 * scale);
        const auto &items = chat->items()->items();
        QVERIFY(std::any_of(items.begin(), items.end(), [](const ThreadItem &item) {
            return item.kind == ThreadItem::AssistantText && item.text.contains(u'|');
        }));

        // A long answer, stopped while it streams: the run ends and no other starts.
        type(view, QStringLiteral("algo largo"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(chat->working(), 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(!chats->activeChat()->streamingIds.isEmpty(), 10000 * scale);

        // Meanwhile a message is queued, then sent at once with "Send now".
        type(view, QStringLiteral("y esto"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY(shown(view, QStringLiteral("queueSteer")));
        QCOMPARE(chat->queue()->count(), 1);
        // The answer grows below the fold without moving the thread; the reader follows it with
        // the jump button.
        bool sentNow = false;
        for (int attempt = 0; attempt < 10 && !sentNow; ++attempt) {
            if (shown(view, QStringLiteral("jumpToEnd")))
                click(view, find(view, QStringLiteral("jumpToEnd")));
            QTest::qWait(500); // the smooth scroll has come to rest
            if (inThread(view, find(view, QStringLiteral("queueSteer")))) {
                click(view, find(view, QStringLiteral("queueSteer")));
                sentNow = true;
            }
        }
        QVERIFY(sentNow);
        QTRY_COMPARE(chat->queue()->count(), 0);
        QVERIFY(chat->working());

        // The button reads Stop while the field is empty.
        QVERIFY(find(view, QStringLiteral("composerField"))->property("text").toString().isEmpty());
        click(view, find(view, QStringLiteral("composerSend")));
        QTRY_VERIFY(chat->stopRequested() || !chat->working());
        // The stopped run ends; the message sent meanwhile closes the branch, so one more run
        // answers it, and then the chat rests.
        const int ticks = chats->finishedTick();
        QTRY_VERIFY_WITH_TIMEOUT(chats->finishedTick() > ticks && !chat->working(), 30000 * scale);
        const QList<ThreadItem> after = chat->items()->items();
        const auto steered = std::find_if(after.begin(), after.end(), [](const ThreadItem &item) {
            return item.kind == ThreadItem::UserText && item.text == u"y esto";
        });
        QVERIFY(steered != after.end());
        QVERIFY(std::any_of(steered, after.end(), [](const ThreadItem &item) { return item.kind == ThreadItem::AssistantText; }));
        QTRY_VERIFY_WITH_TIMEOUT(!anyTyping(chat->items()), 20000 * scale);

        // Out of tokens: the notice types itself out as the last agent message.
        click(view, find(view, QStringLiteral("composerField")));
        type(view, QStringLiteral("sin tokens"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(chat->items()->count() > 0
                                     && chat->items()->items().back().id.startsWith(u"out-of-tokens-"),
                                 20000 * scale);
        QVERIFY(chat->items()->items().back().text.contains(u"0 tokens"));
        QTRY_VERIFY_WITH_TIMEOUT(!anyTyping(chat->items()), 20000 * scale);
    }
};

QTEST_MAIN(ChatEndToEndTest)
#include "tst_chat_e2e.moc"
