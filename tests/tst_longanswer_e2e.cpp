// A long Markdown answer from the stand-in's demo agent (tables, code, lists), with a message
// queued while it streams, then more messages in the same chat and a switch of chats right after
// an answer: the thread's typing rows come and go under all of it and nothing crashes.
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "threadmodel.h"
#include "viewdriver.h"

#include <QQuickItem>
#include <QWheelEvent>
#include <QQuickView>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

int userTexts(ThreadModel *items, const QString &text)
{
    const QList<ThreadItem> &all = items->items();
    return int(std::count_if(all.begin(), all.end(), [&](const ThreadItem &item) {
        return item.kind == ThreadItem::UserText && item.text == text;
    }));
}

// The answer that follows the user's `text` in the thread, when there is one.
const ThreadItem *answerTo(ThreadModel *items, const QString &text)
{
    const QList<ThreadItem> &all = items->items();
    auto asked = std::find_if(all.begin(), all.end(), [&](const ThreadItem &item) {
        return item.kind == ThreadItem::UserText && item.text == text;
    });
    if (asked == all.end())
        return nullptr;
    auto answer = std::find_if(asked, all.end(), [](const ThreadItem &item) {
        return item.kind == ThreadItem::AssistantText && !item.isError;
    });
    return answer == all.end() ? nullptr : &*answer;
}

} // namespace

class LongAnswerEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void longAnswerThenMore()
    {
        const int scale = timeScale();
        StandInSession standin;
        QVERIFY(standin.start({"--stream-rate", "500"}));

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
        const auto send = [&](const QString &text) {
            click(view, find(view, QStringLiteral("composerField")));
            type(view, text);
            QTest::keyClick(&view, Qt::Key_Return);
        };
        // A run has ended and the thread has had a moment to show its answer. Rows far from the
        // view keep their typewriter until they are scrolled to, so the typing is not waited for.
        const auto rests = [&] {
            const bool ended = QTest::qWaitFor([&] { return !chat->working(); }, 90000 * scale);
            QTest::qWait(400);
            return ended;
        };
        // The reader scrolls down through the thread a wheel step at a time, as rows come and go.
        const auto readDown = [&] {
            QQuickItem *list = find(view, QStringLiteral("threadList"));
            const QPoint over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
            for (int step = 0; step < 60; ++step) {
                QWheelEvent wheel(over, view.mapToGlobal(over), QPoint(), QPoint(0, -360), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&view, &wheel);
                QTest::qWait(16);
            }
        };

        // The long answer streams; a message typed meanwhile waits in the queue and is sent at its end.
        send(QStringLiteral("largo"));
        QTRY_VERIFY_WITH_TIMEOUT(chat->working(), 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("streamTypewriter")), 10000 * scale);
        send(QStringLiteral("y esto mientras tanto"));
        QTRY_COMPARE_WITH_TIMEOUT(chat->queue()->count(), 1, 5000 * scale);
        QTRY_VERIFY_WITH_TIMEOUT(userTexts(chat->items(), QStringLiteral("y esto mientras tanto")) == 1,
                                 60000 * scale);
        QVERIFY(rests());
        readDown();
        const ThreadItem *longAnswer = answerTo(chat->items(), QStringLiteral("largo"));
        QVERIFY(longAnswer);
        QVERIFY2(longAnswer->text.size() > 15000, qPrintable(QString::number(longAnswer->text.size())));
        QVERIFY(longAnswer->text.contains(u'|'));
        QVERIFY(longAnswer->text.contains(QStringLiteral("```")));
        QVERIFY(answerTo(chat->items(), QStringLiteral("y esto mientras tanto")));

        // Two more in the same chat, each sent the moment the one before has come to rest.
        for (const QString &text : {QStringLiteral("hola otra vez"), QStringLiteral("y una mas")}) {
            send(text);
            QTRY_VERIFY_WITH_TIMEOUT(chat->working(), 5000 * scale);
            QVERIFY(rests());
            readDown();
            QVERIFY(answerTo(chat->items(), text));
        }

        // Another long answer, and a new chat the moment it has come to rest; then back to the
        // first, whose rows come again.
        const QString first = chats->activeChatId();
        send(QStringLiteral("largo"));
        QTRY_VERIFY_WITH_TIMEOUT(chat->working(), 5000 * scale);
        QVERIFY(rests());
        click(view, find(view, QStringLiteral("newChatButton")));
        QTRY_VERIFY_WITH_TIMEOUT(chats->activeChatId() != first && !chats->activeChatId().isEmpty(), 10000 * scale);
        chats->openChat(first);
        QTRY_VERIFY_WITH_TIMEOUT(chats->activeChatId() == first
                                     && userTexts(chat->items(), QStringLiteral("largo")) == 2,
                                 10000 * scale);
        QTest::qWait(500); // the opened thread lays out and settles
        if (const QByteArray shots = qgetenv("ZORV_SCREENSHOT_DIR"); !shots.isEmpty())
            view.grabWindow().save(QString::fromLocal8Bit(shots) + "/long-answer.png");
    }
};

QTEST_MAIN(LongAnswerEndToEndTest)
#include "tst_longanswer_e2e.moc"
