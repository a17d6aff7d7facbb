// Reading a long chat in a real window against the stand-in: opened at its end while its long
// answers lay out, "jump to the end" reaching the very end, a streaming answer followed while the
// reader is at the end and left alone once they scroll up, fast wheel scrolling that never shows
// an empty thread, and a queued message shown where it went.
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "threadmodel.h"
#include "viewdriver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>

#include "httpsend.h"

using namespace zorv;
using namespace viewdriver;

namespace {

double number(QQuickItem *item, const char *name) { return item->property(name).toDouble(); }

// How far the thread's very end (its footer and bottom margin) is below the view's bottom, in
// px; NaN while the footer is not laid out.
double belowEnd(QQuickItem *list)
{
    auto *footer = list->property("footerItem").value<QQuickItem *>();
    if (!footer)
        return qQNaN();
    const double end = footer->y() + footer->height() + number(list, "bottomMargin");
    return end - number(list, "contentY") - list->height();
}

// The rows of the thread that exist, by their model index.
QList<QQuickItem *> rows(QQuickItem *list)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> found;
    for (QQuickItem *child : content->childItems())
        if (child->isVisible() && child->property("itemId").isValid())
            found << child;
    return found;
}

// Whether any row covers part of the view.
bool rowInView(QQuickItem *list)
{
    const double top = number(list, "contentY");
    const double bottom = top + list->height();
    const QList<QQuickItem *> all = rows(list);
    return std::any_of(all.begin(), all.end(), [&](QQuickItem *row) {
        return row->height() > 0 && row->y() < bottom && row->y() + row->height() > top;
    });
}

// What the list holds, for a failure's report.
void describe(QQuickItem *list)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : content->childItems())
        qWarning() << "row" << row->metaObject()->className() << row->property("index").toInt() << row->property("itemId").toString() << row->y()
                   << row->height() << "visible" << row->isVisible() << "opacity" << row->opacity();
    if (auto *footer = list->property("footerItem").value<QQuickItem *>())
        qWarning() << "footer" << footer->y() << footer->height();
    for (int index = 0; index < list->property("count").toInt(); ++index) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        qWarning() << "index" << index << item << (item ? item->property("kind").toString() : QString())
                   << (item ? item->y() : 0.0) << (item ? item->height() : 0.0);
    }
    if (QQmlIncubationController *incubation = qmlEngine(list)->incubationController())
        qWarning() << "incubating" << incubation->incubatingObjectCount();
    qWarning() << "contentY" << number(list, "contentY") << "originY" << number(list, "originY") << "contentHeight"
               << number(list, "contentHeight");
}

// The tallest stretch of the view that no row covers (the rows' spacing aside), in px: a view
// whose content is taller than itself shows rows from top to bottom.
double largestGap(QQuickItem *list)
{
    const double top = number(list, "contentY");
    const double bottom = top + list->height();
    QList<QPair<double, double>> spans;
    for (QQuickItem *row : rows(list))
        if (row->height() > 0 && row->y() < bottom && row->y() + row->height() > top)
            spans.append({std::max(top, row->y()), std::min(bottom, row->y() + row->height())});
    // The footer and the margin after it end the content: the view may show them, or nothing
    // below them.
    if (auto *footer = list->property("footerItem").value<QQuickItem *>(); footer && footer->y() < bottom)
        spans.append({std::max(top, footer->y()), bottom});
    std::sort(spans.begin(), spans.end());
    double gap = 0;
    double reached = top;
    for (const auto &[from, to] : spans) {
        gap = std::max(gap, from - reached);
        reached = std::max(reached, to);
    }
    return std::max(gap, bottom - reached);
}

QQuickItem *rowOf(QQuickItem *list, const QString &itemId)
{
    for (QQuickItem *row : rows(list))
        if (row->property("itemId").toString() == itemId)
            return row;
    return nullptr;
}

// Part of `item` lies inside the list's visible area.
bool visibleInList(QQuickItem *list, QQuickItem *item)
{
    if (!item)
        return false;
    const QRectF inList = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    return inList.bottom() > 0 && inList.top() < list->height() && item->isVisible();
}

void wheel(QQuickView &view, QQuickItem *list, int delta)
{
    const QPoint over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    QWheelEvent event(over, view.mapToGlobal(over), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel's speed is taken from its events' times, as a real one's are.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    event.setTimestamp(ulong(clock.elapsed() + 1));
    QCoreApplication::sendEvent(&view, &event);
}

// How the thread's end sat against the view's bottom over a stretch of frames.
struct EndWatch {
    int frames = 0;
    int away = 0; // frames whose end was not at the view's bottom
    double worst = 0;
    void sample(QQuickItem *list)
    {
        // A thread shorter than the view ends above its bottom, shown from its top.
        const bool shorter = belowEnd(list) < 0
            && number(list, "contentY") <= number(list, "originY") - number(list, "topMargin") + 0.5;
        const double distance = shorter ? 0 : std::abs(belowEnd(list));
        ++frames;
        away += distance > 0.5 ? 1 : 0;
        worst = std::max(worst, distance);
    }
    // At the end in every frame; under a loaded machine a row's slice may land one frame before
    // the view follows it.
    bool held() const { return away <= 1; }
    QString said() const
    {
        return QStringLiteral("%1 of %2 frames away from the end, at most %3 px").arg(away).arg(frames).arg(worst);
    }
};

// Calls `sample` once per frame.
class FrameSampler {
public:
    FrameSampler(QQuickWindow *window, std::function<void()> sample)
    {
        // At the frame's synchronisation: what is about to be drawn, after everything the UI
        // thread did for the frame (the UI thread waits meanwhile).
        m_connection = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, std::move(sample),
                                        Qt::DirectConnection);
    }
    ~FrameSampler() { QObject::disconnect(m_connection); }

private:
    QMetaObject::Connection m_connection;
};

} // namespace

class ThreadScrollEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }
    void init()
    {
        m_scale = timeScale();
        m_standin = std::make_unique<StandInSession>();
        QVERIFY(m_standin->start({"--stream-rate", "600"}));
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1600, 1000);
        m_page = loadPage(m_view.get(), QStringLiteral("index.html?window=overlay"), nullptr, m_standin->services());
        QVERIFY(m_page);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_chats = m_page->conversation()->chats();
        m_chat = m_page->conversation()->view();
        QTRY_VERIFY_WITH_TIMEOUT(!m_chats->activeChatId().isEmpty() && m_chats->connected(), 10000 * m_scale);
    }
    void cleanup()
    {
        m_view.reset();
        m_standin.reset();
    }

    // A chat whose last answers are long opens with its end at the view's bottom, and stays there
    // while the long rows near the end finish laying out; "jump to the end" from the top of the
    // chat reaches the very end too.
    void openedAtEndAndJumpReachesIt_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("longEvery");
        QTest::newRow("short answers") << 400 << 0;
        QTest::newRow("every third answer long") << 120 << 3;
        QTest::newRow("every answer long") << 24 << 1;
    }
    void openedAtEndAndJumpReachesIt()
    {
        QFETCH(int, messages);
        QFETCH(int, longEvery);
        const QString chatId = seed(messages, longEvery);
        QVERIFY(!chatId.isEmpty());
        QQuickItem *list = find(*m_view, QStringLiteral("threadList"));
        QVERIFY(list);

        m_chats->openChat(chatId);
        QTRY_VERIFY_WITH_TIMEOUT(m_chat->items()->rowCount() >= messages / 2, 15000 * m_scale);
        // From a moment after the rows arrive, every frame shows the end.
        QTest::qWait(300);
        EndWatch opened;
        {
            FrameSampler sampler(m_view.get(), [&] { opened.sample(list); });
            QTest::qWait(2000);
        }
        if (!opened.held())
            describe(list);
        QVERIFY2(opened.held(), qPrintable(QStringLiteral("opened: ") + opened.said()));
        QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));
        QQuickItem *last = rowOf(list, m_chat->items()->items().constLast().id);
        QVERIFY2(visibleInList(list, last), "the last row is not shown");

        // Wheel to the top, then jump: the smooth scroll ends at the very end and stays there.
        for (int step = 0; step < 400 && number(list, "contentY") > number(list, "originY") - 28 + 0.5; ++step) {
            wheel(*m_view, list, 2400);
            QTest::qWait(5);
        }
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view, QStringLiteral("jumpToEnd")), 3000 * m_scale);
        click(*m_view, find(*m_view, QStringLiteral("jumpToEnd")));
        QTest::qWait(700);
        EndWatch jumped;
        {
            FrameSampler sampler(m_view.get(), [&] { jumped.sample(list); });
            QTest::qWait(1500);
        }
        QVERIFY2(jumped.held(), qPrintable(QStringLiteral("after the jump: ") + jumped.said()));
        QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));
        QTRY_VERIFY_WITH_TIMEOUT(!find(*m_view, QStringLiteral("jumpToEnd"))->isVisible(), 2000 * m_scale);

        // A few notches up, into the last answers, and the jump again.
        for (int step = 0; step < 8; ++step) {
            wheel(*m_view, list, 240);
            QTest::qWait(16);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view, QStringLiteral("jumpToEnd")), 3000 * m_scale);
        click(*m_view, find(*m_view, QStringLiteral("jumpToEnd")));
        QTest::qWait(700);
        QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));

        // Another chat and back: the chat opens at its end again, its rows built anew.
        click(*m_view, find(*m_view, QStringLiteral("newChatButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_chats->activeChatId() != chatId && !m_chats->activeChatId().isEmpty(),
                                 10000 * m_scale);
        m_chats->openChat(chatId);
        QTRY_VERIFY_WITH_TIMEOUT(m_chats->activeChatId() == chatId && m_chat->items()->rowCount() >= messages / 2,
                                 10000 * m_scale);
        QTest::qWait(300);
        EndWatch reopened;
        {
            FrameSampler sampler(m_view.get(), [&] { reopened.sample(list); });
            QTest::qWait(1500);
        }
        if (!reopened.held())
            describe(list);
        QVERIFY2(reopened.held(), qPrintable(QStringLiteral("reopened: ") + reopened.said()));
        QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));
    }

    // A long answer streaming in is followed while the reader stays at the end; once they scroll
    // up it no longer moves what they read; the jump takes them back and following resumes.
    void streamingAnswerFollowedAtTheEnd()
    {
        QQuickItem *list = find(*m_view, QStringLiteral("threadList"));
        send(QStringLiteral("largo"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view, QStringLiteral("streamTypewriter")), 10000 * m_scale);
        QTest::qWait(300);
        EndWatch streaming;
        double grownBy = 0;
        {
            const double startHeight = number(list, "contentHeight");
            FrameSampler sampler(m_view.get(), [&] {
                streaming.sample(list);
                grownBy = number(list, "contentHeight") - startHeight;
            });
            QTest::qWait(1500);
        }
        QVERIFY2(grownBy > 1000, qPrintable(QString::number(grownBy))); // the answer did grow past the view
        QVERIFY2(streaming.frames > 30 && streaming.held(), qPrintable(QStringLiteral("streaming: ") + streaming.said()));

        // The reader scrolls up: what they look at stays put while the answer grows below.
        for (int step = 0; step < 6; ++step) {
            wheel(*m_view, list, 240);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), 3000 * m_scale); // the wheel's motion is over
        QVERIFY(m_chat->working());
        const double readAt = number(list, "contentY");
        QTest::qWait(800);
        QCOMPARE(number(list, "contentY"), readAt);
        QVERIFY(belowEnd(list) > 48);

        click(*m_view, find(*m_view, QStringLiteral("jumpToEnd")));
        QTest::qWait(600);
        QVERIFY(m_chat->working()); // the answer is still streaming: following resumed with it
        EndWatch resumed;
        {
            FrameSampler sampler(m_view.get(), [&] { resumed.sample(list); });
            QTest::qWait(600);
        }
        QVERIFY2(resumed.frames > 10 && resumed.held(), qPrintable(QStringLiteral("after the jump: ") + resumed.said()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_chat->working(), 30000 * m_scale);
        QTest::qWait(1200); // the typewriter settles into the formatted answer
        QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));
    }

    // Wheeling fast up and down through a 2,000-message chat: rows cover the view in every frame
    // but the odd one.
    void fastWheelNeverBlank()
    {
        const QString chatId = seed(2000, 25);
        QVERIFY(!chatId.isEmpty());
        QQuickItem *list = find(*m_view, QStringLiteral("threadList"));
        m_chats->openChat(chatId);
        QTRY_VERIFY_WITH_TIMEOUT(m_chat->items()->rowCount() >= 1000, 20000 * m_scale);
        QTest::qWait(500);
        int frames = 0;
        int blank = 0;
        int blankRun = 0;
        int longestBlankRun = 0;
        {
            FrameSampler sampler(m_view.get(), [&] {
                ++frames;
                if (largestGap(list) <= 40) {
                    blankRun = 0;
                    return;
                }
                ++blank;
                longestBlankRun = std::max(longestBlankRun, ++blankRun);
            });
            // Notches a few at a time, then a spinning wheel, each way; then flicks.
            for (const int delta : {360, -360, 2400, -2400}) {
                for (int step = 0; step < 120; ++step) {
                    wheel(*m_view, list, delta);
                    QTest::qWait(std::abs(delta) > 1000 ? 4 : 12);
                }
                QTest::qWait(300);
            }
            for (const double velocity : {-20000.0, 20000.0, -8000.0, 8000.0}) {
                QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, velocity));
                QTest::qWait(700);
            }
        }
        QVERIFY(frames > 30);
        QVERIFY2(longestBlankRun <= 1, qPrintable(QStringLiteral("%1 blank frames of %2, %3 in a row")
                                                      .arg(blank).arg(frames).arg(longestBlankRun)));
        QVERIFY(largestGap(list) <= 40);
    }

    // A chat of short and long answers, left and opened again and again: each time it shows its
    // end and the rows above it, never an empty stretch.
    void reopenedChatShowsItsRows()
    {
        QQuickItem *list = find(*m_view, QStringLiteral("threadList"));
        const QString chatId = m_chats->activeChatId();
        for (const QString &text : {QStringLiteral("hola"), QStringLiteral("largo"), QStringLiteral("y luego esto")}) {
            send(text);
            QTRY_VERIFY_WITH_TIMEOUT(m_chat->working(), 5000 * m_scale);
            QTRY_VERIFY_WITH_TIMEOUT(!m_chat->working(), 60000 * m_scale);
        }
        QTest::qWait(1500);
        for (int round = 0; round < 6; ++round) {
            click(*m_view, find(*m_view, QStringLiteral("newChatButton")));
            QTRY_VERIFY_WITH_TIMEOUT(m_chats->activeChatId() != chatId && !m_chats->activeChatId().isEmpty(),
                                     10000 * m_scale);
            QTest::qWait(round * 150);
            m_chats->openChat(chatId);
            QTRY_VERIFY_WITH_TIMEOUT(m_chats->activeChatId() == chatId && m_chat->items()->rowCount() >= 6,
                                     10000 * m_scale);
            QTest::qWait(1200);
            const double gap = largestGap(list);
            if (gap > 40)
                describe(list);
            QVERIFY2(gap <= 40, qPrintable(QStringLiteral("round %1: %2 px of the view without a row").arg(round).arg(gap)));
            QVERIFY2(std::abs(belowEnd(list)) <= 0.5, qPrintable(QString::number(belowEnd(list))));
        }
    }

    // A message sent while the answer runs is queued: the thread shows its row, not the end
    // under the jump button.
    void queuedMessageShown()
    {
        QQuickItem *list = find(*m_view, QStringLiteral("threadList"));
        send(QStringLiteral("largo"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view, QStringLiteral("streamTypewriter")), 10000 * m_scale);
        // The reader has scrolled up to read when they type the next message.
        for (int step = 0; step < 6; ++step) {
            wheel(*m_view, list, 240);
            QTest::qWait(20);
        }
        QTest::qWait(300);
        send(QStringLiteral("y esto mientras tanto"));
        QTRY_COMPARE_WITH_TIMEOUT(m_chat->queue()->count(), 1, 5000 * m_scale);
        QTest::qWait(700);
        QQuickItem *queued = find(*m_view, QStringLiteral("queuedRow"));
        QVERIFY(queued);
        QVERIFY2(visibleInList(list, queued), "the queued row is off screen");
        QQuickItem *jump = find(*m_view, QStringLiteral("jumpToEnd"));
        if (jump->isVisible()) {
            const QRectF button = jump->mapRectToScene(QRectF(0, 0, jump->width(), jump->height()));
            const QRectF row = queued->mapRectToScene(QRectF(0, 0, queued->width(), queued->height()));
            QVERIFY2(!button.intersects(row), "the jump button covers the queued row");
        }
    }

private:
    QString seed(int messages, int longEvery)
    {
        QNetworkAccessManager network;
        const HttpReply reply = httpSend(
            network, "POST",
            QUrl(m_standin->agentService()
                 + QStringLiteral("/_standin/seed-chat?messages=%1&long_every=%2").arg(messages).arg(longEvery)));
        if (reply.status != 200)
            return {};
        return QString::fromUtf8(reply.body).remove(u'"');
    }

    void send(const QString &text)
    {
        click(*m_view, find(*m_view, QStringLiteral("composerField")));
        type(*m_view, text);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
    }

    int m_scale = 1;
    std::unique_ptr<StandInSession> m_standin;
    std::unique_ptr<QQuickView> m_view;
    Page *m_page = nullptr;
    ConversationsProvider *m_chats = nullptr;
    ChatViewModel *m_chat = nullptr;
};

QTEST_MAIN(ThreadScrollEndToEndTest)
#include "tst_thread_scroll_e2e.moc"
