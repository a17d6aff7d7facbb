#pragma once

// Driving a page's real screens in a test: items by object name, clicks, a free port.
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTest>

namespace viewdriver {

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Searched through the visual tree: delegates of repeaters and views have no object parent.
inline QQuickItem *find(QQuickView &view, const QString &name)
{
    QList<QQuickItem *> queue{view.contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            return item;
        queue += item->childItems();
    }
    return nullptr;
}

// Every visible item of that name under `root`, in the visual tree's order.
inline QList<QQuickItem *> findAll(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name && item->isVisible())
            found << item;
        queue += item->childItems();
    }
    return found;
}

inline QQuickItem *findIn(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = root ? findAll(root, name) : QList<QQuickItem *>();
    return found.isEmpty() ? nullptr : found.first();
}

inline bool shown(QQuickView &view, const QString &name)
{
    QQuickItem *item = find(view, name);
    return item && item->isVisible();
}

// How much longer waits may take in this build (sanitizers make everything slower).
inline int timeScale()
{
    return std::max(1, qEnvironmentVariableIntValue("ZORV_TEST_TIME_SCALE"));
}

// Types Latin-1 text into whatever has the keyboard.
inline void type(QQuickView &view, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(&view, character.toLatin1());
}

inline void click(QQuickView &view, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace viewdriver
