#pragma once

// The stand-in services on free ports with a verified account, for tests that drive a page
// against them.
#include "serviceaddresses.h"
#include "standinprocess.h"
#include "viewdriver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

class StandInSession {
public:
    // Starts the stand-in (with extra options) and signs up and verifies ana@zorv.es.
    bool start(const QStringList &options = {})
    {
        return m_standin.start(options) && post(QStringLiteral("/cloud/signup?email=ana%40zorv.es&password=secreto1"))
            && post(QStringLiteral("/_standin/verify"));
    }
    // Stops the services and starts them again on the same ports and options (with a state file,
    // everything comes back).
    bool restart() { return m_standin.restart(); }

    QString agentService() const { return m_standin.agentService(); }
    // The stand-in's agent and tools services; a launcher that is not there.
    zorv::ServiceAddresses services() const
    {
        zorv::ServiceAddresses services;
        services.agent.setPort(m_standin.ports().agent);
        services.tools.setPort(m_standin.ports().tools);
        services.launcher.setPort(ServicePorts::unused().launcher);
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
    StandInProcess m_standin;
};
