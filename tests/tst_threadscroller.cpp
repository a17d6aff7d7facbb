// The thread's scroller on a plain list whose rows grow: a view at its end follows whatever grows,
// the reader's wheel lets go and what they read stays put, the list's own corrections do not let
// go, and nothing moves while the rows are being replaced.
#include "threadscroller.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>

using namespace zorv;

namespace {

const char *listQml = R"(
import QtQuick
ListView {
    width: 400
    height: 300
    topMargin: 28
    bottomMargin: 28
    model: ListModel { id: rows }
    property alias rows: rows
    delegate: Rectangle { width: 400; height: model.size; color: "grey" }
    footer: Item { width: 1; height: 20 }
    function add(size) { rows.append({ size: size }) }
    function grow(index, by) { rows.setProperty(index, "size", rows.get(index).size + by) }
}
)";

double number(QQuickItem *item, const char *name) { return item->property(name).toDouble(); }

// How far the list's end (footer and bottom margin) is below its bottom edge.
double belowEnd(QQuickItem *list)
{
    auto *footer = list->property("footerItem").value<QQuickItem *>();
    return footer->y() + footer->height() + number(list, "bottomMargin") - number(list, "contentY") - list->height();
}

void wheel(QQuickView &view, QQuickItem *list, int delta)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent event(over, view.mapToGlobal(over), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(ulong(clock.elapsed() + 1));
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace

class ThreadScrollerTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(400, 300);
        QQmlComponent component(m_view->engine());
        component.setData(listQml, QUrl());
        m_list = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(m_list, qPrintable(component.errorString()));
        m_view->setContent(QUrl(), nullptr, m_list);
        m_scroller = std::make_unique<ThreadScroller>();
        m_scroller->setView(m_list);
        for (int i = 0; i < 30; ++i)
            QMetaObject::invokeMethod(m_list, "add", Q_ARG(QVariant, 40 + (i % 5) * 30));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_scroller.reset();
        m_view.reset();
    }

    // Each kind of growth while at the end: the last row, a new row, a row above the view, the
    // view itself getting shorter (the composer grew). The end is at the bottom at the next frame.
    void followsAtTheEnd_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("last row grows") << "last";
        QTest::newRow("row added") << "add";
        QTest::newRow("row above grows") << "above";
        QTest::newRow("view shrinks") << "shrink";
    }
    void followsAtTheEnd()
    {
        QFETCH(QString, change);
        m_scroller->jumpToEnd();
        QVERIFY(m_scroller->pinned());
        QTRY_COMPARE(belowEnd(m_list), 0.0);
        for (int round = 0; round < 5; ++round) {
            if (change == "last")
                QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 150));
            else if (change == "add")
                QMetaObject::invokeMethod(m_list, "add", Q_ARG(QVariant, 500));
            else if (change == "above")
                QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 27), Q_ARG(QVariant, 80));
            else
                m_list->setHeight(m_list->height() - 30);
            QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
            QTRY_COMPARE(belowEnd(m_list), 0.0);
            QVERIFY(!m_scroller->moreBelow());
        }
    }

    // The reader's wheel up lets go: growth below no longer moves the view, and the jump flag
    // shows; scrolling back down to the end takes hold again.
    void readerScrollingLetsGo()
    {
        m_scroller->jumpToEnd();
        QTRY_COMPARE(belowEnd(m_list), 0.0);
        for (int step = 0; step < 4; ++step) {
            wheel(*m_view, m_list, 240);
            QTest::qWait(16);
        }
        QTRY_VERIFY(!m_list->property("moving").toBool());
        QVERIFY(!m_scroller->pinned());
        const double readAt = number(m_list, "contentY");
        QVERIFY(belowEnd(m_list) > 48);
        QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 400));
        QTest::qWait(100);
        QCOMPARE(number(m_list, "contentY"), readAt);
        QTRY_VERIFY(m_scroller->moreBelow());
        for (int step = 0; step < 200 && belowEnd(m_list) > 0.5; ++step) {
            wheel(*m_view, m_list, -480);
            QTest::qWait(16);
        }
        QTRY_VERIFY(m_scroller->pinned());
        QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 400));
        QTRY_COMPARE(belowEnd(m_list), 0.0);
    }

    // The smooth scroll ends at the end as it is then, and holds it: rows that grow after it
    // has finished are followed.
    void smoothScrollTakesHold()
    {
        m_list->setProperty("contentY", number(m_list, "originY") - 28);
        QTest::qWait(50);
        QVERIFY(!m_scroller->pinned());
        m_scroller->smoothToEnd();
        QVERIFY(m_scroller->scrolling());
        QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 300));
        QTRY_VERIFY(!m_scroller->scrolling());
        QVERIFY(m_scroller->pinned());
        QTRY_COMPARE(belowEnd(m_list), 0.0);
        QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 300));
        QTRY_COMPARE(belowEnd(m_list), 0.0);
    }

    // While suspended (rows being replaced) nothing follows; once resumed it does again.
    void suspendedDoesNotMove()
    {
        m_scroller->jumpToEnd();
        QTRY_COMPARE(belowEnd(m_list), 0.0);
        m_scroller->setSuspended(true);
        const double at = number(m_list, "contentY");
        QMetaObject::invokeMethod(m_list, "grow", Q_ARG(QVariant, 29), Q_ARG(QVariant, 300));
        QTest::qWait(100);
        QCOMPARE(number(m_list, "contentY"), at);
        m_scroller->setSuspended(false);
        QTRY_COMPARE(belowEnd(m_list), 0.0);
    }

    void easing_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("expected");
        QTest::newRow("start") << 0.0 << 100.0;
        QTest::newRow("half") << 0.5 << 100.0 + 200.0 * 0.875;
        QTest::newRow("end") << 1.0 << 300.0;
        QTest::newRow("past the end") << 1.4 << 300.0;
    }
    void easing()
    {
        QFETCH(double, fraction);
        QFETCH(double, expected);
        QCOMPARE(ThreadScroller::easedPosition(100, 300, fraction), expected);
    }

private:
    std::unique_ptr<QQuickView> m_view;
    QQuickItem *m_list = nullptr;
    std::unique_ptr<ThreadScroller> m_scroller;
};

QTEST_MAIN(ThreadScrollerTest)
#include "tst_threadscroller.moc"
