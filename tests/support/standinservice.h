#pragma once

#include "agentserviceclient.h"
#include "agentstandin.h"
#include "chatstandin.h"
#include "coro.h"
#include "httpsend.h"

#include <QTemporaryDir>

// A stand-in agent service on a free port, with a client for it and its data in a folder of its own.
// The demo agent streams fast so that runs end quickly.
struct StandInService {
    QTemporaryDir data;
    zorv::standin::AgentStandIn agent;
    quint16 port;
    QNetworkAccessManager network;
    zorv::AgentServiceClient client;

    explicit StandInService(zorv::standin::AgentStandIn::Options options = {}, zorv::standin::Faults *faults = nullptr)
        : agent(withData(std::move(options), data), faults), port(agent.listen(0)), client(QUrl(base()), &network)
    {
        agent.findChild<zorv::standin::ChatStandIn *>()->chunkIntervalMs = 5;
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    HttpReply send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return httpSend(network, method, QUrl(base() + path), body);
    }
    void signUp(const QString &email = QStringLiteral("ana@zorv.es"))
    {
        runTask(client.signUp(email, QStringLiteral("secreto1")));
    }

private:
    static zorv::standin::AgentStandIn::Options withData(zorv::standin::AgentStandIn::Options options, const QTemporaryDir &data)
    {
        if (options.dataDirectory.isEmpty())
            options.dataDirectory = data.path();
        return options;
    }
};
