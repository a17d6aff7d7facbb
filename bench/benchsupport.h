#pragma once

// What the window benchmarks share: waiting in the event loop, free ports, a request to the
// stand-in, percentiles, and the intervals between a window's swaps.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

// Searched through the visual tree: delegates have no object parent.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool shownOnly = false)
{
    if (!root)
        return nullptr;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name && (!shownOnly || item->isVisible()))
            return item;
        queue += item->childItems();
    }
    return nullptr;
}

// The visible item of that name: a screen kept loaded behind another has hidden namesakes.
inline QQuickItem *findShownItem(QQuickItem *root, const QString &name)
{
    return findItem(root, name, true);
}

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template<typename Condition>
bool waitFor(Condition condition, int ms, int pollMs = 10)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        wait(pollMs);
    }
    return true;
}

inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

inline bool post(const QUrl &url, const QByteArray &body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::max(1.0, std::ceil(fraction * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

// The intervals between the window's swaps while `during` runs (it returns when done).
template<typename During>
std::vector<double> swapIntervals(QQuickWindow *window, During during)
{
    std::vector<double> intervals;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals.push_back(double(now - last) / 1e6);
        last = now;
    }, Qt::DirectConnection);
    during();
    QObject::disconnect(connection);
    return intervals;
}

inline void showFull(QQuickView &view)
{
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setGeometry(view.screen()->geometry());
    view.show();
}

} // namespace bench
