#pragma once

// The desktop host in the test's own process, beside the stand-in services on free ports (the
// host finds them through ZORV_AGENT_PORT and the like), with its own data folder and control port.
#include "hostapplication.h"
#include "navigation.h"
#include "page.h"
#include "qthostwindow.h"
#include "standinprocess.h"
#include "viewdriver.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class DesktopSession {
public:
    static int scaled(int ms) { return ms * viewdriver::timeScale(); }

    ~DesktopSession() { stop(); }

    // The stand-in (with `standinArgs`), an account signed in there, then the host.
    bool start(QStringList standinArgs = {})
    {
        if (!m_data.isValid())
            return false;
        m_controlPort = viewdriver::freePort();
        standinArgs << QStringLiteral("--zorv-port") << QString::number(m_controlPort) << QStringLiteral("--data-dir")
                    << m_data.filePath(QStringLiteral("standin"));
        if (!m_standin.start(standinArgs, scaled(20000)))
            return false;
        if (!post(QStringLiteral("/cloud/signup?email=ana%40zorv.es&password=secreto1"))
            || !post(QStringLiteral("/_standin/verify")))
            return false;
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("ZORV_FRONTEND_PORT", QByteArray::number(m_controlPort));
        m_standin.ports().exportHere();
        host = std::make_unique<zorv::HostApplication>();
        host->start();
        return QTest::qWaitFor([this] { return page() && host->page(QStringLiteral("main")); }, scaled(20000));
    }

    void stop()
    {
        host.reset();
        m_standin.stop();
    }

    zorv::Page *page() const { return host ? host->page(QStringLiteral("overlay")) : nullptr; }
    QQuickView *view(const QString &label) const
    {
        auto *window = host ? qobject_cast<zorv::QtHostWindow *>(host->window(label)) : nullptr;
        return window ? window->view() : nullptr;
    }
    QQuickView *overlay() const { return view(QStringLiteral("overlay")); }
    QString dataPath() const { return m_data.path(); }
    quint16 agentPort() const { return m_standin.ports().agent; }
    // The stand-in's process, for a test that stops the services under the host or restarts them.
    StandInProcess &standin() { return m_standin; }

    // The overlay up (a click on the widget when it is down) and signed in, on the main view.
    bool openOverlay()
    {
        QQuickView *shownOverlay = overlay();
        if (!shownOverlay)
            return false;
        if (!shownOverlay->isVisible()) {
            QQuickView *emblem = view(QStringLiteral("main"));
            QTest::mouseClick(emblem, Qt::LeftButton, {}, QPoint(emblem->width() / 2, emblem->height() / 2));
            if (!QTest::qWaitFor([shownOverlay] { return shownOverlay->isExposed(); }, scaled(10000)))
                return false;
        }
        if (!QTest::qWaitFor([shownOverlay] { return viewdriver::shown(*shownOverlay, QStringLiteral("appLayout")); },
                             scaled(30000)))
            return false;
        if (page()->navigation()->view() != zorv::Navigation::Main)
            page()->navigation()->resetSilent();
        return true;
    }

    // A visible text item under `root` that reads exactly `text`.
    static bool showsText(QQuickItem *root, const QString &text)
    {
        QList<QQuickItem *> queue{root};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (!item->isVisible())
                continue;
            if (item->inherits("QQuickText") && item->property("text").toString() == text)
                return true;
            queue += item->childItems();
        }
        return false;
    }

    // With ZORV_TEST_SCREENSHOTS set (a path prefix), what the screen shows at this step.
    static void screenshot(const QString &name)
    {
        const QString prefix = qEnvironmentVariable("ZORV_TEST_SCREENSHOTS");
        if (prefix.isEmpty())
            return;
        QTest::qWait(800); // the step's transitions have played
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + name + QStringLiteral(".png"));
    }

    // A request to the stand-in agent service; true on a success status.
    bool post(const QString &path, const QByteArray &body = {})
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_standin.agentService() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, body);
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, scaled(10000));
        const bool ok = finished && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }

    std::unique_ptr<zorv::HostApplication> host;

private:
    QTemporaryDir m_data;
    StandInProcess m_standin;
    quint16 m_controlPort = 0;
};
