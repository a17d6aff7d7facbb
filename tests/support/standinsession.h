#pragma once

// The stand-in services on free ports with a verified account, for tests that drive a page
// against them.
#include "serviceaddresses.h"
#include "viewdriver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

class StandInSession {
public:
    // Starts the stand-in (with extra options) and signs up and verifies ana@zorv.es.
    bool start(const QStringList &options = {})
    {
        m_agentPort = viewdriver::freePort();
        m_arguments = QStringList{"--agent-port", QString::number(m_agentPort), "--launcher-port",
                                  QString::number(viewdriver::freePort()), "--tools-port",
                                  QString::number(viewdriver::freePort())}
            + options;
        return launch() && post(QStringLiteral("/cloud/signup?email=ana%40zorv.es&password=secreto1"))
            && post(QStringLiteral("/_standin/verify"));
    }
    // Stops the services and starts them again on the same ports and options (with a state file,
    // everything comes back).
    bool restart()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        return launch();
    }
    ~StandInSession()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QString agentService() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_agentPort); }
    zorv::ServiceAddresses services() const
    {
        zorv::ServiceAddresses services;
        services.agent = QUrl(agentService());
        services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(viewdriver::freePort()));
        return services;
    }

    bool post(const QString &path)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(agentService() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, QByteArray());
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const bool ok = finished && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }

private:
    bool launch()
    {
        m_process.start(QStringLiteral(ZORV_BINARY_DIR "/standin/zorv-standin"), m_arguments);
        return m_process.waitForReadyRead(20000);
    }

    QProcess m_process;
    QStringList m_arguments;
    quint16 m_agentPort = 0;
};
