// A user keeps conversations with the stand-in's demo agent through the overlay's real screens:
// edits a message and moves between its versions, asks for an answer again, starts a second chat,
// deletes it with the confirmation box, and after Zorv and the services restart finds the history
// in the same order with the same titles.
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "displaytest.h"
#include "historymodel.h"
#include "navigation.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "threadmodel.h"
#include "chatdriver.h"
#include "viewdriver.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// The titled chats of the sidebar, top to bottom.
QStringList titles(HistoryModel *history)
{
    QStringList shown;
    for (int row = 0; row < history->rowCount(); ++row) {
        const QModelIndex at = history->index(row);
        if (!history->data(at, HistoryModel::UntitledRole).toBool())
            shown << history->data(at, HistoryModel::TitleRole).toString();
    }
    return shown;
}

// The thread's row of a user message with that text.
QQuickItem *userRow(QQuickView &view, const QString &text)
{
    for (QQuickItem *bubble : findAll(view.contentItem(), QStringLiteral("userBubble"))) {
        // The row is the first item up the tree that carries the model's roles.
        for (QQuickItem *row = bubble; row; row = row->parentItem()) {
            if (row->property("kind").isValid() && row->property("itemId").isValid()) {
                if (row->property("text").toString() == text)
                    return row;
                break;
            }
        }
    }
    return nullptr;
}

struct OverlayWindow {
    explicit OverlayWindow(const StandInSession &standin)
    {
        view.resize(1280, 800);
        page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        view.show();
    }
    ConversationsProvider *chats() { return page->conversation()->chats(); }
    ChatViewModel *chat() { return page->conversation()->view(); }
    HistoryModel *history() { return page->conversation()->history(); }
    bool ready(int scale)
    {
        return page && QTest::qWaitForWindowExposed(&view)
            && QTest::qWaitFor([this] { return !chats()->activeChatId().isEmpty() && chats()->connected()
                                               && shown(view, QStringLiteral("composerField")); },
                               15000 * scale);
    }
    // Sends a message from the composer and waits until the answer has settled.
    bool say(const QString &text, int scale)
    {
        click(view, find(view, QStringLiteral("composerField")));
        type(view, text);
        const int ticks = chats()->finishedTick();
        QTest::keyClick(&view, Qt::Key_Return);
        return settles(ticks, scale);
    }
    bool settles(int ticksBefore, int scale)
    {
        return QTest::qWaitFor([&] { return chats()->finishedTick() > ticksBefore && !chat()->working(); }, 30000 * scale)
            && QTest::qWaitFor([&] { return !anyTyping(chat()->items()); }, 20000 * scale);
    }

    QQuickView view;
    Page *page = nullptr;
};

} // namespace

class HistoryEndToEndTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    // Tab goes down the sidebar's chats as they stand, the newest (made last, shown first) first;
    // a chat opened with Enter keeps the keyboard on its row, so Tab goes on from there.
    void tabFollowsTheChatsOnScreen()
    {
        const int scale = timeScale();
        StandInSession standin;
        QVERIFY(standin.start({"--stream-rate", "2000"}));
        OverlayWindow overlay(standin);
        QVERIFY(overlay.ready(scale));
        QVERIFY(overlay.say(QStringLiteral("uno"), scale));
        click(overlay.view, find(overlay.view, QStringLiteral("newChatButton")));
        QVERIFY(overlay.say(QStringLiteral("dos"), scale));
        click(overlay.view, find(overlay.view, QStringLiteral("newChatButton")));
        QTRY_COMPARE_WITH_TIMEOUT(findAll(overlay.view.contentItem(), QStringLiteral("historyRow")).size(), 3, 10000 * scale);

        const auto rowsOnScreen = [&] {
            QList<QQuickItem *> rows = findAll(overlay.view.contentItem(), QStringLiteral("historyRow"));
            std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            QStringList ids;
            for (QQuickItem *row : rows)
                ids << row->property("chatId").toString();
            return ids;
        };
        const auto focusedRow = [&]() -> QString {
            for (QQuickItem *item = overlay.view.activeFocusItem(); item; item = item->parentItem()) {
                if (item->objectName() == u"historyRow")
                    return item->property("chatId").toString();
            }
            return {};
        };
        const auto tabThroughRows = [&] {
            QStringList reached{focusedRow()};
            for (int press = 0; press < 12 && reached.size() < 3; ++press) {
                QTest::keyClick(&overlay.view, Qt::Key_Tab);
                const QString row = focusedRow();
                if (row.isEmpty())
                    break;
                if (row != reached.last())
                    reached << row;
            }
            return reached;
        };
        const QStringList order = rowsOnScreen();
        QCOMPARE(order.size(), 3);
        QQuickItem *top = nullptr;
        for (QQuickItem *row : findAll(overlay.view.contentItem(), QStringLiteral("historyRow"))) {
            if (row->property("chatId").toString() == order.first())
                top = row;
        }
        QVERIFY(top);
        top->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(tabThroughRows(), order);

        // Enter on the middle row opens its chat and leaves the keyboard there.
        QTest::keyClick(&overlay.view, Qt::Key_Backtab);
        QTest::keyClick(&overlay.view, Qt::Key_Backtab);
        QCOMPARE(focusedRow(), order.at(1));
        QTest::keyClick(&overlay.view, Qt::Key_Return);
        QTRY_COMPARE(overlay.chats()->activeChatId(), order.at(1));
        QTest::qWait(300);
        QCOMPARE(focusedRow(), order.at(1));

        // An entry that opens a screen which takes the keyboard as it is made keeps it too, so
        // Tab goes on to the next entry instead of back to the top of the sidebar.
        QQuickItem *customize = find(overlay.view, QStringLiteral("customizeLink"));
        QVERIFY(customize);
        customize->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&overlay.view, Qt::Key_Return);
        QTRY_COMPARE(overlay.page->navigation()->view(), Navigation::Customize);
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("agentStage")));
        QTest::qWait(300);
        QCOMPARE(overlay.view.activeFocusItem(), customize);
        QTest::keyClick(&overlay.view, Qt::Key_Tab);
        QCOMPARE(overlay.view.activeFocusItem(), find(overlay.view, QStringLiteral("newsLink")));
    }

    void branchDeleteAndRestart()
    {
        const int scale = timeScale();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        StandInSession standin;
        QVERIFY(standin.start({"--stream-rate", "2000", "--state", folder.filePath(QStringLiteral("state.json"))}));

        QStringList kept;
        {
            OverlayWindow overlay(standin);
            QVERIFY(overlay.ready(scale));

            // A first conversation gets its title once the agent has answered.
            QVERIFY(overlay.say(QStringLiteral("hola mundo"), scale));
            QTRY_COMPARE_WITH_TIMEOUT(titles(overlay.history()), QStringList{QStringLiteral("Hola mundo")}, 10000 * scale);

            // Edit the message: the editor opens in place, Enter sends the new version.
            QQuickItem *row = userRow(overlay.view, QStringLiteral("hola mundo"));
            QVERIFY(row);
            QTest::mouseMove(&overlay.view, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
            click(overlay.view, findIn(row, QStringLiteral("editButton")));
            QTRY_VERIFY(shown(overlay.view, QStringLiteral("messageEditorField")));
            QTRY_VERIFY(find(overlay.view, QStringLiteral("messageEditorField"))->hasActiveFocus());
            QCOMPARE(find(overlay.view, QStringLiteral("messageEditorField"))->property("text").toString(),
                     QStringLiteral("hola mundo"));
            QTest::keyClick(&overlay.view, Qt::Key_A, Qt::ControlModifier);
            type(overlay.view, QStringLiteral("hola de nuevo"));
            int ticks = overlay.chats()->finishedTick();
            QTest::keyClick(&overlay.view, Qt::Key_Return);
            QTRY_VERIFY(!shown(overlay.view, QStringLiteral("messageEditor")));
            QVERIFY(overlay.settles(ticks, scale));
            QTRY_VERIFY(userRow(overlay.view, QStringLiteral("hola de nuevo")));
            QVERIFY(!userRow(overlay.view, QStringLiteral("hola mundo")));

            // The new version's navigator reads 2/2; the previous arrow brings the first back.
            row = userRow(overlay.view, QStringLiteral("hola de nuevo"));
            QTRY_COMPARE(findIn(row, QStringLiteral("branchCount")) ? findIn(row, QStringLiteral("branchCount"))->property("text").toString()
                                                                   : QString(),
                         QStringLiteral("2/2"));
            click(overlay.view, findIn(row, QStringLiteral("branchPrev")));
            QTRY_VERIFY(userRow(overlay.view, QStringLiteral("hola mundo")));
            row = userRow(overlay.view, QStringLiteral("hola mundo"));
            QTRY_COMPARE(findIn(row, QStringLiteral("branchCount"))->property("text").toString(), QStringLiteral("1/2"));
            QTRY_VERIFY(!anyTyping(overlay.chat()->items()));

            // Ask again from that first version: the answer below it gets a second version.
            QTest::mouseMove(&overlay.view, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
            QTRY_VERIFY(findIn(row, QStringLiteral("retryButton")));
            ticks = overlay.chats()->finishedTick();
            click(overlay.view, findIn(row, QStringLiteral("retryButton")));
            QVERIFY(overlay.settles(ticks, scale));
            const QList<ThreadItem> items = overlay.chat()->items()->items();
            const qsizetype user = std::find_if(items.begin(), items.end(), [](const ThreadItem &item) {
                                       return item.kind == ThreadItem::UserText;
                                   }) - items.begin();
            QVERIFY(user + 1 < items.size());
            QVERIFY(items[user + 1].versions.has_value());
            QCOMPARE(items[user + 1].versions->index, 1);
            QCOMPARE(items[user + 1].versions->total, 2);

            // A second conversation, then deleted through its confirmation box: a new chat opens.
            click(overlay.view, find(overlay.view, QStringLiteral("newChatButton")));
            QTRY_VERIFY(!overlay.chat()->hasThread());
            QVERIFY(overlay.say(QStringLiteral("segunda charla sobre mapas"), scale));
            QTRY_COMPARE_WITH_TIMEOUT(titles(overlay.history()),
                                      (QStringList{QStringLiteral("Segunda charla sobre mapas"), QStringLiteral("Hola mundo")}),
                                      10000 * scale);
            const QString second = overlay.chats()->activeChatId();
            QQuickItem *secondRow = nullptr;
            QTRY_VERIFY((secondRow = [&]() -> QQuickItem * {
                for (QQuickItem *candidate : findAll(overlay.view.contentItem(), QStringLiteral("historyRow"))) {
                    if (candidate->property("chatId").toString() == second)
                        return candidate;
                }
                return nullptr;
            }()));
            QTest::mouseMove(&overlay.view, secondRow->mapToScene(QPointF(secondRow->width() / 2, secondRow->height() / 2)).toPoint());
            QTRY_VERIFY(findIn(secondRow, QStringLiteral("historyDelete")));
            click(overlay.view, findIn(secondRow, QStringLiteral("historyDelete")));
            QTRY_VERIFY(shown(overlay.view, QStringLiteral("deleteConfirmation")));
            // Escape closes the box without deleting; the button opens it again.
            QTest::keyClick(&overlay.view, Qt::Key_Escape);
            QTRY_VERIFY(!shown(overlay.view, QStringLiteral("deleteConfirmation")));
            QTest::mouseMove(&overlay.view, secondRow->mapToScene(QPointF(secondRow->width() / 2, secondRow->height() / 2)).toPoint());
            click(overlay.view, findIn(secondRow, QStringLiteral("historyDelete")));
            QTRY_VERIFY(shown(overlay.view, QStringLiteral("deleteConfirmation")));
            click(overlay.view, find(overlay.view, QStringLiteral("deleteConfirmYes")));
            QTRY_VERIFY_WITH_TIMEOUT(!overlay.chats()->activeChatId().isEmpty() && overlay.chats()->activeChatId() != second,
                                     10000 * scale);
            QTRY_COMPARE(titles(overlay.history()), QStringList{QStringLiteral("Hola mundo")});
            kept = titles(overlay.history());
        }

        // Zorv and the services start again: the same conversations, in the same order.
        QVERIFY(standin.restart());
        OverlayWindow again(standin);
        QVERIFY(again.ready(scale));
        QTRY_COMPARE_WITH_TIMEOUT(titles(again.history()), kept, 10000 * scale);
        QTRY_VERIFY(!findAll(again.view.contentItem(), QStringLiteral("historyRow")).isEmpty());
    }
};

QTEST_MAIN(HistoryEndToEndTest)
#include "tst_history_e2e.moc"
